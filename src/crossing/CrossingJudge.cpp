/*
 * Judges crossings one step at a time from a stream of telemetry messages. start() sets the step
 * count and timing, feed() takes each message, and tick() catches silences and window ends between
 * messages; arm(), voidCrossing() and stop() act outside the stream. The judge rests until the
 * signal has stayed normal for restMs, then arms and measures the peak, the time above the
 * threshold and a trace, and finally finishes the crossing as detected, missed or voided. Only
 * detected and missed crossings advance the step, so a voided step is judged again. A silence
 * longer than LinkPauseMs becomes a pause and ends the crossing in progress.
 */
#include "crossing/CrossingJudge.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double MsPerSecond = 1000.0;
constexpr double PercentScale = 100.0;
constexpr double DbPerDecade = 20.0;
} // namespace

QString resultText(CrossingResult result) {
    switch (result) {
    case CrossingResult::Detected:
        return QStringLiteral("обнаружено");
    case CrossingResult::Missed:
        return QStringLiteral("пропуск");
    case CrossingResult::Voided:
        return QStringLiteral("отменено");
    }
    return {};
}

// A voided result is told apart by its reason, and None falls back to the plain voided word. Every
// other result ignores the reason.
QString resultText(CrossingResult result, VoidReason reason) {
    if (result != CrossingResult::Voided)
        return resultText(result);
    switch (reason) {
    case VoidReason::Engineer:
        return QStringLiteral("отменено (Del)");
    case VoidReason::LinkSilent:
        return QStringLiteral("отменено (нет связи)");
    case VoidReason::RunEnded:
        return QStringLiteral("не завершено");
    case VoidReason::None:
        break;
    }
    return resultText(result);
}

// Example: a peak of 30 % over a threshold of 20 % gives (30 − 20) / 20 × 100 = 50 % and
// 20·log10(1.5) ≈ 3.52 dB. The dB value never drops below MarginFloorDb, and a peak of zero or
// less takes that floor directly. A threshold of zero or less gives the default Margin.
Margin MarginOf(double peakPercent, double thresholdPercent) {
    if (thresholdPercent <= 0)
        return {};
    Margin m;
    m.percent = (peakPercent - thresholdPercent) / thresholdPercent * PercentScale;
    m.db = peakPercent > 0
               ? std::max(MarginFloorDb, DbPerDecade * std::log10(peakPercent / thresholdPercent))
               : MarginFloorDb;
    return m;
}

// Assigning a fresh judge clears all earlier records, pauses and counters. With no steps the judge
// is Done at once and ignores every message.
void CrossingJudge::start(int stepCount, const CrossingTiming& timing) {
    *this = CrossingJudge{};
    m_timing = timing;
    m_stepCount = stepCount;
    m_phase = stepCount > 0 ? Phase::Resting : Phase::Done;
}

// A message without a signal value is never normal, so it breaks a rest and cannot end a detected
// crossing.
bool CrossingJudge::isNormal(const CrossingSample& s) {
    return !s.alarm && s.signalPercent && std::abs(*s.signalPercent) < s.alarmThresholdPercent;
}

// False before the first message and during a pause. A gap exactly equal to LinkPauseMs still
// counts as alive.
bool CrossingJudge::linkAlive(qint64 nowMs) const {
    return m_lastSampleMs && !m_paused && nowMs - *m_lastSampleMs <= LinkPauseMs;
}

// An arm outside Resting, or on a silent link, is refused and reported as false.
bool CrossingJudge::arm(qint64 nowMs, const QDateTime& wallNow) {
    if (m_phase != Phase::Resting || !linkAlive(nowMs))
        return false;
    doArm(nowMs, wallNow);
    return true;
}

void CrossingJudge::doArm(qint64 nowMs, const QDateTime& wallNow) {
    m_phase = Phase::Armed;
    m_record = CrossingRecord{};
    m_record.step = m_step;
    m_record.armedMs = nowMs;
    m_record.armedAt = wallNow;
    // The trace decimation starts over for each crossing.
    m_pastSinceMs.reset();
    m_traceStride = 1;
    m_traceSkipped = 0;
    // An alarm already on when the crossing is armed does not count: its start was before.
    m_alarmSeen = m_lastAlarm;
}

// Only an armed crossing can be voided. The step is not advanced, so the same step is judged again
// after the next rest.
std::optional<CrossingRecord> CrossingJudge::voidCrossing(qint64 nowMs) {
    if (m_phase != Phase::Armed)
        return std::nullopt;
    return finish(CrossingResult::Voided, VoidReason::Engineer, nowMs);
}

std::optional<CrossingRecord> CrossingJudge::stop(qint64 nowMs) {
    std::optional<CrossingRecord> record;
    if (m_phase == Phase::Armed)
        record = finish(CrossingResult::Voided, VoidReason::RunEnded, nowMs);
    m_phase = Phase::Idle;
    return record;
}

CrossingRecord CrossingJudge::finish(CrossingResult result, VoidReason reason, qint64 nowMs) {
    // An interval above the threshold that is still open is closed at nowMs, clamped at zero.
    if (m_pastSinceMs)
        m_record.aboveMs += std::max<qint64>(0, nowMs - *m_pastSinceMs);
    m_pastSinceMs.reset();
    m_record.result = result;
    m_record.voidReason = result == CrossingResult::Voided ? reason : VoidReason::None;
    m_record.margin = MarginOf(m_record.peakPercent, m_record.thresholdPercent);
    // m_finished counts every finished crossing, while m_step counts only those not voided.
    if (result != CrossingResult::Voided)
        ++m_step;
    ++m_finished;
    // The quiet run restarts, so the next automatic arm needs a full rest again.
    m_quietSinceMs.reset();
    m_phase = m_step >= m_stepCount ? Phase::Done : Phase::Resting;
    return m_record;
}

// The silence since the last message has become a pause. The crossing it falls into judged
// nothing after its last message: detected if its alarm came before, voided otherwise.
void CrossingJudge::beginPause(Change& change) {
    m_paused = true;
    change.pauseStarted = true;
    // The pause starts at the last message heard, not when the silence was noticed. It stays open
    // until feed() sees the next message.
    LinkPause pause{*m_lastSampleMs, m_lastSampleAt, std::nullopt, {}, -1};
    m_quietSinceMs.reset();
    if (m_phase == Phase::Armed) {
        // Read before finish() increments it, so it is the count of crossings finished before this
        // one.
        pause.record = m_finished;
        // Whatever it is judged, its measures end at the last message heard.
        m_record.peakIncomplete = true;
        if (m_record.toAlarmMs) {
            change.finished = finish(CrossingResult::Detected, VoidReason::None, *m_lastSampleMs);
        } else {
            // A manual arm can come after the last message, so the end is held no earlier than the
            // arming time.
            change.finished = finish(CrossingResult::Voided, VoidReason::LinkSilent,
                                     std::max(*m_lastSampleMs, m_record.armedMs));
        }
    }
    m_pauses << pause;
}

void CrossingJudge::addTrace(qint64 ms, double signal) {
    if (++m_traceSkipped < m_traceStride)
        return;
    m_traceSkipped = 0;
    // Trace times are seconds since arming: a message 1500 ms after arming lands at 1.5.
    m_record.trace << QPointF(double(ms - m_record.armedMs) / MsPerSecond, signal);
    if (m_record.trace.size() < TraceLimit)
        return;
    // Full: every other point goes and the stride doubles, so a long window still fits.
    QList<QPointF> kept;
    // Keeping indices 0, 2, 4 and so on halves the list. With the stride doubled, only every
    // second later call adds a point, matching the spacing that was kept.
    for (int i = 0; i < m_record.trace.size(); i += 2)
        kept << m_record.trace[i];
    m_record.trace = kept;
    m_traceStride *= 2;
}

// The message's part of the armed crossing: its peak, its time past the threshold, its trace.
void CrossingJudge::measure(const CrossingSample& s) {
    // The first message supplies a threshold, so a crossing with no fall still has one for its
    // margin. After that, the threshold kept is the one in force at the peak.
    if (m_record.thresholdPercent == 0)
        m_record.thresholdPercent = s.alarmThresholdPercent;
    if (!s.signalPercent)
        return;
    // Falls arrive as negative percentages, so the peak is the largest negated signal.
    const double fall = -*s.signalPercent;
    if (fall > m_record.peakPercent) {
        m_record.peakPercent = fall;
        m_record.thresholdPercent = s.alarmThresholdPercent;
    }
    // Time above the threshold is summed over intervals: rising past it at 1000 ms and falling
    // back at 1300 ms adds 300 ms.
    const bool past = fall >= s.alarmThresholdPercent;
    if (past && !m_pastSinceMs) {
        m_pastSinceMs = s.ms;
    } else if (!past && m_pastSinceMs) {
        m_record.aboveMs += s.ms - *m_pastSinceMs;
        m_pastSinceMs.reset();
    }
    addTrace(s.ms, *s.signalPercent);
}

CrossingJudge::Change CrossingJudge::feed(const CrossingSample& s, const QDateTime& wallNow) {
    Change change;
    if (m_phase == Phase::Idle || m_phase == Phase::Done)
        return change;
    // A silence no tick saw (the program was busy) is a pause all the same.
    if (m_lastSampleMs && !m_paused && s.ms - *m_lastSampleMs > LinkPauseMs)
        beginPause(change);
    // The message that ends a pause closes it. This includes a pause begun just above, which then
    // spans from the last message to this one.
    if (m_paused) {
        m_paused = false;
        m_pauses.last().toMs = s.ms;
        m_pauses.last().to = wallNow;
        change.pauseEnded = true;
    }
    m_lastSampleMs = s.ms;
    m_lastSampleAt = wallNow;
    m_lastAlarm = s.alarm;

    // Arming needs an unbroken run of normal messages lasting restMs. With restMs 3000 and quiet
    // from 10000 ms, a message at 13000 ms arms; any abnormal message restarts the run.
    if (m_phase == Phase::Resting) {
        if (!isNormal(s)) {
            m_quietSinceMs.reset();
        } else if (!m_quietSinceMs) {
            m_quietSinceMs = s.ms;
        } else if (s.ms - *m_quietSinceMs >= m_timing.restMs) {
            doArm(s.ms, wallNow);
            change.armed = true;
        }
        return change;
    }
    if (m_phase != Phase::Armed)
        return change;

    measure(s);
    const bool inWindow = s.ms - m_record.armedMs < m_timing.windowMs;
    // Only a rising alarm inside the window sets the time to alarm. An alarm already on at arming
    // was marked as seen by doArm.
    if (s.alarm && !m_alarmSeen && !m_record.toAlarmMs && inWindow)
        m_record.toAlarmMs = s.ms - m_record.armedMs;
    m_alarmSeen = s.alarm;
    // A detection finishes once the signal is normal again or the window has passed. Without an
    // alarm, only a message past the window can make a miss, because it shows the link was alive
    // until then.
    if (m_record.toAlarmMs && (isNormal(s) || !inWindow))
        change.finished = finish(CrossingResult::Detected, VoidReason::None, s.ms);
    else if (!inWindow)
        change.finished = finish(CrossingResult::Missed, VoidReason::None, s.ms);
    return change;
}

CrossingJudge::Change CrossingJudge::tick(qint64 nowMs) {
    Change change;
    if (m_phase == Phase::Idle || m_phase == Phase::Done)
        return change;
    // The silence is measured against the clock, so a pause is found even when no message comes.
    if (m_lastSampleMs && !m_paused && nowMs - *m_lastSampleMs > LinkPauseMs) {
        beginPause(change);
        return change;
    }
    // A detection is certain at the window's end; a miss waits for a message that shows the
    // link was alive until then.
    if (m_phase == Phase::Armed && m_record.toAlarmMs &&
        nowMs - m_record.armedMs >= m_timing.windowMs)
        change.finished = finish(CrossingResult::Detected, VoidReason::None, nowMs);
    // A tick can begin a pause or finish a detection, but never records a miss.
    return change;
}

std::optional<qint64> CrossingJudge::restLeftMs(qint64 nowMs) const {
    if (m_phase != Phase::Resting || !m_quietSinceMs || !linkAlive(nowMs))
        return std::nullopt;
    // Counts down from restMs since the quiet run began, clamped at zero. Gives nothing while not
    // resting, before a run starts, or while the link is not alive.
    return std::max<qint64>(0, m_timing.restMs - (nowMs - *m_quietSinceMs));
}

qint64 CrossingJudge::windowLeftMs(qint64 nowMs) const {
    if (m_phase != Phase::Armed)
        return 0;
    // Zero outside an armed crossing and once the window has passed.
    return std::max<qint64>(0, m_timing.windowMs - (nowMs - m_record.armedMs));
}

bool CrossingJudge::awaitingVerdict(qint64 nowMs) const {
    // True for an armed crossing without an alarm whose window is over. tick() will not finish it:
    // the next message makes it a miss, or a silence voids it.
    return m_phase == Phase::Armed && !m_record.toAlarmMs &&
           nowMs - m_record.armedMs >= m_timing.windowMs;
}
