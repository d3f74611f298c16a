#pragma once

#include "crossing/CrossingJudge.h"
#include "crossing/CrossingPlan.h"
#include "crossing/CrossingStatistics.h"
#include "recording/RecordingReport.h"

#include <QDateTime>
#include <QStringList>

// How a run came to its protocol.
enum class RunEnding {
    Completed, // the last crossing of the plan was judged
    Engineer,  // "Завершить и составить протокол" before the plan's end
    ProgramClosed, // the program was closed during the run
    Terminated,    // the system ended the program (logout, shutdown, kill) during the run
};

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
    qint64 endMs = 0; // monotonic: how long a pause still open at the end lasted
    RunEnding ending = RunEnding::Completed;
    QList<LinkPause> pauses;                // of the link during the run
    std::optional<ReportPassport> passport; // the section passport open at the end
    // The threshold proposal the run took at its start (judged against `detector`).
    std::optional<ProposedThresholds> proposal;
    QStringList remarks;
    QString pdfPath; // on disk
    QString csvPath;

    // Fewer crossings judged than the plan holds: the files' names and the title say so.
    bool interrupted() const { return statistics.whole.crossed < CrossingCount(plan); }
};

namespace protocol {

inline constexpr char PdfSuffix[] = " Протокол проверки участка.pdf";
// Before the suffixes of the protocol and the CSV of a run that did not cross its whole plan.
inline constexpr char InterruptedMark[] = " (прервана)";

// The detector's settings fingerprint ("3F2A-91C0-77DE-0B14"), from its typed identity and
// settings as the passport and the recording report show it: the same detector with the same
// settings always gives the same one, any change another. Its conditions (mode, level,
// amplification, supply) do not count; empty when no detector was identified.
QString SettingsDigest(const DetectorDescription& detector);

// The remarks the protocol makes by itself: an interrupted run and why, too few crossings for
// the section's length, misses, points under the reserve, voided crossings by their reason,
// detections cut short by a pause, the pauses of the link with their times, settings changed
// during the run.
QStringList AutomaticRemarks(const CrossingProtocolData& data);

// "3F2A-91C0-77DE-0B14 — совпадает с отпечатком в начале", "... — не совпадает ...", or why
// there is none: the end's fingerprint as the protocol prints it beside the start's.
QString DigestAtEndText(const CrossingProtocolData& data);

// "№ 3, 7, 12": crossings by their numbers in the protocol's table.
QString CrossingNumbers(const QList<int>& indexes);

// Crossings a section of this length needs at least: 10 per started 100 m.
int MinimumCrossings(double sectionLengthM);

} // namespace protocol
