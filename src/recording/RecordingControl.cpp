/*
 * Runs an alarm recording for the detector session by passing start, resume, stop and event calls
 * to one AlarmRecorder and emitting changed() after each step that alters what a view shows. A
 * one-second QTimer drives secondPassed(), which flushes the recorder's files and stops an
 * observation once its files ask to stop. Observations are refused while a played recording
 * supplies the frames. The length of the last recording is stored at the stop, so elapsedMs()
 * still answers afterwards. Refusals and the recorder's own messages go out through problem().
 */
#include "recording/RecordingControl.h"

#include "common/Clock.h"

// Falls back to an encoder that yields an empty file with a message, so the recorder gets an
// encoder even when no window source is plugged in.
FileEncoder RecordingControl::PluggedSnapshot::Capture() {
    if (target)
        return target->Capture();
    return [] { return EncodedFile{{}, QStringLiteral("нет изображения окна")}; };
}

RecordingControl::RecordingControl(const Clock& clock, RecordingState& state, EventLog* log,
                                   bool backgroundWriting, QObject* parent)
    : QObject(parent), m_clock(clock), m_recorder(clock, m_source, state, log, backgroundWriting) {
    m_recorder.setProblemHandler([this](const QString& message) { emit problem(message); });
    m_flushTimer.setInterval(FlushInterval);
    connect(&m_flushTimer, &QTimer::timeout, this, &RecordingControl::secondPassed);
}

// The writer finishes the snapshots still queued when it goes away with the recorder; the
// session's log may already be gone then, so nothing is reported.
RecordingControl::~RecordingControl() = default;

qint64 RecordingControl::elapsedMs() const {
    // After a stop this returns the stored length, clamped at zero.
    if (!isRecording())
        return std::max<qint64>(m_lastDurationMs, 0);
    // An observation counts from its own start, across the machine's sleep and the time the
    // program did not run, as its journal does; not from the program's start.
    if (const ObservationFiles* o = m_recorder.observation();
        o && m_recorder.kind() == RecordingKind::Observation && o->isRunning())
        return std::max<qint64>(o->elapsedMs(), 0);
    // The clamp keeps the value at zero if the clock reads earlier than the recorded start.
    return std::max<qint64>(m_clock.nowMs() - m_recorder.startMs(), 0);
}

QString RecordingControl::observationRefusal() const {
    if (!m_playingRecording)
        return {};
    return QStringLiteral("Наблюдение не начато: воспроизводится запись, а наблюдение ведётся за "
                          "извещателем на линии. Остановите воспроизведение (выберите порт "
                          "извещателя) и начните наблюдение снова.");
}

void RecordingControl::start(RecordingKind kind, const ObservationPlan& plan) {
    if (kind == RecordingKind::Observation) {
        // The refusal is non-empty only while a recording is being played.
        if (const QString refusal = observationRefusal(); !refusal.isEmpty()) {
            emit problem(refusal);
            return;
        }
    }
    m_recorder.StartRecording(kind, plan);
    m_flushTimer.start();
    emit changed();
}

bool RecordingControl::resumeObservation(const QString& journalPath) {
    if (const QString refusal = observationRefusal(); !refusal.isEmpty()) {
        emit problem(refusal);
        return false;
    }
    const bool resumed = m_recorder.ResumeObservation(journalPath);
    // The timer follows whether the recorder is actually running, not the returned flag.
    if (m_recorder.isRecording())
        m_flushTimer.start();
    emit changed();
    return resumed;
}

void RecordingControl::stop(const QString& reason) {
    end(reason, AlarmRecorder::Ending::Stop);
}

void RecordingControl::endWithProgram() {
    end(QStringLiteral("программа закрыта"), AlarmRecorder::Ending::ProgramEnds);
}

void RecordingControl::end(const QString& reason, AlarmRecorder::Ending ending) {
    // The length has to be read before StopRecording: after it, elapsedMs() returns
    // m_lastDurationMs instead of measuring. When nothing is running, the previous length is kept.
    if (m_recorder.isRecording())
        m_lastDurationMs = elapsedMs();
    m_recorder.StopRecording(reason, ending);
    m_flushTimer.stop();
    emit changed();
}

void RecordingControl::recordEvents(const QStringList& labels) {
    for (const QString& label : labels)
        m_recorder.RecordEvent(label);
    // An empty list records nothing and emits nothing.
    if (!labels.isEmpty())
        emit changed();
}

void RecordingControl::recordLinkEvent(LinkEvent event) {
    m_recorder.RecordLinkEvent(event);
    emit changed();
}

void RecordingControl::portVanished() {
    if (ObservationFiles* o = m_recorder.observation(); o && m_recorder.isRecording())
        o->portVanished();
}

void RecordingControl::recordSettingsApplied() {
    if (!m_recorder.isRecording())
        return;
    m_recorder.RecordSettingsApplied();
    emit changed();
}

void RecordingControl::secondPassed() {
    // Files are flushed on every tick, whether or not anything is due to stop.
    m_recorder.flushFiles();
    // An observation stops by itself at the end of its plan and before the disk is full.
    if (const ObservationFiles* o = m_recorder.observation();
        o && m_recorder.isRecording() && !o->stopWanted().isEmpty()) {
        const QString reason = o->stopWanted();
        // stop() already emits changed(), so the early return below skips a second one.
        stop(reason);
        emit stoppedItself();
        emit problem(QStringLiteral("Наблюдение остановлено: %1.").arg(reason));
        return;
    }
    emit changed();
}
