#pragma once

#include "SimCommand.h"
#include "SimCrossing.h"
#include "SimInpReplay.h"
#include "SimScenarioRun.h"
#include "SimSettings.h"
#include "SimSignalModel.h"
#include "SimTelemetry.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

#include <array>
#include <memory>
#include <random>

class QSocketNotifier;
class SimPseudoTerminal;
class SimReplaySource;
class SimTruthCsv;

struct SimCounters {
    std::array<qint64, 8> frames{}; // intact frames sent, per message code
    qint64 corruptFrames = 0;       // frames sent with a wrong checksum
    qint64 noiseBytes = 0;          // junk bytes put on the line
    qint64 bytesSent = 0;           // everything written to the port
    qint64 bytesDropped = 0;        // generated while the reader lagged far behind
    qint64 replayBytes = 0;
    qint64 commandsApplied = 0;
    qint64 commandsRefused = 0;
    qint64 commandsRejected = 0;

    qint64 framesTotal() const;
};

// A simulated detector on the master side of a pseudo-terminal (or any non-blocking fd).
//
// It streams telemetry the way the hardware does: Signal frames at a steady rate with the
// cycle of Average, Sensitivity, Section, Speed, Identity, Power and Position frames woven in,
// never faster than 57600 baud 8N1 carries (5760 bytes/s). It reads command frames, applies
// them and shows the new values in its next telemetry. Scenarios (alarm, fault, silence,
// line noise, refusing commands, ...) can be switched at any time. Every event goes to an
// event log, one line each, so that a test can assert on it.
//
// Runs on the Qt event loop of the thread that owns it; nothing happens without one.
class DetectorSimulator : public QObject {
    Q_OBJECT
public:
    static constexpr int LineBytesPerSecond = SimTelemetry::LineBytesPerSecond;
    static constexpr int TickMs = 2;
    // A command frame still incomplete after this much quiet on the line is judged as it is.
    static constexpr int CommandQuietMs = 5;
    static constexpr int LowSupplyPwr = SimTelemetry::LowSupplyPwr;
    static constexpr int OverloadLevel = SimTelemetry::OverloadLevel;
    static constexpr int DefaultChangedHoldMs = 2000;

    // fd: the master side, not owned; -1 runs the detector with nothing attached.
    explicit DetectorSimulator(int fd, const SimSettings& settings = {}, QObject* parent = nullptr);
    ~DetectorSimulator() override;

    // --- Port ---------------------------------------------------------------------------
    void attach(int fd);
    void detach();
    int fd() const { return m_fd; }
    // With a pseudo-terminal given, unplug() closes it (the slave hangs up) and replug()
    // opens a new one; the terminal is not owned.
    void setPseudoTerminal(SimPseudoTerminal* pty) { m_pty = pty; }
    bool unplug();
    bool replug(QString* error = nullptr);
    bool unplugFor(int ms);
    // True while a reader holds the other side open (the stream only flows then).
    bool hasListener() const { return m_listener == Listener::Present; }

    // --- Streaming ----------------------------------------------------------------------
    void start();
    void stop();
    bool isStreaming() const { return m_streaming; }
    void setSignalRate(double perSecond);
    void setSaturate(bool on);
    void setSignalsPerCycleFrame(int count);

    // --- Settings -----------------------------------------------------------------------
    const SimSettings& settings() const { return m_settings; }
    bool setField(const QString& name, int value, QString* error = nullptr);
    // The mode the detector reports now, scenarios included.
    int state() const;

    // --- Scenarios ----------------------------------------------------------------------
    void setAlarm(bool on);
    void setFault(bool on);
    // A flapping alarm: the mode alternates between alarm and normal every `averagesPerPhase`
    // Average messages (0 stops it, leaving the alarm off). Counted in the frames themselves,
    // so every onset is on the line however busy the machine is.
    void setAlarmFlapping(int averagesPerPhase);
    // Alarm onsets sent while flapping, since the last setAlarmFlapping.
    int flappingOnsetsSent() const { return m_flapOnsets; }
    // Settings changed with the detector's own controls: the new values are taken and the
    // detector reports state 4 for holdMs.
    void changeAtDetector(const SimSettings& changed, int holdMs = DefaultChangedHoldMs);
    void silenceFor(int ms);
    void setSilent(bool on);
    bool isSilent() const { return m_silent; }
    // Received-signal noise: standard deviation in percent of the averaged level.
    void setSignalNoise(double percent);
    double signalNoise() const { return m_settings.noisePercent; }
    // Probability per frame of junk bytes before it / of a wrong checksum in it.
    void setLineNoise(double perFrame);
    void setCorruptRate(double perFrame);
    // Refused commands are read and logged but never applied, so never confirmed.
    void setRefusing(bool on);
    void setRefusedCodes(quint8 codeMask); // bit n refuses command code n
    void setLowSupply(bool on);
    void setDis(int condition);
    void setSweep(int periodMs); // 0 stops the sweep
    // A person crosses the section now, `distanceM` from the transmitter, in the way `kind`
    // names (walk, run, bent, crawl, slow), at the kind's speed or `speedMps`. The detector
    // raises its alarm when the fall passes its БП threshold (judged from the fall itself, not
    // from the sampled telemetry) and holds it CrossingAlarmHoldMs after the person has left
    // the beam. False (with the reason) when a
    // crossing is still under way or the kind is unknown.
    bool cross(double distanceM, const QString& kind, std::optional<double> speedMps = {},
               QString* error = nullptr);
    bool isCrossing() const { return m_crossing.has_value(); }
    // Crossings take 1/pace of their real time (a test need not wait for a slow one).
    void setCrossingPace(double pace);
    // Plays the crossings of a plan file one after the other, `gapMs` after the end of each
    // one (and of its alarm); the program's rest and window must fit into that gap.
    bool playPlan(const QString& path, int gapMs, QString* error = nullptr);
    void stopPlan();
    bool isPlayingPlan() const { return !m_plan.isEmpty(); }
    int crossingsStarted() const { return m_crossingsStarted; }
    static constexpr int CrossingAlarmHoldMs = 1000;
    // Replays the frames of a recording's capture, or the candidates of a diagnostic log,
    // instead of the generated telemetry.
    // speed 1 keeps the logged timing, 2 is twice as fast, 0 as fast as the line allows.
    bool replay(const QString& logText, double speed = 1.0, bool loop = false,
                QString* error = nullptr);
    // A text capture, a program log, or any chunk of a compact capture (the set is played
    // from that chunk on, read as it plays).
    bool replayFile(const QString& path, double speed = 1.0, bool loop = false,
                    QString* error = nullptr);
    bool isReplaying() const { return m_replay != nullptr; }

    // --- Long scenarios -----------------------------------------------------------------
    // Plays a scenario from now at the line's pace (the rate and the seed of the settings as
    // they are now) instead of the generated telemetry; the truth table is written to
    // `truthPath` as the events end (none: no table). With `skipQuiet` the stretches without
    // an event are passed over, leaving some quiet before the next event.
    bool playScenario(const simscenario::Scenario& scenario, const QString& truthPath = {},
                      bool skipQuiet = false, QString* error = nullptr);
    void stopScenario();
    // The seed of the next scenario's day and noise.
    void setSeed(quint32 seed);
    bool isPlayingScenario() const { return m_scenario != nullptr; }
    void setScenarioSkipQuiet(bool on);
    const SimScenarioRun* scenarioRun() const { return m_scenario.get(); }

    // --- Observation --------------------------------------------------------------------
    QStringList eventLog() const { return m_log; }
    void clearEventLog() { m_log.clear(); }
    // Called on the simulator's thread right after every write to the port with the total of
    // bytes sent so far: lets a benchmark time when each byte went onto the line.
    void setWriteObserver(std::function<void(qint64 totalBytesSent)> observer) {
        m_writeObserver = std::move(observer);
    }
    // Also appends every event line, time-stamped, to a file.
    bool setLogFile(const QString& path, QString* error = nullptr);
    // The accepted command frames exactly as they came, oldest first.
    QList<QByteArray> receivedCommands() const { return m_commands; }
    const SimCounters& counters() const { return m_counters; }

signals:
    void eventLogged(const QString& line);
    void commandReceived(const QByteArray& frame);
    void portChanged(const QString& slavePath);
    void replayFinished();
    void scenarioFinished();

private:
    enum class Listener { Unknown, Present, Absent };

    void tick();
    void runTimedScenarios(qint64 nowMs);
    void checkListener();
    void setListener(Listener listener);
    void readCommands();
    void judgeQuietLine();
    void handleDecoded(const QList<SimCommandDecoder::Result>& results);
    void applyCommand(const SimCommand& command);
    void generate(double seconds, QByteArray& out);
    void playReplay(double seconds, QByteArray& out);
    void playScenarioFrames();
    void endScenario(const QString& note);
    // The mode set by the simulator's own scenarios (alarm, fault, ...), -1 when none.
    int ownState() const;
    QByteArray nextFrame(qint64 nowMs);
    SimTelemetry::Frame frameOf(int code, qint64 nowMs);
    double levelAt(qint64 nowMs) const;
    int effectiveDis() const;
    void send(const QByteArray& bytes);
    void flushOutput();
    void noteStateChange();
    void logEvent(const QString& text);
    qint64 nowMs() const { return m_clock.elapsed(); }

    SimSettings m_settings;
    int m_fd = -1;
    SimPseudoTerminal* m_pty = nullptr;
    QSocketNotifier* m_readNotifier = nullptr;
    Listener m_listener = Listener::Unknown;

    QElapsedTimer m_clock;
    QTimer m_tickTimer;
    QTimer m_quietTimer;
    qint64 m_lastTickNs = 0;
    double m_byteCredit = 0.0;
    double m_frameCredit = 0.0;
    // The moment the last frame sampled; the next one never samples earlier.
    qint64 m_lastFrameMs = 0;
    int m_patternPos = 0;
    QByteArray m_out;
    std::function<void(qint64)> m_writeObserver;

    SimSignalModel m_signal;
    SimCommandDecoder m_decoder;
    std::mt19937 m_lineRandom;

    bool m_streaming = false;
    bool m_alarm = false;
    qint64 m_alarmSinceMs = 0;
    int m_flapPhase = 0; // Average messages per phase of a flapping alarm, 0: none
    int m_flapAverages = 0;
    int m_flapOnsets = 0;
    bool m_fault = false;
    bool m_alignment = false;
    qint64 m_changedUntilMs = -1;
    bool m_silent = false;
    qint64 m_silentUntilMs = -1;
    double m_lineNoise = 0.0;
    double m_corruptRate = 0.0;
    quint8 m_refusedCodes = 0;
    bool m_lowSupply = false;
    qint64 m_sweepPeriodMs = 0;
    qint64 m_sweepSinceMs = 0;
    qint64 m_replugAtMs = -1;

    struct ActiveCrossing {
        qint64 startMs = 0;
        qint64 durationMs = 0;
        double fall = 0;
        qint64 alarmAtMs = -1; // when the fall passes БП; -1: it never does (or it did)
    };
    std::optional<ActiveCrossing> m_crossing;
    qint64 m_crossingAlarmUntilMs = -1;
    double m_crossingPace = 1.0;
    int m_crossingsStarted = 0;
    QList<simcrossing::Crossing> m_plan;
    int m_planIndex = 0;
    int m_planGapMs = 0;
    qint64 m_planNextMs = -1;
    double crossingFall(qint64 now);
    void runCrossings(qint64 now);

    std::unique_ptr<SimReplaySource> m_replay;
    double m_replayClockMs = 0.0;
    double m_replaySpeed = 1.0;
    bool m_replayLoop = false;

    std::unique_ptr<SimScenarioRun> m_scenario;
    std::unique_ptr<SimTruthCsv> m_truth;
    qint64 m_scenarioSinceNs = 0;

    int m_reportedState = -1;
    QStringList m_log;
    QFile m_logFile;
    QList<QByteArray> m_commands;
    SimCounters m_counters;
};
