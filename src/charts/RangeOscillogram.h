#pragma once

#include "charts/RangeChartModel.h"

#include <QObject>
#include <QPointer>

#include <array>

class OscillogramControls;
class RangeChartView;

// The Range oscillogram as the main window uses it: the model, its chart `chRange`, the
// contents of the group box `gbOscillogram`, and the handlers under the window design's names.
// The window places chRange() and oscillogramControls() in its layout and calls the handlers;
// its action list runs them for the shortcuts Ctrl+A/S/Q/W/Z and F7.
class RangeOscillogram : public QObject {
    Q_OBJECT
public:
    RangeOscillogram(const TelemetryTable& telemetry, const ScaleTables& tables, const Clock& clock,
                     EventLog* log, QObject* parent = nullptr);
    ~RangeOscillogram() override;

    RangeChartView* chRange() const;
    OscillogramControls* oscillogramControls() const;
    RangeChartModel& model() { return m_model; }
    const RangeChartModel& model() const { return m_model; }

    // Start-up: points per page for the chart's width, time axis at its start.
    void Prepare();

    // A message while the Range page is shown (also the alarm onset and the page's show), with
    // what the analysis made of it. True when it became a point.
    bool UpdateRangeChart(const SignalVerdict& verdict);
    // Chart resized, page shown, page duration changed.
    void RecalcMaxPointsPerPage();
    // The work of chbAutoYScaleClick: Y limits from the thresholds when the box is checked.
    void AutoYScale();
    void chbAutoYScaleClick() { AutoYScale(); }
    void actAutoYScaleExecute();
    void actPlayChangeExecute();
    void sbLeftAxisUpClick();
    void sbLeftAxisDownClick();
    void sbBottomAxisSlowClick();
    void sbBottomAxisFastClick();

    // An alarm begins on the Range page: "show before alarm" presses pause.
    void PauseIfShowingBeforeAlarm();
    // Thinning restarts from now (a page was shown), or from the moment of a message another
    // page took.
    void TouchLastPlotTime() { m_model.TouchLastPlotTime(); }
    void TouchLastPlotTime(qint64 ms) { m_model.TouchLastPlotTime(ms); }
    // The properties page's Apply sets the plotting rate directly.
    void SetSamplesPerSec(int rate) { m_model.scale().setSamplesPerSec(rate); }
    // The plotting rate selected in cbSelectFilter, pushed whenever the selection changes; the
    // points per page are computed from it.
    void setChosenRate(int rate) { m_chosenRate = rate < 1 ? 1 : rate; }
    int chosenRate() const { return m_chosenRate; }

    // Chart and controls show the model's state now (before the window is captured).
    void flush();

private:
    void connectControls();
    void changed();

    RangeChartModel m_model;
    int m_chosenRate = 1;
    std::array<double, 3> m_plottedThresholds{}; // ПП, МП, БП of the last point drawn
    QPointer<RangeChartView> m_chart;
    QPointer<OscillogramControls> m_controls;
};
