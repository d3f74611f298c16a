/*
 * Bounds a Poisson alarm rate from above: PoissonUpperMean bisects on the cumulative probability,
 * and RateOf scales that mean and the count seen to rates per 30 days.
 */
#include "review/NuisanceRate.h"

#include <cmath>

namespace nuisance {

namespace {

// P(X ≤ k) for a Poisson mean λ, summed from the first term.
double cumulative(int k, double lambda) {
    double term = std::exp(-lambda);
    double sum = term;
    for (int i = 1; i <= k; ++i) {
        term *= lambda / i;
        sum += term;
    }
    return sum;
}

constexpr int Steps = 200;

} // namespace

double PoissonUpperMean(int k, double confidence) {
    const double tail = 1.0 - confidence;
    double low = 0, high = 10.0 + 4.0 * k;
    // Grows the bracket until k or fewer alarms have at most the tail's chance; bisection then
    // moves high only to such values, and low only to values that exceed it.
    while (cumulative(k, high) > tail)
        high *= 2;
    for (int i = 0; i < Steps && high - low > 1e-12; ++i) {
        const double mid = (low + high) / 2;
        (cumulative(k, mid) > tail ? low : high) = mid;
    }
    // For k = 0 at 0.95, exp(−λ) = 0.05 gives ln 20, about 3.0.
    return high;
}

Rate RateOf(int alarms, double observedDays, double targetPer30Days) {
    Rate r;
    r.alarms = alarms;
    r.observedDays = observedDays;
    const double upperMean = PoissonUpperMean(alarms);
    if (observedDays > 0) {
        r.per30Days = alarms / observedDays * DaysPerPeriod;
        r.upperPer30Days = upperMean / observedDays * DaysPerPeriod;
        r.meetsTarget = *r.upperPer30Days <= targetPer30Days;
    }
    // With no alarms and a target of 1, this is about 3.0 × 30 / 1 = 90 days.
    r.daysNeeded = targetPer30Days > 0 ? upperMean * DaysPerPeriod / targetPer30Days : 0;
    return r;
}

} // namespace nuisance
