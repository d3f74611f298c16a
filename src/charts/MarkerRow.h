#pragma once

#include <qcustomplot.h>

// A row of the oscillogram: one rectangular marker per point, all of one size and colour,
// centred on the point as a pixmap scatter would place it. The row is filled as the runs of
// markers that join (MarkerRuns): the picture of every marker drawn one by one, at the cost of a
// few fills, whatever the number of points a pixel column holds.
class MarkerRow : public QCPAbstractPlottable1D<QCPGraphData> {
public:
    MarkerRow(QCPAxis* keyAxis, QCPAxis* valueAxis);

    QSharedPointer<QCPGraphDataContainer> data() const { return mDataContainer; }
    void setMarker(QSize size, const QColor& colour);
    QSize markerSize() const { return m_size; }
    QColor markerColour() const { return m_colour; }

    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain,
                           const QCPRange& inKeyRange) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    QSize m_size{1, 1};
    QColor m_colour;
};
