#pragma once

#include "analysis/SignalAnalysis.h"
#include "charts/ChartSeries.h"
#include "charts/OscillogramScale.h"
#include "charts/PlaybackMode.h"

#include <array>

class Clock;
class EventLog;
class ScaleTables;
class TelemetryTable;

// The Range oscillogram's data: the twelve series, the axes and page size, the playback mode
// and the per-message update that thins, scales and trims. What a message means (its marker
// rows, events and counts) was decided by the analysis before; this model only draws it. The
// chart widget only mirrors what this model holds.
//
// Invariants after every completed update: the signal series holds at most one page of points;
// no series holds a point left of the oldest signal point; X grows within every series.
class RangeChartModel {
public:
    static constexpr double AlarmBarHeight = 350;

    // What became of one call of UpdateRangeChart.
    enum class Update {
        Paused,     // the pause button is down
        Thinned,    // too soon after the last accepted message
        Suppressed, // the rest of an alarm or malfunction while its signal is not shown
        NoAverage,  // no average level yet (or a detector reporting 0): nothing to relate to
        Plotted,
    };

    RangeChartModel(const TelemetryTable& telemetry, const ScaleTables& tables, const Clock& clock,
                    EventLog* log = nullptr);

    // Start-up: axes and page for the chart's width.
    void Prepare(int chosenRate, int chartWidth) { m_scale.Prepare(chosenRate, chartWidth); }

    // One message from the telemetry table, with what the analysis made of it. The thinning
    // goes by the message's moment on the line, not by when it is processed: the messages of
    // one read are plotted as they came.
    Update UpdateRangeChart(const SignalVerdict& verdict);

    // Choices pushed by the window when they change.
    void setSignalDuringAlarm(bool on) { m_signalDuringAlarm = on; }  // cbDisplaySignalDuringAlarm
    void setRegulationIndex(int index) { m_regulationIndex = index; } // cbRegulRange position

    // Thinning restarts from now (a page was shown), or from the moment of a message another
    // page took.
    void TouchLastPlotTime();
    void TouchLastPlotTime(qint64 ms) { m_lastPlotMs = ms; }

    // Y limits from the reported thresholds, when the automatic Y scale is on.
    void AutoYScale();
    void SetAutoYScale(bool on) { m_autoYScale = on; }
    bool autoYScale() const { return m_autoYScale; }

    PlaybackMode playback() const { return m_playback; }
    void SetPlayback(PlaybackMode mode) { m_playback = mode; }
    void actPlayChangeExecute() { m_playback = NextPlaybackMode(m_playback); }
    // An alarm begins on the Range page: "show before alarm" freezes the chart before it.
    void PauseIfShowingBeforeAlarm();

    OscillogramScale& scale() { return m_scale; }
    const OscillogramScale& scale() const { return m_scale; }

    const ChartSeries& series(RangeSeries which) const { return m_series[std::size_t(which)]; }
    const ChartSeries& series(int index) const { return m_series[std::size_t(index)]; }
    int iX() const { return m_iX; }
    // The detector's mode at the last point drawn.
    unsigned lastPlottedState() const { return m_lastPlottedState; }
    double SignalPercent() const { return m_signalPercent; }

private:
    ChartSeries& at(RangeSeries which) { return m_series[std::size_t(which)]; }
    bool thinningAccepts(qint64 atMs) const;
    void addConditionBar(unsigned state);
    void trim();
    void writeLogLine(const SignalVerdict& verdict);
    void noteMissingAverage();

    const TelemetryTable& m_telemetry;
    const ScaleTables& m_tables;
    const Clock& m_clock;
    EventLog* m_log;

    std::array<ChartSeries, RangeSeriesCount> m_series;
    OscillogramScale m_scale;
    PlaybackMode m_playback = PlaybackMode::Play;
    bool m_signalDuringAlarm = false;
    int m_regulationIndex = -1;
    // The detector's mode at the last plotted point: the alarm or malfunction being shown, and
    // the return to normal that resets the Y scale.
    unsigned m_lastPlottedState = 0;
    bool m_autoYScale = true;
    int m_iX = 0;
    qint64 m_lastPlotMs = 0;
    double m_signalPercent = 0;
    bool m_averageMissing = false;
};
