#pragma once

#include "protocol/DetectorSettings.h"
#include "recording/ProposedThresholds.h"
#include "recording/RecordingSummary.h"
#include "recording/SignalCsv.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class ScaleTables;
class TelemetryTable;
struct SupplyScale;

// The detector's identity and settings as the report lists them, with the labels of the
// information panel, and as typed values: the settings fingerprint comes from those, never from
// a label or a text.
struct DetectorDescription {
    bool identified = false;
    QString model;
    QList<std::pair<QString, QString>> fields;
    DetectorIdentity identity; // meaningful only when identified
    DetectorSettings settings;

    // "3F2A-91C0-77DE-0B14"; empty while no detector is identified.
    QString fingerprint() const;
};

// `supply` may be null (the supply line is left out then).
DetectorDescription DescribeDetector(bool identified, const TelemetryTable& telemetry,
                                     const ScaleTables& tables, const SupplyScale* supply);

struct ReportEvent {
    qint64 ms = 0; // since the recording started, on the monotonic clock
    QDateTime at;  // the wall clock's local time of the event
    QString label;
    QString snapshotPath; // on disk
};

namespace report {

inline constexpr char FileSuffix[] = " Отчёт.pdf";

// "1 ч 02 мин 05 с", "3 мин 07 с", "12 с".
QString DurationText(qint64 ms);

} // namespace report

// The whole recording's signal thinned for a page-wide chart: each of `buckets` to twice as
// many time slices keeps its lowest and highest point in their order, so no peak is lost; the
// thresholds as steps (a point where they change, and the last); alarm and malfunction spans.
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

// Builds the chart's data row by row while the recording runs, in bounded memory whatever its
// length: the time slices start narrow and, whenever there are twice as many as wanted,
// neighbours merge (keeping the lower low and the higher high) and the slices double in width.
class PlotDataBuilder {
public:
    static constexpr double FirstSliceSeconds = 0.05;

    explicit PlotDataBuilder(int buckets);
    void add(const SignalRow& row);
    // The data so far; adding may go on.
    ReportPlotData result() const;
    qint64 rows() const { return m_rows; }

private:
    struct Slice {
        qint64 index = -1; // which slice of the current width
        double lowT = 0, low = 0;
        double highT = 0, high = 0;
        qint64 lowRow = 0, highRow = 0; // order of the two within the slice
    };
    void halve();

    int m_buckets;
    double m_width = FirstSliceSeconds;
    QList<Slice> m_slices;
    std::optional<SignalRow> m_last;
    bool m_alarmOpen = false;
    bool m_faultOpen = false;
    qint64 m_rows = 0;
    ReportPlotData m_data; // thresholds and spans; the signal comes from the slices
};

ReportPlotData PlotDataOf(const QList<SignalRow>& rows, int buckets);

// The section passport open when the recording stopped: which one (file, date, the settings
// fingerprint), its settings beside the detector's, and the drift from its baseline.
struct ReportPassport {
    struct Row {
        QString name;
        QString inFile;
        QString live;
        bool differs = false;
    };
    QString fileName;
    QDateTime saved;     // local time
    QString fingerprint; // of the passport's settings, as the detector's is shown
    QList<Row> rows;
    QString drift; // empty without a baseline or live figures
};

// Everything the report of one recording shows. Paths are on disk.
struct RecordingReportData {
    QString folderPath;
    QDateTime start;       // wall clock, local time
    QDateTime stop;        // wall clock, local time
    qint64 durationMs = 0; // on the monotonic clock: a step of the wall clock leaves it alone
    DetectorDescription atStart;
    DetectorDescription atEnd;
    RecordingCounters counters;
    QList<ReportEvent> events;
    QString summaryPath;
    QString capturePath;
    QString csvPath;
    QString reportPath;
    qint64 frames = 0;
    qint64 signalRows = 0;
    ReportPlotData plot; // the whole recording's signal, thinned
    std::optional<ReportPassport> passport;
    // The threshold proposal the recording took at its start (judged against `atStart`).
    std::optional<ProposedThresholds> proposal;
};

// Writes the report of a recording (the window's PDF writer; tests may stand in).
class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    // False with the reason when the file could not be written.
    virtual bool WriteReport(const RecordingReportData& data, QString* reason) = 0;
};
