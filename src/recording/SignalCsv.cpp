/*
 * Turns each Signal message into a CSV row, writes it, and parses it back. RowOf converts
 * telemetry values into percents and flags. AppendLine formats a row with two decimals and a
 * hand-built time of day, and ParseLine reads the same thirteen columns back. SignalCsvWriter
 * appends rows to the file's pending buffer. It converts the wall clock to a local time of day
 * with a UTC offset refreshed at most once a second, and leaves flushing to AppendingFile.
 */
#include "recording/SignalCsv.h"

#include "protocol/Scales.h"
#include "protocol/Telemetry.h"

#include <array>

namespace signalcsv {

namespace {

constexpr int PercentDecimals = 2;
constexpr int ColumnCount = 13;

const char* const Header =
    "Время от начала (мс),Время,Сигнал (%),Порог ПП (%),Порог МП (%),Порог БП (%),Тревога,"
    "Неисправность,Превышение ПП,Превышение МП,Превышение БП,Режим,Режим (текст)\n";

void appendNumber(QByteArray& out, double value) {
    out.append(QByteArray::number(value, 'f', PercentDecimals));
}

void appendFlag(QByteArray& out, bool flag) {
    out.append(',');
    out.append(flag ? '1' : '0');
}

void appendTwoDigits(QByteArray& out, int value) {
    out.append(char('0' + value / 10));
    out.append(char('0' + value % 10));
}

// "hh:mm:ss.zzz" of a time of day in milliseconds; a recording past midnight goes on from
// 00:00. Written by hand: formatting a date-time for every row costs more than all the rest.
void appendClockTime(QByteArray& out, qint64 msOfDay) {
    constexpr qint64 MsPerDay = 24LL * 3600 * 1000;
    // For example, 45296789 ms gives 12:34:56.789. The milliseconds are written as one hundreds
    // digit followed by two more digits.
    const qint64 ms = msOfDay % MsPerDay;
    appendTwoDigits(out, int(ms / 3600000));
    out.append(':');
    appendTwoDigits(out, int(ms / 60000 % 60));
    out.append(':');
    appendTwoDigits(out, int(ms / 1000 % 60));
    out.append('.');
    out.append(char('0' + ms % 1000 / 100));
    appendTwoDigits(out, int(ms % 100));
}

const QByteArray& modeTextUtf8(unsigned mode) {
    // The eight mode texts are encoded once, on first use. The mask `& 7` keeps any mode value
    // inside the table.
    static const std::array<QByteArray, 8> texts = [] {
        std::array<QByteArray, 8> t;
        for (unsigned m = 0; m < t.size(); ++m)
            t[m] = modeText(m).toUtf8();
        return t;
    }();
    return texts[mode & 7];
}

std::optional<double> number(QByteArrayView field) {
    bool ok = false;
    const double value = field.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

SignalRow RowOf(qint64 ms, const TelemetryTable& t, const ScaleTables& tables) {
    SignalRow row;
    row.ms = ms;
    // With no average level the signal stays unset. Otherwise it is the deviation from that level:
    // sig 105 over aver 100 gives 5 %.
    if (t.aver() != 0)
        row.signalPercent = double(t.sig()) / t.aver() * 100 - 100;
    row.ppPercent = tables.ThresholdPercent(ThresholdKind::PP, int(t.senspp()));
    row.mpPercent = -tables.ThresholdPercent(ThresholdKind::MP, int(t.sensmp()));
    row.bpPercent = -tables.ThresholdPercent(ThresholdKind::BP, int(t.sensbp()));
    row.mode = t.state();
    // Alarm and fault follow the mode alone, while the three excess flags come from their own
    // telemetry fields.
    row.alarm = row.mode == ModeAlarm;
    row.fault = row.mode == ModeFault;
    row.ppExcess = t.pp() != 0;
    row.mpExcess = t.mp() != 0;
    row.bpExcess = t.bp() != 0;
    return row;
}

QByteArray Head() {
    return QByteArray("\xEF\xBB\xBF") + Header;
}

void AppendLine(QByteArray& out, const SignalRow& row, qint64 localMsOfDay) {
    out.append(QByteArray::number(row.ms));
    out.append(',');
    appendClockTime(out, localMsOfDay);
    out.append(',');
    // An empty signal field marks a row without an average level, and ParseLine reads it back as
    // none.
    if (row.signalPercent)
        appendNumber(out, *row.signalPercent);
    for (double threshold : {row.ppPercent, row.mpPercent, row.bpPercent}) {
        out.append(',');
        appendNumber(out, threshold);
    }
    appendFlag(out, row.alarm);
    appendFlag(out, row.fault);
    appendFlag(out, row.ppExcess);
    appendFlag(out, row.mpExcess);
    appendFlag(out, row.bpExcess);
    out.append(',');
    out.append(QByteArray::number(row.mode));
    out.append(',');
    out.append(modeTextUtf8(row.mode));
    out.append('\n');
}

std::optional<SignalRow> ParseLine(QByteArrayView line) {
    const QList<QByteArray> f = line.trimmed().toByteArray().split(',');
    // AppendLine writes exactly thirteen fields. The header line also has thirteen, but it fails
    // on the number expected in its first field.
    if (f.size() != ColumnCount)
        return std::nullopt;
    bool ok = false;
    SignalRow row;
    row.ms = f[0].toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // An empty signal field is accepted and leaves the row without a signal, but a non-empty one
    // must parse as a number.
    if (!f[2].isEmpty() && !(row.signalPercent = number(f[2])))
        return std::nullopt;
    const auto pp = number(f[3]), mp = number(f[4]), bp = number(f[5]);
    const uint mode = f[11].toUInt(&ok);
    if (!pp || !mp || !bp || !ok)
        return std::nullopt;
    row.ppPercent = *pp;
    row.mpPercent = *mp;
    row.bpPercent = *bp;
    // Any flag text other than "1" reads as false, and the mode's text column is not checked.
    row.alarm = f[6] == "1";
    row.fault = f[7] == "1";
    row.ppExcess = f[8] == "1";
    row.mpExcess = f[9] == "1";
    row.bpExcess = f[10] == "1";
    row.mode = mode;
    return row;
}

} // namespace signalcsv

bool SignalCsvWriter::start(const QString& path, qint64 startMs) {
    m_startMs = startMs;
    // Clearing the check time forces an offset lookup on the first row.
    m_offsetCheckedMs.reset();
    return m_file.open(path, signalcsv::Head(), startMs);
}

void SignalCsvWriter::addRow(qint64 nowMs, qint64 wallMs, const SignalRow& row) {
    if (!m_file.isOpen())
        return;
    // The local time's offset from UTC is looked up once a second: a change to or from summer
    // time shows within a second, and a row costs no time zone conversion.
    if (!m_offsetCheckedMs || nowMs - *m_offsetCheckedMs >= OffsetCheckMs) {
        m_offsetCheckedMs = nowMs;
        m_utcOffsetMs = qint64(QDateTime::fromMSecsSinceEpoch(wallMs).offsetFromUtc()) * 1000;
    }
    constexpr qint64 MsPerDay = 24LL * 3600 * 1000;
    const qint64 local = wallMs + m_utcOffsetMs;
    // The double modulo keeps a negative local time inside the day: -1000 ms gives 23:59:59.000.
    signalcsv::AppendLine(m_file.pending(), row, (local % MsPerDay + MsPerDay) % MsPerDay);
    m_file.flushIfDue(nowMs);
}
