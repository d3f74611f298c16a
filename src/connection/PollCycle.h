#pragma once

#include "connection/LineMoment.h"
#include "connection/LineTimeline.h"
#include "connection/LinkView.h"
#include "protocol/CommandSlots.h"
#include "protocol/Telemetry.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <functional>

class Clock;
class EventLog;
class SerialChannel;

// The receive step, the link supervision and the send step of the detector link. One tick reads
// what the port holds, cuts it into frames, stores every good frame and runs its reactions, and,
// when telemetry came in, sends at most one command frame. Everything runs on one thread.
class PollCycle {
public:
    // Supervision limits, milliseconds of silence since the last good frame.
    static constexpr qint64 ReselectAfterMs = 1200;
    static constexpr qint64 PauseAfterMs = 2500;
    static constexpr qint64 LossAfterMs = 3500;
    static constexpr qint64 HangAfterMs = 12000;
    static constexpr int ReadChunk = 100;
    // At most the 3 bytes of an incomplete frame wait for the next read.
    static constexpr int MaxCarried = 3;

    PollCycle(SerialChannel& channel, const Clock& clock, LinkView& view, EventLog* log = nullptr);

    // One tick: Recv(), then the send step when telemetry came in. Errors go to the view.
    void Tick();
    // True when at least one good frame was decoded; false also whenever supervision acted.
    bool Recv();
    // Forget the detector; the caller sets the state before.
    void ResetLink();

    DeviceState state() const { return m_state; }
    void setState(DeviceState state) { m_state = state; }
    bool connected() const { return m_state > EDevNone; }

    // Called for every good frame right after it was stored and before its reactions run, so
    // whoever keeps the stream (a recording's capture) sees each frame exactly once, with its
    // moment on the line.
    using FrameObserver = std::function<void(unsigned code, const LineMoment& at)>;
    void setFrameObserver(FrameObserver observer) { m_frameObserver = std::move(observer); }
    // Called once with the port number when a detector is identified (the settings file keeps it).
    void setOnIdentified(std::function<void()> callback) { m_onIdentified = std::move(callback); }

    // Set by a pause that ends while recording, cleared by whoever announces the condition.
    // The request to announce the detector's condition again lives in the recording state that
    // the session owns (its ReannounceRequest); without one the cycle keeps its own.
    void useReannounceRequest(bool& request) { m_reannounce = &request; }
    bool reannounceRequest() const { return *m_reannounce; }
    void clearReannounceRequest() { *m_reannounce = false; }

    TelemetryTable& telemetry() { return m_telemetry; }
    const TelemetryTable& telemetry() const { return m_telemetry; }
    CommandSlots& commands() { return m_commands; }
    const CommandSlots& commands() const { return m_commands; }

    // Milliseconds from now until the supervision could next act in the current state (at
    // least 1): a scheduler need not tick for supervision before then.
    qint64 msUntilSupervision() const;

    // Restart the silence count, e.g. after the port was opened again.
    void touchPacketTime();
    qint64 packetTimeMs() const { return m_packetTimeMs; }
    int carriedBytes() const { return m_rxCount; }
    // Message codes 2..7 (as bits) received since the previous Power frame.
    unsigned cycleKinds() const { return m_cycleKinds; }
    // True while command frames may go out: a detector is identified and, after a pause, its
    // next complete cycle has shown it is the same model as before.
    bool sendingAllowed() const;
    // A command was made while `bytesWaiting` received bytes were not read yet: they came
    // before it, and the send step waits for a frame that ends after them, so that a command
    // never follows a frame the detector sent before the command was made. Whoever reads (a
    // tick of the supervision timer that reads nothing included) counts them off as they go.
    void holdSends(qint64 bytesWaiting) { m_heldBytes = std::max<qint64>(bytesWaiting, 0); }
    qint64 heldBytes() const { return m_heldBytes; }
    // The reads are paced so that two of them are at most this far apart while bytes come
    // (the scheduler's batches are further apart than its paced wake-ups).
    void setLongestPacedGapMs(qint64 ms) { m_timeline.setLongestPacedGapMs(ms); }

private:
    bool supervise(qint64 now);
    void logSupervision(const char* message, qint64 now, qint64 period, qint64 limit);
    void carryUnscannedBytes(int index);
    void handleFrame(std::uint8_t A, std::uint8_t B, const LineMoment& at);
    void react(unsigned code, const LineMoment& at);
    void onAverage(const LineMoment& at);
    void onPower();
    // Codes no command changes: a complete cycle with other values is another detector.
    struct ModelIdentity {
        unsigned dev = 0, prog = 0, cs = 0, freq = 0, out = 0;
        bool operator==(const ModelIdentity&) const = default;
    };
    ModelIdentity modelIdentity() const;
    void forgetDetector(const QByteArray& why);
    bool logging() const;
    void log(const QByteArray& line);

    SerialChannel& m_channel;
    const Clock& m_clock;
    LinkView& m_view;
    EventLog* m_log;
    TelemetryTable m_telemetry;
    CommandSlots m_commands{m_telemetry};
    std::function<void()> m_onIdentified;
    FrameObserver m_frameObserver;
    LineTimeline m_timeline;

    DeviceState m_state = EDevNone;
    qint64 m_packetTimeMs = 0;
    qint64 m_tickNowMs = 0;
    // Up to 3 carried bytes plus one read of ReadChunk.
    std::array<std::uint8_t, ReadChunk + MaxCarried> m_rxBuffer{};
    int m_rxCount = 0;
    unsigned m_cycleKinds = 0;
    ModelIdentity m_identified;
    // Set when telemetry returns after a pause: the sender may be another detector until the
    // next complete cycle shows the same model.
    bool m_checkAfterPause = false;
    bool m_ownReannounce = false;
    bool* m_reannounce = &m_ownReannounce;
    // Received bytes that came before the commands waiting (holdSends), still to be read.
    qint64 m_heldBytes = 0;
    // The last Recv() decoded a frame that ended after the held bytes.
    bool m_freshInRead = false;
};
