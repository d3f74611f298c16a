#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

// The markers of one oscillogram row are equal rectangles drawn left to right. Markers that touch
// or overlap on the same pixel rows cover exactly the rectangle from the first one's left edge to
// the last one's right edge, so a row of thousands of points is drawn as a few fills: the same
// pixels as every marker drawn one by one, and no marker is ever thinned away.
class MarkerRuns {
public:
    explicit MarkerRuns(QSize marker) : m_marker(marker) {}

    // The next marker by its top-left pixel; markers come in order of their left edges.
    void add(QPoint topLeft);
    // The rectangles covering every marker added, in the order they were closed.
    const std::vector<QRect>& rects();

private:
    QSize m_marker;
    std::vector<QRect> m_rects;
    QRect m_open; // the run still growing; null while none
};
