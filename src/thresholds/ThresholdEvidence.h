#pragma once

#include "analysis/DisturbanceTracker.h"
#include "crossing/CrossingCsv.h"
#include "crossing/CrossingPlan.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct ObservationRecord;

// A counted crossing of a crossing test: where, how, whether the detector alarmed, and how
// deep the signal fell.
struct CrossingFall {
    int number = 0; // in the crossing CSV
    int point = 0;  // 1-based
    double distanceM = 0;
    QString note;
    CrossingKind kind = CrossingKind::Walk;
    bool detected = false;
    double fallPercent = 0;
    bool operator==(const CrossingFall&) const = default;
};

// What a crossing run's CSV gives the threshold choice.
struct CrossingEvidence {
    QString path;
    QList<CrossingFall> crossings; // voided ones left out
    double reserveDb = CrossingPlan::DefaultReserveDb;
    bool reserveFromFile = false; // false: a file written before the reserve was carried
    QString digest;               // settings fingerprint at the run's start; empty: unknown
    std::optional<double> bpPercentAtTest; // the alarm threshold the crossings were judged at
    QString problem;                       // why nothing (or not everything) could be read, Russian
};

// A disturbance of an observation that nobody caused on purpose (a test person's rows are not
// nuisance; a row without a cause is), with the fall it made.
struct NuisanceFall {
    int number = 0; // in the disturbance log
    QDateTime start;
    DisturbanceKind kind = DisturbanceKind::PpExcess;
    double fallPercent = 0;
    QString cause; // as the review shows it; "без причины" when none was given
    bool operator==(const NuisanceFall&) const = default;
};

// What an observation gives the threshold choice.
struct ObservationEvidence {
    QString journalPath;
    QList<NuisanceFall> nuisances; // rows with a fall only: a rise alone is not on the chart
    int testPersonRows = 0;
    double observedDays = 0; // without the gaps of the link
    QString digestAtStart;
    QString digestAtEnd;
    QString problem;
};

namespace thresholdevidence {
// Pure readers over what the files hold.
CrossingEvidence FromCrossingRows(const QList<crossingcsv::Row>& rows);
ObservationEvidence FromObservation(const ObservationRecord& record);
// The files themselves: a crossing run's " Пересечения.csv", an observation's journal.
CrossingEvidence LoadCrossings(const QString& csvPath);
ObservationEvidence LoadObservation(const QString& journalPath);
// A warning when the two were taken with other settings (or one of them cannot say); empty
// when the fingerprints agree.
QString FingerprintWarning(const CrossingEvidence& crossings, const ObservationEvidence& seen);
} // namespace thresholdevidence
