#pragma once

#include "connection/ReceivePace.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class PollCycle;
class SerialChannel;

// Runs the poll cycle's ticks on the thread that owns the link state: at once when bytes
// arrive, and from a supervision timer set to the moment the next silence threshold (1.2, 2.5
// or 3.5 s after the last good frame) can be passed. An idle program therefore wakes about once
// a second, not a thousand times, and every threshold is still acted on within a millisecond or
// two. Ticks never overlap: a request that comes while a tick runs (an error box pumping
// events) is served right after it.
//
// Where the port can count received bytes before it wakes the program (WakeControl), the
// scheduler asks it for what the line brings in a pace (see ReceivePace.h), and for every byte
// while a command waits to go out. While the window is hidden, it asks the port to wake the
// program for no byte and reads what came from a timer, every HiddenBatchMs; every tick then
// first brings in what the port holds back, so the supervision never judges a silence while
// frames wait unread.
class PollScheduler : public QObject {
    Q_OBJECT
public:
    // Sets how many received bytes the port waits for before it wakes the program
    // (receive_pace::NoWake: none, the port holds them back until they are pulled).
    using WakeControl = std::function<void(int bytes)>;
    // Brings what the port received and holds back within reach of a read, without waiting.
    using ReceivedPull = std::function<void()>;

    PollScheduler(PollCycle& cycle, SerialChannel& channel, QObject* parent = nullptr);
    ~PollScheduler() override;

    // Without one (a channel that is not a port), every arrival is read at once. Without a
    // pull, reads are never batched (the port could not be asked to hold bytes back).
    void setWakeControl(WakeControl control, ReceivedPull pull = {});
    // The count last asked of the port (1 without a wake control; NoWake while batched).
    int wakeThreshold() const { return m_wakeBytes; }
    // Whether the window is seen; a hidden one has its telemetry read in batches.
    void setVisibility(receive_pace::Visibility visibility);
    receive_pace::Visibility visibility() const { return m_visibility; }
    bool readsInBatches() const { return m_wakeBytes == receive_pace::NoWake; }

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    qint64 tickCount() const { return m_ticks; }

public Q_SLOTS:
    // Connected to the port's readyRead.
    void onBytesArrived();
    // The link state or its last-frame time was changed outside a tick (a port picked in the
    // window): the next supervision may be due sooner.
    void supervisionChanged();
    // What the channel holds now is handled at once (before the port closes), unless a tick
    // runs already.
    void drain();

private:
    void runTicks();
    void armSupervision();
    // After the ticks: the count the port waits for, from the rate and the waiting commands.
    void paceReads();
    // The count from the rate measured so far; the rate is measured afresh from here.
    void repace();
    void setWakeBytes(int bytes);

    PollCycle& m_cycle;
    SerialChannel& m_channel;
    QTimer m_supervision;
    bool m_running = false;
    bool m_inTick = false;
    bool m_again = false;
    qint64 m_ticks = 0;
    WakeControl m_wakeControl;
    ReceivedPull m_pull;
    receive_pace::Visibility m_visibility = receive_pace::Visibility::Shown;
    int m_wakeBytes = 1;
    QTimer m_batch;            // reads what the port held back, while batched
    QTimer m_late;             // the line slowed down below the count the port waits for
    QElapsedTimer m_rateClock; // since the received bytes were last counted
    qint64 m_rateBytes = 0;
};
