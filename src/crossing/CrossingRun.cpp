/*
 * Drives one crossing test. It feeds the session's judged messages, link pauses and a 200 ms tick
 * into a CrossingJudge and keeps each finished CrossingRecord. start checks its preconditions,
 * then takes a snapshot of the detector, the threshold proposal and the start time, and switches
 * recording on if it was off. Every input goes through take(), which stores finished records,
 * emits changed and finishes the run once the judge reaches Done. finish records the end state
 * once and writes the CSV and PDF. If writing fails, the run stays stopped with its records, so
 * protocolOwed() holds and finish can try again. status and StatusLineOf turn the state into the
 * status line text.
 */
#include "crossing/CrossingRun.h"

#include "common/Clock.h"
#include "common/SafeSave.h"
#include "crossing/CrossingCsv.h"
#include "protocol/Telemetry.h"
#include "recording/RecordingControl.h"
#include "recording/RecordingNames.h"
#include "session/DetectorSession.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Each unit of the detector's dist() value is 10 m of section.
constexpr double MetresPerLengthStep = 10;
} // namespace

CrossingRun::CrossingRun(DetectorSession& session, QObject* parent)
    : QObject(parent), m_session(session) {
    connect(&session, &DetectorSession::messageJudged, this, &CrossingRun::onMessage);
    // The session's supervision says at once when the link pauses or is lost.
    connect(&session, &DetectorSession::modeChanged, this, [this](unsigned mode) {
        // A pause or lost link runs onTime at once, so the judge sees it without waiting for the
        // next tick.
        if (mode == ModePause || mode == ModeNoLink)
            onTime();
    });
    // A link reset is also passed to the judge at once through onTime.
    connect(&session, &DetectorSession::linkReset, this, &CrossingRun::onTime);
    m_tick.setInterval(TickMs);
    connect(&m_tick, &QTimer::timeout, this, &CrossingRun::onTime);
}

CrossingRun::~CrossingRun() = default;

qint64 CrossingRun::nowMs() const {
    return m_session.clock().nowMs();
}

std::optional<double> CrossingRun::detectorSectionM() const {
    if (!m_session.connected())
        return std::nullopt;
    // dist counts from 1: dist 1 gives 0 m, and dist 5 gives 40 m.
    return (double(m_session.telemetry().dist()) - 1) * MetresPerLengthStep;
}

DetectorDescription CrossingRun::describe() const {
    return DescribeDetector(m_session.connected(), m_session.telemetry(), m_session.scaleTables(),
                            &m_session.supplyScale());
}

QString CrossingRun::start(const CrossingPlan& plan) {
    // The checks come before any state is touched, so a refused start leaves the previous run's
    // records and owed protocol as they were.
    if (m_running)
        return QStringLiteral("Проверка уже идёт.");
    // The crossings of the last run are not dropped for a new one.
    if (protocolOwed())
        return QStringLiteral("Проверку начать нельзя: протокол предыдущей проверки не записан. "
                              "Нажмите «Завершить и составить протокол».");
    if (const QString wrong = PlanProblem(plan); !wrong.isEmpty())
        return QStringLiteral("Проверку начать нельзя: %1.").arg(wrong);
    if (!m_session.connected())
        return QStringLiteral("Проверку начать нельзя: извещатель не опознан.");
    // The run notes the settings at its start: only once every one has been reported (the
    // position designation comes after the identifying cycle).
    if (!m_session.telemetry().settingsReported())
        return QStringLiteral("Проверку начать нельзя: извещатель ещё не сообщил все настройки. "
                              "Подождите несколько секунд.");
    if (m_session.deviceState() == EDevPause)
        return QStringLiteral("Проверку начать нельзя: нет связи с извещателем (пауза). "
                              "Дождитесь, когда связь вернётся.");
    // Everything from the previous run is reset here, including the last written protocol and the
    // end snapshot.
    m_plan = plan;
    m_steps = StepsOf(plan);
    m_records.clear();
    m_protocol = {};
    m_end = {};
    m_ending = RunEnding::Completed;
    m_detectorAtStart = describe();
    m_proposal = m_proposalSource ? m_proposalSource() : std::nullopt;
    m_start = m_session.clock().nowLocal();
    const RecordingControl& recording = m_session.recording();
    m_startedRecording = false;
    // Recording is switched on only if it was off. m_startedRecording stays true only if the
    // switch took effect, so finish turns off only a recording this run started.
    if (!recording.isRecording()) {
        switchRecording(true);
        m_startedRecording = recording.isRecording();
    }
    // The judge is told how many steps to expect and the rest and window times from the plan.
    m_judge.start(int(m_steps.size()), {plan.restMs, plan.windowMs});
    m_running = true;
    m_tick.start();
    emit changed();
    return {};
}

bool CrossingRun::arm() {
    // Refused when no run is going or the judge will not arm right now.
    if (!m_running || !m_judge.arm(nowMs(), m_session.clock().nowLocal()))
        return false;
    emit changed();
    return true;
}

bool CrossingRun::voidCrossing() {
    if (!m_running)
        return false;
    // An empty result means nothing was armed. A voided crossing is kept as a record, just like a
    // judged one.
    const std::optional<CrossingRecord> voided = m_judge.voidCrossing(nowMs());
    if (!voided)
        return false;
    keep(*voided);
    emit changed();
    return true;
}

void CrossingRun::onMessage(std::optional<double> signalPercent, double thresholdPercent,
                            bool alarm) {
    if (!m_running)
        return;
    // Each message is stamped with the session clock's milliseconds and local time before the
    // judge sees it.
    take(m_judge.feed({nowMs(), signalPercent, thresholdPercent, alarm},
                      m_session.clock().nowLocal()));
}

void CrossingRun::onTime() {
    if (m_running)
        take(m_judge.tick(nowMs()));
}

void CrossingRun::take(const CrossingJudge::Change& change) {
    if (change.finished)
        keep(*change.finished);
    // changed is emitted only when the judge reports something visible.
    if (change.armed || change.finished || change.pauseStarted || change.pauseEnded)
        emit changed();
    // The m_running check makes sure finish runs only once when the judge reaches Done, since
    // finish clears m_running.
    if (m_running && m_judge.phase() == CrossingJudge::Phase::Done)
        finish(RunEnding::Completed);
}

void CrossingRun::keep(const CrossingRecord& record) {
    m_records << record;
    emit crossingFinished(int(m_records.size()) - 1);
}

QString CrossingRun::recordingFolder() const {
    const AlarmRecorder& recorder = m_session.recording().recorder();
    // With no recording folder set, the files go to the current directory.
    if (recorder.RecordingFolder().isEmpty())
        return QDir::currentPath();
    return QFileInfo(recorder.diskPath(recorder.RecordingFolder())).absoluteFilePath();
}

CrossingProtocolData CrossingRun::protocolData() const {
    CrossingProtocolData d;
    d.plan = m_plan;
    d.steps = m_steps;
    d.records = m_records;
    // Statistics are recomputed from the records on every call, not stored.
    d.statistics = ComputeStatistics(m_plan, m_steps, m_records);
    d.detector = m_detectorAtStart;
    d.digest = protocol::SettingsDigest(m_detectorAtStart);
    d.detectorAtEnd = m_end.detector;
    // The end digest is set only if the detector was identified at the end; otherwise it keeps its
    // default.
    if (m_end.detector.identified)
        d.digestAtEnd = protocol::SettingsDigest(m_end.detector);
    d.start = m_start;
    d.end = m_end.at;
    d.endMs = m_end.ms;
    d.ending = m_ending;
    d.pauses = m_judge.pauses();
    d.passport = m_end.passport;
    d.proposal = m_proposal;
    // Automatic remarks come first, then the engineer's lines, trimmed, with blank ones dropped.
    d.remarks = protocol::AutomaticRemarks(d);
    for (const QString& line : m_engineerRemarks)
        if (!line.trimmed().isEmpty())
            d.remarks << line.trimmed();
    return d;
}

bool CrossingRun::finish(RunEnding ending) {
    // Returns false when there is neither a running run nor an owed protocol.
    if (!m_running && !protocolOwed())
        return false;
    if (m_running) {
        // The run ends here: what the protocol says of the end is taken now, once.
        m_running = false;
        m_tick.stop();
        // A crossing still in progress comes back from stop() as a record and is kept before the
        // protocol is built.
        if (const std::optional<CrossingRecord> unfinished = m_judge.stop(nowMs()))
            keep(*unfinished);
        m_ending = ending;
        m_end.at = m_session.clock().nowLocal();
        m_end.ms = nowMs();
        m_end.detector = describe();
        m_end.passport = m_passport ? m_passport() : std::nullopt;
    }
    CrossingProtocolData d = protocolData();
    // Both file names share one stem: the end time, plus the interrupted mark when the run ended
    // early.
    const QString stamp =
        recording::Stamp(d.end) +
        (d.interrupted() ? QString::fromUtf8(protocol::InterruptedMark) : QString());
    const QString folder = recordingFolder();
    d.pdfPath = recording::JoinPath(folder, stamp + QString::fromUtf8(protocol::PdfSuffix));
    d.csvPath = recording::JoinPath(folder, stamp + QString::fromUtf8(crossingcsv::FileSuffix));
    // The PDF is still attempted when the CSV fails, and each failure is reported on its own.
    bool ok = true;
    const safesave::Result csv =
        safesave::SaveWhole(d.csvPath, crossingcsv::Text(d.plan, d.steps, d.records, d.digest));
    if (!csv.ok) {
        tell(safesave::ProblemText(QStringLiteral("Не удалось сохранить таблицу пересечений"),
                                   d.csvPath, csv.reason));
        ok = false;
    }
    // This reason is what gets reported when no writer has been set.
    QString reason = QStringLiteral("запись PDF не подключена");
    if (!m_writer || !m_writer(d, &reason)) {
        tell(safesave::ProblemText(QStringLiteral("Не удалось сохранить протокол проверки"),
                                   d.pdfPath, reason) +
             QStringLiteral(". Результаты проверки сохранены в окне: освободите место или права "
                            "на папку и нажмите «Завершить и составить протокол» ещё раз."));
        ok = false;
    }
    // On failure m_protocol keeps an empty path, so protocolOwed() stays true and the recording
    // stays on.
    if (!ok) {
        emit changed();
        return false;
    }
    // Storing the written protocol gives it a path, which ends protocolOwed().
    m_protocol = d;
    const RecordingControl& recording = m_session.recording();
    // Recording is switched off only if this run started it and it is still on.
    if (m_startedRecording && recording.isRecording())
        switchRecording(false);
    m_startedRecording = false;
    m_session.eventLog().WriteLog(QStringLiteral("Crossing test: protocol written: %1")
                                      .arg(QDir::toNativeSeparators(d.pdfPath)));
    emit changed();
    emit protocolWritten(d.pdfPath);
    return true;
}

bool CrossingRun::interrupt(bool terminating) {
    // A running run ends as terminated or closed. Otherwise an owed protocol is retried with the
    // ending stored when the run stopped.
    if (m_running)
        return finish(terminating ? RunEnding::Terminated : RunEnding::ProgramClosed);
    return protocolOwed() && finish(m_ending);
}

void CrossingRun::switchRecording(bool on) {
    // The injected switch takes priority, so the window's own recording control follows the
    // change.
    if (m_recordingSwitch) {
        m_recordingSwitch(on);
        return;
    }
    RecordingControl& recording = m_session.recording();
    if (on)
        recording.start();
    else
        recording.stop();
}

void CrossingRun::tell(const QString& message) {
    m_session.eventLog().WriteLog(QStringLiteral("Crossing test: ") + message);
    emit problem(message);
}

RunStatus CrossingRun::status() const {
    const qint64 now = nowMs();
    RunStatus s;
    s.running = m_running;
    if (!m_protocol.pdfPath.isEmpty())
        s.protocolFile = QFileInfo(m_protocol.pdfPath).fileName();
    s.protocolOwed = protocolOwed();
    s.phase = m_judge.phase();
    s.linkAlive = m_judge.linkAlive(now);
    s.linkPaused = m_judge.linkPaused();
    // The pause details come from the last pause. Its record index is range-checked because the
    // pause may not have cut any crossing.
    if (s.linkPaused) {
        const LinkPause& pause = m_judge.pauses().last();
        s.pausedSince = pause.from;
        if (pause.record >= 0 && pause.record < m_records.size())
            s.pauseCut = m_records[pause.record].result;
    }
    s.windowLeftMs = m_judge.windowLeftMs(now);
    s.awaitingVerdict = m_judge.awaitingVerdict(now);
    s.restLeftMs = m_judge.restLeftMs(now);
    return s;
}

namespace {

QString secondsLeft(qint64 ms) {
    constexpr qint64 MsPerSecond = 1000;
    // A countdown shows the seconds begun: 0,3 s left is "1 с", not "0 с".
    return QStringLiteral("%1 с").arg((ms + MsPerSecond - 1) / MsPerSecond);
}

} // namespace

StatusLine StatusLineOf(const RunStatus& s) {
    using Tone = StatusLine::Tone;
    using Phase = CrossingJudge::Phase;
    // The checks run in priority order: not running, link paused, armed, link silent, resting, and
    // otherwise waiting for the signal to settle.
    if (!s.running) {
        if (!s.protocolFile.isEmpty())
            return {QStringLiteral("Протокол записан: %1").arg(s.protocolFile), Tone::Plain};
        if (s.protocolOwed)
            return {QStringLiteral("Протокол не записан: нажмите «Завершить и составить "
                                   "протокол»"),
                    Tone::Warning};
        return {QStringLiteral("Задайте план и нажмите «Начать проверку»"), Tone::Plain};
    }
    if (s.linkPaused) {
        // Whole sentences, as the guide quotes them.
        QString text =
            QStringLiteral("НЕТ СВЯЗИ С ИЗВЕЩАТЕЛЕМ с %1: отсчёт остановлен до возвращения связи");
        // pauseCut chooses the sentence: a crossing voided by the pause, one already counted from
        // an alarm, or none.
        if (s.pauseCut == CrossingResult::Voided)
            text = QStringLiteral("НЕТ СВЯЗИ С ИЗВЕЩАТЕЛЕМ с %1: пересечение отменено и будет "
                                  "повторено; отсчёт остановлен до возвращения связи");
        else if (s.pauseCut == CrossingResult::Detected)
            text = QStringLiteral("НЕТ СВЯЗИ С ИЗВЕЩАТЕЛЕМ с %1: пересечение засчитано по тревоге "
                                  "до паузы; отсчёт остановлен до возвращения связи");
        return {text.arg(s.pausedSince.toString(QStringLiteral("HH:mm:ss"))), Tone::Warning};
    }
    if (s.phase == Phase::Armed) {
        // Once the window has closed but no verdict has come yet, the countdown is replaced by a
        // wait.
        if (s.awaitingVerdict)
            return {QStringLiteral("Окно обнаружения закрыто: ждём сообщение извещателя"),
                    Tone::Plain};
        return {
            QStringLiteral("ПЕРЕСЕКАЙТЕ: окно обнаружения ещё %1").arg(secondsLeft(s.windowLeftMs)),
            Tone::Go};
    }
    if (!s.linkAlive)
        return {QStringLiteral("Ждём сообщений извещателя"), Tone::Warning};
    // A rest time that is present means the run is resting before the next crossing.
    if (s.restLeftMs)
        return {QStringLiteral("Пауза: следующее пересечение через %1 (или <Пробел>)")
                    .arg(secondsLeft(*s.restLeftMs)),
                Tone::Plain};
    return {QStringLiteral("Ждём, пока сигнал вернётся к норме"), Tone::Warning};
}
