/*
 * Chooses a БП code from a crossing run's falls and an observation's nuisance falls, then turns
 * that choice into the Russian lines the threshold window shows. Propose scans the scale for the
 * highest БП whose printed margin every counted crossing keeps at the reserve. It then counts the
 * nuisance falls that reach that БП and, when some do, records which nuisances and which crossings
 * make the overlap. The proposaltext functions read the resulting ThresholdProposal together with
 * the same evidence it was built from, because they index crossings and nuisances by the positions
 * Propose stored. ProposedOf packs the same figures for the settings page when codes exist.
 */
#include "thresholds/ThresholdProposal.h"

#include "crossing/CrossingJudge.h"
#include "crossing/CrossingStatistics.h"
#include "protocol/Scales.h"

#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <algorithm>

// Builds both percentage lists code by code, so position c of mp and bp is code c and codes()
// equals codeCount. A codeCount of zero gives an empty scale on which Propose finds no code.
ThresholdScale ScaleOf(const ScaleTables& tables, int codeCount) {
    ThresholdScale s;
    for (int c = 0; c < codeCount; ++c) {
        s.mp << tables.ThresholdPercent(ThresholdKind::MP, c);
        s.bp << tables.ThresholdPercent(ThresholdKind::BP, c);
    }
    return s;
}

namespace {

// The margin as the protocol prints it, so that the proposal and the protocol agree.
double shownMargin(double fallPercent, double thresholdPercent) {
    return ShownDb(MarginOf(fallPercent, thresholdPercent).db);
}

// Both sides pass through ShownDb, so a crossing whose printed margin equals the printed reserve
// counts as keeping it. An empty list gives true.
bool keepsReserve(const QList<CrossingFall>& crossings, double bpPercent, double reserveDb) {
    return std::all_of(crossings.begin(), crossings.end(), [&](const CrossingFall& c) {
        return shownMargin(c.fallPercent, bpPercent) >= ShownDb(reserveDb);
    });
}

// A fall reaches a threshold when it is at least as deep.
int reaching(const QList<NuisanceFall>& nuisances, double thresholdPercent) {
    // The comparison is >=, so a nuisance fall equal to the threshold counts, matching the >=
    // Propose uses when it lists overlap nuisances.
    return int(std::count_if(nuisances.begin(), nuisances.end(), [&](const NuisanceFall& n) {
        return n.fallPercent >= thresholdPercent;
    }));
}

// Zero or negative observed days yield no rate instead of a division by zero; the text then prints
// the bare count.
std::optional<double> perDay(int count, double days) {
    if (days <= 0)
        return std::nullopt;
    return count / days;
}

// Keeps, for each point, the crossing with the smallest printed margin; on a tie the first one
// seen stays, since only a strictly smaller margin replaces it. QMap yields points in ascending
// number and stable_sort keeps that order among equal margins, so points 3 and 1 both at 2.0 dB
// come out as 1, then 3. mid copes with fewer than RepeatFirstPoints points.
QList<WeakPoint> weakestPoints(const QList<CrossingFall>& crossings, double bpPercent) {
    QMap<int, WeakPoint> byPoint;
    for (const CrossingFall& c : crossings) {
        const double margin = shownMargin(c.fallPercent, bpPercent);
        auto it = byPoint.find(c.point);
        if (it == byPoint.end() || margin < it->marginDb)
            byPoint[c.point] = WeakPoint{c.point, c.distanceM, c.note, c.kind, margin};
    }
    QList<WeakPoint> points = byPoint.values();
    std::stable_sort(points.begin(), points.end(), [](const WeakPoint& a, const WeakPoint& b) {
        return a.marginDb < b.marginDb;
    });
    return points.mid(0, RepeatFirstPoints);
}

} // namespace

ThresholdProposal Propose(const CrossingEvidence& crossings, const ObservationEvidence& seen,
                          const ThresholdScale& scale, std::optional<ThresholdCodes> today,
                          double confidence) {
    ThresholdProposal p;
    p.reserveDb = crossings.reserveDb;
    const QList<CrossingFall>& cs = crossings.crossings;
    p.crossed = int(cs.size());
    p.detected = int(std::count_if(cs.begin(), cs.end(), [](const auto& c) { return c.detected; }));
    // This bound comes from what the detector reported during the test, whatever БП is proposed,
    // and it is computed even with no crossings.
    p.boundTested = DetectionLowerBound(p.detected, p.crossed, confidence);
    // Today's БП code counts only if it indexes this scale; otherwise the "today" counts stay
    // empty.
    if (today && today->bp >= 0 && today->bp < scale.codes()) {
        p.nuisancesReachingToday = reaching(seen.nuisances, scale.bp[today->bp]);
        p.nuisancesPerDayToday = perDay(*p.nuisancesReachingToday, seen.observedDays);
    }
    // With no crossings nothing constrains the БП, so the verdict stays NoCrossings and no code is
    // chosen.
    if (cs.isEmpty())
        return p;
    // Compares percentages, not code numbers, so the choice does not depend on the list's order;
    // on equal percentages the lower code stays because the test is strict.
    int best = -1;
    for (int c = 0; c < scale.codes(); ++c)
        if (keepsReserve(cs, scale.bp[c], p.reserveDb) &&
            (best < 0 || scale.bp[c] > scale.bp[best]))
            best = c;
    // bpCode stays empty here, so Consequences and ProposedOf produce nothing for this verdict.
    if (best < 0) {
        p.verdict = ThresholdProposal::Verdict::NoReserve;
        return p;
    }
    p.bpCode = best;
    p.bpPercent = scale.bp[best];
    if (today) {
        // МП moves by as many codes as БП: today МП 5, БП 8 and best 11 give МП 8. The clamp keeps
        // the code inside the list, so near its ends the spacing can shrink.
        const int shift = best - today->bp;
        p.codes =
            ThresholdCodes{today->pp, std::clamp(today->mp + shift, 0, scale.codes() - 1), best};
    }
    // The first crossing with the smallest margin wins ties. That margin is never below the
    // printed reserve, because the chosen code keeps the reserve for all of them.
    for (int i = 0; i < cs.size(); ++i) {
        const double margin = shownMargin(cs[i].fallPercent, p.bpPercent);
        if (p.weakestCrossing < 0 || margin < p.smallestMarginDb) {
            p.weakestCrossing = i;
            p.smallestMarginDb = margin;
        }
    }
    p.nuisancesReaching = reaching(seen.nuisances, p.bpPercent);
    p.nuisancesPerDay = perDay(p.nuisancesReaching, seen.observedDays);
    // Assumes every crossing is detected (crossed out of crossed), since each one keeps the
    // reserve over the proposed БП.
    p.boundIfFallsDecide = DetectionLowerBound(p.crossed, p.crossed, confidence);
    p.repeatFirst = weakestPoints(cs, p.bpPercent);
    if (p.nuisancesReaching == 0) {
        p.verdict = ThresholdProposal::Verdict::Separates;
        return p;
    }
    p.verdict = ThresholdProposal::Verdict::Overlap;
    // At least one nuisance reaches bpPercent on this path, so deepest ends at the deepest
    // reaching fall rather than staying 0.
    double deepest = 0;
    for (int i = 0; i < seen.nuisances.size(); ++i)
        if (seen.nuisances[i].fallPercent >= p.bpPercent) {
            p.overlapNuisances << i;
            deepest = std::max(deepest, seen.nuisances[i].fallPercent);
        }
    // A БП above the deepest of them would leave these crossings under the reserve.
    for (int i = 0; i < cs.size(); ++i)
        if (shownMargin(cs[i].fallPercent, deepest) < ShownDb(p.reserveDb))
            p.overlapCrossings << i;
    return p;
}

namespace proposaltext {

namespace {

// One Russian locale shared by every number here, so all of them print with a decimal comma.
const QLocale& russian() {
    static const QLocale locale(QLocale::Russian);
    return locale;
}

QString number(double value, int decimals) {
    return russian().toString(value, 'f', decimals);
}

// Prints the crossing's CSV number, not its list index, so the text names it the way the file
// does.
QString crossingText(const CrossingFall& c) {
    return QStringLiteral("№ %1 (точка %2, %3, %4, падение %5)")
        .arg(c.number)
        .arg(c.point)
        .arg(kindText(c.kind),
             c.detected ? QStringLiteral("обнаружено") : QStringLiteral("пропуск"),
             PercentText(c.fallPercent));
}

QString nuisanceText(const NuisanceFall& n) {
    return QStringLiteral("№ %1 (%2, %3, падение %4)")
        .arg(n.number)
        .arg(n.start.toString(QStringLiteral("dd.MM HH:mm")), n.cause, PercentText(n.fallPercent));
}

// With a rate, three falls over 1.5 days read "3 (2,00 в сутки)".
QString rateText(int count, std::optional<double> perDay) {
    if (!perDay)
        return QString::number(count);
    return QStringLiteral("%1 (%2 в сутки)").arg(count).arg(number(*perDay, 2));
}

} // namespace

QString PercentText(double percent) {
    return number(percent, 1) + QStringLiteral(" %");
}

// For NoReserve the text quotes code 0's percentage; value(0) gives 0 on an empty scale instead of
// failing. For Separates and Overlap, Propose always sets bpCode, and the dereference below relies
// on that.
QString Headline(const ThresholdProposal& p, const ThresholdScale& scale,
                 std::optional<ThresholdCodes> today) {
    using V = ThresholdProposal::Verdict;
    switch (p.verdict) {
    case V::NoCrossings:
        return QStringLiteral("Предложения нет: в проверке нет засчитанных пересечений.");
    case V::NoReserve:
        return QStringLiteral("Предложения нет: даже самый чувствительный БП (%1) оставляет "
                              "пересечение с запасом меньше %2. Участку нужна работа: "
                              "юстировка, расчистка, другое место блоков.")
            .arg(PercentText(scale.bp.value(0)), DbText(p.reserveDb));
    case V::Separates:
    case V::Overlap:
        break;
    }
    QString text =
        QStringLiteral("Предложение: БП %1 (код %2)").arg(PercentText(p.bpPercent)).arg(*p.bpCode);
    // МП and ПП appear only when the proposal has codes, which needs today's codes.
    if (p.codes && today) {
        text += QStringLiteral(", МП %1 (код %2)")
                    .arg(PercentText(scale.mp.value(p.codes->mp)))
                    .arg(p.codes->mp);
        text += QStringLiteral(", ПП без изменений (код %1)").arg(p.codes->pp);
        if (today->bp == *p.bpCode)
            text += QStringLiteral(" — БП уже такой");
    }
    return text + QLatin1Char('.');
}

// Relies on Propose setting weakestCrossing whenever it sets bpCode. The crossings passed in must
// be the ones the proposal was built from, because at() indexes them.
QStringList Consequences(const ThresholdProposal& p, const CrossingEvidence& crossings) {
    if (!p.bpCode)
        return {};
    QStringList lines;
    lines << QStringLiteral("Наименьший запас пересечений: %1 — %2; требуется %3.")
                 .arg(DbText(p.smallestMarginDb),
                      crossingText(crossings.crossings.at(p.weakestCrossing)), DbText(p.reserveDb));
    QString nuisance = QStringLiteral("Ложных возмущений с падением до этого БП: %1")
                           .arg(rateText(p.nuisancesReaching, p.nuisancesPerDay));
    // The comparison with today's БП appears only when today's code indexed the scale.
    if (p.nuisancesReachingToday)
        nuisance += QStringLiteral("; до нынешнего БП: %1")
                        .arg(rateText(*p.nuisancesReachingToday, p.nuisancesPerDayToday));
    lines << nuisance + QLatin1Char('.');
    lines << QStringLiteral("Нижняя граница вероятности обнаружения, если решает падение: %1 "
                            "(%2 из %2 с запасом); по самой проверке: %3 (обнаружено %4 из %2).")
                 .arg(number(p.boundIfFallsDecide, 3))
                 .arg(p.crossed)
                 .arg(number(p.boundTested, 3))
                 .arg(p.detected);
    return lines;
}

QStringList Overlap(const ThresholdProposal& p, const CrossingEvidence& crossings,
                    const ObservationEvidence& seen) {
    // The stored indexes refer to this same evidence; other crossings or nuisances would make at()
    // read the wrong entries or fail.
    if (p.verdict != ThresholdProposal::Verdict::Overlap)
        return {};
    QStringList lines;
    lines << QStringLiteral("Ни один порог не разделяет пересечения и ложные возмущения: "
                            "участку нужна работа, а не порог.");
    QStringList cs;
    for (int i : p.overlapCrossings)
        cs << crossingText(crossings.crossings.at(i));
    lines << QStringLiteral("Пересечения, не дающие поднять БП: %1.")
                 .arg(cs.join(QStringLiteral("; ")));
    QStringList ns;
    for (int i : p.overlapNuisances)
        ns << nuisanceText(seen.nuisances.at(i));
    lines << QStringLiteral("Ложные возмущения, которые дойдут и до предложенного БП: %1.")
                 .arg(ns.join(QStringLiteral("; ")));
    return lines;
}

// Empty when Propose stopped before choosing a БП, so the window then shows no such line.
QString RepeatFirst(const ThresholdProposal& p) {
    if (p.repeatFirst.isEmpty())
        return {};
    QStringList points;
    for (const WeakPoint& w : p.repeatFirst) {
        QString where = MetresText(w.distanceM);
        if (!w.note.isEmpty())
            where += QStringLiteral(", ") + w.note;
        points << QStringLiteral("точка %1 (%2) — %3, запас %4")
                      .arg(w.point)
                      .arg(where, kindText(w.kind), DbText(w.marginDb));
    }
    return QStringLiteral("Повторить прежде всего: %1.").arg(points.join(QStringLiteral("; ")));
}

// showTexts uses the number of these lines to cut them off the end of the window's texts.
QStringList Limits() {
    return {QStringLiteral("График показывает падения сигнала, а не тревоги: извещатель решает "
                           "о тревоге и по скорости цели, и по своей фильтрации."),
            QStringLiteral("В журнал возмущений попадают только падения, дошедшие до "
                           "нынешних порогов; о более мелких наблюдение ничего не говорит."),
            QStringLiteral("Доказывает новый порог только новая проверка пересечениями после "
                           "изменения.")};
}

std::optional<ProposedThresholds> ProposedOf(const ThresholdProposal& p,
                                             const CrossingEvidence& crossings,
                                             const ObservationEvidence& seen,
                                             const ThresholdScale& scale) {
    // Without codes (today's codes unknown) or without a weighed crossing there is nothing to
    // carry.
    if (!p.codes || p.weakestCrossing < 0)
        return std::nullopt;
    ProposedThresholds out;
    out.pp = unsigned(p.codes->pp);
    out.mp = unsigned(p.codes->mp);
    out.bp = unsigned(p.codes->bp);
    // value() gives 0 if the МП code lies outside the list.
    out.mpPercent = scale.mp.value(p.codes->mp);
    out.bpPercent = p.bpPercent;
    out.reserveDb = p.reserveDb;
    out.smallestMarginDb = p.smallestMarginDb;
    out.weakestCrossing = crossingText(crossings.crossings.at(p.weakestCrossing));
    out.nuisancesReaching = p.nuisancesReaching;
    out.nuisancesPerDay = p.nuisancesPerDay;
    out.crossed = p.crossed;
    out.boundIfFallsDecide = p.boundIfFallsDecide;
    out.overlap = p.verdict == ThresholdProposal::Verdict::Overlap;
    out.repeatFirst = RepeatFirst(p);
    // Only the file names are kept, without their directories.
    out.crossingsFile = QFileInfo(crossings.path).fileName();
    out.observationFile = QFileInfo(seen.journalPath).fileName();
    return out;
}

} // namespace proposaltext
