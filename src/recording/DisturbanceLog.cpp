/*
 * The disturbance log is written as UTF-8 CSV rows in a fixed order of twelve columns and read
 * back by ParseLine, which relies on the same column order, texts and time format, so AppendLine
 * and ParseLine must change together. DisturbanceLogWriter gathers rows in an AppendingFile and
 * lets it flush about once a second.
 */
#include "recording/DisturbanceLog.h"

#include "protocol/Telemetry.h"

#include <QStringList>

namespace disturbancelog {

namespace {

constexpr int PercentDecimals = 1;
constexpr int Modes = 8;
constexpr int ColumnCount = 12;
// Mode names have blanks of their own ("Нет связи").
constexpr char ModeSeparator[] = "; ";
const char* const TimeFormat = "yyyy-MM-dd hh:mm:ss.zzz";
const char* const CutText = "прервано паузой связи";
const char* const WholeText = "норма";

const char* const Header = "№,Начало,Конец,Начало от старта (мс),Длительность (мс),Вид,"
                           "Наибольшее падение (%),Наибольший подъём (%),Пороги,Режим,Связь,"
                           "Снимок\n";

} // namespace

// A field with a comma or a quote is quoted, as spreadsheets expect.
QByteArray CsvField(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // Only a comma, a quote or a line break needs quoting; any other text goes out unchanged.
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n'))
        return bytes;
    // Inner quotes are doubled: a,"b" becomes "a,""b""".
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

// Undoes CsvField: 1,"a,b",c gives 1, a,b and c; a doubled quote inside quotes gives one quote.
// There is always at least one field, so an empty line gives one empty field.
QStringList SplitCsv(const QString& line) {
    QStringList fields;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                current += line[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << current;
            current.clear();
        } else {
            current += c;
        }
    }
    fields << current;
    return fields;
}

namespace {

// The reverse of kindText over the five kinds; any other text gives none, which makes ParseLine
// reject the line.
std::optional<DisturbanceKind> kindOf(const QString& text) {
    for (DisturbanceKind k :
         {DisturbanceKind::Alarm, DisturbanceKind::BpExcess, DisturbanceKind::MpExcess,
          DisturbanceKind::PpExcess, DisturbanceKind::Fault})
        if (kindText(k) == text)
            return k;
    return std::nullopt;
}

} // namespace

// Always in the order ПП, МП, БП, joined by a blank; empty when no threshold was crossed.
QString ThresholdsText(const Disturbance& d) {
    QStringList crossed;
    if (d.pp)
        crossed << QStringLiteral("ПП");
    if (d.mp)
        crossed << QStringLiteral("МП");
    if (d.bp)
        crossed << QStringLiteral("БП");
    return crossed.join(QLatin1Char(' '));
}

// Each set bit below Modes gives its mode's text: 0b101 gives the texts of modes 0 and 2 joined by
// the separator; higher bits are left out.
QString ModesText(unsigned modes) {
    QStringList texts;
    for (unsigned m = 0; m < Modes; ++m)
        if (modes & (1u << m))
            texts << modeText(m);
    return texts.join(QLatin1String(ModeSeparator));
}

QByteArray Head() {
    return QByteArray("\xEF\xBB\xBF") + Header;
}

void AppendLine(QByteArray& out, const DisturbanceRow& r) {
    const Disturbance& d = r.d;
    const QString format = QString::fromLatin1(TimeFormat);
    QStringList f;
    // The snapshot column holds the file name when there is one, otherwise the note saying why
    // none was taken.
    f << QString::number(d.number) << r.start.toString(format) << r.end.toString(format)
      << QString::number(d.startMs) << QString::number(d.durationMs()) << kindText(d.kind)
      << QString::number(d.deepestFall, 'f', PercentDecimals)
      << QString::number(d.highestRise, 'f', PercentDecimals) << ThresholdsText(d)
      << ModesText(d.modes) << QString::fromUtf8(d.cutByPause ? CutText : WholeText)
      << (r.snapshot.isEmpty() ? r.snapshotNote : r.snapshot);
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append(CsvField(f[i]));
    }
    out.append('\n');
}

std::optional<DisturbanceRow> ParseLine(QByteArrayView line) {
    // Trimming drops a trailing line break. The header also has twelve columns, but its first
    // field is not a number, so it is rejected below.
    const QStringList f = SplitCsv(QString::fromUtf8(line).trimmed());
    if (f.size() != ColumnCount)
        return std::nullopt;
    DisturbanceRow r;
    Disturbance& d = r.d;
    bool ok[5] = {};
    d.number = f[0].toInt(&ok[0]);
    const QString format = QString::fromLatin1(TimeFormat);
    r.start = QDateTime::fromString(f[1], format);
    r.end = QDateTime::fromString(f[2], format);
    d.startMs = f[3].toLongLong(&ok[1]);
    // The end is rebuilt as the start plus the written duration.
    d.endMs = d.startMs + f[4].toLongLong(&ok[2]);
    const auto kind = kindOf(f[5]);
    d.deepestFall = f[6].toDouble(&ok[3]);
    d.highestRise = f[7].toDouble(&ok[4]);
    for (bool b : ok)
        if (!b)
            return std::nullopt;
    if (!kind || !r.start.isValid() || !r.end.isValid())
        return std::nullopt;
    d.kind = *kind;
    const QStringList crossed = f[8].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    d.pp = crossed.contains(QStringLiteral("ПП"));
    d.mp = crossed.contains(QStringLiteral("МП"));
    d.bp = crossed.contains(QStringLiteral("БП"));
    for (unsigned m = 0; m < Modes; ++m)
        if (f[9].split(QLatin1String(ModeSeparator)).contains(modeText(m)))
            d.modes |= 1u << m;
    d.cutByPause = f[10] == QString::fromUtf8(CutText);
    // For an alarm, its moment is taken as the disturbance's start.
    if (d.kind == DisturbanceKind::Alarm)
        d.alarmMs = d.startMs;
    // A name ending in .png goes back to the snapshot and any other text to the note, mirroring
    // how AppendLine filled the column.
    if (f[11].endsWith(QLatin1String(".png")))
        r.snapshot = f[11];
    else
        r.snapshotNote = f[11];
    return r;
}

} // namespace disturbancelog

bool DisturbanceLogWriter::start(const QString& path, qint64 nowMs, bool append) {
    // A continued log is opened at its end with no head, since the file already has one.
    return append ? m_file.openToAppend(path, nowMs)
                  : m_file.open(path, disturbancelog::Head(), nowMs);
}

void DisturbanceLogWriter::add(qint64 nowMs, const DisturbanceRow& row) {
    // Not open means never started or given up after a failed write; the row is dropped.
    if (!m_file.isOpen())
        return;
    disturbancelog::AppendLine(m_file.pending(), row);
    m_file.flushIfDue(nowMs);
}
