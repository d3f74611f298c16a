#pragma once

#include "crossing/CrossingJudge.h"
#include "crossing/CrossingPlan.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The crossings of a run as a CSV beside the protocol, in the recording CSV's conventions:
// UTF-8 with a byte order mark, comma-separated, a header line, a point as decimal separator,
// local time of day. Every row also carries the reserve the plan asked for and the settings
// fingerprint at the start of the run, so that the file alone says what it was measured against.
namespace crossingcsv {

inline constexpr char FileSuffix[] = " Пересечения.csv";

QByteArray Text(const CrossingPlan& plan, const QList<CrossingStep>& steps,
                const QList<CrossingRecord>& records, const QString& digest = {});

// A crossing as the file gives it back.
struct Row {
    int number = 0;
    int point = 0; // 1-based, as printed
    double distanceM = 0;
    QString note;
    CrossingKind kind = CrossingKind::Walk;
    CrossingResult result = CrossingResult::Missed;
    double peakPercent = 0;
    double thresholdPercent = 0;
    double marginDb = 0;
    std::optional<double> reserveDb; // none in a file written before it was carried
    QString digest;
    bool operator==(const Row&) const = default;
};

// The crossings of a file, voided ones included; a line that does not parse is named in
// `problem` (Russian) and left out. A file without our header gives nothing and a problem.
QList<Row> Parse(const QByteArray& bytes, QString* problem);

} // namespace crossingcsv
