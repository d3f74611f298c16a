/*
 * Turns a crossing test's CSV rows and an observation journal into evidence for threshold choice,
 * and warns when the two were made under different settings fingerprints. The loaders read a file,
 * pass its contents to the From* converters and attach a problem text when something fails.
 * FingerprintWarning then compares the digests that the two evidences carry.
 */
#include "thresholds/ThresholdEvidence.h"

#include "review/Causes.h"
#include "review/ObservationRecord.h"

#include <QFile>
#include <QFileInfo>

namespace thresholdevidence {

namespace {

constexpr double MsPerDay = 24.0 * 60 * 60 * 1000;

} // namespace

// The reserve and the digest come from the first row that has them, even a voided row. After that,
// voided rows add no crossing and give no threshold. The threshold at test is the first positive
// thresholdPercent among counted rows.
CrossingEvidence FromCrossingRows(const QList<crossingcsv::Row>& rows) {
    CrossingEvidence e;
    for (const crossingcsv::Row& r : rows) {
        if (r.reserveDb && !e.reserveFromFile) {
            e.reserveDb = *r.reserveDb;
            e.reserveFromFile = true;
        }
        if (e.digest.isEmpty())
            e.digest = r.digest;
        if (r.result == CrossingResult::Voided)
            continue;
        if (!e.bpPercentAtTest && r.thresholdPercent > 0)
            e.bpPercentAtTest = r.thresholdPercent;
        e.crossings << CrossingFall{r.number,     r.point, r.distanceM,
                                    r.note,       r.kind,  r.result == CrossingResult::Detected,
                                    r.peakPercent};
    }
    return e;
}

ObservationEvidence FromObservation(const ObservationRecord& record) {
    ObservationEvidence e;
    e.journalPath = record.journalPath;
    e.digestAtStart = record.journal.fingerprintAtStart;
    e.digestAtEnd = record.journal.fingerprintAtEnd;
    // For example, 43,200,000 ms observed gives 0.5 days.
    e.observedDays = double(record.observedMs()) / MsPerDay;
    e.problem = record.error;
    // Fault rows and rows with no fall (deepestFall ≤ 0) are skipped. A row whose cause is not a
    // nuisance only adds to testPersonRows. The rest become nuisance falls, labelled with
    // NoCauseText when the cause is Unset.
    for (const DisturbanceRow& row : record.rows) {
        if (row.d.kind == DisturbanceKind::Fault || row.d.deepestFall <= 0)
            continue;
        const CauseEntry cause = record.causeOf(row.d.number);
        if (!IsNuisance(cause.cause)) {
            ++e.testPersonRows;
            continue;
        }
        e.nuisances << NuisanceFall{row.d.number, row.start, row.d.kind, row.d.deepestFall,
                                    cause.cause == Cause::Unset ? QString::fromUtf8(NoCauseText)
                                                                : cause.shown()};
    }
    return e;
}

CrossingEvidence LoadCrossings(const QString& csvPath) {
    QFile file(csvPath);
    // A file that cannot be opened yields evidence holding only its path and the problem.
    if (!file.open(QIODevice::ReadOnly)) {
        CrossingEvidence e;
        e.path = csvPath;
        e.problem = QStringLiteral("Не удалось прочитать «%1»: %2")
                        .arg(QFileInfo(csvPath).fileName(), file.errorString());
        return e;
    }
    QString problem;
    CrossingEvidence e = FromCrossingRows(crossingcsv::Parse(file.readAll(), &problem));
    e.path = csvPath;
    // A parse problem takes the place of the "no counted crossings" message, so only one of the
    // two is ever reported.
    if (!problem.isEmpty())
        e.problem = QStringLiteral("«%1»: %2").arg(QFileInfo(csvPath).fileName(), problem);
    else if (e.crossings.isEmpty())
        e.problem = QStringLiteral("«%1»: в файле нет засчитанных пересечений")
                        .arg(QFileInfo(csvPath).fileName());
    return e;
}

ObservationEvidence LoadObservation(const QString& journalPath) {
    return FromObservation(ObservationRecord::Load(journalPath));
}

// Either missing digest returns a warning in place of a comparison. Matching digests return an
// empty string.
QString FingerprintWarning(const CrossingEvidence& crossings, const ObservationEvidence& seen) {
    if (crossings.digest.isEmpty())
        return QStringLiteral("Файл пересечений не называет отпечаток настроек: нельзя проверить, "
                              "что проверка и наблюдение сделаны при одних настройках.");
    if (seen.digestAtStart.isEmpty())
        return QStringLiteral("Журнал наблюдения не называет отпечаток настроек: нельзя "
                              "проверить, что проверка и наблюдение сделаны при одних настройках.");
    QStringList differing;
    if (seen.digestAtStart != crossings.digest)
        differing << QStringLiteral("в начале наблюдения %1").arg(seen.digestAtStart);
    // An empty end digest means the journal has no end fingerprint, so only the start digest is
    // compared.
    if (!seen.digestAtEnd.isEmpty() && seen.digestAtEnd != crossings.digest)
        differing << QStringLiteral("в конце наблюдения %1").arg(seen.digestAtEnd);
    if (differing.isEmpty())
        return {};
    return QStringLiteral("Отпечатки настроек различаются: при проверке %1, %2. Падения "
                          "сравнимы, только если усиление и пороги были те же.")
        .arg(crossings.digest, differing.join(QStringLiteral(", ")));
}

} // namespace thresholdevidence
