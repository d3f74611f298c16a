#include "crossing/CrossingProtocol.h"

#include <QLocale>

#include <cmath>

namespace protocol {

namespace {
constexpr int CrossingsPer100M = 10;
constexpr double HundredMetres = 100.0;

// What the detector reports about its condition rather than its settings: the mode, the
// received level and the supply change during any run; the remark on changed settings leaves
// them out, as the fingerprint does.
bool isCondition(const QString& label) {
    static const QStringList conditions{QStringLiteral("Режим"), QStringLiteral("Ур.сигнала"),
                                        QStringLiteral("Питание")};
    return conditions.contains(label);
}
} // namespace

QString SettingsDigest(const DetectorDescription& detector) {
    return detector.fingerprint();
}

int MinimumCrossings(double sectionLengthM) {
    return CrossingsPer100M * int(std::ceil(sectionLengthM / HundredMetres));
}

QStringList AutomaticRemarks(const CrossingProtocolData& d) {
    QStringList remarks;
    const QLocale ru(QLocale::Russian);
    const CrossingTally& whole = d.statistics.whole;
    if (whole.crossed < CrossingCount(d.plan))
        remarks << QStringLiteral("Проверка прервана: выполнено %1 из %2 пересечений по плану.")
                       .arg(whole.crossed)
                       .arg(CrossingCount(d.plan));
    if (whole.crossed < MinimumCrossings(d.plan.sectionLengthM))
        remarks << QStringLiteral("Пересечений меньше %1, рекомендуемых для участка %2.")
                       .arg(MinimumCrossings(d.plan.sectionLengthM))
                       .arg(MetresText(d.plan.sectionLengthM));
    if (whole.crossed > whole.detected)
        remarks << QStringLiteral("Пропусков: %1.").arg(whole.crossed - whole.detected);
    for (const PointTally& p : d.statistics.perPoint)
        if (p.tally.crossed > 0 && p.tally.underReserve)
            remarks << QStringLiteral("%1: наименьший запас %2 дБ меньше требуемых %3 дБ.")
                           .arg(PointTitle(d.plan, p.point),
                                ru.toString(p.tally.smallestMarginDb.value_or(0), 'f', 1),
                                ru.toString(d.plan.reserveDb, 'f', 1));
    int voided = 0;
    for (const CrossingRecord& r : d.records)
        voided += r.result == CrossingResult::Voided;
    if (voided > 0)
        remarks << QStringLiteral("Отменено и повторено пересечений: %1.").arg(voided);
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
    return remarks;
}

} // namespace protocol
