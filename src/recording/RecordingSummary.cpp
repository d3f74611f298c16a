/*
 * Writes and reads back the counter lines of a recording's summary file. One table pairs each
 * label with a member pointer into RecordingCounters, so CounterLines and ReadSummary walk the
 * same labels in the same order. SummaryText ends each line with CR LF, EncodeSummary turns that
 * text into Windows-1251, and ReadSummary decodes that encoding before splitting on CR LF.
 */
#include "recording/RecordingSummary.h"

#include "common/Cp1251.h"

#include <QFile>

namespace recording {

namespace {

using CounterField = int RecordingCounters::*;
// Each row pairs a label with a member pointer, and both writing and reading go through this
// table, so a label changed here is no longer recognised in files written with the old one.
const std::pair<const char*, CounterField> CounterRows[] = {
    {"Тревог: ", &RecordingCounters::AlarmCount},
    {"Превышений ПП: ", &RecordingCounters::PpExcessCount},
    {"Превышений МП: ", &RecordingCounters::MpExcessCount},
    {"Смен настроек с датчика: ", &RecordingCounters::SettingsChangeCount},
    {"Юстировок: ", &RecordingCounters::AlignmentCount},
    {"Пауз: ", &RecordingCounters::PauseCount},
    {"Разрывов связи: ", &RecordingCounters::LinkLossCount},
    {"Неисправностей: ", &RecordingCounters::FaultCount},
};
// Shown only when not zero.
const std::pair<const char*, CounterField> OptionalRows[] = {
    {"Не сохранено снимков: ", &RecordingCounters::LostSnapshotCount},
    {"Не сделано снимков (больше 60 в час): ", &RecordingCounters::RefusedSnapshotCount},
};

} // namespace

QStringList CounterLines(const RecordingCounters& c) {
    QStringList lines;
    for (const auto& [label, field] : CounterRows)
        lines << QString::fromUtf8(label) + QString::number(c.*field);
    for (const auto& [label, field] : OptionalRows)
        if (c.*field > 0)
            lines << QString::fromUtf8(label) + QString::number(c.*field);
    return lines;
}

SummaryContents ReadSummary(const QString& path) {
    SummaryContents contents;
    QFile file(path);
    // A file that cannot be opened gives empty contents with read left false.
    if (!file.open(QIODevice::ReadOnly))
        return contents;
    contents.read = true;
    // A line that starts with a counter label sets that counter from the rest of the line, and
    // toInt gives 0 when the rest is not a number. Any other non-empty line is kept as a snapshot
    // line.
    for (const QString& line : fromCp1251(file.readAll()).split(QStringLiteral("\r\n"))) {
        if (line.isEmpty())
            continue;
        bool counter = false;
        const auto take = [&](const auto& rows) {
            for (const auto& [label, field] : rows)
                if (line.startsWith(QString::fromUtf8(label))) {
                    contents.counters.*field = line.mid(QString::fromUtf8(label).size()).toInt();
                    counter = true;
                }
        };
        take(CounterRows);
        take(OptionalRows);
        if (!counter)
            contents.names << line;
    }
    return contents;
}

QString SummaryText(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QByteArray EncodeSummary(const QStringList& lines) {
    return toCp1251(SummaryText(lines));
}

} // namespace recording
