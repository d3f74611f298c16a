#pragma once

#include "analysis/DisturbanceTracker.h"
#include "capture/ChunkWriter.h"
#include "connection/PollCycle.h"
#include "recording/DiskBudget.h"
#include "recording/DisturbanceLog.h"
#include "recording/FrameSink.h"
#include "recording/ObservationJournal.h"
#include "recording/RecordingReport.h"
#include "recording/SecondCsv.h"
#include "recording/SnapshotLimit.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class ScaleTables;

// How an observation is planned: how long it should run (none: until stopped).
struct ObservationPlan {
    std::optional<qint64> plannedMs;
};

// The files of a running observation beside its snapshots and summary: the compact capture in
// hour chunks, the signal per second, the disturbance log and the journal (its segments, gaps,
// chunks with their digests, changes of the system's time, and its end). Times in them are
// milliseconds since the observation's start: the monotonic count plus the time the machine
// slept, so that they keep pace with the wall clock across a sleep but not across a change of
// the system's time. One object serves one observation: start() or resume() once.
class ObservationFiles final : public FrameSink {
public:
    // How often the folder's size and the disk's free space are looked at.
    static constexpr qint64 DiskCheckMs = 10'000;
    // A silence this long between two frames (the link's pause) is a gap even when the link's
    // supervision did not see it (the machine slept and woke before the link was judged paused).
    static constexpr qint64 GapAfterMs = PollCycle::PauseAfterMs;
    // A wall clock that moves this much more or less than the monotonic one was set.
    static constexpr qint64 ClockStepMs = 2000;

    explicit ObservationFiles(const Clock& clock) : m_clock(clock) {}

    void setTables(const ScaleTables* tables) { m_tables = tables; }

    struct Start {
        QString folder;     // on disk
        QDateTime local;    // the observation's start (wall clock)
        qint64 startMs = 0; // the same moment, monotonic
        ObservationPlan plan;
        DetectorDescription detector;               // identity and settings at the start
        std::optional<ReportPassport> passport;     // the section passport open then
        std::optional<ProposedThresholds> proposal; // owed to the next recording's report
    };
    bool start(const Start& start);
    // Goes on with an observation whose program stopped: the same folder, the next chunk, a new
    // segment, the time the program did not run as a gap.
    bool resume(const QString& folder, const QString& journalPath);
    bool isRunning() const { return m_running; }
    // The journal took the start's threshold proposal.
    bool proposalJournaled() const { return m_proposalJournaled; }

    void TelemetryFrame(unsigned code, const TelemetryTable& telemetry,
                        const LineMoment& at) override;
    // A judged message (its `ms` monotonic): the disturbance log follows it.
    void judged(DisturbanceInput message);
    // The snapshot taken for the alarm or malfunction just judged (`name`), or why none was.
    void noteSnapshot(bool fault, const QString& name, const QString& note);
    // Whether an event's snapshot may be taken now (a storm of them is bounded).
    bool allowSnapshot();
    // The link paused (no frame for 2.5 s): a gap begins at the last frame.
    void linkPaused();
    // The serial adapter went away during the current gap.
    void portVanished() { m_portVanished = true; }

    // Every second: the blocks, rows and lines that gathered go to the disk; closed chunks go
    // into the journal; the disk is looked at now and then.
    void everySecond();
    // Ends the observation with `reason` in its journal, and the detector as it is then.
    void stop(const QString& reason, const DetectorDescription& atEnd = {});
    // The program ends in order (its window closed, the system shutting down): the files are
    // finished and closed as at a stop, but the observation stays unfinished, so that the next
    // start offers to go on with it and the time away becomes a gap.
    void leaveUnfinished(const QString& reason);

    // Milliseconds since the observation's start, now.
    qint64 elapsedMs() const;
    std::optional<qint64> plannedMs() const { return m_plan.plannedMs; }
    // Why it should stop now (the plan is over, the disk is nearly full); empty otherwise.
    QString stopWanted() const { return m_stopWanted; }
    qint64 folderBytes() const { return m_folderBytes; }
    std::optional<double> daysLeft() const { return m_daysLeft; }
    qint64 freeBytes() const { return m_freeBytes; }
    int refusedSnapshots() const { return m_limit.refused(); }
    qint64 frames() const { return m_chunks.frames(); }
    qint64 disturbances() const { return m_rows; }
    const QList<ObservationGap>& gaps() const { return m_gaps; }
    // Chunks closed (and checked) so far in this run of the program.
    const QList<ClosedChunk>& closedChunks() const { return m_closedChunks; }
    const QString& startStamp() const { return m_stamp; }
    QString journalPath() const { return m_journal.path(); }
    QString disturbanceLogPath() const { return m_log.file().path(); }
    QString secondCsvPath() const { return m_seconds.file().path(); }

    struct Failure {
        const char* what;
        QString path;
        QString reason;
    };
    QList<Failure> takeFailures();

private:
    qint64 obsMs(qint64 monotonicMs, qint64 slept) const;
    // Ends the open gap at `toObsMs`; its reason is found from the clocks unless known.
    void closeGap(qint64 toObsMs, std::optional<GapReason> known);
    void write(const std::vector<Disturbance>& rows);
    void journalChunk(const ClosedChunk& chunk);
    void journalChunks();
    void checkDisk();
    void checkClock();
    // What a stop and the program's end both do: every file written to its end.
    void finishFiles();
    void checkFailures();
    bool openFiles(const QString& folder, bool append);

    const Clock& m_clock;
    const ScaleTables* m_tables = nullptr;
    bool m_running = false;
    bool m_proposalJournaled = false;
    QString m_folder;
    QString m_stamp;
    QDateTime m_startLocal;
    ObservationPlan m_plan;

    // The current segment: the observation's time at its start and the clocks then.
    qint64 m_baseMs = 0;
    qint64 m_segmentStartMs = 0;
    qint64 m_sleptAtSegmentStart = 0;
    int m_segment = 1;

    ChunkWriter m_chunks;
    SecondCsvWriter m_seconds;
    DisturbanceLogWriter m_log;
    ObservationJournal m_journal;
    DisturbanceTracker m_tracker;
    SnapshotLimit m_limit;
    QString m_openSnapshot, m_openSnapshotNote;
    QString m_faultSnapshot, m_faultSnapshotNote;
    qint64 m_rows = 0;

    std::optional<qint64> m_lastFrameMs; // observation time
    qint64 m_sleptAtLastFrame = 0;
    std::optional<qint64> m_gapFromMs;
    qint64 m_sleptAtGap = 0;
    qint64 m_stepTotalMs = 0; // changes of the system's time so far
    std::optional<ClosedChunk> m_closedWhenResumed;
    int m_resumedCutChunk = 0;
    QList<ClosedChunk> m_closedChunks;
    std::optional<diskbudget::Written> m_writtenAtSegmentStart;
    bool m_portVanished = false;
    QList<ObservationGap> m_gaps;

    qint64 m_lastCheckMono = 0;
    qint64 m_lastCheckWall = 0;
    qint64 m_lastCheckSlept = 0;
    qint64 m_lastDiskCheckMs = 0;
    qint64 m_folderBytes = 0;
    qint64 m_freeBytes = 0;
    std::optional<double> m_daysLeft;
    QString m_stopWanted;

    QList<Failure> m_failures;
    bool m_chunksReported = false, m_secondsReported = false, m_logReported = false,
         m_journalReported = false;
};
