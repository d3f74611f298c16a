#pragma once

#include "analysis/RecordingState.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace recording {

// The eight counter lines that close a summary, "Тревог: 1" and so on, in their fixed order,
// and after them "Не сохранено снимков: n" when a snapshot is missing and "Не сделано снимков
// (больше 60 в час): n" when an observation's storm bound refused some.
QStringList CounterLines(const RecordingCounters& counters);
// A summary read back (an observation continued after the program stopped): the snapshot
// lines and the counters.
struct SummaryContents {
    QStringList names;
    RecordingCounters counters;
    bool read = false;
};
SummaryContents ReadSummary(const QString& path);

// The summary's lines joined as the file holds them: each ended by CR LF.
QString SummaryText(const QStringList& lines);
// The same text as the file's bytes, in Windows-1251.
QByteArray EncodeSummary(const QStringList& lines);

} // namespace recording
