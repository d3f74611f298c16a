/*
 * Ties the serial port, an optional replay, the poll cycle and its scheduler, the command door,
 * the signal analysis and the recording into one session, and turns what the poll cycle reports
 * into Qt signals for the window. Bytes from the gate or from a replay reach
 * PollScheduler::onBytesArrived; the cycle decodes them into the telemetry table and calls back
 * the LinkView reactions here, which judge, record and emit panel values. A routed channel lets
 * the cycle read either the port or a recording. Before the port closes, the link resets or a
 * replay starts, takeWaitingTelemetry handles what the port still holds.
 */
#include "session/DetectorSession.h"

#include "common/Clock.h"
#include "common/Hints.h"
#include "connection/GateChannel.h"
#include "connection/PollCycle.h"
#include "connection/PollScheduler.h"
#include "connection/RoutedChannel.h"
#include "log/Version.h"
#include "recording/FrameSink.h"
#include "recording/RecordingControl.h"
#include "replay/CaptureReplay.h"
#include "replay/CaptureSource.h"
#include "serial/PortList.h"
#include "serial/SerialGate.h"
#include "session/DetectorCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace {

QString noValue() {
    return QString::fromUtf8(panel::NoValue);
}

} // namespace

DetectorSession::DetectorSession(QObject* parent) : DetectorSession(Setup{}, parent) {}

// m_channel is setup.channel when one is given, otherwise the channel over the gate; the routed
// channel starts on it and a replay later swaps its source.
DetectorSession::DetectorSession(const Setup& setup, QObject* parent)
    : QObject(parent), m_clock(setup.clock ? *setup.clock : SystemClock::instance()),
      m_log(m_clock), m_settingsFile(QString::fromLatin1(ProgramBaseName) + QStringLiteral(".ini")),
      m_gate(std::make_unique<SerialGate>(PortCatalog(setup.portRoots, setup.portDetails))),
      m_gateChannel(std::make_unique<GateChannel>(*m_gate)),
      m_channel(setup.channel ? setup.channel : m_gateChannel.get()),
      m_link(std::make_unique<RoutedChannel>(*m_channel)) {
    // The log is started before the tables get it as their problem log.
    m_log.StartLog();
    m_tables.setProblemLog([this](const QString& line) { m_log.WriteLog(line); });
    LinkView& reactions = *this;
    m_cycle = std::make_unique<PollCycle>(*m_link, m_clock, reactions, &m_log);
    m_cycle->useReannounceRequest(m_recording.ReannounceRequest);
    // The command door and the recording files ask connected() through lambdas, so each call sees
    // the session's state at that moment.
    m_commands = std::make_unique<DetectorCommands>(m_cycle->commands(), m_cycle->telemetry(),
                                                    [this] { return connected(); });
    m_analysis = std::make_unique<SignalAnalysis>(m_recording, m_tables);
    m_recorder = std::make_unique<RecordingControl>(m_clock, m_recording, &m_log);
    m_recorder->recorder().files().setDetector(&m_cycle->telemetry(), &m_tables, &m_supply,
                                               [this] { return connected(); });
    m_recorder->recorder().setTables(&m_tables);
    setFrameSink(&m_recorder->recorder());
    // Each identification writes the current port number to the settings file; during a replay
    // rememberPortNumber does nothing.
    m_cycle->setOnIdentified([this] { rememberPortNumber(); });
    m_scheduler = std::make_unique<PollScheduler>(*m_cycle, *m_link);
    // Received bytes wake the scheduler directly; a replay connects its own bytesArrived to the
    // same slot.
    connect(m_gate.get(), &SerialGate::readyRead, m_scheduler.get(),
            &PollScheduler::onBytesArrived);
    // The pace's NoWake is the gate's kNoWake.
    static_assert(receive_pace::NoWake == SerialGate::kNoWake);
    // Without a system that holds the bytes back (Windows), the reads are never batched.
    PollScheduler::ReceivedPull pull;
    // Where the system can hold received bytes back, the scheduler gets a pull that brings them
    // in; otherwise pull stays empty.
    if (SerialGate::canHoldReceivedBytes())
        pull = [gate = m_gate.get()] { gate->takeHeldBytes(); };
    m_scheduler->setWakeControl([gate = m_gate.get()](int bytes) { gate->setWakeThreshold(bytes); },
                                std::move(pull));
    connect(m_gate.get(), &SerialGate::closedByError, this, &DetectorSession::onPortClosedByError);
    // The settings are read after the gate exists, because readSettings sets the catalog's port
    // overrides; the port number then starts as the saved one.
    readSettings();
    m_portNumber = m_settings.comPort;
}

DetectorSession::~DetectorSession() {
    // The scheduler stops first so no further frames arrive; then the frame observer, whose lambda
    // captures this and the sink, is cleared.
    m_scheduler->stop();
    m_cycle->setFrameObserver({});
}

void DetectorSession::startPolling() {
    m_scheduler->start();
}

void DetectorSession::stopPolling() {
    // Order matters: waiting telemetry is read and handled while the port is still open and the
    // scheduler running, then the scheduler stops and the port closes.
    takeWaitingTelemetry();
    m_scheduler->stop();
    m_gate->close();
}

// Telemetry below the count the port waits for is never lost: before the port closes or the
// detector is forgotten, what has come is read and handled (and recorded) as usual.
void DetectorSession::takeWaitingTelemetry() {
    // During a replay the gate is not the source, so only the scheduler's drain runs.
    if (!m_replay)
        m_gate->readWaitingBytes();
    m_scheduler->drain();
    // What waited is handled; the port waits again as the scheduler asks, or it would wake
    // the program for every byte until the pace changed.
    m_gate->setWakeThreshold(m_scheduler->wakeThreshold());
}

void DetectorSession::setWindowVisibility(receive_pace::Visibility visibility) {
    m_scheduler->setVisibility(visibility);
}

receive_pace::Visibility DetectorSession::windowVisibility() const {
    return m_scheduler->visibility();
}

void DetectorSession::endSession() {
    // Polling stops before the recording ends, so telemetry taken in by stopPolling still reaches
    // the recording.
    stopPolling();
    if (m_recording.on())
        m_recorder->endWithProgram();
    emit sessionEnded();
}

void DetectorSession::resetLink() {
    // Waiting telemetry is handled first, while it still belongs to the detector being forgotten;
    // then the cycle goes to EDevNone and resets the link.
    takeWaitingTelemetry();
    m_cycle->setState(EDevNone);
    m_cycle->ResetLink();
}

TelemetryTable& DetectorSession::telemetry() {
    return m_cycle->telemetry();
}

const TelemetryTable& DetectorSession::telemetry() const {
    return m_cycle->telemetry();
}

SignalVerdict DetectorSession::currentReading() const {
    return m_analysis->Markers(telemetry(), momentNow(m_clock));
}

DeviceState DetectorSession::deviceState() const {
    return m_cycle->state();
}

void DetectorSession::setFrameSink(FrameSink* sink) {
    // A null sink detaches the observer; otherwise every frame the cycle reports goes to the sink
    // with the current telemetry table and its line moment.
    if (!sink) {
        m_cycle->setFrameObserver({});
        return;
    }
    m_cycle->setFrameObserver([this, sink](unsigned code, const LineMoment& at) {
        sink->TelemetryFrame(code, m_cycle->telemetry(), at);
    });
}

void DetectorSession::readSettings() {
    // A load failure is only logged; the settings are still taken from the file object and each
    // problem found is logged on its own line.
    if (!m_settingsFile.load())
        m_log.WriteLog(QStringLiteral("Settings file %1 not used: %2")
                           .arg(m_settingsFile.path(), m_settingsFile.loadError()));
    QStringList problems;
    m_settings = readAppSettings(m_settingsFile, &problems);
    for (const QString& line : problems)
        m_log.WriteLog(line);
    m_supply.Kdc = m_settings.kdc;
    m_supply.Urd = m_settings.urd;
    // The rows pp, mp and bp become ThresholdKind 0, 1 and 2, each cell formatted with four
    // decimals.
    const std::array<const std::array<double, AppSettings::ThresholdCodes>*, 3> rows{
        &m_settings.pp, &m_settings.mp, &m_settings.bp};
    for (int k = 0; k < 3; ++k)
        for (int code = 0; code < AppSettings::ThresholdCodes; ++code)
            m_tables.setThresholdCell(ThresholdKind(k), code, FormatFourDecimals((*rows[k])[code]));
    // Length cells are filled for codes FirstLengthCode through LastLengthCode inclusive, row 0
    // from freq0Dist and row 1 from freq1Dist.
    for (int n = AppSettings::FirstLengthCode; n <= AppSettings::LastLengthCode; ++n) {
        m_tables.setLengthCell(0, n, QString::number(m_settings.freq0Dist[n]));
        m_tables.setLengthCell(1, n, QString::number(m_settings.freq1Dist[n]));
    }
    m_gate->catalog().setOverrides(m_settings.portDevices);
    // The stamp is taken after reading, so reloadPortsIfEdited does not re-read a file that has
    // not changed since.
    rememberSettingsStamp();
}

void DetectorSession::rememberPortNumber() {
    // A detector identified from a recording is not on any port.
    if (m_replay)
        return;
    const SettingsWriteResult result = writePortNumber(m_settingsFile, m_portNumber);
    if (!result.ok)
        reportRefusedSettingsWrite(result.error);
}

// --- The page ----------------------------------------------------------------------------

void DetectorSession::showPage(DisplayPage page) {
    // Showing the page already shown does nothing, so pageLeft and pageEntered always name
    // different pages.
    if (page == m_page)
        return;
    const DisplayPage left = m_page;
    m_page = page;
    m_analysis->setPage(page);
    emit pageLeft(left);
    emit pageEntered(page);
    // The alignment page shows the signal instead of the averaged level.
    if (page == DisplayPage::TuneUp) {
        PanelValues values;
        values.averageLevel = noValue();
        emit panelChanged(values);
    }
}

void DetectorSession::chooseHint(int index) {
    announceHint(index);
}

void DetectorSession::suggestHint() {
    const TelemetryTable& t = telemetry();
    emit hintSuggested(::UpdateHint(m_page, t.state(), t.dis(), t.reg()));
}

void DetectorSession::rebuildThresholdLists() {
    const panel::IdentificationLists lists =
        panel::buildIdentificationLists(telemetry().cs(), m_tables);
    for (const QString& note : lists.notes)
        m_log.WriteLog(QStringLiteral("IdentifyDetector: ") + note);
    emit thresholdListsChanged(lists);
}

DetectorSession::HintBatch::HintBatch(DetectorSession& session) : m_session(session) {
    ++m_session.m_hintBatches;
}

// Batches nest: only when the outermost batch ends is the last hint announced inside any of them
// emitted, once; a batch in which nothing was announced emits nothing.
DetectorSession::HintBatch::~HintBatch() {
    if (--m_session.m_hintBatches > 0)
        return;
    if (const std::optional<int> last = std::exchange(m_session.m_batchedHint, std::nullopt))
        emit m_session.hintChosen(*last);
}

void DetectorSession::announceHint(int index) {
    // Inside a batch a newer index replaces the earlier one.
    if (m_hintBatches > 0)
        m_batchedHint = index;
    else
        emit hintChosen(index);
}

// --- The poll cycle's reactions ------------------------------------------------------------

void DetectorSession::ShowMode(unsigned mode) {
    emit modeChanged(mode);
}

// Every Signal message is judged first, whatever page is shown; the pages then draw it, and
// the recording takes the snapshots of what the analysis found.
void DetectorSession::ShowSignal(const LineMoment& at) {
    const SignalVerdict verdict = m_analysis->JudgeSignal(telemetry(), at);
    emit signalJudged(verdict);
    // On the Range page the hint follows every Signal message; suggestHint also runs after every
    // Average message on any page.
    if (m_page == DisplayPage::Range)
        emit hintSuggested(verdict.hint);
    // signal=true lets the recording tell a Signal message from an Average one.
    observe(verdict, true, telemetry().state());
    recordEvents(verdict.events);
    emit messageJudged(verdict.signalPercent, verdict.bpPercent, telemetry().state() == ModeAlarm);
}

void DetectorSession::ReactToAverage(const LineMoment& at) {
    const TelemetryTable& t = telemetry();
    const SignalVerdict verdict = m_analysis->JudgeAverage(t, at);
    const unsigned mode = t.state();
    const unsigned previous = t.previousState();
    emit modeChanged(mode);
    // alignmentLeft fires only on the alignment page and only on a change from alignment to normal
    // or alarm, e.g. previous ModeAlignment and mode ModeAlarm.
    if (m_page == DisplayPage::TuneUp && previous == ModeAlignment &&
        (mode == ModeNormal || mode == ModeAlarm))
        emit alignmentLeft();
    emit averageJudged(verdict, mode, previous);
    suggestHint();
    observe(verdict, false, mode);
    recordEvents(verdict.events);
    emit messageJudged(verdict.signalPercent, verdict.bpPercent, mode == ModeAlarm);
}

void DetectorSession::ReactToSection() {
    const TelemetryTable& t = telemetry();
    PanelValues values;
    values.regulation = panel::regulationText(t.reg(), t.ctrl_pp_mp());
    values.sensitivity = panel::sensitivityText(t, m_tables);
    values.length = panel::sectionLengthText(t.dist());
    emit panelChanged(values);
}

void DetectorSession::ReactToSpeed() {
    const TelemetryTable& t = telemetry();
    PanelValues values;
    values.speed = panel::speedText(t.vel_min(), t.vel_max());
    values.plainLevelColours = true;
    emit panelChanged(values);
}

// The alignment page shows the signal instead of the averaged level.
void DetectorSession::ShowAverageLevel() {
    const TelemetryTable& t = telemetry();
    PanelValues values;
    // The level is blanked in alarm as well as on the alignment page.
    values.averageLevel = m_page == DisplayPage::TuneUp || t.state() == ModeAlarm
                              ? noValue()
                              : panel::averageLevelText(t.ref(), t.aver(), t.amplif());
    emit panelChanged(values);
}

void DetectorSession::ReactToIdentity() {
    const TelemetryTable& t = telemetry();
    PanelValues values;
    values.version = panel::versionText(t.cs(), t.prog());
    values.letter = panel::letterText(t.letter());
    emit panelChanged(values);
    // True when dev is 0 or 1.
    emit identityReported(t.dev() < 2);
}

void DetectorSession::ReactToPower() {
    const TelemetryTable& t = telemetry();
    PanelValues values;
    values.outputType = panel::outputTypeText(t.dev(), t.out());
    values.supply = panel::supplyText(m_supply, t.pwr());
    // Model and address are filled only in the EDevParams state; in any other state those fields
    // stay unset in this PanelValues.
    if (deviceState() == EDevParams) {
        values.model = panel::modelName(t.dev(), t.freq());
        const bool address = panel::showsAddress(t.dev(), t.out());
        values.addressShown = address;
        // When the address is not shown its text is an empty string, not the no-value marker.
        values.address = address ? panel::addressText(t.adr()) : QString();
    }
    emit panelChanged(values);
}

void DetectorSession::ShowPosition() {
    const TelemetryTable& t = telemetry();
    PanelValues values;
    values.position = panel::positionText(t.symbol(), t.number());
    emit panelChanged(values);
    emit positionReported(t.symbol(), t.number());
}

void DetectorSession::IdentifyDetector() {
    rebuildThresholdLists();
    m_commands->detectorIdentified();
    emit detectorIdentified();
}

void DetectorSession::ActivateAlignmentPage() {
    emit alignmentEntered();
}

void DetectorSession::ShowLinkReset() {
    // The wanted mode is dropped so the next detector is not asked for the previous one's mode.
    m_commands->forgetWanted();
    emit linkReset();
    PanelValues values;
    // Every panel field gets the no-value text; linkReset marks this message as a reset.
    for (std::optional<QString>* field :
         {&values.model, &values.version, &values.outputType, &values.letter, &values.address,
          &values.position, &values.length, &values.averageLevel, &values.sensitivity,
          &values.regulation, &values.speed, &values.supply})
        *field = noValue();
    values.linkReset = true;
    emit panelChanged(values);
}

void DetectorSession::SetNote(int index) {
    announceHint(index);
}

void DetectorSession::UpdatePages(DeviceState state) {
    emit linkStateChanged(state);
}

void DetectorSession::ReselectPort() {
    // A recording that has played to its end leaves the link silent: no port to try.
    if (m_replay)
        return;
    // With no replay running, the window is asked to choose a port again.
    emit reselectPortNeeded();
}

bool DetectorSession::IsRecording() const {
    return m_recording.on();
}

void DetectorSession::RecordLinkEvent(LinkEvent event) {
    emit linkEventHappened(event);
    m_recorder->recordLinkEvent(event);
}

void DetectorSession::observe(const SignalVerdict& verdict, bool signal, unsigned mode) {
    // Nothing is built when not recording; otherwise the verdict's time, percentages and threshold
    // flags, with the message kind and mode, go to the recorder.
    if (!m_recording.on())
        return;
    DisturbanceInput message;
    message.ms = verdict.at.ms;
    message.signal = signal;
    message.signalPercent = verdict.signalPercent;
    message.ppExceeded = verdict.ppExceeded;
    message.mpExceeded = verdict.mpExceeded;
    message.bpExceeded = verdict.bpExceeded;
    message.mode = mode;
    m_recorder->judged(message);
}

void DetectorSession::recordEvents(const QStringList& labels) {
    // An empty event list emits nothing and records nothing.
    if (labels.isEmpty())
        return;
    emit eventsFound(labels);
    m_recorder->recordEvents(labels);
}

void DetectorSession::ShowError(const QString& message) {
    emit problem(message);
}

// --- The port ------------------------------------------------------------------------------

// [Ports] edited by hand while the program runs counts from the next re-listing. The file is
// only read again when its time stamp or size changed.
void DetectorSession::reloadPortsIfEdited() {
    const QFileInfo info(m_settingsFile.path());
    // A missing file counts as a null stamp and size -1, so a file that appears or disappears also
    // triggers a reload.
    const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (stamp == m_settingsStamp && size == m_settingsSize)
        return;
    // The stamp is updated before loading, so a file that fails to load is not tried again until
    // it changes once more.
    m_settingsStamp = stamp;
    m_settingsSize = size;
    IniFile fresh(m_settingsFile.path());
    if (!fresh.load())
        return; // half-saved by an editor, or broken: the ports known so far stay
    // m_settingsFile is replaced only by a file that loaded, and the overrides then come from it.
    m_settingsFile = std::move(fresh);
    m_gate->catalog().setOverrides(readPortDevices(m_settingsFile));
}

void DetectorSession::rememberSettingsStamp() {
    // Called after readSettings and after addPortDevice's write, so those reads and writes are not
    // taken for hand edits.
    const QFileInfo info(m_settingsFile.path());
    m_settingsStamp = info.exists() ? info.lastModified() : QDateTime();
    m_settingsSize = info.exists() ? info.size() : -1;
}

// The open port failed: its adapter was pulled out (or the other side of a pseudo-terminal
// closed). Until it is back, or the engineer picks another port, the listing waits for this
// adapter; an observation marks the gap that follows as the adapter's.
void DetectorSession::onPortClosedByError(const QString& reason) {
    m_log.WriteLog(QStringLiteral("Port COM%1 closed: %2").arg(m_portNumber).arg(reason));
    // Without an entry from the last listing, the lost port is rebuilt from the current number,
    // with the gate's device path in both path fields.
    ComPortEntry lost = m_openPort.value_or(ComPortEntry{
        m_portNumber, false, m_gate->devicePath(), m_gate->devicePath(), false, {}, {}, {}, {}});
    // Kept as not present, so listPorts can follow the adapter and still show the port while it is
    // missing.
    lost.Present = false;
    m_lostPort = lost;
    m_openPort.reset();
    m_recorder->portVanished();
}

void DetectorSession::choosePort(int number) {
    // Picking a different number stops following the lost adapter; picking the same one keeps
    // following it.
    if (number != m_portNumber)
        m_lostPort.reset();
    m_portNumber = number;
}

ComPortTable DetectorSession::listPorts() {
    announceHint(hint::ChoosePort);
    // The gate is closed before listing, and a hand-edited settings file is re-read so its [Ports]
    // overrides count in this listing.
    m_gate->close();
    reloadPortsIfEdited();
    ComPortTable listed = m_gate->catalog().EnumComPorts();
    if (m_lostPort)
        followLostAdapter(listed);
    // The listing is kept so openPort can find the entry it opened.
    m_listed = listed;
    return listed;
}

void DetectorSession::followLostAdapter(ComPortTable& listed) {
    const ComPortEntry& lost = *m_lostPort;
    // The number under which the lost adapter appears now; when it differs from the old one the
    // move is logged with the found entry's device path.
    const int number = PortOfLostAdapter(lost, listed);
    if (number != lost.Number) {
        const auto found = std::find_if(listed.cbegin(), listed.cend(),
                                        [number](const auto& e) { return e.Number == number; });
        m_log.WriteLog(QStringLiteral("Port COM%1: its adapter is back as COM%2 (%3)")
                           .arg(lost.Number)
                           .arg(number)
                           .arg(found->devicePath));
    }
    // The current port follows the adapter to its new number, or stays on the old one.
    m_portNumber = number;
    if (number != lost.Number)
        return;
    // The lost port stays in the list, chosen, while it is awaited.
    const auto at = std::find_if(listed.begin(), listed.end(),
                                 [&lost](const auto& e) { return e.Number >= lost.Number; });
    if (at == listed.end() || at->Number != lost.Number)
        listed.insert(at, lost);
}

QString DetectorSession::openPort(int number) {
    m_portNumber = number;
    // m_openPort is cleared on every attempt and set again only when the opened number is present
    // in the last listing.
    m_portOpened = m_gate->open(m_portNumber, BaudRate);
    m_openPort.reset();
    if (m_portOpened) {
        for (const ComPortEntry& entry : std::as_const(m_listed))
            if (entry.Number == number && entry.Present)
                m_openPort = entry;
        // Success clears the lost port and the last logged problem, so a later failure is logged
        // again; the empty string means no problem.
        m_lostPort.reset();
        m_lastLoggedPortProblem.clear();
        return {};
    }
    announceHint(hint::PortNotOpened);
    const QString path = m_gate->devicePath();
    // A number of 0 or less means no port at all: the text then has no failure reason, e.g. a
    // number above 0 gives COM4, then the device path in parentheses if any, then the gate's
    // reason.
    QString text = m_portNumber > 0 ? QStringLiteral("COM%1").arg(m_portNumber)
                                    : QStringLiteral("Нет COM-портов");
    if (!path.isEmpty())
        text += QStringLiteral(" (%1)").arg(path);
    if (m_portNumber > 0)
        text += QStringLiteral(": ") + m_gate->openFailureText();
    // Once per cause: the attempt repeats every 1.2 s while nothing answers.
    if (text != m_lastLoggedPortProblem) {
        m_lastLoggedPortProblem = text;
        m_log.WriteLog(QStringLiteral("Port not opened: ") + text);
    }
    return text;
}

int DetectorSession::addPortDevice(const QString& path) {
    // Returns 0 when the catalog gives no number for the path, leaving overrides and file
    // untouched.
    const ComPortTable table = m_gate->catalog().EnumComPorts();
    const int number = m_gate->catalog().numberForDevice(path, table);
    if (number == 0)
        return 0;
    QMap<int, QString> overrides = m_gate->catalog().overrides();
    overrides.insert(number, path);
    // The override takes effect in memory before the write, so a refused write still leaves it in
    // use for this run.
    m_gate->catalog().setOverrides(overrides);
    const SettingsWriteResult saved = writePortDevice(m_settingsFile, number, path);
    // The stamp is remembered after the program's own write so the next listing does not re-read
    // the file as edited.
    rememberSettingsStamp();
    m_log.WriteLog(QStringLiteral("Port COM%1 added: %2").arg(number).arg(path));
    if (!saved.ok)
        reportRefusedSettingsWrite(saved.error);
    return number;
}

void DetectorSession::reportRefusedSettingsWrite(const QString& error) {
    // A refusal that came without words still names the file.
    const QString message = !error.isEmpty()
                                ? error
                                : QStringLiteral("Не удалось записать файл настроек \"%1\"")
                                      .arg(QDir::toNativeSeparators(
                                          QFileInfo(m_settingsFile.path()).absoluteFilePath()));
    m_log.WriteLog(QStringLiteral("Settings file not written: ") + message);
    // The message goes both to the log and to the window through problem.
    emit problem(message);
}

void DetectorSession::supervisionChanged() {
    m_scheduler->supervisionChanged();
}

// --- Playing a recording -------------------------------------------------------------------

QString DetectorSession::startReplay(const QString& capturePath, double speed, qint64 fromMs) {
    // Returns a message for the window on refusal or failure, and an empty string once the replay
    // has started.
    const QString shown = QDir::toNativeSeparators(QFileInfo(capturePath).absoluteFilePath());
    // The observation watches the detector on the line; played frames would enter its files
    // as the section's, and the line would go unwatched meanwhile.
    if (m_recorder->observing())
        return QStringLiteral("Запись %1 не воспроизводится: идёт наблюдение за извещателем на "
                              "линии. Чтобы воспроизвести запись, остановите наблюдение.")
            .arg(shown);
    QString refusal;
    bool unreadable = false;
    // The source is opened before anything is torn down, so a recording that cannot be played
    // leaves the port and link as they were; unreadable chooses between the two messages.
    std::unique_ptr<CaptureSource> source = OpenCaptureSource(capturePath, &refusal, &unreadable);
    if (!source)
        return (unreadable ? QStringLiteral("Не удалось открыть запись %1: %2")
                           : QStringLiteral("Запись %1 не воспроизводится: %2"))
            .arg(shown, refusal);
    // A running replay is stopped first; stopReplay sets the routed channel back to m_channel and
    // resets the link.
    if (m_replay)
        stopReplay();
    // Telemetry waiting on the port is handled before the port closes, then the link is reset so
    // the recording starts with no detector known.
    takeWaitingTelemetry();
    m_gate->close();
    m_portOpened = false;
    resetLink();
    announceHint(hint::WaitingForDetector);
    m_replayName = QFileInfo(capturePath).fileName();
    m_log.WriteLog(QStringLiteral("Replay of %1: %2 frames, speed %3")
                       .arg(shown)
                       .arg(source->frameCount())
                       .arg(speed));
    m_replay = std::make_unique<ReplayChannel>(m_clock, std::move(source), speed);
    connect(m_replay.get(), &ReplayChannel::bytesArrived, m_scheduler.get(),
            &PollScheduler::onBytesArrived);
    connect(m_replay.get(), &ReplayChannel::finished, this, [this] {
        m_log.WriteLog("Replay finished");
        emit replayChanged();
    });
    // From here the routed channel reads the replay instead of the port.
    m_link->setSource(*m_replay);
    m_recorder->setPlayingRecording(true);
    emit replayChanged();
    m_replay->start();
    // A positive fromMs skips ahead only after the replay has started.
    if (fromMs > 0)
        m_replay->skipTo(fromMs);
    // The scheduler learns of the new source after it is set and running.
    m_scheduler->supervisionChanged();
    return {};
}

void DetectorSession::stopReplay() {
    if (!m_replay)
        return;
    // The replay stops and the routed channel returns to m_channel before the replay object is
    // destroyed; its frame counts are read for the log first.
    m_replay->stop();
    m_link->setSource(*m_channel);
    m_recorder->setPlayingRecording(false);
    m_log.WriteLog(QStringLiteral("Replay stopped after %1 of %2 frames")
                       .arg(m_replay->framesRead())
                       .arg(m_replay->frameCount()));
    m_replay.reset();
    m_replayName.clear();
    emit replayChanged();
    // The link reset at the end forgets the detector that was played.
    resetLink();
}
