#pragma once

#include "analysis/RangeSeries.h"
#include "charts/CoalescedPlot.h"
#include "charts/MarkerRow.h"

#include <array>

class RangeChartModel;
class ChartSeries;

// The Range oscillogram `chRange`: draws what the RangeChartModel holds. Series 2 to 10 are
// marker rows of small rectangles (MarkerRow), the signal is a black line, alarm and
// malfunction bars rise from the bottom of the plot. Points are mirrored incrementally: only what
// was added since the last refresh is copied, and what the model trimmed is cut off.
class RangeChartView : public CoalescedPlot {
    Q_OBJECT
public:
    explicit RangeChartView(const RangeChartModel& model, QWidget* parent = nullptr);

    // The plottables that show the model's series: the signal line, a marker row (PP to BPMin);
    // the alarm series shows in alarmBars() and malfunctionBars(), split by each point's colour.
    QCPGraph* signalGraph() const { return m_signal; }
    MarkerRow* markerRow(RangeSeries series) const;
    // The points drawn for the signal or a marker row.
    QSharedPointer<QCPGraphDataContainer> dataOf(RangeSeries series) const;
    QCPBars* alarmBars() const { return m_alarmBars; }
    QCPBars* malfunctionBars() const { return m_malfunctionBars; }
    QCPItemText* periodLabel() const { return m_period; }

protected:
    bool syncFromModel() override;

private:
    void setUpAxes();
    void setMarkerWidth(int width);
    void mirrorGraph(const ChartSeries& series, QCPGraphDataContainer& data, quint64& mirroredEnd);
    void mirrorBars(const ChartSeries& series);
    void setBarBase(double bottom);

    const RangeChartModel& m_model;
    QCPGraph* m_signal = nullptr;
    std::array<MarkerRow*, RangeSeriesCount> m_rows{}; // marker series only
    std::array<quint64, RangeSeriesCount> m_mirroredEnd{};
    QCPBars* m_alarmBars = nullptr;
    QCPBars* m_malfunctionBars = nullptr;
    QCPItemText* m_period = nullptr;
    int m_markerWidth = 0;
};
