/*
 * Keeps the per-recording files and report data. start() names and opens the frame capture and the
 * signal CSV. TelemetryFrame() feeds each frame to the capture and each signal frame to the CSV
 * and the plot builder. flushIfDue() and stop() write to disk, and stop() also finishes the report
 * data. setDetector() must come before start(); without it a start keeps nothing. A write failure
 * is queued once per file per recording and handed over by takeFailures().
 */
#include "recording/RecordingFiles.h"

#include "common/Clock.h"
#include "protocol/Telemetry.h"
#include "recording/RecordingNames.h"

void RecordingFiles::setDetector(const TelemetryTable* telemetry, const ScaleTables* tables,
                                 const SupplyScale* supply, std::function<bool()> identified) {
    m_telemetry = telemetry;
    m_tables = tables;
    m_supply = supply;
    m_identified = std::move(identified);
}

DetectorDescription RecordingFiles::describe() const {
    // Without telemetry or tables the description is empty.
    if (!m_telemetry || !m_tables)
        return {};
    // A missing identification callback counts as not identified.
    return DescribeDetector(m_identified && m_identified(), *m_telemetry, *m_tables, m_supply);
}

bool RecordingFiles::start(const QString& folderPath, const QDateTime& startLocal, qint64 startMs,
                           bool textFiles) {
    // A running recording is closed first; its returned data is discarded by the reset below.
    if (m_running)
        stop();
    m_data = RecordingReportData{};
    // This returns true without setting m_running, so frames and events are ignored and stop()
    // returns the empty data.
    if (!m_telemetry || !m_tables)
        return true;
    const QString stamp = recording::Stamp(startLocal);
    m_data.folderPath = folderPath;
    m_data.start = startLocal;
    m_data.atStart = describe();
    m_data.proposal = m_proposalSource ? m_proposalSource() : std::nullopt;
    m_data.capturePath =
        recording::JoinPath(folderPath, stamp + QString::fromUtf8(capture::FileSuffix));
    m_data.csvPath =
        recording::JoinPath(folderPath, stamp + QString::fromUtf8(signalcsv::FileSuffix));
    m_data.reportPath =
        recording::JoinPath(folderPath, stamp + QString::fromUtf8(report::FileSuffix));
    m_startMs = startMs;
    m_startWallMs = startLocal.toMSecsSinceEpoch();
    // The reported flags are reset so this recording's failures are queued again even if the last
    // one had them.
    m_plot = PlotDataBuilder(ReportChartSlices);
    m_captureReported = m_csvReported = false;
    m_running = true;
    // Without text files the paths are cleared, but events and the plot are still gathered for the
    // report.
    if (!textFiles) {
        m_data.capturePath.clear();
        m_data.csvPath.clear();
        return true;
    }
    m_capture.start(m_data.capturePath, startLocal, startMs);
    m_csv.start(m_data.csvPath, startMs);
    checkFailures();
    // False if either file failed; the other one keeps being written.
    return !m_capture.file().failed() && !m_csv.file().failed();
}

void RecordingFiles::noteEvent(qint64 nowMs, const QDateTime& at, const QString& label,
                               const QString& snapshotPath) {
    if (m_running)
        m_data.events.append({nowMs - m_startMs, at, label, snapshotPath});
}

void RecordingFiles::TelemetryFrame(unsigned code, const TelemetryTable& telemetry,
                                    const LineMoment& at) {
    if (!m_running)
        return;
    // A frame stamped before the start is moved to it: with a start at 1000 ms, a frame at 990 is
    // written at 1000 and its CSV row counts 0 ms.
    const LineMoment frame = at.ms < m_startMs ? LineMoment{m_startMs, m_startWallMs} : at;
    const TelemetryTable::Bytes& bytes = telemetry.last(code);
    m_capture.addFrame(frame.ms, bytes.A, bytes.B);
    // Only signal frames make CSV and plot rows, and only when scale tables exist.
    if (code == unsigned(TelemetryCode::Signal) && m_tables) {
        const SignalRow row = signalcsv::RowOf(frame.ms - m_startMs, telemetry, *m_tables);
        m_csv.addRow(frame.ms, frame.wallMs, row);
        m_plot.add(row);
    }
}

bool RecordingFiles::flushIfDue() {
    if (!m_running)
        return true;
    const qint64 now = m_clock.nowMs();
    m_capture.flushIfDue(now);
    m_csv.flushIfDue(now);
    // Comparing counts tells whether this flush added a failure.
    const int before = int(m_failures.size());
    checkFailures();
    return int(m_failures.size()) == before;
}

RecordingReportData RecordingFiles::stop() {
    if (!m_running)
        return m_data;
    const qint64 now = m_clock.nowMs();
    m_capture.stop(now);
    m_csv.stop(now);
    checkFailures();
    m_running = false;
    m_data.stop = m_clock.nowLocal();
    m_data.durationMs = now - m_startMs;
    m_data.atEnd = describe();
    m_data.passport = m_passportSource ? m_passportSource() : std::nullopt;
    m_data.frames = m_capture.frames();
    m_data.signalRows = m_plot.rows();
    m_data.plot = m_plot.result();
    return m_data;
}

void RecordingFiles::checkFailures() {
    // The reported flag lets each file's failure be queued once per recording.
    auto note = [this](const AppendingFile& file, bool& reported, const char* what) {
        if (!file.failed() || reported)
            return;
        reported = true;
        m_failures.append({what, file.path(), file.error()});
    };
    note(m_capture.file(), m_captureReported, "не удалось записать кадры");
    note(m_csv.file(), m_csvReported, "не удалось записать сигнал (CSV)");
}

QList<RecordingFiles::Failure> RecordingFiles::takeFailures() {
    QList<Failure> failures;
    // The swap hands over the queue and leaves m_failures empty.
    failures.swap(m_failures);
    return failures;
}
