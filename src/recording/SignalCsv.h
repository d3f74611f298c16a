#pragma once

#include "recording/AppendingFile.h"

#include <QDateTime>
#include <QList>

#include <optional>

class ScaleTables;
class TelemetryTable;

// One Signal message as the recording's CSV holds it. Thresholds are signed as the chart draws
// them: ПП above zero, МП and БП below. The flags are the detector's own.
struct SignalRow {
    qint64 ms = 0;                       // since the recording started
    std::optional<double> signalPercent; // none while the detector reports no average level
    double ppPercent = 0;
    double mpPercent = 0;
    double bpPercent = 0;
    bool alarm = false;
    bool fault = false;
    bool ppExcess = false;
    bool mpExcess = false;
    bool bpExcess = false;
    unsigned mode = 0;
};

// The CSV of a recording's signal: UTF-8 (with a byte order mark, so that spreadsheets read
// the Russian header right), comma-separated, a header line, a point as decimal separator.
namespace signalcsv {

inline constexpr char FileSuffix[] = " Сигнал.csv";

// The row of the Signal message just stored in `telemetry`.
SignalRow RowOf(qint64 ms, const TelemetryTable& telemetry, const ScaleTables& tables);

QByteArray Head();
// One line of the file; `localMsOfDay` is the wall clock's local time of day of the row.
void AppendLine(QByteArray& out, const SignalRow& row, qint64 localMsOfDay);
// A line of the file read back; none for the header or a line that does not parse.
std::optional<SignalRow> ParseLine(QByteArrayView line);

} // namespace signalcsv

class SignalCsvWriter {
public:
    // `startMs` is monotonic: the rows' millisecond column counts from it.
    bool start(const QString& path, qint64 startMs);
    // A row received at the monotonic `nowMs`; its clock column shows the wall moment `wallMs`.
    void addRow(qint64 nowMs, qint64 wallMs, const SignalRow& row);
    bool flushIfDue(qint64 nowMs) { return m_file.flushIfDue(nowMs); }
    bool stop(qint64 nowMs) { return m_file.close(nowMs); }

    bool isOpen() const { return m_file.isOpen(); }
    qint64 startMs() const { return m_startMs; }
    const AppendingFile& file() const { return m_file; }

private:
    AppendingFile m_file;
    static constexpr qint64 OffsetCheckMs = 1000;
    qint64 m_startMs = 0;
    std::optional<qint64> m_offsetCheckedMs;
    qint64 m_utcOffsetMs = 0;
};
