/*
 * Builds the program's pages from their parts at start-up, wires the parts' signals to each other
 * and to the window, and then passes the window's Range and properties calls on to the settings
 * strip, recording box, passport box, properties page and oscillogram. The constructor's order
 * matters: the recording box and signal displays come first because later handlers and pushChoices
 * use them, the properties page loads its settings before any choice is pushed, and the crossing
 * window exists before the Range page connects its button. The parts are held through QPointer, so
 * the null checks return false or do nothing once a part is gone.
 */
#include "app/WindowPages.h"

#include "app/ErrorBox.h"
#include "app/Main.h"
#include "charts/OscillogramControls.h"
#include "charts/RangeChartView.h"
#include "charts/RangeOscillogram.h"
#include "charts/SignalDisplays.h"
#include "charts/TuneUpPage.h"
#include "crossing/CrossingWindow.h"
#include "pages/PropertiesLogic.h"
#include "pages/PropertiesPage.h"
#include "pages/RangeSettingsStrip.h"
#include "passport/PassportBox.h"
#include "recording/RecordingBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// The box, strip, passport box and properties page are created without a parent; buildRangePage
// and installParamsPage later place them under widgets that own them.
WindowPages::WindowPages(TfmMain& window) : QObject(&window), m_window(window) {
    m_box = new RecordingBox(window.clock(), window.recordingState(), &window.eventLog());
    m_box->setCaptureWindow(&window);
    // It stays hidden until tsRangeShow shows it, and tsRangeHide hides it again.
    m_box->hide();
    // Shown after the poll tick that found it: the link never waits for a dialog.
    connect(
        m_box, &RecordingBox::problemReported, &window,
        [&window](const QString& message) { ShowErrorBox(message, &window); },
        Qt::QueuedConnection);
    // The displays get this object as their host, so they call back ActivePage, SetNote and
    // ShowAverageLevelUnknown. oscillogram() dereferences m_displays, so nothing may call it
    // before this line.
    m_displays = std::make_unique<SignalDisplays>(window.pollCycle(), window.scaleTables(),
                                                  window.clock(), &window.eventLog(), *this);
    // The recorder's files get pointers into the window's live state and a lambda, so they read
    // the detector and the connection when they write, not as they were at this moment.
    m_box->recorder().files().setDetector(&window.telemetry(), &window.scaleTables(),
                                          &window.supplyScale(),
                                          [&window] { return window.connected(); });
    window.setFrameSink(&m_box->recorder().files());

    m_strip = new RangeSettingsStrip(window.telemetry(), window.commands(), window.scaleTables());
    // After the strip applies: choices are pushed, the Y scale is fitted again, and the box is
    // told whether commands are still waiting to be accepted.
    connect(m_strip, &RangeSettingsStrip::applied, this, [this](bool commandsPending) {
        pushChoices();
        oscillogram().AutoYScale();
        m_box->onSettingsApplied(commandsPending);
    });
    connect(m_strip, &RangeSettingsStrip::addressRepaired, this,
            [&window](unsigned reportedAdr, const ModeArgs& sent) {
                window.eventLog().WriteLog(
                    QStringLiteral("Address repair: the detector reported address %1, outside "
                                   "1..12; ModeCommand queued with o_adr:%2 and its own "
                                   "o_senspp:%3 o_state:%4 o_ctrl_pp_mp:%5, nothing else")
                        .arg(reportedAdr)
                        .arg(sent.adr)
                        .arg(sent.senspp)
                        .arg(sent.state)
                        .arg(sent.ctrl_pp_mp));
            });
    // The log line names the command's slot as CommandSlots describes it, with surrounding
    // whitespace trimmed.
    connect(m_strip, &RangeSettingsStrip::commandNotAccepted, this,
            [&window](CommandCode code, const QStringList& settings) {
                const CommandSlot& slot = window.commands().slot(code);
                window.eventLog().WriteLog(
                    QStringLiteral("Not accepted by the detector for %1 complete cycles (%2): ")
                        .arg(NotAcceptedAfterCycles)
                        .arg(settings.join(QStringLiteral(", "))) +
                    QString::fromLatin1(CommandSlots::DescribeSlot(slot)).trimmed() +
                    QStringLiteral("; it is sent again at every cycle"));
            });

    m_passport =
        new PassportBox(window.clock(), window.telemetry(), window.scaleTables(),
                        window.supplyScale(), *m_strip, [&window] { return window.connected(); });
    connect(
        m_passport, &PassportBox::problemReported, &window,
        [&window](const QString& message) { ShowErrorBox(message, &window); },
        Qt::QueuedConnection);
    // The lambda asks the passport box for its report each time the recorder needs it, so the
    // report is current at writing time.
    m_box->recorder().files().setPassportSource([this] { return m_passport->reportPassport(); });

    m_properties =
        new PropertiesPage(window.scaleTables(), window.supplyScale(), window.settingsFile());
    connect(m_properties, &PropertiesPage::thresholdTablesChanged, m_strip,
            &RangeSettingsStrip::rebuildThresholdLists);
    connect(m_properties, &PropertiesPage::settingsWriteFailed, &window,
            [&window](const QString& message) { ShowErrorBox(message, &window); });
    // Settings are loaded first because the sample rate and pushChoices read them from the page.
    m_properties->loadSettings(window.settings());
    oscillogram().SetSamplesPerSec(m_properties->pointsPerSecond());
    pushChoices();
    // The choices the analysis and the oscillogram depend on reach them when they change.
    const auto push = [this] { pushChoices(); };
    // The widgets are found by object name. If one is missing, its change is not pushed at once
    // and reaches the analysis only at the next pushChoices, such as the next strip apply or the
    // next showing of the Range page.
    if (auto* box =
            m_properties->findChild<QCheckBox*>(QStringLiteral("cbDisplaySignalDuringAlarm")))
        connect(box, &QCheckBox::toggled, this, push);
    if (auto* filter = m_properties->findChild<QComboBox*>(QStringLiteral("cbSelectFilter")))
        connect(filter, &QComboBox::currentIndexChanged, this, push);
    // Any toggle in any button group of the page pushes all the choices again, not only the one
    // that changed.
    for (auto* group : m_properties->findChildren<QButtonGroup*>())
        connect(group, &QButtonGroup::idToggled, this, push);
    if (auto* regul = m_strip->findChild<QComboBox*>(QStringLiteral("cbRegulRange")))
        connect(regul, &QComboBox::currentIndexChanged, this, push);

    // Built before the Range page because that page connects its button to m_crossing.
    buildCrossingTest();

    window.installTuneUpPage(m_displays->tuneUp(), m_displays->tuneUp());
    window.installRangePage(buildRangePage(), this);
    window.installParamsPage(m_properties, this);
    window.installOscillogramControls(oscillogram().oscillogramControls(), &oscillogram());
    // Prepared once its controls are installed in the window.
    oscillogram().Prepare();
}

WindowPages::~WindowPages() = default;

RangeOscillogram& WindowPages::oscillogram() {
    return m_displays->range();
}

RangeSettingsStrip* WindowPages::strip() const {
    return m_strip;
}

RecordingBox* WindowPages::recordingBox() const {
    return m_box;
}

PassportBox* WindowPages::passportBox() const {
    return m_passport;
}

PropertiesPage* WindowPages::properties() const {
    return m_properties;
}

CrossingWindow* WindowPages::crossing() const {
    return m_crossing;
}

// The crossing test follows every judged message and records through the recording box.
void WindowPages::buildCrossingTest() {
    TfmMain& window = m_window;
    // Each length step the detector reports counts 10 m after the first: dist 5 gives (5 − 1) × 10
    // = 40 m.
    constexpr double MetresPerLengthStep = 10;
    CrossingWindow::Detector detector;
    detector.identified = [&window] { return window.connected(); };
    detector.sectionLengthM = [&window] {
        return (double(window.telemetry().dist()) - 1) * MetresPerLengthStep;
    };
    detector.describe = [&window] {
        return DescribeDetector(window.connected(), window.telemetry(), window.scaleTables(),
                                &window.supplyScale());
    };
    // The crossing window records through the same recording box and is owned by the main window.
    m_crossing = new CrossingWindow(window.clock(), detector, m_box, &window);
    // Unlike the box's and passport's problems, these are shown at once, with the crossing window
    // as the error box's parent.
    m_crossing->setProblemReporter(
        [this](const QString& message) { ShowErrorBox(message, m_crossing); });
    connect(&window, &TfmMain::messageJudged, m_crossing, &CrossingWindow::onMessage);
    connect(&window, &TfmMain::crossingTestRequested, m_crossing, &CrossingWindow::open);
}

// The strip takes the whole width at the top; the recording box stands beside the chart.
QWidget* WindowPages::buildRangePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // The chart gets stretch 1 and takes the spare width; the side column keeps its own size, and
    // the final stretch keeps its widgets at the top.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_strip);
    auto* lower = new QHBoxLayout;
    lower->setSpacing(2);
    lower->addWidget(oscillogram().chRange(), 1);
    auto* side = new QVBoxLayout;
    side->addWidget(m_box);
    side->addWidget(m_passport);
    auto* crossing = new QPushButton(QStringLiteral("Проверка <F11>"));
    crossing->setObjectName(QStringLiteral("btnCrossingTest"));
    crossing->setToolTip(QStringLiteral("Проверка участка пересечениями: план, проведение, "
                                        "статистика и протокол"));
    connect(crossing, &QPushButton::clicked, m_crossing, &CrossingWindow::open);
    side->addWidget(crossing);
    side->addStretch(1);
    lower->addLayout(side);
    layout->addLayout(lower, 1);
    return page;
}

// --- Choices pushed to the analysis and the oscillogram ------------------------------------

void WindowPages::pushChoices() {
    // Every choice is read again from the current widgets each time, so repeated calls are
    // harmless and the order of the triggering signals does not matter.
    m_window.signalAnalysis().setThresholdExcessMode(
        thresholdExcessModeOf(m_properties->thresholdExcessMode()));
    RangeChartModel& model = oscillogram().model();
    model.setSignalDuringAlarm(m_properties->signalDuringAlarm());
    model.setRegulationIndex(m_strip->selectors().regul.position);
    if (auto* filter = m_properties->findChild<QComboBox*>(QStringLiteral("cbSelectFilter")))
        oscillogram().setChosenRate(NumberOfItem(SelectFilterItems(), filter->currentIndex(), 1));
}

// --- What the alignment page asks of the window ----------------------------------------------

DisplayPage WindowPages::ActivePage() const {
    return m_window.activePage();
}

void WindowPages::SetNote(int index) {
    m_window.SetNote(index);
}

void WindowPages::ShowAverageLevelUnknown() {
    m_window.ShowAverageLevelUnknown();
}

// --- The Range page ------------------------------------------------------------------------

// Showing the page: thinning restarts, the recording box appears (the window shows the
// oscillogram controls), the strip loads the detector's settings, the chart catches up, an
// address the list cannot show is repaired, and the scales follow the thresholds.
void WindowPages::tsRangeShow() {
    oscillogram().TouchLastPlotTime();
    m_box->show();
    m_strip->loadOnShow();
    pushChoices();
    // The chart catches up with the current reading; its events were recorded when it came.
    oscillogram().UpdateRangeChart(m_window.signalAnalysis().Markers(m_window.telemetry()));
    m_strip->repairAddressOnShow();
    oscillogram().AutoYScale();
    oscillogram().RecalcMaxPointsPerPage();
}

void WindowPages::tsRangeHide() {
    m_box->hide();
}

// The red frame follows every message, whether or not the chart plots it.
bool WindowPages::UpdateRangeChart(const SignalVerdict& verdict) {
    // The passport box and the strip see every verdict before the chart decides whether to plot
    // it; only the chart's answer is returned.
    m_passport->onSignal(verdict);
    m_strip->onThresholdsReported();
    return oscillogram().UpdateRangeChart(verdict);
}

// The chart shows the point that caused the events before their snapshots are taken.
void WindowPages::RecordEvents(const QStringList& labels) {
    // Only while recording: the chart's pending point is drawn before the box takes its snapshots.
    if (m_box->IsRecording())
        oscillogram().flush();
    m_box->RecordEvents(labels);
}

void WindowPages::btnApplyRangeClick() {
    m_strip->btnApplyRangeClick();
}

bool WindowPages::btnClearTrvRangeEnabled() const {
    // False once the box has been destroyed, as well as when its button is disabled.
    return m_box && m_box->btnClearTrvRangeEnabled();
}

void WindowPages::btnClearTrvRangeClick() {
    m_box->btnClearTrvRangeClick();
}

bool WindowPages::IsRecording() const {
    return m_box && m_box->IsRecording();
}

void WindowPages::ToggleRecording() {
    m_box->ToggleRecording();
}

void WindowPages::StopRecording() {
    m_box->StopRecording();
}

void WindowPages::RecordLinkEvent(LinkEvent event) {
    m_box->RecordLinkEvent(event);
}

void WindowPages::SetThresholdLists(const panel::IdentificationLists& lists) {
    // The identification lists are passed to the strip in the order sensitivity, pp, mp, bp.
    m_strip->setThresholdLists({lists.sensitivity, lists.pp, lists.mp, lists.bp});
}

void WindowPages::SetLetterEditable(bool editable) {
    m_strip->setLetterEnabled(editable);
}

void WindowPages::SetAddressEditorVisible(bool visible) {
    m_strip->setAddressVisible(visible);
}

// The symbol and number are not passed on; the strip is only told that a position message came.
void WindowPages::ShowPositionEditor(unsigned, unsigned) {
    m_strip->onPositionMessage();
}

void WindowPages::ClearPositionEditor() {
    m_strip->clearPositionSelection();
}

// --- The properties page -------------------------------------------------------------------

void WindowPages::tsParamsShow() {
    m_properties->tsParamsShow();
}

void WindowPages::btnApplayParamsClick() {
    m_properties->btnApplayParamsClick();
    // The sample rate is read again after Apply, since Apply may have changed it.
    oscillogram().SetSamplesPerSec(m_properties->pointsPerSecond());
}

void WindowPages::SetApplyEnabled(bool enabled) {
    // Does nothing once the page has been destroyed.
    if (m_properties)
        m_properties->setApplyEnabled(enabled);
}
