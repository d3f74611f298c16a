#pragma once

#include "connection/LinkView.h"
#include "recording/AlarmRecorder.h"
#include "recording/SnapshotSource.h"

#include <QObject>
#include <QTimer>
#include <chrono>

class Clock;
class EventLog;
class RecordingState;
class ReportWriter;

// The alarm recording as the detector session runs it: the recorder with its files, the timer
// that lets the capture and the CSV write what gathered every second, and the length of the
// last recording. Window-free: the picture of each snapshot and the report's writer are
// plugged in by the window. A view (the recording box) subscribes to changed() and problem().
class RecordingControl final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds FlushInterval{1};

    // `clock`, `state` and `log` must outlive the control; `log` may be null.
    RecordingControl(const Clock& clock, RecordingState& state, EventLog* log,
                     bool backgroundWriting = true, QObject* parent = nullptr);
    ~RecordingControl() override;

    // What every snapshot shows; without one a snapshot is recorded as not saved.
    void setSnapshotSource(SnapshotSource* source) { m_source.target = source; }
    // Writes the report at the stop; none writes no report.
    void setReportWriter(ReportWriter* writer) { m_recorder.setReportWriter(writer); }

    AlarmRecorder& recorder() { return m_recorder; }
    const AlarmRecorder& recorder() const { return m_recorder; }
    bool isRecording() const { return m_recorder.isRecording(); }
    bool observing() const {
        return isRecording() && m_recorder.kind() == RecordingKind::Observation;
    }
    // The frames come from a played recording, not from the line: an observation watches the
    // detector on the line, so none starts or goes on meanwhile (its files would count played
    // frames as the section's). The session says so as the replay starts and stops.
    void setPlayingRecording(bool playing) { m_playingRecording = playing; }
    // Why an observation cannot start now; empty when it can.
    QString observationRefusal() const;
    // Of the running recording (an observation: since its start, its gaps included); after
    // the stop, the whole length of the last one.
    qint64 elapsedMs() const;

    // A new recording (a running one is stopped first).
    void start(RecordingKind kind = RecordingKind::Alarms, const ObservationPlan& plan = {});
    // Goes on with an observation the program left running (its journal); false when it
    // cannot (the reason is reported).
    bool resumeObservation(const QString& journalPath);
    // The recording ends with its summary and report; `reason` goes into an observation's
    // journal.
    void stop(const QString& reason = {});
    // The program ends: a recording stops, an observation is left to be continued.
    void endWithProgram();
    // A judged message, for an observation's disturbance log.
    void judged(const DisturbanceInput& message) { m_recorder.Judged(message); }
    // Each of the events the analysis found in one message; the alarm number follows.
    void recordEvents(const QStringList& labels);
    // A condition of the link: its snapshot and its counter.
    void recordLinkEvent(LinkEvent event);
    // The port failed while open (its adapter pulled out): a running observation gives the
    // gap that follows that reason.
    void portVanished();
    // Apply on the Range page left commands to send.
    void recordSettingsApplied();

    // What the one-second timer does: the files write what gathered, an observation that must
    // stop (its plan is over, the disk is nearly full) stops. A test with a clock of its own
    // calls it.
    void secondPassed();

Q_SIGNALS:
    // Started, stopped, an event recorded or the files written: a view draws again.
    void changed();
    void problem(const QString& message);
    // An observation stopped by itself (its plan is over, the disk is nearly full).
    void stoppedItself();

private:
    // The window's picture, plugged in later.
    struct PluggedSnapshot final : SnapshotSource {
        SnapshotSource* target = nullptr;
        FileEncoder Capture() override;
    };

    void end(const QString& reason, AlarmRecorder::Ending ending);

    const Clock& m_clock;
    PluggedSnapshot m_source;
    AlarmRecorder m_recorder;
    QTimer m_flushTimer;
    qint64 m_lastDurationMs = 0;
    bool m_playingRecording = false;
};
