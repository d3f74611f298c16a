#pragma once

#include "crossing/CrossingJudge.h"
#include "crossing/CrossingPlan.h"

#include <optional>

// The lower bound of a detection probability from `detected` of `crossed` at the one-sided
// `confidence` (exact binomial, Clopper-Pearson): the smallest p for which `detected` or more
// detections out of `crossed` still have the chance 1 − confidence. 0 without crossings.
double DetectionLowerBound(int detected, int crossed, double confidence = 0.95);

inline constexpr double DefaultConfidence = 0.95;

// Detections of a group of crossings and how weak its weakest one was.
struct CrossingTally {
    int detected = 0;
    int crossed = 0;
    double lowerBound = 0;
    std::optional<double> smallestMarginDb;
    int weakestRecord = -1; // index into the records
    bool underReserve = false;
};

struct KindTally {
    int point = 0;
    CrossingKind kind = CrossingKind::Walk;
    CrossingTally tally;
};

struct PointTally {
    int point = 0;
    CrossingTally tally;
};

// Per point and kind (in the plan's order), per point, and for the whole section. Voided
// crossings do not count. A group whose smallest margin (as printed) is under the reserve (as
// printed) is flagged even when every crossing of it was detected: the next miss is likeliest
// there.
struct CrossingStatistics {
    QList<KindTally> perKind;
    QList<PointTally> perPoint;
    CrossingTally whole;
};

CrossingStatistics ComputeStatistics(const CrossingPlan& plan, const QList<CrossingStep>& steps,
                                     const QList<CrossingRecord>& records,
                                     double confidence = DefaultConfidence);

// "0,905" for the engineer; "—" when nothing was crossed.
QString BoundText(const CrossingTally& tally);

// A margin or a reserve as every table and remark prints it, to a tenth of a decibel. The
// comparison with the reserve uses these same values, so that a margin printed as 3,0 dB is
// never said to be under a reserve printed as 3,0 dB.
double ShownDb(double db);
// "2,9 дБ"
QString DbText(double db);
