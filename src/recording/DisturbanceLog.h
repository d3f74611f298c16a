#pragma once

#include "analysis/DisturbanceTracker.h"
#include "recording/AppendingFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// A row of the disturbance log as written: the disturbance, its clock times and its snapshot.
struct DisturbanceRow {
    Disturbance d;
    QDateTime start; // local time
    QDateTime end;
    QString snapshot;     // file name; empty when none was taken
    QString snapshotNote; // why none was taken, when one would have been
    bool operator==(const DisturbanceRow&) const = default;
};

// The disturbance log of an observation (docs/observation.md): UTF-8 with a byte order mark,
// comma-separated, a point as decimal separator, one row per disturbance as it ends.
namespace disturbancelog {

inline constexpr char FileSuffix[] = " Возмущения.csv";

QByteArray Head();
void AppendLine(QByteArray& out, const DisturbanceRow& row);
// A line read back; none for the header or a line that does not parse.
std::optional<DisturbanceRow> ParseLine(QByteArrayView line);
QString ThresholdsText(const Disturbance& d);
QString ModesText(unsigned modes);
// A CSV field as written (quoted when it holds a comma, a quote or a line break), and a line
// split back into its fields.
QByteArray CsvField(const QString& text);
QStringList SplitCsv(const QString& line);

} // namespace disturbancelog

class DisturbanceLogWriter {
public:
    bool start(const QString& path, qint64 nowMs, bool append = false);
    void add(qint64 nowMs, const DisturbanceRow& row);
    bool flushIfDue(qint64 nowMs) { return m_file.flushIfDue(nowMs); }
    bool stop(qint64 nowMs) { return m_file.close(nowMs); }
    const AppendingFile& file() const { return m_file; }

private:
    AppendingFile m_file;
};
