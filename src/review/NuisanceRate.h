#pragma once

#include <QtGlobal>

#include <optional>

// The nuisance-alarm rate of a section and how far it can be trusted. Alarms come as a Poisson
// stream; with k nuisance alarms in T days the rate's one-sided upper bound at confidence c is
// the λ for which k or fewer alarms still have a chance of 1 − c, over T. With none in T days
// the 95 % bound is about 3.0 / T a day, 90 / T per 30 days: a week cannot show "at most one
// per 30 days".
namespace nuisance {

inline constexpr double Confidence = 0.95;
inline constexpr double DaysPerPeriod = 30.0;
// The default target: at most one nuisance alarm per 30 days per zone.
inline constexpr double DefaultTargetPer30Days = 1.0;

// The smallest mean λ with P(X ≤ k; λ) ≤ 1 − confidence (exact, by bisection).
double PoissonUpperMean(int k, double confidence = Confidence);

struct Rate {
    int alarms = 0;                       // nuisance alarms counted
    double observedDays = 0;              // time watched, gaps left out
    double per30Days = 0;                 // the rate seen
    std::optional<double> upperPer30Days; // its 95 % upper bound (none without time)
    bool meetsTarget = false;             // the bound is at or below the target
    // Days of observation in all that would show the target met if no further nuisance alarm
    // came; minus what was watched, the quiet days still needed.
    double daysNeeded = 0;
    double quietDaysMore() const { return std::max(0.0, daysNeeded - observedDays); }
};

Rate RateOf(int alarms, double observedDays, double targetPer30Days = DefaultTargetPer30Days);

} // namespace nuisance
