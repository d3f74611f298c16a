#pragma once

#include "charts/CoalescedPlot.h"
#include "crossing/LiveSignal.h"

// The live signal beside a crossing test: the last seconds of the signal in percent of its
// level, the alarm spans under it and the alarm threshold БП below zero. Points arrive with
// every message; the chart mirrors them and redraws at the oscillogram's pace, never once per
// message: the line through each pixel column's lowest and highest value, each alarm one fill.
class CrossingSignalView final : public CoalescedPlot {
    Q_OBJECT
public:
    explicit CrossingSignalView(QWidget* parent = nullptr);

    void addPoint(qint64 ms, std::optional<double> signalPercent, double thresholdPercent,
                  bool alarm);
    void clear();
    const LiveSignal& model() const { return m_model; }
    int pointCount() const { return m_model.pointCount(); }
    // The alarm fills drawn now (one per span).
    int alarmFills() const;

protected:
    bool syncFromModel() override;

private:
    LiveSignal m_model;
    QCPGraph* m_signal = nullptr;
    QCPItemStraightLine* m_threshold = nullptr;
    QCPItemText* m_thresholdLabel = nullptr;
    QList<QCPItemRect*> m_alarms;
    quint64 m_generation = 0;
    quint64 m_mirroredEnd = 0;
};
