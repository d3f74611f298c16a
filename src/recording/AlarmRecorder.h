#pragma once

#include "analysis/RecordingState.h"
#include "connection/LinkView.h"
#include "recording/ObservationFiles.h"
#include "recording/OrderedFileWriter.h"
#include "recording/RecordingFiles.h"
#include "recording/RecordingSummary.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Clock;
class EventLog;
class SnapshotSource;

// What a recording is made for: the events of a test (a picture of every event, the capture of
// every frame as text, the CSV of every Signal message), or a long observation (the compact
// capture in hour chunks, the signal per second, the disturbance log, pictures of alarms and
// malfunctions only, at most SnapshotLimit::PerHour an hour).
enum class RecordingKind { Alarms, Observation };

// One alarm recording at a time: a folder named after the moment it started, a PNG snapshot of
// the window for every event, and a summary file that lists the snapshots and the counts of
// the events. The summary exists from the start and is rewritten (as a whole, atomically) after
// every event, so a crash or a kill keeps the counts up to that moment; the stop writes it a
// last time.
//
// Snapshots are captured at once but encoded and written by an ordered writer, in the
// background by default (encoding a window as PNG takes tens of milliseconds, longer than a
// poll tick may stall). The summary goes through the same writer, after the snapshots it
// names. At most PendingSnapshotLimit pictures wait for the writer; when it is full the capture
// waits a short while, and a snapshot that still finds no room is recorded as lost.
//
// A folder, snapshot or summary that cannot be written is reported through the problem handler
// with its path and the reason (once for each kind of problem in a recording), and logged; the
// recording stays on. A snapshot that could not be saved is marked in the summary and counted.
class AlarmRecorder final : public FrameSink {
public:
    using ProblemHandler = std::function<void(const QString& message)>;

    static constexpr int PendingSnapshotLimit = 32;
    // How long a capture waits for room in a full queue of pending snapshots.
    static constexpr int QueueWaitMs = 200;
    // Marks a snapshot in the summary that is not on disk.
    static constexpr char LostMark[] = " (не сохранён)";
    // Marks an event of an observation whose snapshot the storm's bound refused.
    static constexpr char RefusedMark[] = " (снимок не сделан: больше 60 снимков в час)";

    // `clock`, `source`, `state` and `log` must outlive the recorder; `log` may be null.
    AlarmRecorder(const Clock& clock, SnapshotSource& source, RecordingState& state,
                  EventLog* log = nullptr, bool backgroundWriting = true);

    // Where the recording folders are made; the working directory when empty.
    void setBaseDirectory(const QString& directory) { m_baseDirectory = directory; }
    void setProblemHandler(ProblemHandler handler) { m_onProblem = std::move(handler); }
    // Writes the report at the stop; none writes no report. Must outlive the recorder.
    void setReportWriter(ReportWriter* writer) { m_reportWriter = writer; }
    // The capture, the signal CSV and the report's data of the running recording; the link's
    // frame tap feeds it.
    RecordingFiles& files() { return m_files; }
    // The tables an observation's signal rows are read through.
    void setTables(const ScaleTables* tables) { m_tables = tables; }
    // Lets the capture and the CSV write what gathered (a timer calls it every second).
    void flushFiles();

    bool isRecording() const { return m_state.on(); }
    RecordingKind kind() const { return m_kind; }
    // The running or last observation's files; null before the first.
    ObservationFiles* observation() { return m_observation.get(); }
    const ObservationFiles* observation() const { return m_observation.get(); }
    // A judged message: an observation's disturbance log follows it.
    void Judged(const DisturbanceInput& message);
    // Every good frame: the recording's files, or the observation's.
    void TelemetryFrame(unsigned code, const TelemetryTable& telemetry,
                        const LineMoment& at) override;
    const RecordingState& state() const { return m_state; }

    // A new folder, latches and counters cleared, the "Начало записи" snapshot. A recording
    // still running is stopped first.
    void StartRecording(RecordingKind kind = RecordingKind::Alarms,
                        const ObservationPlan& plan = {});
    // Goes on with the observation whose journal is `journalPath` (the program stopped while it
    // ran): its folder, its counters from its summary, the time away as a gap. False (and the
    // reason reported) when it cannot.
    bool ResumeObservation(const QString& journalPath);
    // The "Остановка записи" snapshot, then, once every snapshot is written, the summary.
    // `reason` goes into an observation's journal; when the program ends, an observation is
    // left unfinished (ObservationFiles::leaveUnfinished) instead of stopped.
    enum class Ending { Stop, ProgramEnds };
    void StopRecording(const QString& reason = {}, Ending ending = Ending::Stop);
    // One snapshot named after now and the label. Does nothing (false) when not recording.
    bool RecordEvent(const QString& label);
    // A condition of the link: its snapshot and its counter.
    void RecordLinkEvent(LinkEvent event);
    // Apply on the Range page left commands to send.
    void RecordSettingsApplied();

    const RecordingCounters& counters() const { return m_state.counters; }
    // Relative to the base directory.
    const QString& RecordingFolder() const { return m_folder; }
    // Snapshot names in the order taken (a lost one marked); after the stop, the summary's lines.
    const QStringList& RecordingIndex() const { return m_index; }
    // Path of the summary (folder and name), named when the recording starts; empty before.
    const QString& summaryPath() const { return m_summaryPath; }
    // On disk: the running or last recording's report (written at the stop), capture and CSV.
    const RecordingReportData& lastReport() const { return m_lastReport; }
    // When the running recording started (monotonic milliseconds of the clock).
    qint64 startMs() const { return m_startMs; }
    // Problems reported since the recording started.
    const QStringList& problems() const { return m_problems; }

    // Where a path of the recording is on disk.
    QString diskPath(const QString& relativePath) const;
    // Returns once every snapshot taken so far is written or has failed.
    void waitForSnapshots() { m_writer.waitIdle(); }
    int pendingSnapshots() const { return m_writer.pending(); }
    bool backgroundWriting() const { return m_writer.background(); }

private:
    void makeFolder();
    void beginRecording(const QDateTime& now, const QString& folder);
    // Whether the event gets a picture: an observation keeps alarms, malfunctions and the
    // link's conditions only, a storm of them bounded; excesses are in its disturbance log.
    enum class Picture { Take, Skip, Refused };
    Picture pictureFor(const QString& label);
    void writeReport();
    void reportFileFailures();
    QString uniqueName(const QDateTime& now, const QString& label);
    QStringList summaryLines() const;
    void queueSummary();
    void onWriteFailure(const OrderedFileWriter::Failure& failure);
    void markLost(const QString& name);
    // Logged and listed in problems(); the engineer is told unless `tell` is false.
    void report(const char* what, const QString& path, const QString& reason, bool tell = true);
    void log(const QString& text);

    const Clock& m_clock;
    SnapshotSource& m_source;
    RecordingState& m_state;
    EventLog* m_log;
    ProblemHandler m_onProblem;
    OrderedFileWriter m_writer;
    RecordingFiles m_files;
    RecordingKind m_kind = RecordingKind::Alarms;
    std::unique_ptr<ObservationFiles> m_observation;
    const ScaleTables* m_tables = nullptr;
    ReportWriter* m_reportWriter = nullptr;
    RecordingReportData m_lastReport;
    qint64 m_startMs = 0;

    QString m_baseDirectory;
    QString m_folder;
    QStringList m_index;
    QSet<QString> m_names; // of this recording, to keep every name unique
    QString m_summaryPath;
    QStringList m_problems;
    QSet<QString> m_reported;     // kinds of problem already told in this recording
    bool m_folderMissing = false; // told once; the files that cannot go into it say the same
};
