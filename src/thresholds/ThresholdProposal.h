#pragma once

#include "recording/ProposedThresholds.h"
#include "thresholds/ThresholdEvidence.h"

#include <QList>
#include <QStringList>
#include <optional>

class ScaleTables;

// Threshold codes of the three lists (position c of each list is code c).
struct ThresholdCodes {
    int pp = 0;
    int mp = 0;
    int bp = 0;
    bool operator==(const ThresholdCodes&) const = default;
};

// The percentages of the fall thresholds, code by code, as the threshold table has them for
// this detector's lists (19 or 32 codes).
struct ThresholdScale {
    QList<double> mp;
    QList<double> bp;
    int codes() const { return int(bp.size()); }
};
ThresholdScale ScaleOf(const ScaleTables& tables, int codeCount);

// A point of the section whose crossings keep the least margin under the proposal.
struct WeakPoint {
    int point = 0; // 1-based
    double distanceM = 0;
    QString note;
    CrossingKind kind = CrossingKind::Walk; // of its weakest crossing
    double marginDb = 0;
    bool operator==(const WeakPoint&) const = default;
};

// The БП that keeps every crossing's margin at least the reserve while the fewest nuisance
// falls reach it. Nuisance falls only grow fewer as the БП rises, so that is the highest code
// whose every crossing keeps the reserve (as printed, like the protocol's remarks).
struct ThresholdProposal {
    enum class Verdict {
        NoCrossings, // nothing to keep: no proposal
        NoReserve,   // even the most sensitive code leaves a crossing under the reserve
        Separates,   // no nuisance fall reaches the proposed БП
        Overlap,     // the best БП still lets nuisance falls through: the section needs work
    };
    Verdict verdict = Verdict::NoCrossings;
    std::optional<int> bpCode;
    double bpPercent = 0;
    // The three codes for the settings: МП moves by as many codes as БП (the spacing stays as
    // the engineer set it), ПП (a rise over the level, about which falls say nothing) stays.
    // None without today's codes.
    std::optional<ThresholdCodes> codes;
    double reserveDb = 0;
    double smallestMarginDb = 0;
    int weakestCrossing = -1; // index into the crossings
    int nuisancesReaching = 0;
    std::optional<double> nuisancesPerDay; // none without observed time
    std::optional<int> nuisancesReachingToday;
    std::optional<double> nuisancesPerDayToday;
    int crossed = 0;
    int detected = 0;              // by the detector during the test
    double boundIfFallsDecide = 0; // every crossing past the proposal with the reserve
    double boundTested = 0;        // the detections the test saw
    QList<int> overlapCrossings;   // crossings that keep a higher БП out (indexes)
    QList<int> overlapNuisances;   // nuisance falls reaching the proposal (indexes)
    QList<WeakPoint> repeatFirst;  // the weakest points, weakest first
};

inline constexpr int RepeatFirstPoints = 2;

ThresholdProposal Propose(const CrossingEvidence& crossings, const ObservationEvidence& seen,
                          const ThresholdScale& scale, std::optional<ThresholdCodes> today,
                          double confidence = 0.95);

// What the window says of a proposal, line by line (Russian).
namespace proposaltext {
QString Headline(const ThresholdProposal& p, const ThresholdScale& scale,
                 std::optional<ThresholdCodes> today);
QStringList Consequences(const ThresholdProposal& p, const CrossingEvidence& crossings);
QStringList Overlap(const ThresholdProposal& p, const CrossingEvidence& crossings,
                    const ObservationEvidence& seen);
QString RepeatFirst(const ThresholdProposal& p);
// The limits of the evidence, always shown.
QStringList Limits();
// The proposal with its codes as the documents carry it (its number, its moment and whether
// only БП is loaded are the caller's); none without codes.
std::optional<ProposedThresholds> ProposedOf(const ThresholdProposal& p,
                                             const CrossingEvidence& crossings,
                                             const ObservationEvidence& seen,
                                             const ThresholdScale& scale);
QString PercentText(double percent); // "45,3 %"
} // namespace proposaltext
