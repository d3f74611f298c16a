/*
 * Keeps the files of one observation written as telemetry frames, judged messages and the
 * per-second tick arrive: the chunk writer, the per-second CSV, the disturbance log and the
 * journal. start() creates them fresh. resume() reads the journal, the newest chunk and the
 * disturbance log to carry on the numbering and the times, reopens the files for appending and
 * journals the time away as a gap. Every time written is observation time from obsMs(); wall
 * moments are derived from the start's local time plus the summed clock steps. everySecond()
 * flushes, journals closed chunks, watches the clock and the disk, and may set m_stopWanted;
 * stop() and leaveUnfinished() end the files through finishFiles(), and write failures wait in
 * m_failures until takeFailures().
 */
#include "recording/ObservationFiles.h"

#include "capture/ChunkSet.h"
#include "common/Clock.h"
#include "protocol/Scales.h"
#include "protocol/Telemetry.h"
#include "recording/DiskBudget.h"
#include "recording/RecordingNames.h"
#include "recording/RecordingReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <cmath>

namespace {

// Turns free bytes into megabytes for the message that stops the observation on a full disk.
constexpr double BytesPerMegabyte = 1024.0 * 1024.0;
// While free space is below NearlyFullReserves times the stop reserve, everySecond() checks the
// disk this often instead of every DiskCheckMs.
constexpr qint64 NearlyFullCheckMs = 5000;
constexpr int NearlyFullReserves = 4;

QString hoursText(qint64 ms) {
    return report::DurationText(ms);
}

} // namespace

// The segment's base plus monotonic and slept time since the segment began. Example: a resumed
// segment with base 3 600 000 that began at monotonic 1000 with 0 slept gives, for monotonic 61
// 000 after 5000 ms of sleep, 3 600 000 + 60 000 + 5000 = 3 665 000.
qint64 ObservationFiles::obsMs(qint64 monotonicMs, qint64 slept) const {
    return m_baseMs + (monotonicMs - m_segmentStartMs) + (slept - m_sleptAtSegmentStart);
}

qint64 ObservationFiles::elapsedMs() const {
    return obsMs(m_clock.nowMs(), m_clock.sleptMs());
}

// All four files share the base path folder/stamp and differ by suffix, so m_stamp must be set
// first. The result is false if any file failed; checkFailures() has then already queued the
// failure.
bool ObservationFiles::openFiles(const QString& folder, bool append) {
    const QString base = recording::JoinPath(folder, m_stamp);
    const qint64 now = m_clock.nowMs();
    if (append)
        m_journal.openToAppend(base + QString::fromUtf8(ObservationJournal::FileSuffix));
    else
        m_journal.create(base + QString::fromUtf8(ObservationJournal::FileSuffix));
    m_seconds.start(base + QString::fromUtf8(secondcsv::FileSuffix), now, append);
    m_log.start(base + QString::fromUtf8(disturbancelog::FileSuffix), now, append);
    checkFailures();
    return !m_journal.failed() && !m_seconds.file().failed() && !m_log.file().failed();
}

// The fields are set before openFiles() because the file names and times come from them. With base
// 0 and the sleep count taken now, obsMs(s.startMs, …) is 0, so every start entry is journaled at
// observation time 0.
bool ObservationFiles::start(const Start& s) {
    m_folder = s.folder;
    m_stamp = recording::Stamp(s.local);
    m_startLocal = s.local;
    m_plan = s.plan;
    m_segmentStartMs = s.startMs;
    m_sleptAtSegmentStart = m_clock.sleptMs();
    m_running = true;
    openFiles(s.folder, false);
    ChunkWriter::Start chunks;
    chunks.folder = s.folder;
    chunks.startStamp = m_stamp;
    // Each new chunk after the first is named from the local time when the chunk writer asks for
    // it.
    m_chunks.start(chunks, [this] { return recording::Stamp(m_clock.nowLocal()); });
    ObservationJournal::Fields fields{{QStringLiteral("метка"), m_stamp},
                                      {QStringLiteral("извещатель"), s.detector.model},
                                      {QStringLiteral("отпечаток"), s.detector.fingerprint()}};
    if (m_plan.plannedMs)
        fields << qMakePair(QStringLiteral("план_мс"), QString::number(*m_plan.plannedMs));
    m_journal.add(s.local, 0, QString::fromUtf8(ObservationJournal::Started), fields);
    m_journal.add(s.local, 0, QString::fromUtf8(ObservationJournal::Settings), s.detector.fields);
    if (s.passport)
        m_journal.add(s.local, 0, QString::fromUtf8(ObservationJournal::Passport),
                      {{QStringLiteral("файл"), s.passport->fileName},
                       {QStringLiteral("отпечаток"), s.passport->fingerprint}});
    if (s.proposal) {
        ObservationJournal::Fields lines;
        for (const QString& line :
             proposedthresholds::Lines(*s.proposal, s.detector, QStringLiteral("наблюдения")))
            lines << qMakePair(QString::fromUtf8(ObservationJournal::ProposalLine), line);
        // Remembers whether the journal accepted the proposal; add() returns false when the file
        // is not open or the write failed.
        m_proposalJournaled =
            m_journal.add(s.local, 0, QString::fromUtf8(ObservationJournal::Proposal), lines);
    }
    m_journal.add(s.local, 0, QString::fromUtf8(ObservationJournal::Segment),
                  {{QStringLiteral("номер"), QStringLiteral("1")}});
    // The clock check's baselines start at this moment, so the first checkClock() measures from
    // the start.
    m_lastCheckMono = s.startMs;
    m_lastCheckWall = m_clock.wallMs();
    m_lastCheckSlept = m_sleptAtSegmentStart;
    // The first disk check also records what the folder already holds, so the rate of writing
    // counts only this run.
    checkDisk();
    checkFailures();
    // The result reflects only the chunk writer; the other files' failures go to m_failures.
    return m_chunks.isRunning() && !m_chunks.failed();
}

// Returns false, opening nothing, when Read() gives an error, which includes a journal with no
// start entry.
bool ObservationFiles::resume(const QString& folder, const QString& journalPath) {
    const ObservationState state = ObservationJournal::Read(journalPath);
    if (!state.error.isEmpty()) {
        m_failures.append({"не удалось продолжить наблюдение", journalPath, state.error});
        return false;
    }
    m_folder = folder;
    m_stamp = state.startStamp;
    m_startLocal = state.start;
    m_plan.plannedMs = state.plannedMs;
    m_gaps = state.gaps;
    // The summed clock steps shift every wall moment derived from observation time, including the
    // gap's start below.
    for (const ClockStep& step : state.clockSteps)
        m_stepTotalMs += step.stepMs;

    // The last frame the observation holds: in its newest chunk, closed or cut short.
    qint64 lastMs = state.lastMs;
    // Stays 1 when the folder holds no chunk of this observation.
    int nextNumber = 1;
    const QStringList chunkPaths = QDir(folder).entryList(
        {m_stamp + QStringLiteral(" Кадры *.cap.gz")}, QDir::Files, QDir::Name);
    // The chunk names are sorted by name and the last one is taken as the newest; a name whose
    // number cannot be read counts as 0, so the next is 1.
    if (!chunkPaths.isEmpty()) {
        const QString newest = QDir(folder).filePath(chunkPaths.last());
        nextNumber = compactcapture::ChunkNumberOf(chunkPaths.last()).value_or(0) + 1;
        ChunkStream stream;
        // Reads every block of the newest chunk, so a chunk cut short still yields the latest
        // frame time it holds; the later of that and the journal's last time is where the
        // observation left off.
        if (stream.open(newest))
            for (QList<CapturedFrame> frames; stream.read(frames);) {
                lastMs = std::max(lastMs, frames.last().ms);
                frames.clear();
            }
        // A newest chunk with no Chunk entry in the journal was cut when the program stopped;
        // ChunkWriter::Check() inspects it so it can be journaled now.
        bool journalled = false;
        for (const ClosedChunk& c : state.chunks)
            journalled = journalled || c.name == chunkPaths.last();
        m_closedWhenResumed = journalled ? std::optional<ClosedChunk>{}
                                         : std::optional<ClosedChunk>(ChunkWriter::Check(newest));
    }
    // New disturbances are numbered after the highest number in the log; lines that do not parse
    // are skipped and a missing log leaves the count at 0.
    m_rows = 0;
    QFile logFile(QDir(folder).filePath(m_stamp + QString::fromUtf8(disturbancelog::FileSuffix)));
    if (logFile.open(QIODevice::ReadOnly))
        for (const QByteArray& line : logFile.readAll().split('\n'))
            if (const auto row = disturbancelog::ParseLine(line))
                m_rows = std::max<qint64>(m_rows, row->d.number);
    m_tracker.continueNumbering(int(m_rows));

    // The time the program did not run is a gap; the wall clock says how long it was.
    const QDateTime lastLocal = m_startLocal.addMSecs(lastMs + m_stepTotalMs);
    const qint64 away = std::max<qint64>(lastLocal.msecsTo(m_clock.nowLocal()), 0);
    m_baseMs = lastMs + away;
    // At least one segment is taken as already begun, so the new one is the journal's count plus
    // one, never below 2.
    m_segment = std::max(state.segments, 1) + 1;
    m_segmentStartMs = m_clock.nowMs();
    m_sleptAtSegmentStart = m_clock.sleptMs();
    m_running = true;
    openFiles(folder, true);
    const QDateTime now = m_clock.nowLocal();
    // The cut chunk takes the number before nextNumber and is journaled with its problem;
    // m_resumedCutChunk keeps journalChunk() from reporting it as a failure.
    if (m_closedWhenResumed) {
        ClosedChunk& c = *m_closedWhenResumed;
        c.number = nextNumber - 1;
        c.problem = QStringLiteral("не закрыта: программа остановилась во время записи");
        c.checked = false;
        // Cut by the program's end, as expected: journalled, not reported.
        m_resumedCutChunk = c.number;
        journalChunk(c);
    }
    m_journal.add(now, m_baseMs, QString::fromUtf8(ObservationJournal::Segment),
                  {{QStringLiteral("номер"), QString::number(m_segment)}});
    // The gap runs from the last frame to the new base and is journaled, with reason
    // ProgramStopped, before the chunk writer starts.
    m_gapFromMs = lastMs;
    closeGap(m_baseMs, GapReason::ProgramStopped);
    ChunkWriter::Start chunks;
    chunks.folder = folder;
    chunks.startStamp = m_stamp;
    chunks.firstNumber = nextNumber;
    chunks.segment = m_segment;
    // The first new chunk begins at the observation time of the resume and gets the next number
    // and the new segment.
    chunks.fromMs = m_baseMs;
    m_chunks.start(chunks, [this] { return recording::Stamp(m_clock.nowLocal()); });
    // The first frame after the resume is placed no earlier than the base, and a long silence
    // after it opens a gap.
    m_lastFrameMs = m_baseMs;
    m_lastCheckMono = m_segmentStartMs;
    m_lastCheckWall = m_clock.wallMs();
    m_lastCheckSlept = m_sleptAtSegmentStart;
    checkDisk();
    checkFailures();
    return m_chunks.isRunning() && !m_chunks.failed();
}

void ObservationFiles::TelemetryFrame(unsigned code, const TelemetryTable& telemetry,
                                      const LineMoment& at) {
    if (!m_running)
        return;
    // The frame's own moment on the line, not the read's: a read brings many frames at once.
    // None is placed before the segment's start or before the frame written before it.
    const qint64 mono = std::max(at.ms, m_segmentStartMs);
    const qint64 slept = m_clock.sleptMs();
    const qint64 ms = std::max(obsMs(mono, slept), m_lastFrameMs.value_or(m_baseMs));
    // A silence longer than GapAfterMs that linkPaused() did not report opens a gap at the
    // previous frame with the sleep count then, so closeGap() can tell whether the machine slept;
    // this frame closes it at once.
    if (m_lastFrameMs && !m_gapFromMs && ms - *m_lastFrameMs > GapAfterMs) {
        m_gapFromMs = m_lastFrameMs;
        m_sleptAtGap = m_sleptAtLastFrame;
    }
    if (m_gapFromMs)
        closeGap(ms, std::nullopt);
    // Only the latest bytes held for this code are written to the chunk.
    const TelemetryTable::Bytes& bytes = telemetry.last(code);
    m_chunks.addFrame(ms, bytes.A, bytes.B);
    // Signal frames also give a per-second row when scale tables are set; the row's wall time is
    // moved back by as much as the frame was clamped forward.
    if (code == unsigned(TelemetryCode::Signal) && m_tables)
        m_seconds.addRow(mono, signalcsv::RowOf(ms, telemetry, *m_tables),
                         at.wallMs - (at.ms - mono));
    m_lastFrameMs = ms;
    // Kept so that a gap opened after this frame knows the sleep count at its start.
    m_sleptAtLastFrame = slept;
}

void ObservationFiles::judged(DisturbanceInput message) {
    if (!m_running)
        return;
    // The message's monotonic time becomes observation time, clamped to the segment's start;
    // whatever rows the tracker completes are logged.
    message.ms = obsMs(std::max(message.ms, m_segmentStartMs), m_clock.sleptMs());
    write(m_tracker.feed(message));
}

bool ObservationFiles::allowSnapshot() {
    // The snapshot limit counts in monotonic time.
    return m_limit.allow(m_clock.nowMs());
}

// Only the latest name and note of each kind are kept; they wait for the next row of that kind
// that takes a snapshot.
void ObservationFiles::noteSnapshot(bool fault, const QString& name, const QString& note) {
    (fault ? m_faultSnapshot : m_openSnapshot) = name;
    (fault ? m_faultSnapshotNote : m_openSnapshotNote) = note;
}

// Each row gets wall start and end from its observation times plus the clock steps. A fault row,
// or a row with an alarm time, takes the pending snapshot of its kind and clears it, so a snapshot
// goes into one row only; other rows leave it pending.
void ObservationFiles::write(const std::vector<Disturbance>& rows) {
    const qint64 now = m_clock.nowMs();
    for (const Disturbance& d : rows) {
        DisturbanceRow r;
        r.d = d;
        r.start = m_startLocal.addMSecs(d.startMs + m_stepTotalMs);
        r.end = m_startLocal.addMSecs(d.endMs + m_stepTotalMs);
        QString& name = d.kind == DisturbanceKind::Fault ? m_faultSnapshot : m_openSnapshot;
        QString& note = d.kind == DisturbanceKind::Fault ? m_faultSnapshotNote : m_openSnapshotNote;
        if (d.kind == DisturbanceKind::Fault || d.alarmMs) {
            r.snapshot = name;
            r.snapshotNote = note;
            name.clear();
            note.clear();
        }
        m_log.add(now, r);
        ++m_rows;
    }
}

// The tracker is told first so that rows ended by the pause are logged; a gap opens at the last
// frame unless one is already open or no frame came yet, and the next frame or finishFiles()
// closes it.
void ObservationFiles::linkPaused() {
    if (!m_running)
        return;
    write(m_tracker.linkPaused());
    if (m_lastFrameMs && !m_gapFromMs) {
        m_gapFromMs = m_lastFrameMs;
        m_sleptAtGap = m_sleptAtLastFrame;
    }
}

// Does nothing when no gap is open. The reason is the given one, else MachineSlept if any sleep
// happened since the gap began, else PortVanished if reported, else LinkSilent. The end is never
// before the start, and the entry is journaled at the gap end's wall moment.
void ObservationFiles::closeGap(qint64 toMs, std::optional<GapReason> known) {
    if (!m_gapFromMs)
        return;
    ObservationGap gap;
    gap.fromMs = *m_gapFromMs;
    gap.toMs = std::max(toMs, gap.fromMs);
    gap.reason = known                                  ? *known
                 : m_clock.sleptMs() - m_sleptAtGap > 0 ? GapReason::MachineSlept
                 : m_portVanished                       ? GapReason::PortVanished
                                                        : GapReason::LinkSilent;
    m_gaps << gap;
    m_journal.add(m_startLocal.addMSecs(gap.toMs + m_stepTotalMs), gap.toMs,
                  QString::fromUtf8(ObservationJournal::Gap),
                  {{QStringLiteral("с_мс"), QString::number(gap.fromMs)},
                   {QStringLiteral("по_мс"), QString::number(gap.toMs)},
                   {QStringLiteral("длительность"), hoursText(gap.lengthMs())},
                   {QStringLiteral("причина"), gapReasonText(gap.reason)}});
    m_gapFromMs.reset();
    // Cleared so a later gap is not blamed on a port that vanished during this one.
    m_portVanished = false;
}

// Every chunk is journaled and kept in m_closedChunks; the problem field is written only for an
// unchecked chunk, which is also reported as a failure unless it is the chunk cut when the program
// stopped.
void ObservationFiles::journalChunk(const ClosedChunk& c) {
    ObservationJournal::Fields fields{{QStringLiteral("файл"), c.name},
                                      {QStringLiteral("номер"), QString::number(c.number)},
                                      {QStringLiteral("сегмент"), QString::number(c.segment)},
                                      {QStringLiteral("с_мс"), QString::number(c.fromMs)},
                                      {QStringLiteral("кадров"), QString::number(c.frames)},
                                      {QStringLiteral("байт"), QString::number(c.bytes)},
                                      {QStringLiteral("sha256"), c.sha256}};
    if (!c.checked)
        fields << qMakePair(QStringLiteral("ошибка"), c.problem);
    m_journal.add(m_clock.nowLocal(), elapsedMs(), QString::fromUtf8(ObservationJournal::Chunk),
                  fields);
    m_closedChunks << c;
    if (!c.checked && c.number != m_resumedCutChunk)
        m_failures.append({"часть записи кадров не прошла проверку",
                           recording::JoinPath(m_folder, c.name), c.problem});
}

void ObservationFiles::journalChunks() {
    for (const ClosedChunk& c : m_chunks.takeClosed())
        journalChunk(c);
}

// The step is the wall clock's move minus the monotonic move minus the sleep since the last check.
// Example: 1000 ms monotonic, no sleep and 3 601 000 ms on the wall give a step of 3 600 000,
// journaled and added to m_stepTotalMs. Smaller moves are dropped and the baselines reset each
// check.
void ObservationFiles::checkClock() {
    const qint64 mono = m_clock.nowMs();
    const qint64 wall = m_clock.wallMs();
    const qint64 slept = m_clock.sleptMs();
    const qint64 step =
        (wall - m_lastCheckWall) - (mono - m_lastCheckMono) - (slept - m_lastCheckSlept);
    if (std::abs(step) >= ClockStepMs) {
        m_stepTotalMs += step;
        m_journal.add(m_clock.nowLocal(), elapsedMs(), QString::fromUtf8(ObservationJournal::Clock),
                      {{QStringLiteral("шаг_мс"), QString::number(step)}});
    }
    m_lastCheckMono = mono;
    m_lastCheckWall = wall;
    m_lastCheckSlept = slept;
}

// Free space is 0 when the storage cannot be read. Files are summed with and without PNG pictures,
// and the first check of the run keeps the sums as the baseline for this run's rate.
void ObservationFiles::checkDisk() {
    m_lastDiskCheckMs = m_clock.nowMs();
    QStorageInfo storage(m_folder);
    m_freeBytes = storage.isValid() ? storage.bytesAvailable() : 0;
    diskbudget::Written written;
    for (const QFileInfo& f : QDir(m_folder).entryInfoList(QDir::Files)) {
        written.all += f.size();
        if (f.suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) != 0)
            written.withoutPictures += f.size();
    }
    m_folderBytes = written.all;
    if (!m_writtenAtSegmentStart)
        m_writtenAtSegmentStart = written;
    // Time spent in this segment only, since the baseline belongs to it.
    const qint64 segmentMs = elapsedMs() - m_baseMs;
    const diskbudget::Written thisRun{written.all - m_writtenAtSegmentStart->all,
                                      written.withoutPictures -
                                          m_writtenAtSegmentStart->withoutPictures};
    // The rate is measured only once the segment has run DiskCheckMs; before that 0 is passed to
    // DaysLeft().
    const double perDay =
        segmentMs >= DiskCheckMs ? diskbudget::ObservationRatePerDay(thisRun, segmentMs) : 0;
    m_daysLeft = diskbudget::DaysLeft(m_freeBytes, perDay);
    // Stops only when the free space was actually read, and keeps an earlier stop reason if there
    // is one.
    if (storage.isValid() && diskbudget::MustStop(m_freeBytes) && m_stopWanted.isEmpty())
        m_stopWanted = QStringLiteral("на диске осталось %1 МБ: наблюдение остановлено, чтобы "
                                      "сохранить его итоги")
                           .arg(QLocale(QLocale::Russian)
                                    .toString(double(m_freeBytes) / BytesPerMegabyte, 'f', 0));
}

void ObservationFiles::everySecond() {
    if (!m_running)
        return;
    // The chunks are flushed before closed chunks are journaled, so a chunk closed by this flush
    // is journaled in the same tick.
    const qint64 now = m_clock.nowMs();
    m_chunks.flush();
    m_seconds.flushIfDue(now);
    m_log.flushIfDue(now);
    journalChunks();
    checkClock();
    // Also true when free space is 0 because the storage could not be read, so such a disk is
    // looked at every NearlyFullCheckMs.
    const bool nearlyFull = m_freeBytes < NearlyFullReserves * diskbudget::StopReserveBytes;
    if (now - m_lastDiskCheckMs >= (nearlyFull ? NearlyFullCheckMs : DiskCheckMs))
        checkDisk();
    // The plan is compared with the whole observation's time, earlier segments and gaps included.
    if (m_plan.plannedMs && elapsedMs() >= *m_plan.plannedMs && m_stopWanted.isEmpty())
        m_stopWanted =
            QStringLiteral("наблюдение завершено по плану (%1)").arg(hoursText(*m_plan.plannedMs));
    checkFailures();
}

// The chunk writer stops first so its last chunk is closed and journaled; the tracker's last rows
// are written before the log stops; an open gap ends now.
void ObservationFiles::finishFiles() {
    m_chunks.stop();
    journalChunks();
    const qint64 now = m_clock.nowMs();
    m_seconds.stop(now);
    write(m_tracker.finish());
    m_log.stop(now);
    if (m_gapFromMs)
        closeGap(elapsedMs(), std::nullopt);
}

// Writes no Stopped entry, so Read() leaves the journal unfinished and Unfinished() offers it
// again.
void ObservationFiles::leaveUnfinished(const QString& reason) {
    if (!m_running)
        return;
    finishFiles();
    // Its time is where the next start's gap "программа не работала" begins.
    m_journal.add(m_clock.nowLocal(), elapsedMs(), QString::fromUtf8(ObservationJournal::Closed),
                  {{QStringLiteral("причина"), reason}});
    m_journal.close();
    checkFailures();
    m_running = false;
}

// The end settings are journaled only when given, with the fingerprint as their first field; the
// Stopped entry marks the journal finished for Read().
void ObservationFiles::stop(const QString& reason, const DetectorDescription& atEnd) {
    if (!m_running)
        return;
    finishFiles();
    if (!atEnd.fields.isEmpty()) {
        ObservationJournal::Fields fields = atEnd.fields;
        fields.prepend({QStringLiteral("отпечаток"), atEnd.fingerprint()});
        m_journal.add(m_clock.nowLocal(), elapsedMs(),
                      QString::fromUtf8(ObservationJournal::SettingsAtEnd), fields);
    }
    m_journal.add(m_clock.nowLocal(), elapsedMs(), QString::fromUtf8(ObservationJournal::Stopped),
                  {{QStringLiteral("причина"), reason}});
    m_journal.close();
    checkFailures();
    m_running = false;
}

// Each file's failure is queued once, guarded by its own reported flag; a capture failure also
// asks to stop unless another reason came first.
void ObservationFiles::checkFailures() {
    auto note = [this](bool failed, const QString& error, const QString& path, bool& reported,
                       const char* what) {
        if (!failed || reported)
            return;
        reported = true;
        m_failures.append({what, path, error});
    };
    note(m_chunks.failed(), m_chunks.error(), m_chunks.path(), m_chunksReported,
         "не удалось записать кадры");
    note(m_seconds.file().failed(), m_seconds.file().error(), m_seconds.file().path(),
         m_secondsReported, "не удалось записать сигнал по секундам (CSV)");
    note(m_log.file().failed(), m_log.file().error(), m_log.file().path(), m_logReported,
         "не удалось записать журнал возмущений");
    note(m_journal.failed(), m_journal.error(), m_journal.path(), m_journalReported,
         "не удалось записать журнал наблюдения");
    // Without its capture an observation keeps nothing of what it watches.
    if (m_chunks.failed() && m_stopWanted.isEmpty())
        m_stopWanted = QStringLiteral("кадры не записываются: %1").arg(m_chunks.error());
}

// Hands over the queued failures and leaves the queue empty.
QList<ObservationFiles::Failure> ObservationFiles::takeFailures() {
    QList<Failure> failures;
    failures.swap(m_failures);
    return failures;
}
