#pragma once

#include "recording/RecordingSummary.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <utility>

class ScaleTables;
class TelemetryTable;
struct SupplyScale;

// The detector's identity and settings as the report lists them, with the labels of the
// information panel.
struct DetectorDescription {
    bool identified = false;
    QString model;
    QList<std::pair<QString, QString>> fields;
};

// `supply` may be null (the supply line is left out then).
DetectorDescription DescribeDetector(bool identified, const TelemetryTable& telemetry,
                                     const ScaleTables& tables, const SupplyScale* supply);

struct ReportEvent {
    qint64 ms = 0; // since the recording started
    QString label;
    QString snapshotPath; // on disk
};

// Everything the report of one recording shows. Paths are on disk.
struct RecordingReportData {
    QString folderPath;
    QDateTime start;
    QDateTime stop;
    DetectorDescription atStart;
    DetectorDescription atEnd;
    RecordingCounters counters;
    QList<ReportEvent> events;
    QString summaryPath;
    QString capturePath;
    QString csvPath;
    QString reportPath;
    qint64 frames = 0;
};

namespace report {

inline constexpr char FileSuffix[] = " Отчёт.pdf";

// "1 ч 02 мин 05 с", "3 мин 07 с", "12 с".
QString DurationText(qint64 ms);

} // namespace report

// Writes the report of a recording (the window's PDF writer; tests may stand in).
class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    // False with the reason when the file could not be written.
    virtual bool WriteReport(const RecordingReportData& data, QString* reason) = 0;
};

struct SignalRow;

// The whole recording's signal thinned for a page-wide chart: each of at most `buckets` time
// slices keeps its lowest and highest point in their order, so no peak is lost; the thresholds
// as steps (a point where they change, and the last); alarm and malfunction spans.
struct ReportPlotData {
    struct Span {
        double from = 0; // seconds since the start
        double to = 0;
    };
    QList<double> t, signal;
    QList<double> thresholdT, pp, mp, bp;
    QList<Span> alarms;
    QList<Span> faults;
    double endSeconds = 0;
};

ReportPlotData PlotDataOf(const QList<SignalRow>& rows, int buckets);
