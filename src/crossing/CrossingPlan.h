#pragma once

#include <QList>
#include <QString>

#include <optional>

// How the test person crosses the section.
enum class CrossingKind { Walk, Run, Bent, Crawl, Slow };

inline constexpr CrossingKind AllCrossingKinds[] = {CrossingKind::Walk, CrossingKind::Run,
                                                    CrossingKind::Bent, CrossingKind::Crawl,
                                                    CrossingKind::Slow};

// "в рост, шагом", "бегом", ... as the engineer reads them.
QString kindText(CrossingKind kind);
// "walk", "run", ... as the plan file and the simulator name them.
QString kindKey(CrossingKind kind);
std::optional<CrossingKind> kindOfKey(const QString& key);

struct KindCount {
    CrossingKind kind = CrossingKind::Walk;
    int count = 1;
    bool operator==(const KindCount&) const = default;
};

// One place of the section where the person crosses.
struct PlanPoint {
    double distanceM = 0; // from the transmitting unit
    QString note;         // "середина", "низина", ...
    QList<KindCount> kinds;
    bool operator==(const PlanPoint&) const = default;
};

struct TestPerson {
    int heightCm = 175;
    int weightKg = 75;
    bool operator==(const TestPerson&) const = default;
};

// What the engineer sets before the crossings: where, who, the weather, the points with the
// kinds and counts of crossing, and the timing of the run.
struct CrossingPlan {
    static constexpr qint64 DefaultRestMs = 30000;
    static constexpr qint64 DefaultWindowMs = 20000;
    static constexpr double DefaultReserveDb = 3.0;

    QString site;
    QString section;
    QString weather;
    TestPerson person;
    double sectionLengthM = 100;
    QList<PlanPoint> points;
    qint64 restMs = DefaultRestMs;     // the signal quiet this long arms the next crossing
    qint64 windowMs = DefaultWindowMs; // an alarm must start this soon after arming
    double reserveDb = DefaultReserveDb;
    bool operator==(const CrossingPlan&) const = default;
};

// Limits of what a plan may hold; a file or a field outside them is refused.
namespace planlimits {
inline constexpr double MinSectionM = 10;
inline constexpr double MaxSectionM = 300;
inline constexpr int MaxPoints = 50;
inline constexpr int MaxCount = 100;
inline constexpr int MinHeightCm = 100, MaxHeightCm = 230;
inline constexpr int MinWeightKg = 20, MaxWeightKg = 250;
inline constexpr qint64 MaxRestMs = 600000;
inline constexpr qint64 MinWindowMs = 1000, MaxWindowMs = 300000;
inline constexpr double MaxReserveDb = 20;
} // namespace planlimits

// Distance of the points near the units from the nearer unit.
inline constexpr double UnitPointOffsetM = 15;

// The usual plan for a section of this length: 15 m from each unit and the middle, each crossed
// upright, running, bent, crawling and slowly (3 + 2 + 3 + 1 + 1 = 10 crossings per point).
CrossingPlan DefaultPlan(double sectionLengthM);

// The usual points for a section of this length, everything else of `plan` kept (the site, the
// section's name, the weather, the test person, the rest, the window and the reserve): what
// "По длине участка" makes, and what a plan nobody edited becomes for the detector's section.
CrossingPlan PlanForSection(const CrossingPlan& plan, double sectionLengthM);

// The plan to show when the test is opened, none to keep the one shown. `made` is the plan
// the window last made by itself; a plan shown unchanged since then follows the section the
// detector reports (none: no detector, or a length outside the plan's limits). Any edit of the
// engineer, a plan loaded or made by the button, stays as it is.
std::optional<CrossingPlan> PlanOnOpening(const CrossingPlan& shown, const CrossingPlan& made,
                                          std::optional<double> detectorSectionM);

// What is wrong with a plan, in Russian; empty when it can be run.
QString PlanProblem(const CrossingPlan& plan);

// One crossing of the run in the order of the plan: point by point, kind by kind.
struct CrossingStep {
    int point = 0; // index into the plan's points
    CrossingKind kind = CrossingKind::Walk;
    int pass = 1; // 1-based
    int passes = 1;
    bool operator==(const CrossingStep&) const = default;
};

QList<CrossingStep> StepsOf(const CrossingPlan& plan);
int CrossingCount(const CrossingPlan& plan);

// "Точка 2 · середина, 50 м"
QString PointTitle(const CrossingPlan& plan, int point);
// "Точка 2 · середина, 50 м · пригнувшись · проход 2 из 3"
QString StepTitle(const CrossingPlan& plan, const CrossingStep& step);
// "50 м" with the locale-free decimal point dropped for whole metres.
QString MetresText(double metres);
