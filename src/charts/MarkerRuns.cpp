#include "charts/MarkerRuns.h"

#include <algorithm>

void MarkerRuns::add(QPoint topLeft) {
    const QRect marker(topLeft, m_marker);
    // Joined when on the same rows and starting at most one pixel right of the run's end.
    if (!m_open.isNull() && marker.top() == m_open.top() && marker.left() <= m_open.right() + 1) {
        m_open.setRight(std::max(m_open.right(), marker.right()));
        return;
    }
    if (!m_open.isNull())
        m_rects.push_back(m_open);
    m_open = marker;
}

const std::vector<QRect>& MarkerRuns::rects() {
    if (!m_open.isNull()) {
        m_rects.push_back(m_open);
        m_open = QRect();
    }
    return m_rects;
}
