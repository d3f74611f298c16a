/*
 * Turns a run's crossing records into CSV bytes and reads such bytes back into rows. Text writes a
 * header and then one line per record, looking up each record's step, and that step's plan point,
 * for the point, distance, note, kind and pass. Parse checks the header, splits each later line
 * and keeps only the lines whose fields convert, naming the rest by line number. Only part of what
 * is written is read back: the time, pass, time to alarm, margin in percent and time above the
 * threshold are never parsed.
 */
#include "crossing/CrossingCsv.h"
#include "recording/DisturbanceLog.h"

namespace crossingcsv {

namespace {

constexpr int Decimals = 2;
constexpr double MsPerSecond = 1000.0;

// Fixed notation with two decimals, never exponent form: a time to alarm of 1500 ms becomes 1.5 s
// and is written 1.50.
QByteArray number(double value) {
    return QByteArray::number(value, 'f', Decimals);
}

// A text field, quoted when it holds what would split it.
QByteArray field(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // A comma, quote or line break would split the cell or the line. Inner quotes are doubled
    // before the text is wrapped, so a"b is written as "a""b".
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n')) {
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

} // namespace

QByteArray Text(const CrossingPlan& plan, const QList<CrossingStep>& steps,
                const QList<CrossingRecord>& records, const QString& digest) {
    // A UTF-8 byte order mark, which Parse checks for and strips again.
    QByteArray out("\xEF\xBB\xBF");
    out += "№,Время,Точка,Расстояние (м),Примечание,Вид,Проход,Результат,Время до тревоги (с),"
           "Пик (%),Порог (%),Запас (%),Запас (дБ),Выше порога (с),Требуемый запас (дБ),"
           "Отпечаток настроек\n";
    for (int i = 0; i < records.size(); ++i) {
        const CrossingRecord& r = records[i];
        // Both at() calls require each record's step index and each step's point index to lie
        // within the lists passed in.
        const CrossingStep& step = steps.at(r.step);
        const PlanPoint& point = plan.points.at(step.point);
        // Sixteen cells in the order of the Column enum below. The point is printed 1-based, and a
        // record without a time to alarm leaves that cell empty.
        QList<QByteArray> cells{
            QByteArray::number(i + 1),
            r.armedAt.toString(QStringLiteral("HH:mm:ss")).toUtf8(),
            QByteArray::number(step.point + 1),
            number(point.distanceM),
            field(point.note),
            field(kindText(step.kind)),
            QByteArray::number(step.pass) + '/' + QByteArray::number(step.passes),
            field(resultText(r.result, r.voidReason)),
            r.toAlarmMs ? number(double(*r.toAlarmMs) / MsPerSecond) : QByteArray(),
            number(r.peakPercent),
            number(r.thresholdPercent),
            number(r.margin.percent),
            number(r.margin.db),
            number(double(r.aboveMs) / MsPerSecond),
            number(plan.reserveDb),
            field(digest)};
        out += cells.join(',') + '\n';
    }
    return out;
}

namespace {

// Columns as written; a file written before the reserve and the fingerprint were carried has
// the first ones only.
enum Column {
    ColNumber,
    ColTime,
    ColPoint,
    ColDistance,
    ColNote,
    ColKind,
    ColPass,
    ColResult,
    ColToAlarm,
    ColPeak,
    ColThreshold,
    ColMarginPercent,
    ColMarginDb,
    ColAbove,
    ColReserve,
    ColDigest,
    ColumnCount
};
// ColReserve is 14, so a 14-field line is the older layout, without the reserve and the
// fingerprint.
constexpr int OlderColumnCount = ColReserve;

std::optional<CrossingKind> kindOfText(const QString& text) {
    for (CrossingKind k : AllCrossingKinds)
        if (kindText(k) == text)
            return k;
    return std::nullopt;
}

// Any text other than the detected and missed words is read as Voided, including every voided
// variant that resultText(result, reason) writes. So this never returns nullopt, and parseRow
// dereferences it unchecked.
std::optional<CrossingResult> resultOfText(const QString& text) {
    for (CrossingResult r : {CrossingResult::Detected, CrossingResult::Missed})
        if (resultText(r) == text)
            return r;
    // Every voided crossing, whatever its reason, is not counted.
    return CrossingResult::Voided;
}

std::optional<Row> parseRow(const QStringList& f) {
    // A line with any other field count, such as 15, is rejected.
    if (f.size() != ColumnCount && f.size() != OlderColumnCount)
        return std::nullopt;
    Row r;
    // All six numeric fields must convert; one failure drops the whole row.
    bool ok[6] = {};
    r.number = f[ColNumber].toInt(&ok[0]);
    r.point = f[ColPoint].toInt(&ok[1]);
    r.distanceM = f[ColDistance].toDouble(&ok[2]);
    r.peakPercent = f[ColPeak].toDouble(&ok[3]);
    r.thresholdPercent = f[ColThreshold].toDouble(&ok[4]);
    r.marginDb = f[ColMarginDb].toDouble(&ok[5]);
    for (bool b : ok)
        if (!b)
            return std::nullopt;
    const auto kind = kindOfText(f[ColKind]);
    // A point below 1 cannot be a printed 1-based point, so the row is rejected.
    if (!kind || r.point < 1)
        return std::nullopt;
    r.kind = *kind;
    r.result = *resultOfText(f[ColResult]);
    r.note = f[ColNote];
    // Only the full layout carries a reserve, and it must then be a number. An older row keeps
    // reserveDb empty and the digest empty.
    if (f.size() == ColumnCount) {
        bool reserveOk = false;
        const double reserve = f[ColReserve].toDouble(&reserveOk);
        if (!reserveOk)
            return std::nullopt;
        r.reserveDb = reserve;
        r.digest = f[ColDigest];
    }
    return r;
}

} // namespace

QList<Row> Parse(const QByteArray& bytes, QString* problem) {
    QList<Row> rows;
    QStringList bad;
    QByteArray text = bytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    const QList<QByteArray> lines = text.split('\n');
    // Only the first three column names are compared. Empty input still splits into one empty
    // line, so it fails here with a problem.
    if (lines.isEmpty() || !lines.first().startsWith("№,Время,Точка")) {
        if (problem)
            *problem = QStringLiteral("это не файл пересечений проверки участка");
        return {};
    }
    // Index 0 is the header. Adding 1 gives the file's 1-based line number, so the first data line
    // is reported as 2.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // trimmed() also drops a trailing carriage return, so CR LF lines parse the same way.
        // Blank lines, such as the one after the final newline, are skipped silently.
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty())
            continue;
        if (const auto row = parseRow(disturbancelog::SplitCsv(line)))
            rows << *row;
        else
            bad << QString::number(i + 1);
    }
    // The problem is cleared when every line parsed, so a stale message from an earlier call never
    // remains.
    if (problem)
        *problem = bad.isEmpty() ? QString()
                                 : QStringLiteral("строки %1 не прочитаны и не учтены")
                                       .arg(bad.join(QStringLiteral(", ")));
    return rows;
}

} // namespace crossingcsv
