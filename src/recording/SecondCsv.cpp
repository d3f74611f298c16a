/*
 * Reduces an observation's per-message signal rows to one CSV line per whole second. SecondRows
 * holds the second being gathered and hands it back only when a row of a later second arrives or
 * finish() is called. SecondCsvWriter feeds each row to it, formats each completed second with
 * secondcsv::AppendLine into the file's pending buffer, and leaves the timing of flushes to
 * AppendingFile.
 */
#include "recording/SecondCsv.h"

#include "protocol/Telemetry.h"
#include "recording/DisturbanceLog.h"

#include <QDateTime>

#include <algorithm>

std::optional<SecondRow> SecondRows::add(const SignalRow& row, qint64 wallMs) {
    // The time is rounded down to its second: a row at 2345 ms falls in the second that starts at
    // 2000.
    const qint64 second = row.ms - row.ms % SecondMs;
    std::optional<SecondRow> done;
    // A row of another second closes the current one. The closed second is returned, and a fresh
    // row starts from this message with its wall time.
    if (m_row && m_row->secondMs != second) {
        done = m_row;
        m_row.reset();
    }
    if (!m_row) {
        m_row = SecondRow{};
        m_row->secondMs = second;
        m_row->wallMs = wallMs;
    }
    SecondRow& r = *m_row;
    ++r.messages;
    if (row.signalPercent) {
        const double s = *row.signalPercent;
        r.low = r.measured ? std::min(r.low, s) : s;
        r.high = r.measured ? std::max(r.high, s) : s;
        r.sum += s;
        ++r.measured;
    }
    r.ppPercent = row.ppPercent;
    r.mpPercent = row.mpPercent;
    r.bpPercent = row.bpPercent;
    // The mask `& 7` keeps the shift within the eight mode bits.
    r.modes |= 1u << (row.mode & 7u);
    return done;
}

std::optional<SecondRow> SecondRows::finish() {
    std::optional<SecondRow> done = m_row;
    m_row.reset();
    return done;
}

namespace secondcsv {

namespace {

constexpr int PercentDecimals = 2;

const char* const Header =
    "Время от начала (с),Время,Сообщений,Сигнал мин (%),Сигнал макс (%),Сигнал средн (%),"
    "Порог ПП (%),Порог МП (%),Порог БП (%),Тревога,Неисправность,Режим (текст)\n";

void appendNumber(QByteArray& out, std::optional<double> value) {
    out.append(',');
    if (value)
        out.append(QByteArray::number(*value, 'f', PercentDecimals));
}

} // namespace

QByteArray Head() {
    return QByteArray("\xEF\xBB\xBF") + Header;
}

void AppendLine(QByteArray& out, const SecondRow& r, const QDateTime& local) {
    out.append(QByteArray::number(r.secondMs / SecondRows::SecondMs));
    out.append(',');
    out.append(local.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1());
    out.append(',');
    out.append(QByteArray::number(r.messages));
    const bool measured = r.measured > 0;
    // Without any measured message, the low, high and mean columns stay empty rather than showing
    // 0.
    appendNumber(out, measured ? std::optional<double>(r.low) : std::nullopt);
    appendNumber(out, measured ? std::optional<double>(r.high) : std::nullopt);
    appendNumber(out, r.mean());
    appendNumber(out, r.ppPercent);
    appendNumber(out, r.mpPercent);
    appendNumber(out, r.bpPercent);
    out.append(r.modes & (1u << ModeAlarm) ? ",1" : ",0");
    out.append(r.modes & (1u << ModeFault) ? ",1" : ",0");
    out.append(',');
    out.append(disturbancelog::ModesText(r.modes).toUtf8());
    out.append('\n');
}

} // namespace secondcsv

// The gathered second and the row count are reset. When appending, no header is written.
bool SecondCsvWriter::start(const QString& path, qint64 nowMs, bool append) {
    m_seconds = {};
    m_rows = 0;
    return append ? m_file.openToAppend(path, nowMs) : m_file.open(path, secondcsv::Head(), nowMs);
}

void SecondCsvWriter::write(const SecondRow& row) {
    secondcsv::AppendLine(m_file.pending(), row, QDateTime::fromMSecsSinceEpoch(row.wallMs));
    ++m_rows;
}

void SecondCsvWriter::addRow(qint64 nowMs, const SignalRow& row, qint64 wallMs) {
    if (!m_file.isOpen())
        return;
    if (const auto done = m_seconds.add(row, wallMs))
        write(*done);
    m_file.flushIfDue(nowMs);
}

// The second still being gathered is written before the file closes, so the last partial second is
// kept.
bool SecondCsvWriter::stop(qint64 nowMs) {
    if (m_file.isOpen())
        if (const auto done = m_seconds.finish())
            write(*done);
    return m_file.close(nowMs);
}
