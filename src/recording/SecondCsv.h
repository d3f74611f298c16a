#pragma once

#include "recording/AppendingFile.h"
#include "recording/SignalCsv.h"

#include <QByteArray>

#include <optional>

// One second of an observation's signal: its lowest, highest and mean value, the thresholds
// and the modes of the Signal messages within it. An observation keeps every frame in its
// compact capture, so its CSV need not hold every message.
struct SecondRow {
    qint64 secondMs = 0; // the second's start, milliseconds since the observation's start
    qint64 wallMs = 0;   // the wall clock at the second's first message
    int messages = 0;
    int measured = 0; // messages with a signal (an average level known)
    double low = 0, high = 0, sum = 0;
    double ppPercent = 0, mpPercent = 0, bpPercent = 0; // of the last message, signed as drawn
    unsigned modes = 0;                                 // bit (1 << mode) for every mode seen

    std::optional<double> mean() const {
        return measured > 0 ? std::optional<double>(sum / measured) : std::nullopt;
    }
};

// Gathers the Signal messages into whole seconds since the observation's start.
class SecondRows {
public:
    static constexpr qint64 SecondMs = 1000;

    // The message's row; the second before it when this message begins a new one.
    std::optional<SecondRow> add(const SignalRow& row, qint64 wallMs);
    // The second being gathered, if any (the observation stops).
    std::optional<SecondRow> finish();

private:
    std::optional<SecondRow> m_row;
};

namespace secondcsv {

inline constexpr char FileSuffix[] = " Сигнал по секундам.csv";

QByteArray Head();
// `local` is the wall clock's local time of the second's first message.
void AppendLine(QByteArray& out, const SecondRow& row, const QDateTime& local);

} // namespace secondcsv

class SecondCsvWriter {
public:
    // Creates the file, or appends to it (an observation continued) when `append`.
    bool start(const QString& path, qint64 nowMs, bool append = false);
    void addRow(qint64 nowMs, const SignalRow& row, qint64 wallMs);
    bool flushIfDue(qint64 nowMs) { return m_file.flushIfDue(nowMs); }
    bool stop(qint64 nowMs);

    bool isOpen() const { return m_file.isOpen(); }
    const AppendingFile& file() const { return m_file; }
    qint64 rows() const { return m_rows; }

private:
    void write(const SecondRow& row);

    AppendingFile m_file;
    SecondRows m_seconds;
    qint64 m_rows = 0;
};
