#pragma once

#include "crossing/CrossingJudge.h"
#include "crossing/CrossingPlan.h"

#include <QByteArray>

// The crossings of a run as a CSV beside the protocol, in the recording CSV's conventions:
// UTF-8 with a byte order mark, comma-separated, a header line, a point as decimal separator,
// local time of day.
namespace crossingcsv {

inline constexpr char FileSuffix[] = " Пересечения.csv";

QByteArray Text(const CrossingPlan& plan, const QList<CrossingStep>& steps,
                const QList<CrossingRecord>& records);

} // namespace crossingcsv
