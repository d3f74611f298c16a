#include "crossing/CrossingSignalView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
constexpr double HeadroomPercent = 10;
constexpr int LabelWidth = 40;
} // namespace

CrossingSignalView::CrossingSignalView(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(160);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    // Armed by the first change after a redraw, so that the view costs nothing while no
    // points come (the program idles with the view built but never shown).
    m_redraw.setSingleShot(true);
    m_redraw.setInterval(RedrawMs);
    connect(&m_redraw, &QTimer::timeout, this, [this] {
        if (isVisible())
            update();
    });
}

void CrossingSignalView::addPoint(qint64 ms, double signal, double threshold, bool alarm) {
    m_points << Point{ms, signal, alarm};
    m_threshold = threshold;
    while (!m_points.isEmpty() && ms - m_points.first().ms > SpanMs)
        m_points.removeFirst();
    redrawSoon();
}

void CrossingSignalView::clear() {
    m_points.clear();
    redrawSoon();
}

void CrossingSignalView::redrawSoon() {
    if (!m_redraw.isActive())
        m_redraw.start();
}

void CrossingSignalView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = QRectF(rect()).adjusted(LabelWidth, 6, -6, -6);
    double low = -m_threshold - HeadroomPercent, high = HeadroomPercent;
    for (const Point& p : std::as_const(m_points)) {
        low = std::min(low, p.signal - HeadroomPercent);
        high = std::max(high, p.signal + HeadroomPercent);
    }
    const qint64 end = m_points.isEmpty() ? 0 : m_points.last().ms;
    const auto at = [&](qint64 ms, double v) {
        return QPointF(area.right() - area.width() * double(end - ms) / SpanMs,
                       area.bottom() - area.height() * (v - low) / (high - low));
    };
    painter.setPen(QPen(Qt::lightGray, 1));
    painter.drawLine(at(end - SpanMs, 0), at(end, 0));
    painter.setPen(QPen(Qt::red, 2, Qt::DashLine));
    painter.drawLine(at(end - SpanMs, -m_threshold), at(end, -m_threshold));
    painter.drawText(QRectF(0, at(end, -m_threshold).y() - 8, LabelWidth - 4, 16),
                     Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(-m_threshold, 'f', 0) + QLatin1Char('%'));
    painter.setPen(Qt::darkGray);
    painter.drawText(QRectF(0, at(end, 0).y() - 8, LabelWidth - 4, 16),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0%"));
    if (m_points.size() < 2)
        return;
    // Alarm spans under the signal.
    QColor alarm(0x80, 0, 0);
    alarm.setAlphaF(0.2);
    for (int i = 1; i < m_points.size(); ++i)
        if (m_points[i].alarm)
            painter.fillRect(QRectF(at(m_points[i - 1].ms, high), at(m_points[i].ms, low)), alarm);
    QPainterPath path(at(m_points.first().ms, m_points.first().signal));
    for (const Point& p : std::as_const(m_points))
        path.lineTo(at(p.ms, p.signal));
    painter.setPen(QPen(Qt::blue, 1.5));
    painter.drawPath(path);
}
