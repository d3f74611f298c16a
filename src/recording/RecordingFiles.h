#pragma once

#include "recording/FrameCapture.h"
#include "recording/FrameSink.h"
#include "recording/RecordingReport.h"
#include "recording/SignalCsv.h"

#include <functional>

class Clock;
class ScaleTables;
struct SupplyScale;

// The files a recording keeps beside its snapshots and summary: the raw capture of every good
// frame, the CSV of the signal, and what the report at the stop needs (the detector as it was
// at the start and at the end, the events with their times). Every name starts with the
// recording's start stamp.
class RecordingFiles final : public FrameSink {
public:
    explicit RecordingFiles(const Clock& clock) : m_clock(clock) {}

    // Where the detector's identity and thresholds are read; `identified` says whether a
    // detector is identified now. Without them nothing is captured.
    void setDetector(const TelemetryTable* telemetry, const ScaleTables* tables,
                     const SupplyScale* supply, std::function<bool()> identified);

    // Asked at the stop for the section passport open then (none: the report has no passport).
    void setPassportSource(std::function<std::optional<ReportPassport>()> source) {
        m_passportSource = std::move(source);
    }

    // Asked at the start for the threshold proposal owed to the next recording's report;
    // `written` is told its number once a document carrying it is written.
    void setProposalSource(std::function<std::optional<ProposedThresholds>()> source,
                           std::function<void(int serial)> written) {
        m_proposalSource = std::move(source);
        m_proposalWritten = std::move(written);
    }
    // The report or the observation's journal now carries the proposal taken at the start.
    void proposalWritten(const std::optional<ProposedThresholds>& proposal) const {
        if (proposal && m_proposalWritten)
            m_proposalWritten(proposal->serial);
    }

    // Opens the capture and the CSV in `folderPath`; false when either could not be made
    // (takeFailures() says which), the other goes on. Without a detector set, a recording
    // keeps no such files and has no report. `startLocal` is the wall moment of the start (it
    // names the files), `startMs` the monotonic one (the files' millisecond columns count
    // from it).
    // `textFiles` false (an observation, which keeps its own) opens neither file and keeps only
    // what the report needs.
    bool start(const QString& folderPath, const QDateTime& startLocal, qint64 startMs,
               bool textFiles = true);
    // The section passport open now (none without one).
    std::optional<ReportPassport> passportNow() const {
        return m_passportSource ? m_passportSource() : std::nullopt;
    }
    // The detector as it is now.
    DetectorDescription describeNow() const { return describe(); }
    // Of the running or last recording (the detector at its start, its events so far).
    const RecordingReportData& data() const { return m_data; }
    bool isRunning() const { return m_running; }
    // An event's snapshot taken at the monotonic nowMs and the wall moment `at`, for the
    // report's table.
    void noteEvent(qint64 nowMs, const QDateTime& at, const QString& label,
                   const QString& snapshotPath);
    // Writes what gathered when a second has passed; called by a timer too, so the last
    // frames reach the disk while the link is silent. False on a new failure.
    bool flushIfDue();
    // Closes the files; the data of the report, its path set, the counters left to the caller.
    RecordingReportData stop();

    // The capture's and the CSV's times are the frame's moment on the line; a frame that came
    // before the start (its read spans the start) counts from the start.
    void TelemetryFrame(unsigned code, const TelemetryTable& telemetry,
                        const LineMoment& at) override;

    // Time slices of the report's chart: a few per point of its width on the page.
    static constexpr int ReportChartSlices = 1000;

    qint64 frames() const { return m_capture.frames(); }

    struct Failure {
        const char* what;
        QString path;
        QString reason;
    };
    // The files that failed since the last call, each once.
    QList<Failure> takeFailures();

private:
    DetectorDescription describe() const;
    void checkFailures();

    const Clock& m_clock;
    const TelemetryTable* m_telemetry = nullptr;
    const ScaleTables* m_tables = nullptr;
    const SupplyScale* m_supply = nullptr;
    std::function<bool()> m_identified;
    std::function<std::optional<ReportPassport>()> m_passportSource;
    std::function<std::optional<ProposedThresholds>()> m_proposalSource;
    std::function<void(int serial)> m_proposalWritten;

    bool m_running = false;
    FrameCaptureWriter m_capture;
    SignalCsvWriter m_csv;
    PlotDataBuilder m_plot{ReportChartSlices};
    RecordingReportData m_data;
    qint64 m_startMs = 0;
    qint64 m_startWallMs = 0;
    bool m_captureReported = false;
    bool m_csvReported = false;
    QList<Failure> m_failures;
};
