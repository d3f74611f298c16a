#pragma once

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
// while a command waits to go out.
class PollScheduler : public QObject {
    Q_OBJECT
public:
    // Sets how many received bytes the port waits for before it wakes the program.
    using WakeControl = std::function<void(int bytes)>;

    PollScheduler(PollCycle& cycle, SerialChannel& channel, QObject* parent = nullptr);
    ~PollScheduler() override;

    // Without one (a channel that is not a port), every arrival is read at once.
    void setWakeControl(WakeControl control);
    // The count last asked of the port (1 without a wake control).
    int wakeThreshold() const { return m_wakeBytes; }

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
    void setWakeBytes(int bytes);

    PollCycle& m_cycle;
    SerialChannel& m_channel;
    QTimer m_supervision;
    bool m_running = false;
    bool m_inTick = false;
    bool m_again = false;
    qint64 m_ticks = 0;
    WakeControl m_wakeControl;
    int m_wakeBytes = 1;
    QTimer m_late;             // the line slowed down below the count the port waits for
    QElapsedTimer m_rateClock; // since the received bytes were last counted
    qint64 m_rateBytes = 0;
};
