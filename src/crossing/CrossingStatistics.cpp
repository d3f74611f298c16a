/*
 * Computes detection statistics for a crossing run. Records are tallied for the whole section, per
 * point and per point-and-kind. Each tally then gets a one-sided lower bound on the detection
 * probability, found from the exact binomial tail. Margins are compared and printed after rounding
 * to tenths of a decibel, and every text uses Russian number formatting.
 */
#include "crossing/CrossingStatistics.h"

#include <QLocale>

#include <cmath>

namespace {

// P(X >= x) for X ~ Binomial(n, p), summed in logarithms so large n stays exact enough.
double upperTail(int x, int n, double p) {
    // With p = 0 no detection ever happens, so the tail is 1 only for x <= 0; with p = 1 every
    // trial succeeds and the tail is 1.
    if (p <= 0)
        return x <= 0 ? 1.0 : 0.0;
    if (p >= 1)
        return 1.0;
    const double logP = std::log(p);
    // log1p keeps log(1 − p) accurate when p is small; each term's binomial coefficient comes from
    // lgamma.
    const double logQ = std::log1p(-p);
    const double logN = std::lgamma(n + 1.0);
    double sum = 0;
    for (int k = x; k <= n; ++k)
        sum += std::exp(logN - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) + k * logP +
                        (n - k) * logQ);
    return sum;
}

constexpr int BisectionSteps = 100;

void add(CrossingTally& tally, const CrossingRecord& record, int index, double reserveDb) {
    ++tally.crossed;
    if (record.result == CrossingResult::Detected)
        ++tally.detected;
    // A smaller margin replaces the weakest record. On an equal margin a missed crossing takes
    // over, so a miss is named ahead of a detection with the same margin.
    if (!tally.smallestMarginDb || record.margin.db < *tally.smallestMarginDb ||
        (record.margin.db == *tally.smallestMarginDb && record.result == CrossingResult::Missed)) {
        tally.smallestMarginDb = record.margin.db;
        tally.weakestRecord = index;
    }
    // Recomputed after each record from rounded values: a smallest margin of 2.96 dB shows as 3,0
    // and is not under a 3,0 dB reserve.
    tally.underReserve =
        tally.smallestMarginDb && ShownDb(*tally.smallestMarginDb) < ShownDb(reserveDb);
}

} // namespace

double DetectionLowerBound(int detected, int crossed, double confidence) {
    // No detections give a bound of 0, the exact interval's lower end at zero successes.
    if (crossed <= 0 || detected <= 0)
        return 0;
    const double alpha = 1 - confidence;
    if (detected >= crossed)
        return std::pow(alpha, 1.0 / crossed);
    // The tail grows with p: halve the interval until it holds the p where it equals alpha.
    double low = 0, high = 1;
    for (int i = 0; i < BisectionSteps; ++i) {
        const double mid = (low + high) / 2;
        // A tail below alpha at mid means the bound lies above mid. 100 halvings narrow the
        // interval far below double precision.
        if (upperTail(detected, crossed, mid) < alpha)
            low = mid;
        else
            high = mid;
    }
    return (low + high) / 2;
}

CrossingStatistics ComputeStatistics(const CrossingPlan& plan, const QList<CrossingStep>& steps,
                                     const QList<CrossingRecord>& records, double confidence) {
    CrossingStatistics stats;
    for (int p = 0; p < plan.points.size(); ++p) {
        stats.perPoint << PointTally{p, {}};
        for (const KindCount& k : plan.points[p].kinds)
            stats.perKind << KindTally{p, k.kind, {}};
    }
    for (int i = 0; i < records.size(); ++i) {
        const CrossingRecord& r = records[i];
        // Records that are not counted or that point outside steps are skipped in every tally.
        if (!r.counted() || r.step < 0 || r.step >= steps.size())
            continue;
        const CrossingStep& step = steps[r.step];
        add(stats.whole, r, i, plan.reserveDb);
        // Each record adds to the whole tally, to its point's tally and to its point-and-kind
        // tally, found by linear scans.
        for (PointTally& pt : stats.perPoint)
            if (pt.point == step.point)
                add(pt.tally, r, i, plan.reserveDb);
        for (KindTally& kt : stats.perKind)
            if (kt.point == step.point && kt.kind == step.kind)
                add(kt.tally, r, i, plan.reserveDb);
    }
    // Bounds are taken only after all records are added, because each needs the final counts.
    const auto bound = [confidence](CrossingTally& t) {
        t.lowerBound = DetectionLowerBound(t.detected, t.crossed, confidence);
    };
    bound(stats.whole);
    for (PointTally& pt : stats.perPoint)
        bound(pt.tally);
    for (KindTally& kt : stats.perKind)
        bound(kt.tally);
    return stats;
}

QString BoundText(const CrossingTally& tally) {
    constexpr int Decimals = 3;
    if (tally.crossed == 0)
        return QStringLiteral("—");
    return QLocale(QLocale::Russian).toString(tally.lowerBound, 'f', Decimals);
}

double ShownDb(double db) {
    constexpr double Tenths = 10.0;
    const double shown = std::round(db * Tenths) / Tenths;
    // Comparing equal to 0 also catches −0.0: −0.04 rounds to −0.0 and is returned as 0.0.
    return shown == 0 ? 0.0 : shown; // never "-0,0"
}

QString DbText(double db) {
    return QLocale(QLocale::Russian).toString(ShownDb(db), 'f', 1) + QStringLiteral(" дБ");
}
