#pragma once

#include "crossing/CrossingPlan.h"

#include <QAbstractTableModel>

#include <optional>

// The points of a plan as the plan editor's table shows and edits them: one row a point, its
// distance from the transmitting unit, its note and the number of crossings of each kind
// (0: the kind is not tested there). Values outside the plan's limits are refused.
class PlanPointsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int DistanceColumn = 0;
    static constexpr int NoteColumn = 1;
    static constexpr int FirstKindColumn = 2;
    static constexpr int KindColumns = int(std::size(AllCrossingKinds));

    explicit PlanPointsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // The kinds of each point in the table's order, the kinds not crossed left out.
    QList<PlanPoint> points() const;
    void setPoints(const QList<PlanPoint>& points);
    void addPoint(const PlanPoint& point);
    void removePoint(int row);
    int crossingCount() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The kind a column counts; none for the distance and the note.
    static std::optional<CrossingKind> kindOfColumn(int column);

private:
    struct Row {
        double distanceM = 0;
        QString note;
        int counts[KindColumns] = {};
    };
    static Row rowOf(const PlanPoint& point);
    QList<Row> m_rows;
};
