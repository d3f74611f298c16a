/*
 * Maps crossing kinds to the texts the engineer reads and the keys plan files use through one
 * lookup table, builds the usual points for a section length, checks a plan against planlimits,
 * and expands a plan into its ordered crossing steps and their titles. DefaultPlan supplies the
 * points that PlanForSection puts into an existing plan, and PlanOnOpening uses that result to
 * decide whether a plan nobody edited should follow the detector's section length. PlanProblem
 * must return an empty string before a plan is run. StepsOf fixes the order the steps are crossed
 * in, and the title helpers turn a point or step into one line of text.
 */
#include "crossing/CrossingPlan.h"

#include <cmath>

namespace {

// One row of the kind table. The three lookups below scan it linearly, so each kind needs exactly
// one row to have a text and a key.
struct KindNames {
    CrossingKind kind;
    const char* text;
    const char* key;
};

constexpr KindNames Names[] = {
    {CrossingKind::Walk, "в рост, шагом", "walk"}, {CrossingKind::Run, "бегом", "run"},
    {CrossingKind::Bent, "пригнувшись", "bent"},   {CrossingKind::Crawl, "ползком", "crawl"},
    {CrossingKind::Slow, "медленно", "slow"},
};

// Crossings per point in the default plan.
constexpr KindCount DefaultKinds[] = {{CrossingKind::Walk, 3},
                                      {CrossingKind::Run, 2},
                                      {CrossingKind::Bent, 3},
                                      {CrossingKind::Crawl, 1},
                                      {CrossingKind::Slow, 1}};

} // namespace

QString kindText(CrossingKind kind) {
    for (const KindNames& n : Names)
        if (n.kind == kind)
            return QString::fromUtf8(n.text);
    // Reached only for a kind with no row in Names.
    return {};
}

QString kindKey(CrossingKind kind) {
    for (const KindNames& n : Names)
        if (n.kind == kind)
            return QString::fromLatin1(n.key);
    return {};
}

// The match is exact and case-sensitive against the Latin keys. An unknown key gives none, so a
// caller reading a file can refuse the entry.
std::optional<CrossingKind> kindOfKey(const QString& key) {
    for (const KindNames& n : Names)
        if (key == QLatin1String(n.key))
            return n.kind;
    return std::nullopt;
}

CrossingPlan DefaultPlan(double sectionLengthM) {
    CrossingPlan plan;
    plan.sectionLengthM = sectionLengthM;
    // The same kind list goes into every point, so each point gets 3 + 2 + 3 + 1 + 1 = 10
    // crossings.
    const QList<KindCount> kinds(std::begin(DefaultKinds), std::end(DefaultKinds));
    // A section too short for three points apart is crossed in its middle only.
    if (sectionLengthM > 2 * UnitPointOffsetM) {
        // For 100 m the points fall at 15, 50 and 85 m. The test is strictly greater, so a 30 m
        // section, whose unit points would both sit at 15 m on its middle, takes the single-point
        // branch.
        plan.points << PlanPoint{UnitPointOffsetM, QStringLiteral("у передатчика"), kinds};
        plan.points << PlanPoint{sectionLengthM / 2, QStringLiteral("середина"), kinds};
        plan.points << PlanPoint{sectionLengthM - UnitPointOffsetM, QStringLiteral("у приёмника"),
                                 kinds};
    } else {
        plan.points << PlanPoint{sectionLengthM / 2, QStringLiteral("середина"), kinds};
    }
    return plan;
}

CrossingPlan PlanForSection(const CrossingPlan& plan, double sectionLengthM) {
    // Everything but the length and the points is copied. The points are replaced outright, so any
    // edited points are lost.
    CrossingPlan fresh = plan;
    fresh.sectionLengthM = sectionLengthM;
    fresh.points = DefaultPlan(sectionLengthM).points;
    return fresh;
}

std::optional<CrossingPlan> PlanOnOpening(const CrossingPlan& shown, const CrossingPlan& made,
                                          std::optional<double> detectorSectionM) {
    using namespace planlimits;
    // The negated comparisons also reject a NaN length, because NaN fails both >= and <=. A shown
    // plan that differs from `made` was edited or loaded, so it is kept.
    if (shown != made || !detectorSectionM || !(*detectorSectionM >= MinSectionM) ||
        !(*detectorSectionM <= MaxSectionM))
        return std::nullopt;
    const CrossingPlan fresh = PlanForSection(shown, *detectorSectionM);
    // A plan that already matches the detector's section gives none, so the caller does not
    // replace it with an equal copy.
    if (fresh == shown)
        return std::nullopt;
    return fresh;
}

QString PlanProblem(const CrossingPlan& plan) {
    using namespace planlimits;
    // Checks run in a fixed order and only the first problem found is returned. The negated form
    // makes a NaN length fail here too.
    if (!(plan.sectionLengthM >= MinSectionM && plan.sectionLengthM <= MaxSectionM))
        return QStringLiteral("длина участка %1 м вне пределов %2…%3 м")
            .arg(plan.sectionLengthM)
            .arg(MinSectionM)
            .arg(MaxSectionM);
    if (plan.points.isEmpty())
        return QStringLiteral("в плане нет ни одной точки пересечения");
    if (plan.points.size() > MaxPoints)
        return QStringLiteral("в плане больше %1 точек").arg(MaxPoints);
    for (int i = 0; i < plan.points.size(); ++i) {
        const PlanPoint& p = plan.points[i];
        // Distances are checked against the plan's own length, which the first check has already
        // bounded.
        if (!(p.distanceM >= 0 && p.distanceM <= plan.sectionLengthM))
            return QStringLiteral("точка %1: расстояние %2 м вне участка 0…%3 м")
                .arg(i + 1)
                .arg(p.distanceM)
                .arg(plan.sectionLengthM);
        if (p.kinds.isEmpty())
            return QStringLiteral("точка %1: не выбран ни один вид пересечения").arg(i + 1);
        for (const KindCount& k : p.kinds)
            if (k.count < 1 || k.count > MaxCount)
                return QStringLiteral("точка %1, %2: число проходов %3 вне пределов 1…%4")
                    .arg(i + 1)
                    .arg(kindText(k.kind))
                    .arg(k.count)
                    .arg(MaxCount);
    }
    if (plan.person.heightCm < MinHeightCm || plan.person.heightCm > MaxHeightCm)
        return QStringLiteral("рост %1 см вне пределов %2…%3 см")
            .arg(plan.person.heightCm)
            .arg(MinHeightCm)
            .arg(MaxHeightCm);
    if (plan.person.weightKg < MinWeightKg || plan.person.weightKg > MaxWeightKg)
        return QStringLiteral("вес %1 кг вне пределов %2…%3 кг")
            .arg(plan.person.weightKg)
            .arg(MinWeightKg)
            .arg(MaxWeightKg);
    // A rest of 0 passes, while the window must be at least MinWindowMs (1 s).
    if (plan.restMs < 0 || plan.restMs > MaxRestMs)
        return QStringLiteral("пауза между пересечениями вне пределов 0…%1 с")
            .arg(MaxRestMs / 1000);
    if (plan.windowMs < MinWindowMs || plan.windowMs > MaxWindowMs)
        return QStringLiteral("окно пересечения вне пределов %1…%2 с")
            .arg(MinWindowMs / 1000)
            .arg(MaxWindowMs / 1000);
    // Written as a negation so that a NaN reserve is refused.
    if (!(plan.reserveDb >= 0 && plan.reserveDb <= MaxReserveDb))
        return QStringLiteral("запас %1 дБ вне пределов 0…%2 дБ")
            .arg(plan.reserveDb)
            .arg(MaxReserveDb);
    return {};
}

// The order is point by point, then the point's kinds in their listed order, then passes 1..count.
// The default point gives Walk 1/3, 2/3, 3/3, then Run 1/2, and so on. A record's step is an index
// into this list.
QList<CrossingStep> StepsOf(const CrossingPlan& plan) {
    QList<CrossingStep> steps;
    for (int p = 0; p < plan.points.size(); ++p)
        for (const KindCount& k : plan.points[p].kinds)
            for (int pass = 1; pass <= k.count; ++pass)
                steps << CrossingStep{p, k.kind, pass, k.count};
    return steps;
}

// Equals StepsOf(plan).size() without building the list: 30 for the default three-point plan.
int CrossingCount(const CrossingPlan& plan) {
    int count = 0;
    for (const PlanPoint& p : plan.points)
        for (const KindCount& k : p.kinds)
            count += k.count;
    return count;
}

// Rounds to tenths first: 49.96 becomes 50.0 and prints as "50 м", while 12.34 becomes 12.3.
// QString::number prints a '.' whatever the locale.
QString MetresText(double metres) {
    constexpr double Tenth = 10.0;
    const double rounded = std::round(metres * Tenth) / Tenth;
    return QString::number(rounded, 'f', rounded == std::floor(rounded) ? 0 : 1) +
           QStringLiteral(" м");
}

// `point` must be a valid index, because at() takes no fallback. A blank or all-space note is left
// out, giving "Точка 1 · 15 м".
QString PointTitle(const CrossingPlan& plan, int point) {
    const PlanPoint& p = plan.points.at(point);
    QString title = QStringLiteral("Точка %1 · ").arg(point + 1);
    if (!p.note.trimmed().isEmpty())
        title += p.note.trimmed() + QStringLiteral(", ");
    return title + MetresText(p.distanceM);
}

QString StepTitle(const CrossingPlan& plan, const CrossingStep& step) {
    return PointTitle(plan, step.point) + QStringLiteral(" · ") + kindText(step.kind) +
           QStringLiteral(" · проход %1 из %2").arg(step.pass).arg(step.passes);
}
