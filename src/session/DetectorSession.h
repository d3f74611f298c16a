#pragma once

#include "analysis/HintChoice.h"
#include "analysis/RecordingState.h"
#include "analysis/SignalAnalysis.h"
#include "config/AppSettings.h"
#include "config/IniFile.h"
#include "connection/LinkView.h"
#include "connection/ReceivePace.h"
#include "log/EventLog.h"
#include "protocol/DevicePanel.h"
#include "protocol/Scales.h"
#include "serial/PortCatalog.h"
#include "session/DetectorCommands.h"
#include "session/PanelValues.h"

#include <QDateTime>
#include <QObject>
#include <memory>
#include <optional>

class Clock;
class FrameSink;
class PollCycle;
class PollScheduler;
class RecordingControl;
class ReplayChannel;
class RoutedChannel;
class SerialChannel;
class SerialGate;
class TelemetryTable;

// One detector link and everything that keeps its state: the port (or a recording that
// plays instead), the poll cycle with the telemetry and the command slots, the settings file,
// the log, the scale tables, the recording state and the analysis that judges every message.
// It reacts to the poll cycle itself and publishes what happened; the window and its pages
// subscribe and draw. The page the engineer looks at is pushed in (setPage): the judging and
// the hint depend on it. Window-free: tests drive it with a MemoryChannel and read its signals.
class DetectorSession final : public QObject, private LinkView {
    Q_OBJECT
public:
    static constexpr int BaudRate = 57600;

    // What a test replaces; the program uses the defaults.
    struct Setup {
        const Clock* clock = nullptr;           // the system clock when null
        PortCatalogRoots portRoots;             // where serial devices are listed
        PortCatalog::DetailsSource portDetails; // what the system says of USB adapters
        SerialChannel* channel = nullptr;       // bytes of the link instead of the port's
    };

    explicit DetectorSession(QObject* parent = nullptr);
    explicit DetectorSession(const Setup& setup, QObject* parent = nullptr);
    ~DetectorSession() override;

    // --- The poll timer ----------------------------------------------------------------------
    void startPolling();
    // What the port has received is handled, then no tick runs any more and the port is closed.
    void stopPolling();
    // The program ends: the poll stops, the port closes, then sessionEnded (a running
    // recording stops; an observation is left to be continued at the next start).
    void endSession();
    // The window is minimised or hidden (Hidden), or seen again (Shown): a hidden window's
    // telemetry is read in batches a quarter of a second apart (receive_pace), every frame
    // still with its own moment; commands still go out at once.
    void setWindowVisibility(receive_pace::Visibility visibility);
    receive_pace::Visibility windowVisibility() const;
    // Forgets the detector, as at start-up and when another port is chosen: what it sent and
    // the port holds is handled first; then every subscriber draws the link reset and no
    // command made for it goes out.
    void resetLink();

    // --- What the link holds -----------------------------------------------------------------
    const Clock& clock() const { return m_clock; }
    PollCycle& pollCycle() { return *m_cycle; }
    TelemetryTable& telemetry();
    const TelemetryTable& telemetry() const;
    // The one door for commands to the detector; it owns the mode the program wants.
    DetectorCommands& commands() { return *m_commands; }
    DeviceState deviceState() const;
    bool connected() const { return deviceState() > EDevNone; }
    ScaleTables& scaleTables() { return m_tables; }
    SupplyScale& supplyScale() { return m_supply; }
    AppSettings& settings() { return m_settings; }
    IniFile& settingsFile() { return m_settingsFile; }
    EventLog& eventLog() { return m_log; }
    RecordingState& recordingState() { return m_recording; }
    // The alarm recording: its recorder, files and their writing; the window plugs in the
    // snapshots' picture and the report's writer.
    RecordingControl& recording() { return *m_recorder; }
    SignalAnalysis& signalAnalysis() { return *m_analysis; }
    SerialGate& serialGate() { return *m_gate; }
    // Every good telemetry frame goes to `sink` (nullptr: to nobody) before anyone reacts; the
    // recording's files by default.
    void setFrameSink(FrameSink* sink);

    // --- The page the engineer looks at ------------------------------------------------------
    // The page left hides (pageLeft), then the new one shows (pageEntered); nothing happens
    // when it is the page shown already.
    void showPage(DisplayPage page);
    DisplayPage page() const { return m_page; }
    // The reading of the current telemetry and its marker rows, nothing judged: what a page
    // draws when it catches up outside the message flow (it is shown, a key redraws it).
    SignalVerdict currentReading() const;
    // The hint for the page and the detector's condition (hintSuggested).
    void suggestHint();
    // A page's own hint (hintChosen).
    void chooseHint(int index);
    // While one lives, the hints chosen reach the hint line as one, the last, when the
    // outermost ends. Trying the port again says "waiting", "choose a port" and "not opened"
    // in one go, of which only the last is ever seen: the line and the reason under the port
    // list are left alone instead of laid out and drawn anew every 1.2 s. Nothing connected
    // to hintChosen may throw.
    class HintBatch {
    public:
        explicit HintBatch(DetectorSession& session);
        ~HintBatch();
        HintBatch(const HintBatch&) = delete;
        HintBatch& operator=(const HintBatch&) = delete;

    private:
        DetectorSession& m_session;
    };
    // Identification's lists again (the properties page's Apply changes the tables).
    void rebuildThresholdLists();

    // --- The port ----------------------------------------------------------------------------
    int portNumber() const { return m_portNumber; }
    // The port the engineer chose; the next listing opens it. Another port than the one in use
    // ends the wait for an adapter that went away.
    void choosePort(int number);
    bool portOpened() const { return m_portOpened; }
    // The port closes and the ports present are listed ([Ports] read again when edited by hand).
    // While the adapter of a port that failed while open is awaited, the listing chooses the
    // port to open (PortOfLostAdapter): the same adapter under whatever name it came back, or
    // the lost port itself, listed as absent, but never another port.
    ComPortTable listPorts();
    // Opens port `number` (0: none). Returns why it failed, empty when it opened; a failure is
    // logged once per cause, since the attempt repeats every 1.2 s while nothing answers.
    QString openPort(int number);
    // Adds a device path typed by the engineer to [Ports] under a free number and returns the
    // number (0: no free number). A settings file that cannot be written is told (problem).
    int addPortDevice(const QString& path);

    // --- The settings file -------------------------------------------------------------------
    // A write of the settings file was refused (`error` names the file and says why): it goes
    // into the log and to the engineer (problem), whoever tried the write.
    void reportRefusedSettingsWrite(const QString& error);
    // A port was picked by the engineer: supervision counts from the new state.
    void supervisionChanged();

    // --- Playing a recording -----------------------------------------------------------------
    // Plays a recording's capture ("... Кадры.txt") through the receive path instead of the
    // port, at `speed` times its pace: the detector is identified from it, the judging and a
    // new recording work as with a live detector, and nothing is ever sent. The port is closed
    // meanwhile. Returns why the file cannot be played (empty when it plays).
    // `fromMs`: the capture plays from its first frame at or after this time.
    QString startReplay(const QString& capturePath, double speed = 1.0, qint64 fromMs = 0);
    // Back to the port's bytes (the caller opens the port again).
    void stopReplay();
    bool replaying() const { return m_replay != nullptr; }
    const ReplayChannel* replay() const { return m_replay.get(); }
    QString replayName() const { return m_replayName; }

Q_SIGNALS:
    // The mode box: a mode reported by the detector, ModePause or ModeNoLink.
    void modeChanged(unsigned mode);
    // Every Signal message once judged, whatever page is shown.
    void signalJudged(const SignalVerdict& verdict);
    // Every Average message once judged; `previous` is the mode before it.
    void averageJudged(const SignalVerdict& verdict, unsigned mode, unsigned previous);
    // The events found in one message, recorded right after this signal: the pages bring
    // their drawing up to date for the snapshots.
    void eventsFound(const QStringList& labels);
    // Every judged Signal and Average message: the signal in percent (none without an average
    // level), the БП threshold in percent, and whether the detector reports alarm.
    void messageJudged(std::optional<double> signalPercent, double bpPercent, bool alarm);
    void panelChanged(const PanelValues& values);
    // The detector's identity message: whether the letter can be changed (models 0 and 1).
    void identityReported(bool letterEditable);
    // The detector reported its position designation.
    void positionReported(unsigned symbol, unsigned number);
    // The first complete cycle identified the detector; the Range page's lists for it.
    void detectorIdentified();
    void thresholdListsChanged(const panel::IdentificationLists& lists);
    // The detector entered alignment mode.
    void alignmentEntered();
    // The detector left alignment for normal guarding or alarm while the alignment page was
    // shown: its readings end, and the Range page gets ready as if shown.
    void alignmentLeft();
    void pageLeft(DisplayPage page);
    void pageEntered(DisplayPage page);
    // The detector was forgotten: the panel and the pages show that none is there.
    void linkReset();
    void linkStateChanged(DeviceState state);
    // The hint line shows entry `index` (hint:: constants).
    void hintChosen(int index);
    // The hint for the page and the condition; none: the line keeps what it shows unless it
    // shows a warning whose cause is gone.
    void hintSuggested(std::optional<int> choice);
    // Nobody answered for 1.2 s on the chosen port: list the ports and open it again.
    void reselectPortNeeded();
    // A condition of the link while recording (recorded right after this signal).
    void linkEventHappened(LinkEvent event);
    // A recording started or stopped playing, or played to its end.
    void replayChanged();
    void sessionEnded();
    // Something the engineer must be told (shown after the tick that found it).
    void problem(const QString& message);

private:
    // --- LinkView: the poll cycle's reactions -------------------------------------------------
    void ShowMode(unsigned mode) override;
    void ShowSignal(const LineMoment& at) override;
    void ReactToAverage(const LineMoment& at) override;
    void ReactToSection() override;
    void ReactToSpeed() override;
    void ShowAverageLevel() override;
    void ReactToIdentity() override;
    void ReactToPower() override;
    void ShowPosition() override;
    void IdentifyDetector() override;
    void ActivateAlignmentPage() override;
    void ShowLinkReset() override;
    void SetNote(int index) override;
    void UpdatePages(DeviceState state) override;
    void ReselectPort() override;
    bool IsRecording() const override;
    void RecordLinkEvent(LinkEvent event) override;
    void ShowError(const QString& message) override;

    void takeWaitingTelemetry();
    void readSettings();
    void rememberPortNumber();
    void onPortClosedByError(const QString& reason);
    // While an adapter is awaited: the port to open, and the lost port listed until it is back.
    void followLostAdapter(ComPortTable& listed);
    void recordEvents(const QStringList& labels);
    // An observation's disturbance log follows every judged message (before its events are
    // recorded, so an alarm's snapshot finds its row open).
    void observe(const SignalVerdict& verdict, bool signal, unsigned mode);
    void reloadPortsIfEdited();
    void rememberSettingsStamp();
    // hintChosen now, or when the open batches end.
    void announceHint(int index);

    const Clock& m_clock;
    EventLog m_log;
    IniFile m_settingsFile;
    AppSettings m_settings;
    ScaleTables m_tables;
    SupplyScale m_supply;
    std::unique_ptr<SerialGate> m_gate;
    std::unique_ptr<SerialChannel> m_gateChannel;
    SerialChannel* m_channel = nullptr;
    // What the poll cycle reads: m_channel, or the recording that plays.
    std::unique_ptr<RoutedChannel> m_link;
    std::unique_ptr<ReplayChannel> m_replay;
    QString m_replayName;
    RecordingState m_recording;
    std::unique_ptr<SignalAnalysis> m_analysis;
    std::unique_ptr<RecordingControl> m_recorder;
    std::unique_ptr<PollCycle> m_cycle;
    std::unique_ptr<DetectorCommands> m_commands;
    std::unique_ptr<PollScheduler> m_scheduler;
    DisplayPage m_page = DisplayPage::About;
    int m_hintBatches = 0;
    std::optional<int> m_batchedHint;

    int m_portNumber = 0;
    bool m_portOpened = false;
    // The ports as last listed, the one open now as listed then, and the one lost while open.
    ComPortTable m_listed;
    std::optional<ComPortEntry> m_openPort;
    std::optional<ComPortEntry> m_lostPort;
    QString m_lastLoggedPortProblem;
    // The settings file as last read or written, to notice an edit by hand.
    QDateTime m_settingsStamp;
    qint64 m_settingsSize = -1;
};
