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

void CrossingJudge::start(int stepCount, const CrossingTiming& timing, qint64 nowMs) {
    m_timing = timing;
    m_stepCount = stepCount;
    m_step = 0;
    m_quietSinceMs.reset();
    m_phase = stepCount > 0 ? Phase::Resting : Phase::Done;
    Q_UNUSED(nowMs);
}

bool CrossingJudge::isNormal(const CrossingSample& s) {
    return !s.alarm && s.signalPercent && std::abs(*s.signalPercent) < s.alarmThresholdPercent;
}

bool CrossingJudge::arm(qint64 nowMs, const QDateTime& wallNow) {
    if (m_phase != Phase::Resting)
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
    m_pastSinceMs.reset();
    m_traceStride = 1;
    m_traceSkipped = 0;
    // An alarm already on when the crossing is armed does not count: its start was before.
    m_alarmSeen = m_lastAlarm;
}

bool CrossingJudge::voidCrossing(qint64 nowMs) {
    if (m_phase != Phase::Armed)
        return false;
    finish(CrossingResult::Voided, nowMs);
    return true;
}

CrossingRecord CrossingJudge::finish(CrossingResult result, qint64 nowMs) {
    if (m_pastSinceMs)
        m_record.aboveMs += nowMs - *m_pastSinceMs;
    m_pastSinceMs.reset();
    m_record.result = result;
    m_record.margin = MarginOf(m_record.peakPercent, m_record.thresholdPercent);
    if (result != CrossingResult::Voided)
        ++m_step;
    m_quietSinceMs.reset();
    m_phase = m_step >= m_stepCount ? Phase::Done : Phase::Resting;
    return m_record;
}

void CrossingJudge::addTrace(qint64 ms, double signal) {
    if (++m_traceSkipped < m_traceStride)
        return;
    m_traceSkipped = 0;
    m_record.trace << QPointF(double(ms - m_record.armedMs) / MsPerSecond, signal);
    if (m_record.trace.size() < TraceLimit)
        return;
    // Full: every other point goes and the stride doubles, so a long window still fits.
    QList<QPointF> kept;
    for (int i = 0; i < m_record.trace.size(); i += 2)
        kept << m_record.trace[i];
    m_record.trace = kept;
    m_traceStride *= 2;
}

CrossingJudge::Change CrossingJudge::feed(const CrossingSample& s, const QDateTime& wallNow) {
    Change change;
    m_lastAlarm = s.alarm;
    m_lastSampleMs = s.ms;
    if (m_phase == Phase::Resting) {
        if (!isNormal(s))
            m_quietSinceMs.reset();
        else if (!m_quietSinceMs)
            m_quietSinceMs = s.ms;
        return tick(s.ms, wallNow);
    }
    if (m_phase != Phase::Armed)
        return change;

    if (m_record.thresholdPercent == 0)
        m_record.thresholdPercent = s.alarmThresholdPercent;
    if (s.signalPercent) {
        const double fall = -*s.signalPercent;
        if (fall > m_record.peakPercent) {
            m_record.peakPercent = fall;
            m_record.thresholdPercent = s.alarmThresholdPercent;
        }
        const bool past = fall >= s.alarmThresholdPercent;
        if (past && !m_pastSinceMs)
            m_pastSinceMs = s.ms;
        else if (!past && m_pastSinceMs) {
            m_record.aboveMs += s.ms - *m_pastSinceMs;
            m_pastSinceMs.reset();
        }
        addTrace(s.ms, *s.signalPercent);
    }
    if (s.alarm && !m_alarmSeen && !m_record.toAlarmMs &&
        s.ms - m_record.armedMs < m_timing.windowMs)
        m_record.toAlarmMs = s.ms - m_record.armedMs;
    m_alarmSeen = s.alarm;
    if (m_record.toAlarmMs && isNormal(s)) {
        change.finished = finish(CrossingResult::Detected, s.ms);
        return change;
    }
    return tick(s.ms, wallNow);
}

CrossingJudge::Change CrossingJudge::tick(qint64 nowMs, const QDateTime& wallNow) {
    Change change;
    if (m_phase == Phase::Resting) {
        if (m_quietSinceMs && nowMs - *m_quietSinceMs >= m_timing.restMs) {
            doArm(nowMs, wallNow);
            change.armed = true;
        }
    } else if (m_phase == Phase::Armed && nowMs - m_record.armedMs >= m_timing.windowMs) {
        const bool heard = nowMs - std::max(m_lastSampleMs, m_record.armedMs) <= SilentLinkMs;
        change.finished = finish(m_record.toAlarmMs ? CrossingResult::Detected
                                 : heard            ? CrossingResult::Missed
                                                    : CrossingResult::Voided,
                                 nowMs);
    }
    return change;
}

std::optional<qint64> CrossingJudge::restLeftMs(qint64 nowMs) const {
    if (m_phase != Phase::Resting || !m_quietSinceMs)
        return std::nullopt;
    return std::max<qint64>(0, m_timing.restMs - (nowMs - *m_quietSinceMs));
}

qint64 CrossingJudge::windowLeftMs(qint64 nowMs) const {
    if (m_phase != Phase::Armed)
        return 0;
    return std::max<qint64>(0, m_timing.windowMs - (nowMs - m_record.armedMs));
}
