#pragma once

#include "protocol/Telemetry.h"

#include <QString>

#include <optional>
#include <vector>

// One judged message as the disturbance log sees it.
struct DisturbanceInput {
    qint64 ms = 0;       // the message's moment (monotonic, or the capture's time)
    bool signal = false; // a Signal message: the thresholds were judged at it
    std::optional<double> signalPercent;
    bool ppExceeded = false; // by the judging mode
    bool mpExceeded = false;
    bool bpExceeded = false;
    // The detector's mode: reported by the message itself when it is not a Signal message,
    // the last one reported otherwise. Only a message that reports it can report the alarm.
    unsigned mode = 0;

    bool reportsAlarm() const { return !signal && mode == ModeAlarm; }
};

enum class DisturbanceKind { Alarm, BpExcess, MpExcess, PpExcess, Fault };

QString kindText(DisturbanceKind kind);

// A row of the disturbance log: a disturbance of the signal (thresholds exceeded, the
// detector's alarm) or a malfunction.
struct Disturbance {
    int number = 0; // in the order the rows start, from 1
    DisturbanceKind kind = DisturbanceKind::PpExcess;
    qint64 startMs = 0;
    qint64 endMs = 0;
    double deepestFall = 0;                  // percent below the level, positive
    double highestRise = 0;                  // percent above the level, positive
    bool pp = false, mp = false, bp = false; // exceeded at some message
    unsigned modes = 0;                      // bit (1 << mode) for every mode seen
    std::optional<qint64> alarmMs;           // the alarm's onset
    bool cutByPause = false;                 // closed by a pause of the link

    qint64 durationMs() const { return endMs - startMs; }
    bool operator==(const Disturbance&) const = default;
};

// Follows the judged messages and makes the rows of the disturbance log. A disturbance opens
// at the first message that exceeds a threshold or reports the alarm, stays open while they
// keep doing so, and closes once HoldMs have passed with none (its end is the last such
// message); a second alarm onset closes it and opens the next; a pause of the link closes it
// at its last message. A malfunction is a row of its own from the first message reporting it
// to the first that does not. Rows come out as they close.
class DisturbanceTracker {
public:
    static constexpr qint64 HoldMs = 1000;

    // The rows that closed at this message.
    std::vector<Disturbance> feed(const DisturbanceInput& message);
    // Time passes without a message: a disturbance whose hold is over closes.
    std::vector<Disturbance> tick(qint64 nowMs);
    // The link paused: whatever is open closes at its last message, marked as cut.
    std::vector<Disturbance> linkPaused();
    // The log ends (the observation stops): whatever is open closes at its last message.
    std::vector<Disturbance> finish();

    bool disturbanceOpen() const { return m_open.has_value(); }
    bool faultOpen() const { return m_fault.has_value(); }
    // Rows started so far.
    int started() const { return m_started; }
    // Numbering goes on from `count` (an observation continued).
    void continueNumbering(int count) { m_started = count; }

private:
    static bool disturbing(const DisturbanceInput& m);
    void open(const DisturbanceInput& m);
    void take(const DisturbanceInput& m);
    void takePending();
    void close(std::vector<Disturbance>& out, bool cut);
    void closeFault(std::vector<Disturbance>& out, qint64 endMs, bool cut);

    std::optional<Disturbance> m_open;
    qint64 m_lastDisturbingMs = 0;
    // The signal's extremes since the open row's last disturbing message: they become the
    // row's when another disturbing message (or the next alarm's onset) follows, so a row's
    // fall and rise are over every Signal message from its first to its last.
    double m_pendingFall = 0;
    double m_pendingRise = 0;
    unsigned m_lastMode = 0;
    std::optional<Disturbance> m_fault;
    qint64 m_lastFaultMs = 0;
    int m_started = 0;
};
