#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QTimer>
#include <QWidget>

// The live signal beside the plan: the last seconds of the signal in percent of its level and
// the alarm threshold below zero. Points arrive with every message; the picture is redrawn
// RedrawMs after the first of them at most, never once per message.
class CrossingSignalView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 SpanMs = 20000;
    static constexpr int RedrawMs = 40;

    explicit CrossingSignalView(QWidget* parent = nullptr);

    void addPoint(qint64 ms, double signalPercent, double thresholdPercent, bool alarm);
    void clear();
    int pointCount() const { return int(m_points.size()); }
    // A redraw is waiting for its moment; false while nothing changed since the last one.
    bool redrawPending() const { return m_redraw.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void redrawSoon();

    struct Point {
        qint64 ms;
        double signal;
        bool alarm;
    };
    QList<Point> m_points;
    double m_threshold = 0;
    QTimer m_redraw;
};
