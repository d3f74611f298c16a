#include "charts/ConditionBars.h"

#include <algorithm>
#include <optional>

void ConditionBars::draw(QCPPainter* painter) {
    if (!mKeyAxis || !mValueAxis || mDataContainer->isEmpty())
        return;
    QCPBarsDataContainer::const_iterator begin;
    QCPBarsDataContainer::const_iterator end;
    getVisibleDataBounds(begin, end);
    painter->setBrush(mBrush);
    painter->setPen(mPen);
    applyDefaultAntialiasingHint(painter);
    // Joined only where the bars themselves touch: bars apart leave a notch between their
    // outlines' corners that a spanning bar would fill.
    std::optional<QRectF> run;
    for (auto it = begin; it != end; ++it) {
        const QRectF bar = getBarRect(it->key, it->value);
        if (run && bar.top() == run->top() && bar.bottom() == run->bottom() &&
            bar.left() <= run->right()) {
            run->setRight(std::max(run->right(), bar.right()));
            continue;
        }
        if (run)
            painter->drawPolygon(*run);
        run = bar;
    }
    if (run)
        painter->drawPolygon(*run);
}
