#pragma once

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

// Times of a guided run.
struct CrossingTiming {
    qint64 restMs = 30000;
    qint64 windowMs = 20000;
};

// A guided run of crossings over the judged Signal messages and the monotonic clock. It rests
// until the signal has been normal (no alarm, inside the alarm threshold) for the rest time,
// then arms the next crossing by itself (a key may arm it at once). An armed crossing is
// detected when the detector's alarm starts within the window and missed when the window ends
// without one; a detected crossing stays open until its alarm is over and the signal back
// inside the threshold (or the window ends), so its peak and time past the threshold are
// whole. A voided crossing is kept as voided and repeated; so is one whose window ends while
// the link is silent.
class CrossingJudge {
public:
    enum class Phase { Idle, Resting, Armed, Done };
    static constexpr int TraceLimit = 400;
    // A window that ends while the link has been silent this long (the link's pause) judged
    // nothing: the crossing is voided and repeated, never counted as a miss.
    static constexpr qint64 SilentLinkMs = 2500;

    CrossingJudge() = default;
    void start(int stepCount, const CrossingTiming& timing, qint64 nowMs);
    void stop() { m_phase = Phase::Idle; }

    // The engineer arms the next crossing now (resting only). False otherwise.
    bool arm(qint64 nowMs, const QDateTime& wallNow);
    // The armed crossing is voided and will be repeated. False when nothing is armed.
    bool voidCrossing(qint64 nowMs);

    // What a message or the passing of time changed.
    struct Change {
        bool armed = false;
        std::optional<CrossingRecord> finished;
    };
    Change feed(const CrossingSample& sample, const QDateTime& wallNow);
    // Time passes without messages: the window can end, a quiet signal can arm.
    Change tick(qint64 nowMs, const QDateTime& wallNow);

    Phase phase() const { return m_phase; }
    int currentStep() const { return m_step; }
    int stepCount() const { return m_stepCount; }
    // While armed: the crossing so far.
    const CrossingRecord& current() const { return m_record; }
    // While resting: how long until the quiet signal arms (none while not quiet).
    std::optional<qint64> restLeftMs(qint64 nowMs) const;
    // While armed: how long the window still runs.
    qint64 windowLeftMs(qint64 nowMs) const;

private:
    void doArm(qint64 nowMs, const QDateTime& wallNow);
    CrossingRecord finish(CrossingResult result, qint64 nowMs);
    void addTrace(qint64 ms, double signal);
    static bool isNormal(const CrossingSample& s);

    Phase m_phase = Phase::Idle;
    CrossingTiming m_timing;
    int m_stepCount = 0;
    int m_step = 0;
    std::optional<qint64> m_quietSinceMs;
    CrossingRecord m_record;
    bool m_lastAlarm = false; // the alarm as the last message reported it
    bool m_alarmSeen = false; // the alarm reported at the previous message of the crossing
    std::optional<qint64> m_pastSinceMs;
    qint64 m_lastSampleMs = 0;
    int m_traceStride = 1;
    int m_traceSkipped = 0;
};
