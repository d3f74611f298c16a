#include "charts/RangeChartView.h"

#include "charts/ConditionBars.h"
#include "charts/RangeChartModel.h"

#include <algorithm>

namespace {

QColor colourOf(Rgb rgb) {
    return QColor::fromRgb(QRgb(rgb));
}

// Marker sizes are half extents around the point, so neighbouring markers of a row join into a
// band even when the page holds more points than the chart has pixels.
QSize markerSize(const RangeSeriesLook& look, int halfWidth) {
    return QSize(2 * halfWidth + 1, 2 * look.vertSize + 1);
}

constexpr int BarOutlinePx = 7;

QCPBars* makeBars(QCPAxis* key, QCPAxis* value, Rgb colour, const char* name) {
    auto* bars = new ConditionBars(key, value);
    bars->setName(QString::fromLatin1(name));
    bars->setWidthType(QCPBars::wtPlotCoords);
    bars->setWidth(1); // the slot of one point
    bars->setPen(QPen(colourOf(colour), BarOutlinePx));
    bars->setBrush(colourOf(colour));
    return bars;
}

} // namespace

RangeChartView::RangeChartView(const RangeChartModel& model, QWidget* parent)
    : CoalescedPlot(parent), m_model(model) {
    setObjectName(QStringLiteral("chRange"));
    setUpAxes();

    // Bars first, so that markers and the signal are drawn over them.
    m_malfunctionBars = makeBars(xAxis, yAxis, lookOf(RangeSeries::Malfunction).colour,
                                 lookOf(RangeSeries::Malfunction).title);
    m_alarmBars =
        makeBars(xAxis, yAxis, lookOf(RangeSeries::Alarm).colour, lookOf(RangeSeries::Alarm).title);
    for (int i = FirstMarkerSeries; i <= LastMarkerSeries; ++i) {
        auto* row = new MarkerRow(xAxis, yAxis);
        row->setName(QString::fromLatin1(RangeSeriesLooks[std::size_t(i)].title));
        m_rows[std::size_t(i)] = row;
    }
    m_signal = addGraph();
    m_signal->setName(QString::fromLatin1(lookOf(RangeSeries::Signal).title));
    m_signal->setPen(QPen(colourOf(lookOf(RangeSeries::Signal).colour), 2));
    // Where a pixel column holds several points the line is drawn through their lowest and
    // highest value (and joins its neighbours at real points): a one-message spike stays.
    m_signal->setAdaptiveSampling(true);
    setMarkerWidth(model.scale().markerWidth());

    m_period = new QCPItemText(this);
    m_period->setObjectName(QStringLiteral("lPeriod"));
    m_period->setClipToAxisRect(false);
    m_period->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_period->position->setCoords(1, 1);
    m_period->setPositionAlignment(Qt::AlignRight | Qt::AlignBottom);
    m_period->setPadding(QMargins(2, 0, 3, 1));
    // A label of its own over the chart: readable over alarm bars too.
    m_period->setBrush(palette().window());
    // Over the data, but drawn again only when its text changes, not with every refresh.
    m_period->setLayer(QStringLiteral("axes"));
    RangeChartView::syncFromModel();
}

void RangeChartView::setUpAxes() {
    const QPen dotted(QColor(128, 128, 128), 0, Qt::DotLine);
    xAxis->setTicks(false);
    xAxis->setTickLabels(false);
    xAxis->grid()->setPen(dotted);
    xAxis->grid()->setZeroLinePen(dotted);
    // The time grid scrolls with the points: it is redrawn with them, first (under them).
    xAxis->grid()->setLayer(dataLayer());
    yAxis->setTickLabelFont(QFont(QStringLiteral("Arial"), 8));
    yAxis->setNumberFormat(QStringLiteral("g"));
    yAxis->setNumberPrecision(7);
    yAxis->grid()->setPen(dotted);
    yAxis->grid()->setZeroLinePen(dotted);
}

MarkerRow* RangeChartView::markerRow(RangeSeries series) const {
    return m_rows[std::size_t(series)];
}

QSharedPointer<QCPGraphDataContainer> RangeChartView::dataOf(RangeSeries series) const {
    return series == RangeSeries::Signal ? m_signal->data() : markerRow(series)->data();
}

void RangeChartView::setMarkerWidth(int width) {
    if (width == m_markerWidth)
        return;
    m_markerWidth = width;
    for (int i = FirstMarkerSeries; i <= LastMarkerSeries; ++i) {
        const RangeSeriesLook& look = RangeSeriesLooks[std::size_t(i)];
        m_rows[std::size_t(i)]->setMarker(markerSize(look, width), colourOf(look.colour));
    }
}

void RangeChartView::mirrorGraph(const ChartSeries& series, QCPGraphDataContainer& data,
                                 quint64& mirroredEnd) {
    if (series.empty())
        data.clear();
    else
        data.removeBefore(series.oldestX());
    for (quint64 s = std::max(mirroredEnd, series.firstSerial()); s < series.endSerial(); ++s) {
        const ChartPoint& p = series.bySerial(s);
        data.add(QCPGraphData(p.x, p.y));
    }
    mirroredEnd = series.endSerial();
}

void RangeChartView::mirrorBars(const ChartSeries& series) {
    // The malfunction series never holds points: every bar is in the alarm series, and its
    // colour says which kind it is.
    for (QCPBars* bars : {m_alarmBars, m_malfunctionBars}) {
        if (series.empty())
            bars->data()->clear();
        else
            bars->data()->removeBefore(series.oldestX());
    }
    quint64& mirroredEnd = m_mirroredEnd[std::size_t(RangeSeries::Alarm)];
    const Rgb malfunction = m_model.series(RangeSeries::Malfunction).colour();
    for (quint64 s = std::max(mirroredEnd, series.firstSerial()); s < series.endSerial(); ++s) {
        const ChartPoint& p = series.bySerial(s);
        QCPBars* bars = p.colour == malfunction ? m_malfunctionBars : m_alarmBars;
        // QCPBars draws a bar from its base to base + value.
        bars->data()->add(QCPBarsData(p.x, p.y - bars->baseValue()));
    }
    mirroredEnd = series.endSerial();
}

// Bars rise from the bottom of the plot, wherever the Y range puts it, and end at their own Y
// value (350): a new bottom moves the base and shortens or lengthens the bars drawn so far.
void RangeChartView::setBarBase(double bottom) {
    for (QCPBars* bars : {m_alarmBars, m_malfunctionBars}) {
        const double shift = bars->baseValue() - bottom;
        if (shift == 0)
            continue;
        for (auto it = bars->data()->begin(); it != bars->data()->end(); ++it)
            it->value += shift;
        bars->setBaseValue(bottom);
    }
}

bool RangeChartView::syncFromModel() {
    const OscillogramScale& scale = m_model.scale();
    setMarkerWidth(scale.markerWidth());
    for (int i = FirstMarkerSeries; i <= int(RangeSeries::Signal); ++i)
        mirrorGraph(m_model.series(i), *dataOf(RangeSeries(i)), m_mirroredEnd[std::size_t(i)]);
    setBarBase(scale.leftAxis().min);
    mirrorBars(m_model.series(RangeSeries::Alarm));

    // A single signal point has no line to show it.
    const bool lonePoint = m_signal->data()->size() == 1;
    if (lonePoint != (m_signal->scatterStyle().shape() != QCPScatterStyle::ssNone))
        m_signal->setScatterStyle(lonePoint ? QCPScatterStyle(QCPScatterStyle::ssDisc, 3)
                                            : QCPScatterStyle());

    xAxis->setRange(scale.bottomAxis().min, scale.bottomAxis().max);
    // Only the value axis, its labels and grid, and the period label lie outside the data layer.
    const QCPRange values(scale.leftAxis().min, scale.leftAxis().max);
    const bool valuesChanged = yAxis->range() != values;
    yAxis->setRange(values);
    const bool captionChanged = m_period->text() != scale.periodCaption();
    m_period->setText(scale.periodCaption());
    return valuesChanged || captionChanged;
}
