/*
 * Runs alarm and observation recordings. Each event label may take a snapshot, which is queued on
 * `m_writer` under a unique name and listed in `m_index`. After every event, the index and
 * `m_state`'s counters are rewritten as the summary file. StartRecording and ResumeObservation
 * both go through beginRecording, which resets the per-recording state. An observation also feeds
 * an ObservationFiles, which receives telemetry and judged messages and decides whether snapshots
 * are allowed. Write failures come back through onWriteFailure, which marks the snapshot lost and
 * requeues the summary. Every problem is logged and kept in `m_problems`, and `m_onProblem` hears
 * each kind once.
 */
#include "recording/AlarmRecorder.h"

#include "analysis/ThresholdAnalysis.h"
#include "common/Clock.h"
#include "common/SafeSave.h"
#include "log/EventLog.h"
#include "recording/RecordingNames.h"
#include "recording/SnapshotSource.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

AlarmRecorder::AlarmRecorder(const Clock& clock, SnapshotSource& source, RecordingState& state,
                             EventLog* log, bool backgroundWriting)
    : m_clock(clock), m_source(source), m_state(state), m_log(log), m_writer(backgroundWriting),
      m_files(clock) {
    // Every failed write, of a snapshot or of the summary, comes back through onWriteFailure.
    m_writer.setFailureHandler(
        [this](const OrderedFileWriter::Failure& failure) { onWriteFailure(failure); });
}

// `m_folder` and `m_summaryPath` are kept relative to the base directory; any access to disk goes
// through here. With no base directory, the path is used as it stands.
QString AlarmRecorder::diskPath(const QString& relativePath) const {
    if (m_baseDirectory.isEmpty())
        return relativePath;
    return recording::JoinPath(m_baseDirectory, relativePath);
}

// The caller sets `m_kind` and `m_startMs` first, because `m_files.start` reads both.
void AlarmRecorder::beginRecording(const QDateTime& now, const QString& folder) {
    m_folder = folder;
    m_index.clear();
    m_names.clear();
    m_problems.clear();
    m_reported.clear();
    m_folderMissing = false;
    // ResumeObservation restores the counters after this call, so the resumed values are the ones
    // that stand.
    m_state.Start();
    m_summaryPath = recording::JoinPath(m_folder, recording::SummaryName(now));
    makeFolder();
    m_files.start(diskPath(m_folder), now, m_startMs, m_kind == RecordingKind::Alarms);
    m_lastReport = RecordingReportData{};
}

void AlarmRecorder::StartRecording(RecordingKind kind, const ObservationPlan& plan) {
    // A running recording is closed first, with its stop event, summary and report.
    if (m_state.on())
        StopRecording();
    // The names come from the wall clock; the time since the start from the monotonic one.
    m_startMs = m_clock.nowMs();
    const QDateTime now = m_clock.nowLocal();
    m_kind = kind;
    beginRecording(now, recording::FolderName(now));
    if (kind == RecordingKind::Observation) {
        m_observation = std::make_unique<ObservationFiles>(m_clock);
        m_observation->setTables(m_tables);
        ObservationFiles::Start start;
        start.folder = diskPath(m_folder);
        start.local = now;
        start.startMs = m_startMs;
        start.plan = plan;
        // These come from `m_files`, which beginRecording has just started, so that call must come
        // before this block.
        start.detector = m_files.data().atStart;
        start.passport = m_files.passportNow();
        start.proposal = m_files.data().proposal;
        m_observation->start(start);
        // The journal carries the proposal: the observation's report is made from it.
        if (m_observation->proposalJournaled())
            m_files.proposalWritten(start.proposal);
    }
    reportFileFailures();
    // The start label always takes a picture, even in an observation (see pictureFor).
    RecordEvent(QString::fromUtf8(recording::StartLabel));
}

bool AlarmRecorder::ResumeObservation(const QString& journalPath) {
    // The journal is read before anything is stopped. On an error the current recording goes on
    // untouched and false is returned.
    const ObservationState journal = ObservationJournal::Read(journalPath);
    const QString folderOnDisk = QFileInfo(journalPath).absolutePath();
    if (!journal.error.isEmpty()) {
        report("не удалось продолжить наблюдение", journalPath, journal.error);
        return false;
    }
    if (m_state.on())
        StopRecording();
    m_startMs = m_clock.nowMs();
    m_kind = RecordingKind::Observation;
    const QDateTime now = m_clock.nowLocal();
    // The folder is named relative to the base directory, as a new one would be.
    const QString folder = m_baseDirectory.isEmpty()
                               ? folderOnDisk
                               : QDir(m_baseDirectory).relativeFilePath(folderOnDisk);
    beginRecording(now, folder);
    // The summary goes on under its first name, with the counts it had.
    const QStringList summaries =
        QDir(folderOnDisk)
            .entryList({QStringLiteral("*") + QString::fromUtf8(recording::SummarySuffix)},
                       QDir::Files, QDir::Name);
    if (!summaries.isEmpty()) {
        m_summaryPath = recording::JoinPath(m_folder, summaries.first());
        const recording::SummaryContents old = recording::ReadSummary(diskPath(m_summaryPath));
        m_index = old.names;
        // Restoring the used names keeps uniqueName from giving a new snapshot the name of one
        // already listed.
        for (const QString& name : std::as_const(m_index))
            m_names.insert(name);
        m_state.counters = old.counters;
        m_state.alarmNumber = old.counters.AlarmCount;
    }
    m_observation = std::make_unique<ObservationFiles>(m_clock);
    m_observation->setTables(m_tables);
    const bool resumed = m_observation->resume(folderOnDisk, journalPath);
    reportFileFailures();
    RecordEvent(QString::fromUtf8(recording::ResumeLabel));
    // The recording is on even when the observation could not be resumed; the result speaks only
    // for the observation.
    return resumed;
}

void AlarmRecorder::TelemetryFrame(unsigned code, const TelemetryTable& telemetry,
                                   const LineMoment& at) {
    // `m_files` gets every frame, recording or not. An observation gets them only while recording.
    m_files.TelemetryFrame(code, telemetry, at);
    if (m_observation && m_state.on())
        m_observation->TelemetryFrame(code, telemetry, at);
}

void AlarmRecorder::Judged(const DisturbanceInput& message) {
    if (m_observation && m_state.on())
        m_observation->judged(message);
}

AlarmRecorder::Picture AlarmRecorder::pictureFor(const QString& label) {
    // The picture rules are in order. An alarm recording always takes a picture. PP and MP excess
    // events in an observation leave no trace at all. Start, stop and resume are always pictured.
    // Any other event asks the observation, and a refusal is counted.
    if (m_kind != RecordingKind::Observation || !m_observation)
        return Picture::Take;
    if (label.startsWith(QString::fromUtf8(eventlabel::PpExcess)) ||
        label.startsWith(QString::fromUtf8(eventlabel::MpExcess)))
        return Picture::Skip;
    if (label == QString::fromUtf8(recording::StartLabel) ||
        label == QString::fromUtf8(recording::StopLabel) ||
        label == QString::fromUtf8(recording::ResumeLabel))
        return Picture::Take;
    return m_observation->allowSnapshot() ? Picture::Take : Picture::Refused;
}

// A folder that already exists is fine: a reset within the same second as the start gets the
// same name, and its snapshots join the earlier ones.
void AlarmRecorder::makeFolder() {
    const QString path = diskPath(m_folder);
    std::error_code error;
    const std::filesystem::path native(path.toStdU16String());
    // The error-code form does not throw. A path that exists as a directory, for whatever reason
    // the call failed, is accepted.
    std::filesystem::create_directory(native, error);
    if (!error || std::filesystem::is_directory(native))
        return;
    // This silences the per-file failure messages that would follow, since the engineer has
    // already been told about the folder.
    m_folderMissing = true;
    report("не удалось создать папку", path, safesave::ReasonText(error.value()));
}

// Two events with the same label in the same millisecond get "(2)", "(3)" ... after the label.
QString AlarmRecorder::uniqueName(const QDateTime& now, const QString& label) {
    QString name = recording::SnapshotName(now, label);
    // A name already taken becomes "label (2)", then "label (3)", until a free one is found.
    for (int n = 2; m_names.contains(name); ++n)
        name = recording::SnapshotName(now, label + QStringLiteral(" (%1)").arg(n));
    m_names.insert(name);
    return name;
}

bool AlarmRecorder::RecordEvent(const QString& label) {
    if (!m_state.on())
        return false;
    // Cleared on every event while recording, including those that end up with no picture.
    m_state.ReannounceRequest = false;
    const Picture picture = pictureFor(label);
    if (picture == Picture::Skip)
        return true;
    const QDateTime now = m_clock.nowLocal();
    const QString name = uniqueName(now, label);
    const QString path = recording::JoinPath(m_folder, name);
    const bool alarm = label.startsWith(QString::fromUtf8(eventlabel::Alarm));
    const bool fault = label == QString::fromUtf8(eventlabel::Fault);
    // Only an observation refuses, so `m_observation` exists here. The observation is told that no
    // picture was taken, with the trimmed mark as its reason.
    if (picture == Picture::Refused) {
        ++m_state.counters.RefusedSnapshotCount;
        m_index.append(name + QString::fromUtf8(RefusedMark));
        if (alarm || fault)
            m_observation->noteSnapshot(fault, {}, QString::fromUtf8(RefusedMark).trimmed());
        queueSummary();
        return true;
    }
    if (m_observation && (alarm || fault))
        m_observation->noteSnapshot(fault, name, {});
    // The name goes into the index before the write is attempted, so markLost can find it and mark
    // it.
    m_index.append(name);
    m_files.noteEvent(m_clock.nowMs(), now, label, diskPath(path));
    // The snapshot is taken only when fewer than `PendingSnapshotLimit` are waiting, with at most
    // `QueueWaitMs` of waiting. Otherwise nothing is captured and the entry is marked lost.
    if (m_writer.waitForRoom(PendingSnapshotLimit, QueueWaitMs)) {
        m_writer.enqueue(diskPath(path), m_source.Capture());
        log(path);
    } else {
        markLost(name);
        report("снимок не сохранён, очередь записи переполнена", diskPath(path),
               QStringLiteral("снимки создаются быстрее, чем записываются"));
    }
    queueSummary();
    return true;
}

void AlarmRecorder::RecordLinkEvent(LinkEvent event) {
    if (!m_state.on())
        return;
    if (m_observation && (event == LinkEvent::Pause || event == LinkEvent::LinkLoss))
        m_observation->linkPaused();
    RecordingCounters& c = m_state.counters;
    switch (event) {
    case LinkEvent::Pause:
        ++c.PauseCount;
        break;
    case LinkEvent::LinkLoss:
        ++c.LinkLossCount;
        break;
    case LinkEvent::Alignment:
        ++c.AlignmentCount;
        break;
    case LinkEvent::SettingsChanged:
        ++c.SettingsChangeCount;
        break;
    }
    // The counters are raised before the event, so the summary queued by RecordEvent already shows
    // them.
    RecordEvent(linkEventLabel(event));
}

void AlarmRecorder::RecordSettingsApplied() {
    if (!m_state.on())
        return;
    ++m_state.counters.SettingsChangeCount;
    RecordEvent(QString::fromUtf8(recording::SettingsAppliedLabel));
}

void AlarmRecorder::StopRecording(const QString& reason, Ending ending) {
    if (!m_state.on())
        return;
    // Recorded while the recording is still on; after `m_state.Stop()`, RecordEvent would do
    // nothing.
    RecordEvent(QString::fromUtf8(recording::StopLabel));
    const QString why = reason.isEmpty() ? QStringLiteral("остановлено") : reason;
    if (m_observation && m_observation->isRunning()) {
        // A program that is shutting down leaves the observation unfinished; any other stop
        // finishes it with the current description.
        if (ending == Ending::ProgramEnds)
            m_observation->leaveUnfinished(why);
        else
            m_observation->stop(why, m_files.describeNow());
    }
    m_state.Stop();
    // Every snapshot is written or known lost before the last summary names them.
    m_writer.waitIdle();
    queueSummary();
    m_writer.waitIdle();
    // From here, `m_index` holds the whole summary text: the names followed by the counter lines.
    m_index = summaryLines();
    log(m_summaryPath + QLatin1Char('\n') + recording::SummaryText(m_index));
    writeReport();
}

// The report comes last: it shows the counters of the summary and the written snapshots.
void AlarmRecorder::writeReport() {
    // The counters and summary path from the recorder replace those in the stop data, so the
    // report matches the last summary.
    m_lastReport = m_files.stop();
    // An observation has a report of its own (its review writes it): a report with a picture
    // of every alarm of a week would be hundreds of pages.
    if (m_kind == RecordingKind::Observation)
        m_lastReport.reportPath.clear();
    m_lastReport.counters = m_state.counters;
    m_lastReport.summaryPath = diskPath(m_summaryPath);
    reportFileFailures();
    // With no writer, or for an observation, whose path was cleared above, no report is written.
    if (!m_reportWriter || m_lastReport.reportPath.isEmpty())
        return;
    QString reason;
    if (m_reportWriter->WriteReport(m_lastReport, &reason)) {
        log(m_lastReport.reportPath);
        m_files.proposalWritten(m_lastReport.proposal);
    } else
        report("не удалось сохранить отчёт", m_lastReport.reportPath, reason);
}

void AlarmRecorder::flushFiles() {
    m_files.flushIfDue();
    // The observation's periodic work runs only while recording.
    if (m_observation && m_state.on())
        m_observation->everySecond();
    reportFileFailures();
}

void AlarmRecorder::reportFileFailures() {
    for (const RecordingFiles::Failure& failure : m_files.takeFailures())
        report(failure.what, failure.path, failure.reason);
    if (m_observation)
        for (const ObservationFiles::Failure& failure : m_observation->takeFailures())
            report(failure.what, failure.path, failure.reason);
}

QStringList AlarmRecorder::summaryLines() const {
    return m_index + recording::CounterLines(m_state.counters);
}

// Rewritten after every event: the file on disk always holds the recording up to now.
void AlarmRecorder::queueSummary() {
    m_writer.enqueueLatest(diskPath(m_summaryPath), recording::EncodeSummary(summaryLines()));
}

void AlarmRecorder::markLost(const QString& name) {
    const qsizetype i = m_index.indexOf(name);
    // A name not in the index changes nothing, so the lost count stays equal to the number of
    // entries marked lost.
    if (i < 0)
        return;
    m_index[i] += QString::fromUtf8(LostMark);
    ++m_state.counters.LostSnapshotCount;
}

void AlarmRecorder::onWriteFailure(const OrderedFileWriter::Failure& failure) {
    // Without its folder every file fails; the engineer has been told about the folder.
    const bool tell = !m_folderMissing;
    // A failed summary is not a lost snapshot and is not counted.
    if (failure.path == diskPath(m_summaryPath)) {
        // The next event or the stop writes it again.
        report("не удалось сохранить содержание записи", failure.path, failure.reason, tell);
        return;
    }
    report("не удалось сохранить снимок", failure.path, failure.reason, tell);
    // Index entries are bare file names, so the failure's path is reduced to its file name to find
    // the entry.
    const QString name = QFileInfo(failure.path).fileName();
    markLost(name);
    // The summary is requeued so the file on disk shows the lost mark.
    if (!m_summaryPath.isEmpty())
        queueSummary();
}

// Every problem is logged and kept. The notification goes out only once per message kind and
// reason in a recording. For example, a full disk fails each later snapshot with the same reason,
// and the engineer hears it once.
void AlarmRecorder::report(const char* what, const QString& path, const QString& reason,
                           bool tell) {
    const QString message =
        QStringLiteral("Запись тревог: ") +
        safesave::ProblemText(QString::fromUtf8(what), path,
                              reason.isEmpty() ? QStringLiteral("причина неизвестна") : reason);
    m_problems.append(message);
    log(message);
    // The engineer is told once for each kind of problem and reason in a recording: a full
    // disk fails every file after it the same way.
    const QString problemKind = QString::fromUtf8(what) + reason;
    // A silenced problem is not noted as told, so a later one of the same kind with `tell` set
    // still notifies.
    if (!tell || m_reported.contains(problemKind))
        return;
    m_reported.insert(problemKind);
    if (m_onProblem)
        m_onProblem(message);
}

void AlarmRecorder::log(const QString& text) {
    if (m_log)
        m_log->WriteLog(text);
}
