#pragma once

#include "crossing/CrossingJudge.h"
#include "crossing/CrossingPlan.h"
#include "crossing/CrossingStatistics.h"
#include "recording/RecordingReport.h"

#include <QDateTime>
#include <QStringList>

// Everything the protocol of a crossing test shows. Times a person reads are the wall clock's
// local time.
struct CrossingProtocolData {
    CrossingPlan plan;
    QList<CrossingStep> steps;
    QList<CrossingRecord> records; // in the order crossed, voided ones included
    CrossingStatistics statistics;
    DetectorDescription detector;      // at the start of the run
    QString digest;                    // of the detector's identity and settings at the start
    DetectorDescription detectorAtEnd; // at the end of the run (not identified: unknown)
    QString digestAtEnd;               // the same at the end: a change during the run shows
    QDateTime start;
    QDateTime end;
    QStringList remarks;
    QString pdfPath; // on disk
    QString csvPath;
};

namespace protocol {

inline constexpr char PdfSuffix[] = " Протокол проверки участка.pdf";

// The detector's settings fingerprint ("3F2A-91C0-77DE-0B14"), from its typed identity and
// settings as the passport and the recording report show it: the same detector with the same
// settings always gives the same one, any change another. Its conditions (mode, level,
// amplification, supply) do not count; empty when no detector was identified.
QString SettingsDigest(const DetectorDescription& detector);

// The remarks the protocol makes by itself: misses, points under the reserve, too few
// crossings for the section's length, settings changed during the run, voided crossings.
QStringList AutomaticRemarks(const CrossingProtocolData& data);

// Crossings a section of this length needs at least: 10 per started 100 m.
int MinimumCrossings(double sectionLengthM);

} // namespace protocol
