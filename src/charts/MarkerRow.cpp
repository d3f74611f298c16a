/*
 * Draws a row of equal rectangular markers. draw turns each point in the visible key range, plus
 * one point either side, into the marker's top-left pixel and feeds these in key order to
 * MarkerRuns, then fills the merged rectangles in the marker colour. setMarker sets the size and
 * colour, and key and value ranges come straight from the data container.
 */
#include "charts/MarkerRow.h"

#include "charts/MarkerRuns.h"

MarkerRow::MarkerRow(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPAbstractPlottable1D<QCPGraphData>(keyAxis, valueAxis) {
    // There is no pen because markers are only filled with fillRect, never outlined.
    setPen(Qt::NoPen);
}

void MarkerRow::setMarker(QSize size, const QColor& colour) {
    m_size = size;
    m_colour = colour;
    setBrush(colour);
}

QCPRange MarkerRow::getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain) const {
    return mDataContainer->keyRange(foundRange, inSignDomain);
}

QCPRange MarkerRow::getValueRange(bool& foundRange, QCP::SignDomain inSignDomain,
                                  const QCPRange& inKeyRange) const {
    return mDataContainer->valueRange(foundRange, inSignDomain, inKeyRange);
}

void MarkerRow::draw(QCPPainter* painter) {
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    if (!keyAxis || !valueAxis || mDataContainer->isEmpty())
        return;
    // One point either side of the visible keys: its marker may reach into the plot.
    const auto begin = mDataContainer->findBegin(keyAxis->range().lower);
    const auto end = mDataContainer->findEnd(keyAxis->range().upper);
    // Placed as QCPScatterStyle places a pixmap: its centre rounded to the point's pixel.
    const double halfWidth = m_size.width() * 0.5;
    const double halfHeight = m_size.height() * 0.5;
    MarkerRuns runs(m_size);
    for (auto it = begin; it != end; ++it) {
        // A NaN value gets no marker.
        if (qIsNaN(it->value))
            continue;
        // Example: a 5x3 marker on pixel (100.4, 50.2) gives qRound(97.9) = 98 and qRound(48.7) =
        // 49, so its top-left is (98, 49).
        runs.add(QPoint(qRound(keyAxis->coordToPixel(it->key) - halfWidth),
                        qRound(valueAxis->coordToPixel(it->value) - halfHeight)));
    }
    for (const QRect& rect : runs.rects())
        painter->fillRect(rect, m_colour);
}

void MarkerRow::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    // The legend marker shrinks to the legend box when it is larger, and is centred in it.
    QRectF marker(QPointF(), QSizeF(m_size).boundedTo(rect.size()));
    marker.moveCenter(rect.center());
    painter->fillRect(marker, m_colour);
}
