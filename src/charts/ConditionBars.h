#pragma once

#include <qcustomplot.h>

// Alarm or malfunction bars: one bar a point, drawn with a wide outline of the bar's own colour so
// that a bar one point wide still shows on the longest page. Bars that touch (the points of one
// alarm) form one shape, so each run of them is drawn as a single bar spanning it: the same
// pixels as every bar drawn by itself, at the cost of one polygon instead of thousands of wide
// outlines during a long alarm.
class ConditionBars : public QCPBars {
    Q_OBJECT
public:
    using QCPBars::QCPBars;

protected:
    void draw(QCPPainter* painter) override;
};
