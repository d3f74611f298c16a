#pragma once

#include "connection/PollCycle.h"

#include <QDateTime>
#include <QList>
#include <QPointF>

#include <optional>

// One judged Signal message as a crossing sees it.
struct CrossingSample {
    qint64 ms = 0;                       // monotonic
    std::optional<double> signalPercent; // none while no average level is known
    double alarmThresholdPercent = 0;    // the БП threshold, positive: the signal falls below
    bool alarm = false;                  // the detector reports alarm
};

enum class CrossingResult { Detected, Missed, Voided };

QString resultText(CrossingResult result);

// Why a crossing was voided; it is then repeated, except at the end of a run.
enum class VoidReason {
    None,
    Engineer, // "Отменить проход <Del>": someone walked into the beam, the person stumbled
    LinkSilent, // the link paused while the crossing's window ran: nothing watched it
    RunEnded,   // the run ended (finished early or the program closed) before the judgement
};

// "отменено (Del)", "отменено (пауза связи)", ...: the result as the tables show it.
QString resultText(CrossingResult result, VoidReason reason);

// The margin by which a signal's peak went past the alarm threshold.
struct Margin {
    double percent = 0; // (peak − threshold) / threshold
    double db = 0;      // 20·lg(peak / threshold), floored
};
inline constexpr double MarginFloorDb = -40;
Margin MarginOf(double peakPercent, double thresholdPercent);

// What one crossing left: its result and measures, and the signal during it.
struct CrossingRecord {
    int step = 0; // index into the plan's steps
    CrossingResult result = CrossingResult::Missed;
    VoidReason voidReason = VoidReason::None;
    // The link paused during the crossing (detected before it, or voided by it): the peak and
    // the time past the threshold end at the last message heard.
    bool peakIncomplete = false;
    qint64 armedMs = 0;              // monotonic
    QDateTime armedAt;               // wall clock, local time
    std::optional<qint64> toAlarmMs; // from arming to the alarm's start
    double peakPercent = 0;          // deepest fall of the signal below its level, positive
    double thresholdPercent = 0;     // the alarm threshold at the peak
    Margin margin;
    qint64 aboveMs = 0;   // time the signal stayed past the alarm threshold
    QList<QPointF> trace; // (seconds since arming, signal %), thinned to TraceLimit points
    bool counted() const { return result != CrossingResult::Voided; }
};

// A silence of the link longer than its pause, from the last message before it to the first
// after it.
struct LinkPause {
    qint64 fromMs = 0;          // monotonic
    QDateTime from;             // wall clock, local time
    std::optional<qint64> toMs; // none while the link is still silent
    QDateTime to;
    int record = -1; // the crossing it cut short (index into the run's records); -1: none
    qint64 lengthMs(qint64 nowMs) const { return toMs.value_or(nowMs) - fromMs; }
};

// Times of a guided run.
struct CrossingTiming {
    qint64 restMs = 30000;
    qint64 windowMs = 20000;
};

// A guided run of crossings over the judged Signal messages and the monotonic clock. It rests
// until the signal has been normal (no alarm, inside the alarm threshold) for the rest time,
// then arms the next crossing by itself at a message (a key may arm it at once); nothing arms
// while the link is silent. An armed crossing is detected when the detector's alarm starts
// within the window and missed when the window ends without one, as the first message after
// the window's end shows; a detected crossing stays open until its alarm is over and the
// signal back inside the threshold (or the window ends), so its peak and time past the
// threshold are whole.
//
// The link is paused when no message came for longer than the poll cycle's pause. A crossing
// whose window saw a pause judged nothing: it is voided and repeated, unless its alarm came
// before the pause (then it is detected, its peak marked incomplete). A voided crossing is
// kept as voided and repeated.
class CrossingJudge {
public:
    enum class Phase { Idle, Resting, Armed, Done };
    static constexpr int TraceLimit = 400;
    // The link's pause: a silence this long between two messages.
    static constexpr qint64 LinkPauseMs = PollCycle::PauseAfterMs;

    CrossingJudge() = default;
    void start(int stepCount, const CrossingTiming& timing);

    // What a message, a key or the passing of time changed.
    struct Change {
        bool armed = false;
        bool pauseStarted = false;
        bool pauseEnded = false;
        std::optional<CrossingRecord> finished;
    };
    Change feed(const CrossingSample& sample, const QDateTime& wallNow);
    // Time passes without messages: the link can pause, the window can end.
    Change tick(qint64 nowMs);

    // The engineer arms the next crossing now: resting, with the link alive. False otherwise.
    bool arm(qint64 nowMs, const QDateTime& wallNow);
    // The armed crossing is voided (and will be repeated): the crossing as it ended.
    std::optional<CrossingRecord> voidCrossing(qint64 nowMs);
    // The run ends: a crossing still armed is voided and not repeated.
    std::optional<CrossingRecord> stop(qint64 nowMs);

    Phase phase() const { return m_phase; }
    int currentStep() const { return m_step; }
    int stepCount() const { return m_stepCount; }
    // While armed: the crossing so far.
    const CrossingRecord& current() const { return m_record; }
    // While resting with the link alive: how long until the quiet signal arms (none while the
    // signal is not quiet).
    std::optional<qint64> restLeftMs(qint64 nowMs) const;
    // While armed: how long the window still runs.
    qint64 windowLeftMs(qint64 nowMs) const;
    // The window is over without an alarm, the verdict waits for the next message.
    bool awaitingVerdict(qint64 nowMs) const;
    // A message came and no pause since.
    bool linkAlive(qint64 nowMs) const;
    bool linkPaused() const { return m_paused; }
    // Every pause of the link since the start, in order.
    const QList<LinkPause>& pauses() const { return m_pauses; }

private:
    void doArm(qint64 nowMs, const QDateTime& wallNow);
    CrossingRecord finish(CrossingResult result, VoidReason reason, qint64 nowMs);
    void beginPause(Change& change);
    void measure(const CrossingSample& s);
    void addTrace(qint64 ms, double signal);
    static bool isNormal(const CrossingSample& s);

    Phase m_phase = Phase::Idle;
    CrossingTiming m_timing;
    int m_stepCount = 0;
    int m_step = 0;
    int m_finished = 0; // records made so far, voided ones included
    std::optional<qint64> m_quietSinceMs;
    CrossingRecord m_record;
    bool m_lastAlarm = false; // the alarm as the last message reported it
    bool m_alarmSeen = false; // the alarm reported at the previous message of the crossing
    std::optional<qint64> m_pastSinceMs;
    std::optional<qint64> m_lastSampleMs; // none before the first message
    QDateTime m_lastSampleAt;
    bool m_paused = false;
    QList<LinkPause> m_pauses;
    int m_traceStride = 1;
    int m_traceSkipped = 0;
};
