/*
 * Connects the Range chart model to its chart widget and its control panel. Each handler changes
 * the model's scale, playback or Y scale and then calls changed(), which copies the model into the
 * controls, sets the chart's refresh pace from the page duration and asks for a prompt redraw.
 * Messages pass through UpdateRangeChart, which picks between an immediate and a paced refresh.
 * Chart and controls are created without a parent, and the destructor deletes whichever one the
 * window never took.
 */
#include "charts/RangeOscillogram.h"

#include "charts/OscillogramControls.h"
#include "charts/RangeChartView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QToolButton>

#include <algorithm>

RangeOscillogram::RangeOscillogram(const TelemetryTable& telemetry, const ScaleTables& tables,
                                   const Clock& clock, EventLog* log, QObject* parent)
    : QObject(parent), m_model(telemetry, tables, clock, log), m_chart(new RangeChartView(m_model)),
      m_controls(new OscillogramControls) {
    connectControls();
    // Prepare uses m_chosenRate, which is still 1 here; a rate set later with setChosenRate is
    // used from the next RecalcMaxPointsPerPage or time-axis click.
    Prepare();
}

// The widgets are held by QPointer, so one the window has already destroyed reads as null here and
// is not deleted twice.
RangeOscillogram::~RangeOscillogram() {
    // Widgets the window never took are still ours.
    if (m_chart && !m_chart->parent())
        delete m_chart;
    if (m_controls && !m_controls->parent())
        delete m_controls;
}

RangeChartView* RangeOscillogram::chRange() const {
    return m_chart;
}

OscillogramControls* RangeOscillogram::oscillogramControls() const {
    return m_controls;
}

void RangeOscillogram::connectControls() {
    OscillogramControls* c = m_controls;
    connect(c->sbLeftAxisUp, &QToolButton::clicked, this, &RangeOscillogram::sbLeftAxisUpClick);
    connect(c->sbLeftAxisDown, &QToolButton::clicked, this, &RangeOscillogram::sbLeftAxisDownClick);
    connect(c->sbBottomAxisSlow, &QToolButton::clicked, this,
            &RangeOscillogram::sbBottomAxisSlowClick);
    connect(c->sbBottomAxisFast, &QToolButton::clicked, this,
            &RangeOscillogram::sbBottomAxisFastClick);
    // The button group's id is cast directly to PlaybackMode, so each button's id must be one of
    // the enum's values.
    connect(c->playback, &QButtonGroup::idClicked, this, [this](int id) {
        m_model.SetPlayback(PlaybackMode(id));
        changed();
    });
    // A programmatic change of the box raises the handler too (Ctrl+Z relies on it).
    connect(c->chbAutoYScale, &QCheckBox::toggled, this, [this](bool checked) {
        m_model.SetAutoYScale(checked);
        chbAutoYScaleClick();
    });
    // On every resize the points per page are recomputed for the new width, and changed()
    // recomputes the refresh pace.
    connect(m_chart, &RangeChartView::resized, this, &RangeOscillogram::RecalcMaxPointsPerPage);
}

// A key, a button or a new scale: the engineer sees it at once, and the page's pace may have
// changed with it.
void RangeOscillogram::changed() {
    m_controls->mirror(m_model);
    const int plotWidth = std::max(1, m_chart->axisRect()->width());
    // The page duration is spread over the plot's pixel columns, so there is about one refresh per
    // column: an OscPeriod() of 10 on a 500-pixel plot gives 10 * 1000 / 500 = 20. max(1) keeps a
    // plot that is not yet laid out from dividing by zero.
    m_chart->setRefreshInterval(m_model.scale().OscPeriod() * 1000 / plotWidth);
    m_chart->refreshSoon();
}

void RangeOscillogram::flush() {
    m_controls->mirror(m_model);
    m_chart->flush();
}

void RangeOscillogram::Prepare() {
    m_model.Prepare(m_chosenRate, m_chart->width());
    changed();
}

bool RangeOscillogram::UpdateRangeChart(const SignalVerdict& verdict) {
    // Read before the update so the comparison after it can see an alarm begin or end.
    const unsigned stateBefore = m_model.lastPlottedState();
    // Paused, thinned, suppressed and missing-average messages add no point: nothing is redrawn,
    // and the remembered thresholds stay those of the last point drawn.
    if (m_model.UpdateRangeChart(verdict) != RangeChartModel::Update::Plotted)
        return false;
    // A change of the detector's mode (an alarm begins or ends), an excess and a new threshold
    // show at once; the rest moves with the page.
    const std::array<double, 3> thresholds{verdict.ppPercent, verdict.mpPercent, verdict.bpPercent};
    if (m_model.lastPlottedState() != stateBefore || !verdict.events.isEmpty() ||
        thresholds != m_plottedThresholds)
        m_chart->refreshSoon();
    else
        m_chart->scheduleRefresh();
    // Stored only for plotted messages, so a threshold change during a pause still counts as new
    // at the next point.
    m_plottedThresholds = thresholds;
    return true;
}

void RangeOscillogram::RecalcMaxPointsPerPage() {
    m_model.scale().RecalcMaxPointsPerPage(m_chosenRate, m_chart->width());
    changed();
}

void RangeOscillogram::AutoYScale() {
    m_model.AutoYScale();
    changed();
}

void RangeOscillogram::actAutoYScaleExecute() {
    // Only the box is flipped; its toggled connection updates the model and reapplies the Y
    // limits.
    m_controls->chbAutoYScale->setChecked(!m_controls->chbAutoYScale->isChecked());
}

void RangeOscillogram::actPlayChangeExecute() {
    m_model.actPlayChangeExecute();
    changed();
}

void RangeOscillogram::sbLeftAxisUpClick() {
    m_model.scale().sbLeftAxisUpClick();
    changed();
}

void RangeOscillogram::sbLeftAxisDownClick() {
    m_model.scale().sbLeftAxisDownClick();
    changed();
}

void RangeOscillogram::sbBottomAxisSlowClick() {
    m_model.scale().sbBottomAxisSlowClick(m_chosenRate, m_chart->width());
    changed();
}

void RangeOscillogram::sbBottomAxisFastClick() {
    m_model.scale().sbBottomAxisFastClick(m_chosenRate, m_chart->width(), m_model.iX());
    changed();
}

void RangeOscillogram::PauseIfShowingBeforeAlarm() {
    m_model.PauseIfShowingBeforeAlarm();
    changed();
}
