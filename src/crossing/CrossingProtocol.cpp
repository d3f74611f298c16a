/*
 * Builds the texts of a crossing test's protocol from CrossingProtocolData: the minimum crossing
 * count for a section, crossing numbers, the verdict on the detector's fingerprint at the end, and
 * the automatic remarks. AutomaticRemarks walks the records once, sorting their indexes into
 * misses, detections cut short by a pause and voided crossings by reason. It then adds remarks in
 * a fixed order: the shortfall against the plan and against the minimum, misses, points under the
 * reserve, the voided groups, cut-short detections, link pauses, changed settings, and a detector
 * not identified at the end. Record indexes are 0-based throughout and shown 1-based.
 */
#include "crossing/CrossingProtocol.h"

#include <QLocale>

#include <cmath>

namespace protocol {

namespace {
// Together with HundredMetres: 10 crossings for each started 100 m of section.
constexpr int CrossingsPer100M = 10;
constexpr double HundredMetres = 100.0;

// What the detector reports about its condition rather than its settings: the mode, the
// received level and the supply change during any run; the remark on changed settings leaves
// them out, as the fingerprint does.
bool isCondition(const QString& label) {
    // The static list is built once, on first use.
    static const QStringList conditions{QStringLiteral("Режим"), QStringLiteral("Ур.сигнала"),
                                        QStringLiteral("Питание")};
    return conditions.contains(label);
}
} // namespace

QString SettingsDigest(const DetectorDescription& detector) {
    return detector.fingerprint();
}

// ceil counts started hundreds: 100 m gives 10, 101 m gives 20 and 250 m gives 30.
int MinimumCrossings(double sectionLengthM) {
    return CrossingsPer100M * int(std::ceil(sectionLengthM / HundredMetres));
}

// Converts 0-based indexes to 1-based numbers, so {2, 6, 11} becomes "№ 3, 7, 12". An empty list
// leaves only the prefix.
QString CrossingNumbers(const QList<int>& indexes) {
    QStringList numbers;
    for (int i : indexes)
        numbers << QString::number(i + 1);
    return QStringLiteral("№ ") + numbers.join(QStringLiteral(", "));
}

// An empty end digest is handled before the comparison, so it can never count as a match.
QString DigestAtEndText(const CrossingProtocolData& d) {
    if (d.digestAtEnd.isEmpty())
        return QStringLiteral("не получен: в конце проверки извещатель не опознан");
    if (d.digestAtEnd == d.digest)
        return d.digestAtEnd + QStringLiteral(" — совпадает с отпечатком в начале");
    return d.digestAtEnd + QStringLiteral(" — не совпадает: настройки изменились во время "
                                          "проверки");
}

namespace {

QString clockText(const QDateTime& t) {
    return t.toString(QStringLiteral("HH:mm:ss"));
}

// The Russian locale prints a decimal comma, so 2500 ms becomes "2,5 с".
QString secondsText(qint64 ms) {
    constexpr double MsPerSecond = 1000.0;
    return QLocale(QLocale::Russian).toString(double(ms) / MsPerSecond, 'f', 1) +
           QStringLiteral(" с");
}

// Completed has no wording of its own and falls through to the generic text after the switch, as
// would any value outside the enum.
QString endingText(const CrossingProtocolData& d) {
    switch (d.ending) {
    case RunEnding::Engineer:
        return QStringLiteral("завершена инженером в %1 до конца плана").arg(clockText(d.end));
    case RunEnding::ProgramClosed:
        return QStringLiteral("прервана: программа закрыта в %1").arg(clockText(d.end));
    case RunEnding::Terminated:
        return QStringLiteral("прервана: программа завершена системой в %1 (выход из сеанса, "
                              "выключение компьютера или сигнал завершения)")
            .arg(clockText(d.end));
    case RunEnding::Completed:
        break;
    }
    return QStringLiteral("прервана");
}

// What a pause did to the run: the crossing it cut short, if any.
QString pauseEffect(const CrossingProtocolData& d, const LinkPause& pause) {
    // A pause that cut no crossing (record -1), or whose index is outside the records, adds
    // nothing.
    if (pause.record < 0 || pause.record >= d.records.size())
        return {};
    const CrossingRecord& r = d.records[pause.record];
    const QString number = CrossingNumbers({pause.record});
    // Detected means the alarm came before the pause. Every other result is worded as voided and
    // repeated.
    if (r.result == CrossingResult::Detected)
        return QStringLiteral("; пересечение %1 засчитано по тревоге до паузы").arg(number);
    return QStringLiteral("; пересечение %1 отменено и повторено").arg(number);
}

QString pauseText(const CrossingProtocolData& d, const LinkPause& pause) {
    // A pause still open has no toMs and is measured up to d.endMs, the run's end on the monotonic
    // clock.
    const QString to = pause.toMs ? clockText(pause.to) : QStringLiteral("до конца проверки");
    return QStringLiteral("%1–%2 (%3%4)")
        .arg(clockText(pause.from), to, secondsText(pause.lengthMs(d.endMs)),
             pauseEffect(d, pause));
}

} // namespace

QStringList AutomaticRemarks(const CrossingProtocolData& d) {
    QStringList remarks;
    const CrossingTally& whole = d.statistics.whole;
    const int planned = CrossingCount(d.plan);
    if (whole.crossed < planned)
        remarks << QStringLiteral("Проверка %1: выполнено %2 из %3 пересечений по плану.")
                       .arg(endingText(d))
                       .arg(whole.crossed)
                       .arg(planned);
    // Both shortfalls can appear together. A 150 m section needs 20 crossings, so a run judging 15
    // of a 30-crossing plan gets both remarks.
    if (whole.crossed < MinimumCrossings(d.plan.sectionLengthM))
        remarks << QStringLiteral("Пересечений меньше %1, рекомендуемых для участка %2.")
                       .arg(MinimumCrossings(d.plan.sectionLengthM))
                       .arg(MetresText(d.plan.sectionLengthM));

    // Each voided record lands in exactly one of the three voided lists. byEngineer takes every
    // reason other than LinkSilent and RunEnded, including None.
    QList<int> missed, byEngineer, bySilence, unfinished, cutShort;
    for (int i = 0; i < d.records.size(); ++i) {
        const CrossingRecord& r = d.records[i];
        if (r.result == CrossingResult::Missed)
            missed << i;
        // Only counted detections can be cut short. Voided records are sorted just below.
        if (r.result == CrossingResult::Detected && r.peakIncomplete)
            cutShort << i;
        if (r.result != CrossingResult::Voided)
            continue;
        if (r.voidReason == VoidReason::LinkSilent)
            bySilence << i;
        else if (r.voidReason == VoidReason::RunEnded)
            unfinished << i;
        else
            byEngineer << i;
    }
    if (!missed.isEmpty())
        remarks << QStringLiteral("Пропусков: %1 (%2).")
                       .arg(missed.size())
                       .arg(CrossingNumbers(missed));
    // Points with no counted crossing are skipped. A missing smallest margin is printed as 0 dB.
    for (const PointTally& p : d.statistics.perPoint)
        if (p.tally.crossed > 0 && p.tally.underReserve)
            remarks << QStringLiteral("%1: наименьший запас %2 меньше требуемых %3.")
                           .arg(PointTitle(d.plan, p.point),
                                DbText(p.tally.smallestMarginDb.value_or(0)),
                                DbText(d.plan.reserveDb));
    if (!byEngineer.isEmpty())
        remarks << QStringLiteral("Отменено инженером (клавиша Del) и повторено пересечений: "
                                  "%1 (%2).")
                       .arg(byEngineer.size())
                       .arg(CrossingNumbers(byEngineer));
    if (!bySilence.isEmpty())
        remarks << QStringLiteral("Отменено из-за паузы связи с извещателем и повторено "
                                  "пересечений: %1 (%2).")
                       .arg(bySilence.size())
                       .arg(CrossingNumbers(bySilence));
    if (!unfinished.isEmpty())
        remarks << QStringLiteral("Не завершено к концу проверки и не засчитано: %1 (%2).")
                       .arg(unfinished.size())
                       .arg(CrossingNumbers(unfinished));
    if (!cutShort.isEmpty())
        remarks << QStringLiteral("Засчитано по тревоге, пришедшей до паузы связи; пик и время "
                                  "выше порога неполные: %1.")
                       .arg(CrossingNumbers(cutShort));
    if (!d.pauses.isEmpty()) {
        QStringList pauses;
        for (const LinkPause& pause : d.pauses)
            pauses << pauseText(d, pause);
        remarks << QStringLiteral("Связь с извещателем прерывалась (пауза дольше %1): %2.")
                       .arg(secondsText(CrossingJudge::LinkPauseMs),
                            pauses.join(QStringLiteral("; ")));
    }
    // A label is looked up among the start's fields, and the last match wins. A label absent at
    // the start shows as "—", and labels present only at the start are not listed. Condition
    // fields are skipped, so a change in mode, level or supply alone adds no line.
    if (!d.digestAtEnd.isEmpty() && d.digestAtEnd != d.digest) {
        QStringList changes;
        for (const auto& [label, value] : d.detectorAtEnd.fields) {
            if (isCondition(label))
                continue;
            QString before = QStringLiteral("—");
            for (const auto& field : d.detector.fields)
                if (field.first == label)
                    before = field.second;
            if (before != value)
                changes << QStringLiteral("%1: %2 → %3").arg(label, before, value);
        }
        remarks << QStringLiteral("Настройки извещателя изменились во время проверки "
                                  "(отпечаток в конце %1): %2.")
                       .arg(d.digestAtEnd, changes.join(QStringLiteral("; ")));
    }
    // A detector not identified at the end gets this remark instead of a settings comparison.
    if (d.digestAtEnd.isEmpty())
        remarks << QStringLiteral("В конце проверки извещатель не опознан: сохранность его "
                                  "настроек за время проверки не подтверждена.");
    return remarks;
}

} // namespace protocol
