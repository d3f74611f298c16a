#pragma once

#include "analysis/RecordingState.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace recording {

// The eight counter lines that close a summary, "Тревог: 1" and so on, in their fixed order,
// and after them "Не сохранено снимков: n" when a snapshot is missing.
QStringList CounterLines(const RecordingCounters& counters);
// The summary's lines joined as the file holds them: each ended by CR LF.
QString SummaryText(const QStringList& lines);
// The same text as the file's bytes, in Windows-1251.
QByteArray EncodeSummary(const QStringList& lines);

} // namespace recording
