/*
 * Shows a plan's points as a table: one Row per point with its distance, note and a fixed count
 * for every kind in AllCrossingKinds, one column each. rowOf() spreads a PlanPoint's kinds over
 * those columns and points() gathers them back, leaving out the kinds with count 0. setData()
 * refuses edits outside planlimits, so the table never holds them.
 */
#include "crossing/PlanPointsModel.h"

#include <cmath>
#include <iterator>

// Kinds come out in AllCrossingKinds order, not the order they were loaded in; a row with counts
// {3, 0, 2, …} gives two KindCounts.
QList<PlanPoint> PlanPointsModel::points() const {
    QList<PlanPoint> points;
    for (const Row& row : m_rows) {
        PlanPoint p{row.distanceM, row.note, {}};
        for (int k = 0; k < KindColumns; ++k)
            if (row.counts[k] > 0)
                p.kinds << KindCount{AllCrossingKinds[k], row.counts[k]};
        points << p;
    }
    return points;
}

PlanPointsModel::Row PlanPointsModel::rowOf(const PlanPoint& point) {
    Row row;
    row.distanceM = point.distanceM;
    row.note = point.note;
    // A kind given twice keeps its last count.
    for (const KindCount& kc : point.kinds)
        for (int k = 0; k < KindColumns; ++k)
            if (AllCrossingKinds[k] == kc.kind)
                row.counts[k] = kc.count;
    return row;
}

void PlanPointsModel::setPoints(const QList<PlanPoint>& points) {
    // The whole list is replaced, so views are told to reset rather than row by row.
    beginResetModel();
    m_rows.clear();
    for (const PlanPoint& p : points)
        m_rows << rowOf(p);
    endResetModel();
}

void PlanPointsModel::addPoint(const PlanPoint& point) {
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows << rowOf(point);
    endInsertRows();
}

void PlanPointsModel::removePoint(int row) {
    // A row out of range is ignored without a signal.
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

// The sum of every count in every row: two rows with 3 walks and 2 bent crossings each give 10.
int PlanPointsModel::crossingCount() const {
    int count = 0;
    for (const Row& row : m_rows)
        for (int c : row.counts)
            count += c;
    return count;
}

int PlanPointsModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PlanPointsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FirstKindColumn + KindColumns;
}

std::optional<CrossingKind> PlanPointsModel::kindOfColumn(int column) {
    if (column < FirstKindColumn || column >= FirstKindColumn + KindColumns)
        return std::nullopt;
    return AllCrossingKinds[column - FirstKindColumn];
}

QVariant PlanPointsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    const int column = index.column();
    if (role == Qt::EditRole) {
        if (column == DistanceColumn)
            return row.distanceM;
        if (column == NoteColumn)
            return row.note;
        // Any column past the distance and the note is read as a kind column.
        return row.counts[column - FirstKindColumn];
    }
    if (role == Qt::DisplayRole) {
        // The view shows metres as text, but an editor gets the raw number through EditRole.
        if (column == DistanceColumn)
            return MetresText(row.distanceM);
        if (column == NoteColumn)
            return row.note;
        return row.counts[column - FirstKindColumn];
    }
    // Numbers are right-aligned; the note keeps the default alignment.
    if (role == Qt::TextAlignmentRole && column != NoteColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

bool PlanPointsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.row() >= m_rows.size())
        return false;
    Row& row = m_rows[index.row()];
    const int column = index.column();
    bool ok = false;
    if (column == DistanceColumn) {
        const double metres = value.toDouble(&ok);
        // A refused value returns false, so the view keeps the old one; distances must be finite
        // and from 0 to MaxSectionM.
        if (!ok || !std::isfinite(metres) || metres < 0 || metres > planlimits::MaxSectionM)
            return false;
        row.distanceM = metres;
    } else if (column == NoteColumn) {
        row.note = value.toString();
    } else {
        const int count = value.toInt(&ok);
        if (!ok || count < 0 || count > planlimits::MaxCount)
            return false;
        row.counts[column - FirstKindColumn] = count;
    }
    // Only the edited cell is reported as changed.
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags PlanPointsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

QVariant PlanPointsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // Row headers number the points from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section == DistanceColumn)
        return QStringLiteral("Расстояние от передатчика");
    if (section == NoteColumn)
        return QStringLiteral("Примечание");
    if (const auto kind = kindOfColumn(section))
        return kindText(*kind);
    return {};
}
