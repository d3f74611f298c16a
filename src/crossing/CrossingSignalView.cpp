/*
 * Mirrors a LiveSignal model onto a QCustomPlot chart. addPoint and clear only change the model
 * and ask the base for a refresh. syncFromModel later copies what changed into the graph, the
 * alarm rectangles, the threshold line and the axes. The graph is updated incrementally by the
 * model's point serials and is rebuilt whenever the model's generation changes. Alarm rectangles
 * are pooled and hidden rather than deleted.
 */
#include "crossing/CrossingSignalView.h"

#include <QLocale>

namespace {
constexpr double MsPerSecond = 1000.0;
constexpr int MinimumHeight = 160;
// The alpha is well below opaque, so the signal line stays visible through an alarm fill.
const QColor AlarmFill(0x80, 0, 0, 0x33);
} // namespace

CrossingSignalView::CrossingSignalView(QWidget* parent) : CoalescedPlot(parent) {
    setMinimumHeight(MinimumHeight);
    const QPen dotted(QColor(128, 128, 128), 0, Qt::DotLine);
    xAxis->setTicks(false);
    xAxis->setTickLabels(false);
    xAxis->grid()->setVisible(false);
    yAxis->setLabel(QStringLiteral("Сигнал, %"));
    yAxis->grid()->setPen(dotted);
    yAxis->grid()->setZeroLinePen(QPen(Qt::gray));

    m_signal = addGraph();
    m_signal->setPen(QPen(Qt::blue, 1.5));
    m_signal->setAdaptiveSampling(true);

    m_threshold = new QCPItemStraightLine(this);
    m_threshold->setPen(QPen(Qt::red, 2, Qt::DashLine));
    m_thresholdLabel = new QCPItemText(this);
    m_thresholdLabel->setColor(Qt::red);
    // X is a fraction of the axis rect and Y is in plot values, so the label keeps to the left
    // edge while following the threshold's height.
    m_thresholdLabel->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    m_thresholdLabel->position->setTypeY(QCPItemPosition::ptPlotCoords);
    m_thresholdLabel->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // The threshold and its label move with the data's value range: on the data's layer.
    for (QCPAbstractItem* item : {static_cast<QCPAbstractItem*>(m_threshold),
                                  static_cast<QCPAbstractItem*>(m_thresholdLabel)})
        item->setLayer(dataLayer());
    // The qualified call runs this class's sync once, so the empty chart already has its axis
    // ranges and threshold before the first point.
    CrossingSignalView::syncFromModel();
}

void CrossingSignalView::addPoint(qint64 ms, std::optional<double> signalPercent,
                                  double thresholdPercent, bool alarm) {
    m_model.add(ms, signalPercent, thresholdPercent, alarm);
    // Only the model changes here; the chart catches up in syncFromModel when the base refreshes.
    scheduleRefresh();
}

void CrossingSignalView::clear() {
    m_model.clear();
    scheduleRefresh();
}

int CrossingSignalView::alarmFills() const {
    int shown = 0;
    // Hidden rectangles left over from an earlier, longer span list stay in m_alarms, so only the
    // visible ones are counted.
    for (const QCPItemRect* rect : m_alarms)
        shown += rect->visible();
    return shown;
}

bool CrossingSignalView::syncFromModel() {
    const ChartSeries& series = m_model.signal();
    QCPGraphDataContainer& data = *m_signal->data();
    // A new generation means the model restarted its series, for example after clear, so the
    // mirrored serials no longer match and the graph is refilled from scratch.
    if (m_generation != m_model.generation()) {
        data.clear();
        m_mirroredEnd = 0;
        m_generation = m_model.generation();
    }
    if (series.empty())
        data.clear();
    else
        data.removeBefore(series.oldestX());
    // Copies only serials not yet mirrored: with m_mirroredEnd 100, firstSerial 80 and endSerial
    // 105 it adds 100 to 104. If the model has dropped past m_mirroredEnd, copying starts at its
    // first kept serial.
    for (quint64 s = std::max(m_mirroredEnd, series.firstSerial()); s < series.endSerial(); ++s)
        data.add(QCPGraphData(series.bySerial(s).x, series.bySerial(s).y));
    m_mirroredEnd = series.endSerial();

    // Each run of the alarm is one rectangle; the items are kept and reused.
    const QList<LiveSignal::Span>& spans = m_model.alarms();
    // The pool only grows; when the span list is shorter, the loop below hides the surplus.
    while (m_alarms.size() < spans.size()) {
        auto* rect = new QCPItemRect(this);
        rect->setPen(Qt::NoPen);
        rect->setBrush(AlarmFill);
        rect->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
        rect->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
        rect->setLayer(dataLayer());
        m_alarms << rect;
    }
    for (int i = 0; i < m_alarms.size(); ++i) {
        QCPItemRect* rect = m_alarms[i];
        rect->setVisible(i < spans.size());
        if (i < spans.size()) {
            // X is in plot coordinates and Y runs 0 to 1 of the axis rect, so each fill spans the
            // full height whatever the value range.
            rect->topLeft->setCoords(spans[i].from, 0);
            rect->bottomRight->setCoords(spans[i].to, 1);
        }
    }

    const double end = m_model.endSeconds();
    // The visible window always ends at the model's latest time and is SpanMs wide, converted to
    // seconds.
    xAxis->setRange(end - double(LiveSignal::SpanMs) / MsPerSecond, end);
    // Negated, so the threshold is drawn below zero.
    const double threshold = -m_model.threshold();
    m_threshold->point1->setCoords(0, threshold);
    m_threshold->point2->setCoords(1, threshold);
    // 1% in from the left; the bottom alignment sets the text just above the line.
    m_thresholdLabel->position->setCoords(0.01, threshold);
    m_thresholdLabel->setText(
        QStringLiteral("БП %1 %").arg(QLocale(QLocale::Russian).toString(threshold, 'f', 0)));
    const QCPRange values(m_model.lowest(), m_model.highest());
    // The caller is told whether the value axis range moved.
    const bool valuesChanged = yAxis->range() != values;
    yAxis->setRange(values);
    return valuesChanged;
}
