/*
 * Turns each signal verdict into Range page points. UpdateRangeChart drops a message when paused,
 * when it comes too soon after the last plotted one, when it repeats an alarm or fault state, or
 * when it lacks an average. Otherwise it adds the condition bar, the signal point and the
 * verdict's markers at the running x index m_iX, trims the series to one page and logs the line.
 * m_lastPlotMs, m_lastPlottedState and m_iX carry over from one message to the next.
 */
#include "charts/RangeChartModel.h"

#include "common/Clock.h"
#include "log/EventLog.h"
#include "protocol/Scales.h"
#include "protocol/Telemetry.h"

#include <QLocale>

namespace {

constexpr qint64 MsPerSecond = 1000;

// "General" number format of the log: up to 15 significant digits, no trailing zeros.
QString general(double value) {
    return QLocale().toString(value, 'g', 15);
}

} // namespace

RangeChartModel::RangeChartModel(const TelemetryTable& telemetry, const ScaleTables& tables,
                                 const Clock& clock, EventLog* log)
    : m_telemetry(telemetry), m_tables(tables), m_clock(clock), m_log(log),
      m_lastPlotMs(clock.nowMs()) {
    // Series i takes its colour from entry i of RangeSeriesLooks.
    for (int i = 0; i < RangeSeriesCount; ++i)
        m_series[std::size_t(i)] = ChartSeries(RangeSeriesLooks[std::size_t(i)].colour);
}

void RangeChartModel::TouchLastPlotTime() {
    m_lastPlotMs = m_clock.nowMs();
}

bool RangeChartModel::thinningAccepts(qint64 atMs) const {
    // At least 1/SamplesPerSec seconds since the last accepted message; equality accepts.
    return (atMs - m_lastPlotMs) * m_scale.SamplesPerSec() >= MsPerSecond;
}

void RangeChartModel::PauseIfShowingBeforeAlarm() {
    if (m_playback == PlaybackMode::BeforeAlarm)
        m_playback = PlaybackMode::Pause;
}

void RangeChartModel::AutoYScale() {
    if (!m_autoYScale)
        return;
    const TelemetryTable& t = m_telemetry;
    m_scale.FitYToThresholds(m_tables.ThresholdPercent(ThresholdKind::PP, int(t.senspp())),
                             m_tables.ThresholdPercent(ThresholdKind::MP, int(t.sensmp())),
                             m_tables.ThresholdPercent(ThresholdKind::BP, int(t.sensbp())),
                             m_regulationIndex == 3);
}

void RangeChartModel::addConditionBar(unsigned state) {
    // Only the alarm and fault states add a bar.
    if (state != ModeAlarm && state != ModeFault)
        return;
    // A malfunction bar lives in the alarm series, in the malfunction series' colour.
    const Rgb colour = state == ModeAlarm ? series(RangeSeries::Alarm).colour()
                                          : series(RangeSeries::Malfunction).colour();
    at(RangeSeries::Alarm).Add(m_iX, AlarmBarHeight, colour);
    // Without the signal the bar gets a slot of its own and the point follows one unit later.
    if (!m_signalDuringAlarm)
        ++m_iX;
}

void RangeChartModel::trim() {
    const int page = m_scale.MaxPointsPerPage();
    ChartSeries& signal = at(RangeSeries::Signal);
    while (signal.count() > page)
        signal.DeleteOldest();
    // The oldest signal x, truncated, is the cut line: every other series loses its points left of
    // it, so all series span the same page. When no signal points remain, the cut line is 0.
    const double first = signal.empty() ? 0.0 : double(qint64(signal.oldestX()));
    static constexpr RangeSeries others[] = {
        RangeSeries::PP,     RangeSeries::PPUp,        RangeSeries::PPMax, RangeSeries::MP,
        RangeSeries::MPDown, RangeSeries::MPMin,       RangeSeries::BP,    RangeSeries::BPDown,
        RangeSeries::BPMin,  RangeSeries::Malfunction, RangeSeries::Alarm};
    for (RangeSeries which : others) {
        ChartSeries& s = at(which);
        while (!s.empty() && s.oldestX() < first)
            s.DeleteOldest();
    }
}

void RangeChartModel::noteMissingAverage() {
    // Said once per run of such messages: they can come at telemetry rate.
    if (!m_averageMissing && m_log && m_log->logEnabled())
        m_log->WriteLog(QStringLiteral("In % : aver=0, no average level: signal not plotted"));
    // The flag is set even when logging is off, and it stays set until a message with an average
    // clears it.
    m_averageMissing = true;
}

void RangeChartModel::writeLogLine(const SignalVerdict& v) {
    if (!m_log || !m_log->logEnabled())
        return;
    const QString line = QStringLiteral("In % : Signal=") +
                         QLocale().toString(m_signalPercent, 'f', 4) + QStringLiteral(" PL=") +
                         general(v.ppPercent) + QStringLiteral(" pp=") + QString::number(v.pp) +
                         QStringLiteral(" LL=") + general(-v.mpPercent) + QStringLiteral(" mp=") +
                         QString::number(v.mp) + QStringLiteral(" HL=") + general(-v.bpPercent) +
                         QStringLiteral(" bp=") + QString::number(v.bp) + QStringLiteral(" iX=") +
                         QString::number(m_iX);
    m_log->WriteLog(line);
}

RangeChartModel::Update RangeChartModel::UpdateRangeChart(const SignalVerdict& verdict) {
    // A paused chart returns before thinning, so m_lastPlotMs does not move.
    if (m_playback == PlaybackMode::Pause)
        return Update::Paused;
    const qint64 atMs = verdict.at.ms;
    if (!thinningAccepts(atMs))
        return Update::Thinned;

    const unsigned state = m_telemetry.state();
    // Without the signal during an alarm only its first plotted message is drawn, with its bar.
    if (!m_signalDuringAlarm && (state == ModeAlarm || state == ModeFault) &&
        state == m_lastPlottedState)
        return Update::Suppressed;
    // This check comes before m_lastPlotMs is updated, so a message without an average does not
    // delay the next one.
    if (!verdict.signalPercent) {
        noteMissingAverage();
        return Update::NoAverage;
    }
    m_averageMissing = false;

    m_lastPlotMs = atMs;
    const Rgb signalColour = series(RangeSeries::Signal).colour();
    addConditionBar(state);
    // The Y scale is refitted whenever plotting returns to normal guarding from another state.
    if (m_lastPlottedState != ModeNormal && state == ModeNormal)
        AutoYScale();
    m_lastPlottedState = state;

    m_signalPercent = *verdict.signalPercent;
    // The view moves to m_iX before the point is added.
    m_scale.FollowNewestPoint(m_iX);
    at(RangeSeries::Signal).Add(m_iX, m_signalPercent, signalColour);
    m_scale.GrowToSignal(m_signalPercent);
    trim();
    // Markers share the signal point's x, each one in its row's series colour.
    for (int i = 0; i < verdict.markerCount; ++i) {
        const MarkerPoint& m = verdict.markers[std::size_t(i)];
        at(m.row).Add(m_iX, m.y, series(m.row).colour());
    }
    writeLogLine(verdict);
    // Each plotted message advances x by one unit, or by two when its bar took a slot of its own.
    ++m_iX;
    return Update::Plotted;
}
