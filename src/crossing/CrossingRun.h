#pragma once

#include "crossing/CrossingJudge.h"
#include "crossing/CrossingPlan.h"
#include "crossing/CrossingProtocol.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class DetectorSession;
struct RunStatus;

// One crossing test as it runs, window-free: it follows the session's judged messages and the
// link's pauses, arms, voids and judges each crossing (CrossingJudge), keeps the records, runs
// the alarm recording for the run (switching it on when it is off, and off again once the
// protocol is written) and writes the protocol and the CSV of the crossings into the
// recording's folder. The window only edits the plan and shows what the run publishes.
//
// A run that ends early, the program's close included, writes the protocol of the crossings
// judged so far, marked as interrupted. A protocol that cannot be written is kept: the
// results stay, and finish() tries again.
class CrossingRun final : public QObject {
    Q_OBJECT
public:
    // How often time alone is looked at while the run goes (a pause, a window's end).
    static constexpr int TickMs = 200;
    // Writes the protocol's PDF (the window's writer); false with the Russian reason.
    using ProtocolWriter = std::function<bool(const CrossingProtocolData& data, QString* reason)>;
    using PassportSource = std::function<std::optional<ReportPassport>()>;
    using ProposalSource = std::function<std::optional<ProposedThresholds>()>;
    // Switches the alarm recording on or off as the engineer's own switch does (the window's
    // recording box); without one the session's recording is switched directly.
    using RecordingSwitch = std::function<void(bool on)>;

    // `session` outlives the run.
    explicit CrossingRun(DetectorSession& session, QObject* parent = nullptr);
    ~CrossingRun() override;

    void setProtocolWriter(ProtocolWriter writer) { m_writer = std::move(writer); }
    // Asked at the end for the section passport open then (none: the protocol names none).
    void setPassportSource(PassportSource source) { m_passport = std::move(source); }
    // Asked at the start for the threshold proposal owed to the next protocol.
    void setProposalSource(ProposalSource source) { m_proposalSource = std::move(source); }
    void setRecordingSwitch(RecordingSwitch recordingSwitch) {
        m_recordingSwitch = std::move(recordingSwitch);
    }
    // The engineer's own remarks, appended to the protocol's.
    void setEngineerRemarks(const QStringList& remarks) { m_engineerRemarks = remarks; }

    // The section length the detector reports; none while no detector is identified.
    std::optional<double> detectorSectionM() const;

    // Starts a run of the plan; returns why it cannot start (Russian), empty when it started.
    QString start(const CrossingPlan& plan);
    // The engineer arms the next crossing now (resting, the link alive).
    bool arm();
    // The armed crossing is voided and will be repeated.
    bool voidCrossing();
    // Ends the run (a crossing still armed is voided and not counted) and writes the protocol
    // and the CSV; once more after a failure. False when nothing was written.
    bool finish(RunEnding ending = RunEnding::Engineer);
    // The program closes: a running run, or one whose protocol is still owed, is written as
    // it stands. False when nothing needed writing or the writing failed (problem() said why).
    bool interrupt(bool terminating);

    bool running() const { return m_running; }
    // Crossings judged and no protocol written for them.
    bool protocolOwed() const {
        return !m_running && !m_records.isEmpty() && m_protocol.pdfPath.isEmpty();
    }
    const CrossingJudge& judge() const { return m_judge; }
    const CrossingPlan& plan() const { return m_plan; }
    const QList<CrossingStep>& steps() const { return m_steps; }
    const QList<CrossingRecord>& records() const { return m_records; }
    // The last protocol written (paths on disk), empty before.
    const CrossingProtocolData& lastProtocol() const { return m_protocol; }
    qint64 nowMs() const;
    RunStatus status() const;

Q_SIGNALS:
    // Armed, judged, paused, resumed, started or ended: the display draws again.
    void changed();
    void crossingFinished(int index);
    void protocolWritten(const QString& pdfPath);
    // Something the engineer must be told (Russian, with the path and the reason).
    void problem(const QString& message);

private:
    void onMessage(std::optional<double> signalPercent, double thresholdPercent, bool alarm);
    void onTime();
    void take(const CrossingJudge::Change& change);
    void keep(const CrossingRecord& record);
    CrossingProtocolData protocolData() const;
    DetectorDescription describe() const;
    QString recordingFolder() const;
    void tell(const QString& message);
    void switchRecording(bool on);

    DetectorSession& m_session;
    ProtocolWriter m_writer;
    PassportSource m_passport;
    ProposalSource m_proposalSource;
    std::optional<ProposedThresholds> m_proposal; // taken at the start
    RecordingSwitch m_recordingSwitch;
    QStringList m_engineerRemarks;

    CrossingJudge m_judge;
    CrossingPlan m_plan;
    QList<CrossingStep> m_steps;
    QList<CrossingRecord> m_records;
    CrossingProtocolData m_protocol;
    DetectorDescription m_detectorAtStart;
    QDateTime m_start;
    // What the protocol says of the run's end, taken when it ended.
    struct End {
        QDateTime at;
        qint64 ms = 0;
        DetectorDescription detector;
        std::optional<ReportPassport> passport;
    };
    End m_end;
    RunEnding m_ending = RunEnding::Completed;
    bool m_running = false;
    bool m_startedRecording = false;
    QTimer m_tick;
};

// The run's state as its window's status line says it, in plain values.
struct RunStatus {
    bool running = false;
    QString protocolFile;      // the protocol written, by its file name; empty before
    bool protocolOwed = false; // crossings judged and no protocol written
    CrossingJudge::Phase phase = CrossingJudge::Phase::Idle;
    bool linkAlive = false;
    bool linkPaused = false;
    QDateTime pausedSince;                  // the last message before the pause
    std::optional<CrossingResult> pauseCut; // what became of the crossing the pause cut short
    qint64 windowLeftMs = 0;
    bool awaitingVerdict = false;
    std::optional<qint64> restLeftMs;
};

struct StatusLine {
    enum class Tone { Plain, Go, Warning };
    QString text;
    Tone tone = Tone::Plain;
    bool operator==(const StatusLine&) const = default;
};

// What the status line of the run says: the pause of the link first, at once, with the
// countdowns held until the link is back.
StatusLine StatusLineOf(const RunStatus& status);
