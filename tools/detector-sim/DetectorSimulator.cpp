/*
 * Drives a pseudo-terminal master descriptor as if it were a detector on a serial line. A precise
 * timer calls tick, which ends timed conditions, checks whether a reader holds the other side, and
 * then produces outgoing bytes from one of three sources: a long scenario run, a replay of
 * recorded chunks, or generated telemetry frames. Generated and replayed output is rationed by
 * byte and frame credit earned from elapsed time, and all output passes through a bounded pending
 * buffer to the descriptor. Incoming bytes are read when the notifier fires, decoded into
 * commands, and applied to the shared settings unless their code is refused. The reported state
 * layers own flags (fault, alignment, alarm, changed) over the scenario or settings state, and
 * noteStateChange logs each change through logEvent.
 */
#include "DetectorSimulator.h"

#include "SimCaptureReplay.h"
#include "SimCompactCapture.h"
#include "SimPseudoTerminal.h"
#include "SimReplaySource.h"
#include "SimTruth.h"

#include <QSocketNotifier>
#include <QTextStream>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <poll.h>
#include <unistd.h>

namespace {

// Order of the slow frames: one complete cycle of codes 2..7 (ending with Power, which is how
// a listener recognises it), then the position designation.
constexpr std::array<int, 7> kCycle{
    SimTelemetry::Average,  SimTelemetry::Sensitivity, SimTelemetry::Section, SimTelemetry::Speed,
    SimTelemetry::Identity, SimTelemetry::Power,       SimTelemetry::Position};

// Unspent line time is kept for at most this long, so that a late tick does not turn into a
// burst faster than the line.
constexpr double kMaxCreditSeconds = 0.05;
// A reader that falls this far behind loses bytes, as it would on a real line.
constexpr int kMaxPendingOutput = 4096;
// Bound on the in-memory event log; once it is exceeded, logEvent drops the oldest line for each
// new one.
constexpr int kMaxLogLines = 20000;

// Maps a state number to its log label; state & 7 keeps any value inside the eight-entry table, so
// for example 9 is labelled "alarm".
QString stateName(int state) {
    static const char* const names[] = {
        "normal", "alarm",   "alignment", "fault", "changed at detector",
        "state5", "no link", "pause"};
    return QString::fromLatin1(names[state & 7]);
}

QString hexOf(const QByteArray& bytes) {
    return SimTelemetry::hex(bytes);
}

QString onOff(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

// Adds corrupt frames to the per-code counts, because a corrupted frame is counted only in
// corruptFrames and never in frames.
qint64 SimCounters::framesTotal() const {
    qint64 total = corruptFrames;
    for (qint64 n : frames)
        total += n;
    return total;
}

// The signal model and the line randomness take the same seed offset by one, so junk and
// corruption draws do not reuse the signal's sequence.
DetectorSimulator::DetectorSimulator(int fd, const SimSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_signal(settings.seed), m_decoder(settings.cs == 1),
      m_lineRandom(settings.seed + 1) {
    m_clock.start();
    m_tickTimer.setTimerType(Qt::PreciseTimer);
    m_tickTimer.setInterval(TickMs);
    connect(&m_tickTimer, &QTimer::timeout, this, &DetectorSimulator::tick);
    m_quietTimer.setSingleShot(true);
    m_quietTimer.setInterval(CommandQuietMs);
    connect(&m_quietTimer, &QTimer::timeout, this, &DetectorSimulator::judgeQuietLine);
    // The tick reference is taken before the timer starts, so the first tick earns only the time
    // since construction.
    m_lastTickNs = m_clock.nsecsElapsed();
    m_tickTimer.start();
    attach(fd);
    // Recorded last, after attach, so the first noteStateChange compares against the starting
    // state and does not log a change that never happened.
    m_reportedState = state();
}

// A running scenario gets its finish call with a note before the port is detached.
DetectorSimulator::~DetectorSimulator() {
    if (m_scenario)
        endScenario(QStringLiteral("симулятор закрыт до конца события"));
    detach();
}

// --- Port ---------------------------------------------------------------------------------

void DetectorSimulator::attach(int fd) {
    // Detaching first means a previous notifier and bytes queued for an old descriptor never carry
    // over to the new one.
    detach();
    m_fd = fd;
    // Checksum mode is re-applied from the settings, since the cs field may have changed while no
    // port was attached.
    m_decoder.setChecksummed(m_settings.cs == 1);
    // A negative descriptor leaves the simulator without a port; checkListener then reports Absent
    // on every tick.
    if (m_fd < 0)
        return;
    // The notifier is parented to this object and is deleted by detach.
    m_readNotifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &DetectorSimulator::readCommands);
    // Sets the listener state at once, which also enables or disables the notifier.
    checkListener();
}

// Resetting the listener to Unknown makes the next setListener call a transition, so a fresh
// reader is logged as connected.
void DetectorSimulator::detach() {
    delete m_readNotifier;
    m_readNotifier = nullptr;
    m_fd = -1;
    m_out.clear();
    m_quietTimer.stop();
    m_listener = Listener::Unknown;
}

// Only an open pseudo-terminal can be unplugged; detaching first keeps any read or write from
// touching the descriptor being closed.
bool DetectorSimulator::unplug() {
    if (!m_pty || !m_pty->isOpen())
        return false;
    detach();
    m_pty->close();
    logEvent(QStringLiteral("unplug"));
    return true;
}

// A pending timed replug is cancelled first, so a manual replug overrides unplugFor and a failed
// open is not retried automatically.
bool DetectorSimulator::replug(QString* error) {
    if (!m_pty)
        return false;
    m_replugAtMs = -1;
    QString why;
    if (!m_pty->open(&why)) {
        logEvent(QStringLiteral("replug failed: %1").arg(why));
        if (error)
            *error = why;
        return false;
    }
    // The reopened master descriptor replaces the old one, and portChanged carries the slave path
    // so observers learn where to connect.
    attach(m_pty->masterFd());
    logEvent(QStringLiteral("replug %1").arg(m_pty->slavePath()));
    emit portChanged(m_pty->slavePath());
    return true;
}

bool DetectorSimulator::unplugFor(int ms) {
    if (!unplug())
        return false;
    // Negative durations become 0, so the replug happens on the next tick; runTimedScenarios calls
    // replug once nowMs reaches this time.
    m_replugAtMs = nowMs() + std::max(ms, 0);
    return true;
}

void DetectorSimulator::checkListener() {
    if (m_fd < 0) {
        setListener(Listener::Absent);
        return;
    }
    // A zero-timeout poll only inspects the descriptor; a failing poll leaves the listener state
    // as it was.
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return;
    setListener((p.revents & (POLLHUP | POLLERR | POLLNVAL)) ? Listener::Absent
                                                             : Listener::Present);
}

// Equal states return at once, so the log and notifier only change on real transitions.
void DetectorSimulator::setListener(Listener listener) {
    if (listener == m_listener)
        return;
    const bool wasPresent = m_listener == Listener::Present;
    m_listener = listener;
    // A hung-up pty reads as an endless error: stop listening to it until a reader is back.
    if (m_readNotifier)
        m_readNotifier->setEnabled(listener == Listener::Present);
    if (listener == Listener::Present) {
        // Restarting the tick reference keeps the time before the reader arrived from being
        // counted as elapsed time.
        m_lastTickNs = m_clock.nsecsElapsed();
        logEvent(QStringLiteral("listener connected"));
    } else {
        // Pending bytes are discarded instead of being kept for a later reader, as on a line
        // nobody is listening to.
        m_out.clear();
        if (wasPresent)
            logEvent(QStringLiteral("listener gone"));
    }
}

// --- Streaming ----------------------------------------------------------------------------

void DetectorSimulator::start() {
    // Repeated calls do nothing; the tick reference restarts so the first streamed tick does not
    // earn the idle time.
    if (m_streaming)
        return;
    m_streaming = true;
    m_lastTickNs = m_clock.nsecsElapsed();
    logEvent(QStringLiteral("streaming on"));
}

void DetectorSimulator::stop() {
    if (!m_streaming)
        return;
    m_streaming = false;
    logEvent(QStringLiteral("streaming off"));
}

// Clamped to 1..1440 signal frames per second, so 2000 becomes 1440 and 0.5 becomes 1.
void DetectorSimulator::setSignalRate(double perSecond) {
    m_settings.signalRate = std::clamp(perSecond, 1.0, 1440.0);
    logEvent(QStringLiteral("rate %1").arg(m_settings.signalRate));
}

void DetectorSimulator::setSaturate(bool on) {
    m_settings.saturate = on;
    logEvent(QStringLiteral("saturate %1").arg(onOff(on)));
}

// The pattern position restarts because the cycle length depends on this count; with 0 every frame
// is a cycle frame.
void DetectorSimulator::setSignalsPerCycleFrame(int count) {
    m_settings.signalsPerCycleFrame = std::clamp(count, 0, 1000);
    m_patternPos = 0;
    logEvent(QStringLiteral("signals per cycle frame %1").arg(m_settings.signalsPerCycleFrame));
}

// --- Settings -----------------------------------------------------------------------------

bool DetectorSimulator::setField(const QString& name, int value, QString* error) {
    // The old value is read first so the log can show it; it is only dereferenced after setField
    // has accepted the name.
    const auto before = m_settings.field(name);
    if (!m_settings.setField(name, value, error))
        return false;
    logEvent(QStringLiteral("set %1 %2 -> %3").arg(name).arg(*before).arg(value));
    // The cs field alone also switches the decoder between checksummed and plain command frames.
    if (name == QLatin1String("cs"))
        m_decoder.setChecksummed(value == 1);
    noteStateChange();
    return true;
}

// Precedence is fault (3), alignment (2), alarm from a manual flag or a crossing hold (1), then
// changed at detector (4); -1 means no own state and lets state() fall through to the scenario or
// settings.
int DetectorSimulator::ownState() const {
    if (m_fault)
        return 3;
    if (m_alignment)
        return 2;
    if (m_alarm || m_crossingAlarmUntilMs >= 0)
        return 1;
    if (m_changedUntilMs >= 0)
        return 4;
    return -1;
}

int DetectorSimulator::state() const {
    const int own = ownState();
    if (own >= 0)
        return own;
    // With no own state, a running scenario decides the state; otherwise the settings value is
    // used.
    return m_scenario ? m_scenario->state(m_settings) : m_settings.state;
}

// --- Scenarios ----------------------------------------------------------------------------

void DetectorSimulator::setAlarm(bool on) {
    // m_alarmSinceMs restarts on both on and off; frameOf passes the time since it to the signal
    // model only while m_alarm is set.
    m_alarm = on;
    m_alarmSinceMs = nowMs();
    logEvent(QStringLiteral("alarm %1").arg(onOff(on)));
    noteStateChange();
}

// A phase of 0 turns flapping off. The alarm is cleared here directly, without noteStateChange,
// and frameOf's Average case toggles it from then on.
void DetectorSimulator::setAlarmFlapping(int averagesPerPhase) {
    m_flapPhase = std::max(0, averagesPerPhase);
    m_flapAverages = 0;
    m_flapOnsets = 0;
    m_alarm = false;
    logEvent(QStringLiteral("alarm flapping every %1 Average messages").arg(m_flapPhase));
}

void DetectorSimulator::setFault(bool on) {
    m_fault = on;
    logEvent(QStringLiteral("fault %1").arg(onOff(on)));
    noteStateChange();
}

// Each field that differs is copied through setField without an error out-parameter; the held
// deadline keeps state 4 reported until runTimedScenarios clears it.
void DetectorSimulator::changeAtDetector(const SimSettings& changed, int holdMs) {
    QStringList differences;
    for (const QString& name : SimSettings::fieldNames()) {
        const int from = *m_settings.field(name);
        const int to = *changed.field(name);
        if (from != to) {
            differences << QStringLiteral("%1 %2 -> %3").arg(name).arg(from).arg(to);
            m_settings.setField(name, to);
        }
    }
    // Checksum mode is re-applied because the copied fields may include cs.
    m_decoder.setChecksummed(m_settings.cs == 1);
    m_changedUntilMs = nowMs() + std::max(holdMs, 0);
    logEvent(QStringLiteral("changed at detector for %1 ms: %2")
                 .arg(holdMs)
                 .arg(differences.isEmpty() ? QStringLiteral("no value") : differences.join(", ")));
    noteStateChange();
}

void DetectorSimulator::silenceFor(int ms) {
    // Timed silence is ended by runTimedScenarios once the deadline passes.
    m_silent = true;
    m_silentUntilMs = nowMs() + std::max(ms, 0);
    logEvent(QStringLiteral("silence %1 ms").arg(ms));
}

void DetectorSimulator::setSilent(bool on) {
    // Clearing the deadline makes a manual silence last until it is turned off, even if a timed
    // silence was running.
    m_silent = on;
    m_silentUntilMs = -1;
    logEvent(QStringLiteral("silence %1").arg(onOff(on)));
}

void DetectorSimulator::setSignalNoise(double percent) {
    m_settings.noisePercent = std::clamp(percent, 0.0, 100.0);
    logEvent(QStringLiteral("signal noise %1 %").arg(m_settings.noisePercent));
}

void DetectorSimulator::setLineNoise(double perFrame) {
    // Probability per frame that 1 to 3 junk bytes go out before the frame.
    m_lineNoise = std::clamp(perFrame, 0.0, 1.0);
    logEvent(QStringLiteral("noise %1").arg(m_lineNoise));
}

void DetectorSimulator::setCorruptRate(double perFrame) {
    // Probability per frame that one byte of the frame is altered.
    m_corruptRate = std::clamp(perFrame, 0.0, 1.0);
    logEvent(QStringLiteral("corrupt %1").arg(m_corruptRate));
}

void DetectorSimulator::setRefusing(bool on) {
    // Refusing everything sets the bits for all four command codes 0..3.
    setRefusedCodes(on ? 0x0F : 0);
}

void DetectorSimulator::setRefusedCodes(quint8 codeMask) {
    // Only the low four bits count, one per command code; for example mask 0x05 refuses codes 0
    // and 2 and logs "refuse codes 0,2".
    m_refusedCodes = codeMask & 0x0F;
    QStringList codes;
    for (int code = 0; code < 4; ++code) {
        if (m_refusedCodes & (1 << code))
            codes << QString::number(code);
    }
    logEvent(codes.isEmpty() ? QStringLiteral("refuse off")
                             : QStringLiteral("refuse codes %1").arg(codes.join(',')));
}

void DetectorSimulator::setLowSupply(bool on) {
    // Low supply also forces effectiveDis to 3 and replaces the power value in Power frames with
    // LowSupplyPwr.
    m_lowSupply = on;
    logEvent(QStringLiteral("low supply %1").arg(onOff(on)));
}

void DetectorSimulator::setDis(int condition) {
    QString error;
    // Goes through the settings' own validation, so a rejected value leaves dis unchanged and is
    // only logged.
    if (!m_settings.setField(QStringLiteral("dis"), condition, &error)) {
        logEvent(QStringLiteral("dis refused: %1").arg(error));
        return;
    }
    logEvent(QStringLiteral("dis %1").arg(condition));
}

void DetectorSimulator::setSweep(int periodMs) {
    // A period of 0 turns the sweep off; while on, levelAt follows sweepLevel over the time since
    // this call, ignoring dis.
    m_sweepPeriodMs = std::max(periodMs, 0);
    m_sweepSinceMs = nowMs();
    logEvent(m_sweepPeriodMs > 0 ? QStringLiteral("sweep %1 ms").arg(m_sweepPeriodMs)
                                 : QStringLiteral("sweep off"));
}

// --- Crossings ----------------------------------------------------------------------------

bool DetectorSimulator::cross(double distanceM, const QString& kindKey,
                              std::optional<double> speedMps, QString* error) {
    // Checks run in order: known kind, no crossing under way, no scenario, distance within
    // 0..section inclusive, positive speed; the first failure is reported and nothing changes.
    const auto kind = simcrossing::kindOfKey(kindKey);
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!kind)
        return fail(QStringLiteral("unknown kind '%1' (%2)")
                        .arg(kindKey, simcrossing::kindKeys().join(QLatin1Char(' '))));
    if (m_crossing)
        return fail(QStringLiteral("a crossing is still under way"));
    if (m_scenario)
        return fail(QStringLiteral("a scenario is playing: its test person crosses in it"));
    const double section = m_settings.sectionM();
    if (distanceM < 0 || distanceM > section)
        return fail(QStringLiteral("distance %1 m is outside the section of %2 m")
                        .arg(distanceM)
                        .arg(section));
    // Without an explicit speed the kind's own speed is used.
    const double speed = speedMps.value_or(kind->speedMps);
    if (speed <= 0)
        return fail(QStringLiteral("speed must be above 0 m/s"));
    ActiveCrossing c;
    c.startMs = nowMs();
    // Duration comes from speed and pace; the fall's depth from distance, section, posture and
    // speed.
    c.durationMs = simcrossing::durationMs(speed, m_crossingPace);
    c.fall = simcrossing::fallPercent(distanceM, section, kind->posture, speed);
    // A negative result means the fall never passes the deep threshold taken from sensbp, and
    // alarmAtMs -1 marks a crossing that raises no alarm.
    const qint64 past = simcrossing::firstPastMs(c.durationMs, c.fall,
                                                 SimSignalModel::deepPercent(m_settings.sensbp));
    c.alarmAtMs = past >= 0 ? c.startMs + past : -1;
    m_crossing = c;
    ++m_crossingsStarted;
    logEvent(QStringLiteral("crossing %1 m %2 %3 m/s: fall %4 %, %5 ms")
                 .arg(distanceM)
                 .arg(kind->key)
                 .arg(speed)
                 .arg(c.fall, 0, 'f', 1)
                 .arg(c.durationMs));
    return true;
}

void DetectorSimulator::setCrossingPace(double pace) {
    // Zero or negative pace falls back to 1.0.
    m_crossingPace = pace > 0 ? pace : 1.0;
    logEvent(QStringLiteral("crossing pace %1").arg(m_crossingPace));
}

bool DetectorSimulator::playPlan(const QString& path, int gapMs, QString* error) {
    QString problem;
    // A plan that fails to read leaves any current plan untouched.
    const auto crossings = simcrossing::readPlan(path, &problem);
    if (!crossings) {
        if (error)
            *error = problem;
        return false;
    }
    // A new plan replaces the old one from its first entry, which starts one gap after now.
    m_plan = *crossings;
    m_planIndex = 0;
    m_planGapMs = std::max(gapMs, 0);
    m_planNextMs = nowMs() + m_planGapMs;
    logEvent(QStringLiteral("plan %1 crossings, gap %2 ms").arg(m_plan.size()).arg(m_planGapMs));
    return true;
}

void DetectorSimulator::stopPlan() {
    // Only a running plan is stopped and logged; a crossing already under way continues.
    if (m_plan.isEmpty())
        return;
    m_plan.clear();
    m_planNextMs = -1;
    logEvent(QStringLiteral("plan off"));
}

double DetectorSimulator::crossingFall(qint64 now) {
    // Without a crossing the fall is 0, so the signal model sees no beam interruption.
    if (!m_crossing)
        return 0;
    return simcrossing::fallAt(now - m_crossing->startMs, m_crossing->durationMs, m_crossing->fall);
}

// The detector watches its signal continuously, its telemetry only samples it: the alarm starts
// when the crossing's fall passes БП, found from the fall's shape (so a late tick or a sparse
// stream does not hide a short crossing's deepest point), and is held after the person has left
// the beam. The plan's next crossing starts a gap after the last one and its alarm are over.
void DetectorSimulator::runCrossings(qint64 now) {
    // The alarm moment fires once: alarmAtMs is set to -1 afterwards. The hold always ends
    // CrossingAlarmHoldMs after the crossing ends, however early the alarm began, and "alarm on"
    // is logged only when no hold was already running.
    if (m_crossing && m_crossing->alarmAtMs >= 0 && now >= m_crossing->alarmAtMs) {
        if (m_crossingAlarmUntilMs < 0)
            logEvent(QStringLiteral("alarm on (crossing)"));
        m_crossingAlarmUntilMs = m_crossing->startMs + m_crossing->durationMs + CrossingAlarmHoldMs;
        m_crossing->alarmAtMs = -1;
    }
    if (m_crossing && now - m_crossing->startMs >= m_crossing->durationMs) {
        m_crossing.reset();
        logEvent(QStringLiteral("crossing end"));
        if (!m_plan.isEmpty())
            m_planNextMs = std::max(now, m_crossingAlarmUntilMs) + m_planGapMs;
    }
    if (m_crossingAlarmUntilMs >= 0 && now >= m_crossingAlarmUntilMs) {
        m_crossingAlarmUntilMs = -1;
        logEvent(QStringLiteral("alarm off (crossing)"));
    }
    // A plan crossing starts only when no crossing or crossing alarm is active and its scheduled
    // time has come.
    if (m_plan.isEmpty() || m_crossing || m_crossingAlarmUntilMs >= 0 || now < m_planNextMs)
        return;
    const simcrossing::Crossing next = m_plan[m_planIndex];
    QString error;
    // A crossing that cannot be made still uses up its plan entry, so a bad entry never stalls the
    // plan.
    if (!cross(next.distanceM, next.kind, next.speedMps, &error))
        logEvent(QStringLiteral("plan crossing %1 not made: %2").arg(m_planIndex + 1).arg(error));
    if (++m_planIndex >= m_plan.size()) {
        m_plan.clear();
        m_planNextMs = -1;
        logEvent(QStringLiteral("plan end"));
    }
}

bool DetectorSimulator::replay(const QString& logText, double speed, bool loop, QString* error) {
    // A recording's capture or the "Inp:" lines of a diagnostic log.
    SimInpReplay::Result parsed = SimCaptureReplay::isCapture(logText)
                                      ? SimCaptureReplay::parse(logText)
                                      : SimInpReplay::parse(logText);
    // A parse error or a running scenario refuses the replay before anything changes.
    if (!parsed.error.isEmpty() || m_scenario) {
        const QString why = m_scenario ? QStringLiteral("a scenario is playing") : parsed.error;
        if (error)
            *error = why;
        logEvent(QStringLiteral("replay refused: %1").arg(why));
        return false;
    }
    qint64 bytes = 0;
    for (const SimInpReplay::Chunk& c : parsed.chunks)
        bytes += c.bytes.size();
    const qint64 lastMs = parsed.chunks.last().offsetMs;
    // Any current replay is replaced; the replay clock restarts at 0 and streaming is switched on.
    m_replay = std::make_unique<SimListReplay>(parsed.chunks);
    m_replayClockMs = 0.0;
    m_replaySpeed = speed;
    m_replayLoop = loop;
    logEvent(QStringLiteral("replay %1 candidates (%2 rejected), %3 bytes over %4 ms")
                 .arg(parsed.candidates)
                 .arg(parsed.rejected)
                 .arg(bytes)
                 .arg(lastMs));
    start();
    return true;
}

bool DetectorSimulator::replayFile(const QString& path, double speed, bool loop, QString* error) {
    const auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        logEvent(QStringLiteral("replay refused: %1").arg(why));
        return false;
    };
    // Compact captures are read by a source that opens the file itself; text logs go through
    // replay, which checks for a scenario on its own.
    if (simcapture::looksCompact(path)) {
        if (m_scenario)
            return refuse(QStringLiteral("a scenario is playing"));
        auto source = std::make_unique<SimCompactReplay>();
        SimCompactReplay::Summary summary;
        QString why;
        if (!source->open(path, &summary, &why))
            return refuse(why);
        m_replay = std::move(source);
        m_replayClockMs = 0.0;
        m_replaySpeed = speed;
        m_replayLoop = loop;
        logEvent(QStringLiteral("replay compact capture: %1 chunks, %2 frames over %3 ms")
                     .arg(summary.chunks)
                     .arg(summary.frames)
                     .arg(summary.lastMs));
        for (const QString& note : summary.cutNotes)
            logEvent(QStringLiteral("replay: %1").arg(note));
        start();
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // The program writes its log in Windows-1251; the "Inp:" lines and captures are ASCII.
    return replay(QString::fromLatin1(file.readAll()), speed, loop, error);
}

// --- Long scenarios -----------------------------------------------------------------------

bool DetectorSimulator::playScenario(const simscenario::Scenario& scenario,
                                     const QString& truthPath, bool skipQuiet, QString* error) {
    const auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        logEvent(QStringLiteral("scenario refused: %1").arg(why));
        return false;
    };
    // A replay and a scenario never run together; a running scenario is ended before the truth
    // file is opened, so a truth file that fails to open still leaves no scenario.
    if (isReplaying())
        return refuse(QStringLiteral("a replay is under way"));
    if (m_scenario)
        endScenario(QStringLiteral("сценарий заменён до конца события"));
    std::unique_ptr<SimTruthCsv> truth;
    if (!truthPath.isEmpty()) {
        truth = std::make_unique<SimTruthCsv>(QDateTime::currentDateTime(), scenario.startTime);
        QString why;
        if (!truth->open(truthPath, &why))
            return refuse(why);
    }
    m_truth = std::move(truth);
    // The run takes the seed and timing from the settings as they are now; its log and truth
    // callbacks feed logEvent and the truth file.
    m_scenario = std::make_unique<SimScenarioRun>(scenario, m_settings.seed,
                                                  SimScenarioRun::Timing::of(m_settings));
    m_scenario->setSkipQuiet(skipQuiet);
    m_scenario->onLog = [this](const QString& line) {
        logEvent(QStringLiteral("scenario ") + line);
    };
    m_scenario->onTruthRow = [this](const SimTruthRow& row) {
        logEvent(QStringLiteral("scenario truth: event %1 %2: %3")
                     .arg(row.eventNumber)
                     .arg(row.cause(), row.row ? row.row->kindText() : QStringLiteral("—")));
        if (m_truth && !m_truth->append(row))
            logEvent(QStringLiteral("scenario truth not written: %1").arg(m_truth->errorString()));
    };
    // Scenario line time is measured from this moment on the nanosecond clock.
    m_scenarioSinceNs = m_clock.nsecsElapsed();
    logEvent(QStringLiteral("scenario from %1, %2 events over %3%4")
                 .arg(scenario.startTime.toString(QStringLiteral("HH:mm:ss")))
                 .arg(scenario.events.size())
                 .arg(simscenario::formatOffset(scenario.lengthMs))
                 .arg(skipQuiet ? QStringLiteral(", quiet stretches skipped") : QString()));
    start();
    return true;
}

void DetectorSimulator::setSeed(quint32 seed) {
    // The seed is only read when a scenario starts; m_signal and m_lineRandom keep the seeds they
    // got at construction.
    m_settings.seed = seed;
    logEvent(QStringLiteral("seed %1").arg(seed));
}

// The choice is logged even when no scenario is running, in which case nothing changes.
void DetectorSimulator::setScenarioSkipQuiet(bool on) {
    if (m_scenario)
        m_scenario->setSkipQuiet(on);
    logEvent(QStringLiteral("scenario skip-quiet %1").arg(onOff(on)));
}

void DetectorSimulator::stopScenario() {
    if (m_scenario)
        endScenario(QStringLiteral("сценарий остановлен до конца события"));
}

// Callers check m_scenario first, since it is dereferenced here. Resetting the truth writer ends
// its output, and noteStateChange runs because state() falls back to the settings.
void DetectorSimulator::endScenario(const QString& note) {
    m_scenario->finish(note);
    m_scenario.reset();
    m_truth.reset();
    logEvent(QStringLiteral("scenario end"));
    noteStateChange();
    emit scenarioFinished();
}

// Frames go out at their own moments on the line. Frames nobody can take (no reader, the line
// silent, the reader far behind) are lost as on a real line and never judged; the truth is
// of the frames that went out.
void DetectorSimulator::playScenarioFrames() {
    // If line time has run more than 500 ms past the next frame, the backlog is skipped instead of
    // sent as a burst.
    constexpr double MaxLagMs = 500;
    const double lineMs = double(m_clock.nsecsElapsed() - m_scenarioSinceNs) / 1e6;
    if (lineMs - m_scenario->nextLineMs() > MaxLagMs) {
        const qint64 lost = m_scenario->skipFramesUntil(lineMs);
        logEvent(QStringLiteral("scenario fell behind: %1 frames not sent").arg(lost));
    }
    // Scenario frames bypass the byte credit; only these conditions and the pending-buffer bound
    // decide whether a frame can go out.
    const bool canSend = m_streaming && !m_silent && m_listener == Listener::Present && m_fd >= 0;
    SimScenarioRun::Overrides overrides;
    overrides.state = ownState();
    overrides.lowSupply = m_lowSupply;
    QByteArray out;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // Every due frame is taken from the run even when it cannot be sent, so the scenario keeps
    // pace with the line; such frames are neither counted nor marked sent.
    while (!m_scenario->atEnd() && m_scenario->nextLineMs() <= lineMs) {
        const SimScenarioRun::Frame f = m_scenario->next(m_settings, overrides);
        // The margin of 8 leaves room for a frame and its possible junk bytes inside the pending
        // bound.
        if (!canSend || m_out.size() + out.size() + 8 > kMaxPendingOutput)
            continue;
        if (m_lineNoise > 0.0 && chance(m_lineRandom) < m_lineNoise) {
            std::uniform_int_distribution<int> count(1, 3), junk(1, 255);
            for (int n = count(m_lineRandom); n > 0; --n, ++m_counters.noiseBytes)
                out.append(char(junk(m_lineRandom)));
        }
        SimTelemetry::Frame frame = f.bytes;
        const bool corrupt = m_corruptRate > 0.0 && chance(m_lineRandom) < m_corruptRate;
        if (corrupt) {
            std::uniform_int_distribution<int> flip(1, 255);
            // XOR with a value from 1 to 255 always changes the byte, so the frame is reliably
            // corrupt.
            frame[3] = quint8(frame[3] ^ flip(m_lineRandom));
            ++m_counters.corruptFrames;
        } else {
            // The counter index is taken from the top three bits of the frame's second byte.
            ++m_counters.frames[frame[1] >> 5];
            m_scenario->sent(f); // the program skips a corrupt frame, so does its judge
        }
        out.append(SimTelemetry::bytes(frame));
    }
    // The run is told how far the line has got even when no frame was due.
    m_scenario->lineReached(qint64(lineMs));
    // Called even with nothing new, so bytes still pending from earlier ticks get flushed.
    send(out);
    noteStateChange();
    if (m_scenario->atEnd())
        endScenario(QString());
}

// --- Observation --------------------------------------------------------------------------

bool DetectorSimulator::setLogFile(const QString& path, QString* error) {
    // The old file is closed first, so a failed open leaves no log file rather than the previous
    // one; new lines are appended.
    m_logFile.close();
    m_logFile.setFileName(path);
    if (!m_logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, m_logFile.errorString());
        return false;
    }
    return true;
}

// Each line goes to the bounded memory log, to the file with its time of day and an immediate
// flush, and to eventLogged.
void DetectorSimulator::logEvent(const QString& text) {
    m_log.append(text);
    if (m_log.size() > kMaxLogLines)
        m_log.removeFirst();
    if (m_logFile.isOpen()) {
        QTextStream(&m_logFile) << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                                << "  " << text << '\n';
        m_logFile.flush();
    }
    emit eventLogged(text);
}

void DetectorSimulator::noteStateChange() {
    // Only a differing state is logged, with the old and new numbers and the new state's label.
    const int now = state();
    if (now == m_reportedState)
        return;
    logEvent(
        QStringLiteral("state %1 -> %2 (%3)").arg(m_reportedState).arg(now).arg(stateName(now)));
    m_reportedState = now;
}

// --- Commands -----------------------------------------------------------------------------

void DetectorSimulator::readCommands() {
    // Reads are repeated until read reports EAGAIN or EWOULDBLOCK; EINTR retries. End of file or
    // any other error marks the reader absent, which also disables the notifier.
    if (m_fd < 0)
        return;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            handleDecoded(m_decoder.feed(QByteArray(buffer, int(n))));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            setListener(Listener::Absent); // EIO: the reader closed its side
        break;
    }
    // With a partial frame still open, the single-shot timer restarts on every read, so the
    // decoder is flushed only after CommandQuietMs with no further bytes.
    if (m_decoder.hasOpenFrame())
        m_quietTimer.start();
    else
        m_quietTimer.stop();
}

void DetectorSimulator::judgeQuietLine() {
    // Whatever the decoder still holds is judged now, accepted or rejected like any other result.
    handleDecoded(m_decoder.flush());
}

void DetectorSimulator::handleDecoded(const QList<SimCommandDecoder::Result>& results) {
    // Rejected results are only counted and logged. Accepted ones are recorded and emitted even
    // when refused; the refusal depends on the bit of the command's code in m_refusedCodes.
    for (const SimCommandDecoder::Result& r : results) {
        if (!r.accepted) {
            ++m_counters.commandsRejected;
            logEvent(QStringLiteral("rejected [%1] %2").arg(hexOf(r.raw), r.reason));
            continue;
        }
        m_commands.append(r.raw);
        emit commandReceived(r.raw);
        const QString text =
            QStringLiteral("command [%1] %2").arg(hexOf(r.raw), r.command.describe());
        if (m_refusedCodes & (1 << r.command.code)) {
            ++m_counters.commandsRefused;
            logEvent(text + QStringLiteral(" refused"));
            continue;
        }
        ++m_counters.commandsApplied;
        logEvent(text + QStringLiteral(" applied"));
        applyCommand(r.command);
    }
}

void DetectorSimulator::applyCommand(const SimCommand& c) {
    // Commands with codes outside the four cases change nothing but still lead to noteStateChange.
    switch (c.code) {
    case SimCommand::Mode:
        m_settings.adr = c.adr;
        m_settings.ctrl_pp_mp = c.ctrl_pp_mp;
        m_settings.senspp = c.senspp;
        // Only state 0 or 1 changes alignment; any other value is logged and ignored while the
        // rest of the Mode fields are still applied.
        if (c.state == 0 || c.state == 1)
            m_alignment = c.state == 1;
        else
            logEvent(QStringLiteral("o_state %1 has no meaning; mode kept").arg(c.state));
        break;
    case SimCommand::Threshold:
        m_settings.sensmp = c.sensmp;
        m_settings.sensbp = c.sensbp;
        m_settings.letter = c.letter;
        break;
    case SimCommand::Section:
        m_settings.vel_min = c.vel_min;
        m_settings.vel_max = c.vel_max;
        m_settings.dist = c.dist;
        m_settings.reg = c.reg;
        break;
    case SimCommand::Position:
        m_settings.symbol = c.symbol;
        m_settings.number = c.number;
        break;
    }
    noteStateChange();
}

// --- Telemetry ----------------------------------------------------------------------------

void DetectorSimulator::tick() {
    // Elapsed time is measured between ticks on the monotonic clock, not from the timer interval,
    // so late ticks earn their real time.
    const qint64 nowNs = m_clock.nsecsElapsed();
    const double seconds = double(nowNs - m_lastTickNs) / 1e9;
    m_lastTickNs = nowNs;

    // Timed conditions and the listener are updated before any output; a running scenario then
    // takes over output entirely.
    runTimedScenarios(nowNs / 1000000);
    checkListener();
    if (m_scenario) {
        playScenarioFrames();
        return;
    }
    // Without streaming, with silence or without a reader, both credits are zeroed so resuming
    // starts from nothing instead of a burst.
    if (!m_streaming || m_silent || m_listener != Listener::Present) {
        m_byteCredit = 0.0;
        m_frameCredit = 0.0;
        return;
    }
    // Byte credit grows at the line rate and is capped at kMaxCreditSeconds of line time; if the
    // line carried 1000 bytes per second, even a 200 ms late tick would earn at most 50 bytes.
    m_byteCredit = std::min(m_byteCredit + seconds * LineBytesPerSecond,
                            kMaxCreditSeconds * LineBytesPerSecond);
    QByteArray out;
    if (isReplaying())
        playReplay(seconds, out);
    else
        generate(seconds, out);
    send(out);
}

void DetectorSimulator::runTimedScenarios(qint64 now) {
    // Ends are checked in order: silence, changed-at-detector hold, timed replug, then crossings
    // and the plan, and finally any resulting state change is logged.
    if (m_silentUntilMs >= 0 && now >= m_silentUntilMs) {
        m_silent = false;
        m_silentUntilMs = -1;
        logEvent(QStringLiteral("silence end"));
    }
    if (m_changedUntilMs >= 0 && now >= m_changedUntilMs)
        m_changedUntilMs = -1;
    if (m_replugAtMs >= 0 && now >= m_replugAtMs)
        replug();
    runCrossings(now);
    noteStateChange();
}

void DetectorSimulator::generate(double seconds, QByteArray& out) {
    const int perCycleFrame = m_settings.signalsPerCycleFrame;
    constexpr double FrameBytes = 4.0;
    // Signal frames come at signalRate; the cycle frames ride between them.
    const double framesPerSecond = m_settings.saturate ? LineBytesPerSecond / FrameBytes
                                   : perCycleFrame > 0
                                       ? m_settings.signalRate * (perCycleFrame + 1) / perCycleFrame
                                       : m_settings.signalRate;
    // Frame credit is capped at kMaxCreditSeconds worth but never below 2 frames, so low rates can
    // still catch up by one frame.
    if (!m_settings.saturate)
        m_frameCredit = std::min(m_frameCredit + seconds * framesPerSecond,
                                 std::max(2.0, kMaxCreditSeconds * framesPerSecond));
    const qint64 now = nowMs();
    const double periodMs = 1000.0 / framesPerSecond;
    while (m_byteCredit >= FrameBytes && (m_settings.saturate || m_frameCredit >= 1.0)) {
        // Each frame samples the detector at its own moment on the line, the frames still owed
        // spread back from now: a late tick (its event loop was busy) still samples a short
        // crossing through its deepest point, as the detector's steady stream does.
        const double owed = m_settings.saturate ? m_byteCredit / FrameBytes : m_frameCredit;
        // With 3 frames owed and an 8 ms period the frames are stamped now-16, now-8 and now; the
        // max with the last stamp keeps stamps from ever going backwards.
        const qint64 at =
            std::max(m_lastFrameMs, now - qint64(std::max(0.0, owed - 1.0) * periodMs));
        m_lastFrameMs = at;
        const QByteArray bytes = nextFrame(at);
        m_byteCredit -= bytes.size();
        m_frameCredit = m_settings.saturate ? 0.0 : m_frameCredit - 1.0;
        out.append(bytes);
    }
}

QByteArray DetectorSimulator::nextFrame(qint64 now) {
    // Frames come in blocks of signalsPerCycleFrame signal frames followed by one cycle frame
    // taken from kCycle; with 2 signals per block, positions 0 and 1 are Signal, 2 is Average, 3
    // and 4 Signal, 5 Sensitivity, and the pattern repeats after 21 frames.
    const int block = m_settings.signalsPerCycleFrame + 1;
    const int cycleLength = int(kCycle.size()) * block;
    const int pos = m_patternPos % cycleLength;
    m_patternPos = (pos + 1) % cycleLength;
    const int code = (pos % block) < block - 1 ? int(SimTelemetry::Signal) : kCycle[pos / block];

    QByteArray bytes;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // Junk bytes are drawn before the frame and counted separately from frames.
    if (m_lineNoise > 0.0 && chance(m_lineRandom) < m_lineNoise) {
        // Junk never contains 0x00, so it cannot pass for the start of a frame.
        std::uniform_int_distribution<int> count(1, 3), junk(1, 255);
        for (int n = count(m_lineRandom); n > 0; --n)
            bytes.append(char(junk(m_lineRandom)));
        m_counters.noiseBytes += bytes.size();
    }
    SimTelemetry::Frame frame = frameOf(code, now);
    // A corrupt frame still goes out, counted only as corrupt; its code's counter is left alone.
    if (m_corruptRate > 0.0 && chance(m_lineRandom) < m_corruptRate) {
        std::uniform_int_distribution<int> flip(1, 255);
        frame[3] = quint8(frame[3] ^ flip(m_lineRandom));
        ++m_counters.corruptFrames;
    } else {
        ++m_counters.frames[code];
    }
    bytes.append(SimTelemetry::bytes(frame));
    return bytes;
}

SimTelemetry::Frame DetectorSimulator::frameOf(int code, qint64 now) {
    const SimSettings& s = m_settings;
    switch (code) {
    case SimTelemetry::Signal: {
        // The signal sample combines the current level, noise percentage, time since alarm onset
        // (-1 without alarm), the three sensitivities and the crossing's fall at this moment.
        const SimSignalModel::Sample sample =
            m_signal.next(levelAt(now), s.noisePercent, m_alarm ? now - m_alarmSinceMs : -1,
                          {s.senspp, s.sensmp, s.sensbp}, crossingFall(now));
        return SimTelemetry::signal(sample.sig, sample.pp, sample.mp, sample.bp);
    }
    case SimTelemetry::Average:
        if (m_flapPhase > 0) {
            // Average frames are counted and divided by the phase: with phase 3, messages 0..2
            // clear the alarm, 3..5 set it, and so on; m_flapOnsets counts each off-to-on step.
            const bool on = (m_flapAverages++ / m_flapPhase) % 2 == 1;
            m_flapOnsets += on && !m_alarm;
            m_alarm = on;
        }
        // state() is read after the flap update, so this Average frame already carries the new
        // alarm state.
        return SimTelemetry::average(int(std::lround(levelAt(now))), state());
    case SimTelemetry::Sensitivity:
        return SimTelemetry::sensitivity(s.senspp, s.sensmp, s.ctrl_pp_mp);
    case SimTelemetry::Section:
        return SimTelemetry::section(s.sensbp, s.reg, s.dist);
    case SimTelemetry::Speed:
        return SimTelemetry::speed(effectiveDis(), s.ref, s.amplif, s.vel_max, s.vel_min);
    case SimTelemetry::Identity:
        return SimTelemetry::identity(s.cs, s.adr, s.letter, s.prog, s.dev);
    case SimTelemetry::Power:
        // Low supply replaces the configured power value in the frame.
        return SimTelemetry::power(s.freq, s.out, m_lowSupply ? LowSupplyPwr : s.pwr);
    default:
        return SimTelemetry::position(s.symbol, s.number);
    }
}

double DetectorSimulator::levelAt(qint64 now) const {
    // A sweep overrides dis entirely.
    if (m_sweepPeriodMs > 0)
        return SimSignalModel::sweepLevel(now - m_sweepSinceMs, m_sweepPeriodMs);
    switch (effectiveDis()) {
    case 1: // input level too low
        return m_settings.aver / 10.0;
    case 2: // signal above the admissible value
        return OverloadLevel;
    default:
        return m_settings.aver;
    }
}

int DetectorSimulator::effectiveDis() const {
    // Low supply forces condition 3 regardless of the dis setting.
    return m_lowSupply ? 3 : m_settings.dis;
}

void DetectorSimulator::playReplay(double seconds, QByteArray& out) {
    // A speed of 0 or below jumps the replay clock far ahead, so every chunk is due at once and
    // only the byte credit paces them.
    m_replayClockMs += m_replaySpeed > 0.0 ? seconds * 1000.0 * m_replaySpeed : 1e18;
    const SimInpReplay::Chunk* chunk = nullptr;
    // A chunk goes out whole once any credit is left, so credit can go negative: 10 bytes of
    // credit and a 40-byte chunk leave -30, repaid by later ticks.
    while (m_byteCredit > 0.0 && (chunk = m_replay->current()) &&
           chunk->offsetMs <= m_replayClockMs) {
        out.append(chunk->bytes);
        m_byteCredit -= chunk->bytes.size();
        m_counters.replayBytes += chunk->bytes.size();
        m_replay->advance();
    }
    // While chunks remain the replay continues; at the end an error stops it, looping rewinds the
    // clock, and otherwise streaming stops and replayFinished is emitted.
    if (m_replay->current())
        return;
    if (!m_replay->error().isEmpty()) {
        logEvent(QStringLiteral("replay stopped: %1").arg(m_replay->error()));
    } else if (m_replayLoop && m_replay->rewind()) {
        m_replayClockMs = 0.0;
        logEvent(QStringLiteral("replay again"));
        return;
    }
    m_replay.reset();
    logEvent(QStringLiteral("replay end"));
    stop();
    emit replayFinished();
}

void DetectorSimulator::send(const QByteArray& bytes) {
    // Nothing new and nothing pending means no write call at all.
    if (bytes.isEmpty() && m_out.isEmpty())
        return;
    // New bytes are dropped as a whole when they would push the pending buffer past
    // kMaxPendingOutput; older pending bytes are still flushed.
    if (m_out.size() + bytes.size() > kMaxPendingOutput)
        m_counters.bytesDropped += bytes.size();
    else
        m_out.append(bytes);
    flushOutput();
}

void DetectorSimulator::flushOutput() {
    // Partial writes remove only what was written; EAGAIN leaves the rest for the next call, while
    // other errors mark the reader absent, which also clears the pending bytes.
    while (!m_out.isEmpty() && m_fd >= 0) {
        const ssize_t n = ::write(m_fd, m_out.constData(), size_t(m_out.size()));
        if (n > 0) {
            m_counters.bytesSent += n;
            m_out.remove(0, int(n));
            // The observer receives the running total of bytes sent after each successful write.
            if (m_writeObserver)
                m_writeObserver(m_counters.bytesSent);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            setListener(Listener::Absent);
        break;
    }
}
