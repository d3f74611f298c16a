#include "window/WindowPages.h"

#include "charts/OscillogramControls.h"
#include "charts/RangeChartView.h"
#include "charts/RangeOscillogram.h"
#include "common/SafeSave.h"
#include "crossing/CrossingCsv.h"
#include "crossing/CrossingProtocolPdf.h"
#include "crossing/CrossingRun.h"
#include "crossing/CrossingWindow.h"
#include "pages/PropertiesLogic.h"
#include "pages/PropertiesPage.h"
#include "pages/RangeSettingsStrip.h"
#include "pages/TuneUpPage.h"
#include "passport/PassportBox.h"
#include "recording/ObservationJournal.h"
#include "recording/RecordingBox.h"
#include "review/ObservationReport.h"
#include "review/ReviewWindow.h"
#include "session/DetectorSession.h"
#include "thresholds/ThresholdWindow.h"
#include "window/ErrorBox.h"
#include "window/Main.h"
#include "window/PageNavigation.h"
#include "window/PortSelector.h"
#include "window/ShortcutTable.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

WindowPages::WindowPages(TfmMain& window)
    : QObject(&window), m_window(window), m_session(window.session()) {
    m_box = new RecordingBox(m_session.recording());
    m_box->setCaptureWindow(&window);
    m_box->hide();
    // Shown after the poll tick that found it: the link never waits for a dialog.
    connect(
        m_box, &RecordingBox::problemReported, &window,
        [&window](const QString& message) { ShowErrorBox(message, &window); },
        Qt::QueuedConnection);
    m_oscillogram = new RangeOscillogram(m_session.telemetry(), m_session.scaleTables(),
                                         m_session.clock(), &m_session.eventLog(), this);
    m_tuneUp = new TuneUpPage(m_session);

    m_strip = new RangeSettingsStrip(m_session.telemetry(), m_session.commands(),
                                     m_session.scaleTables());
    connect(m_strip, &RangeSettingsStrip::applied, this, [this](bool commandsPending) {
        pushChoices();
        oscillogram().AutoYScale();
        m_box->onSettingsApplied(commandsPending);
    });
    connect(m_strip, &RangeSettingsStrip::addressRepaired, this,
            [this](unsigned reportedAdr, const ModeArgs& sent) {
                m_session.eventLog().WriteLog(
                    QStringLiteral("Address repair: the detector reported address %1, outside "
                                   "1..12; ModeCommand queued with o_adr:%2 and its own "
                                   "o_senspp:%3 o_state:%4 o_ctrl_pp_mp:%5, nothing else")
                        .arg(reportedAdr)
                        .arg(sent.adr)
                        .arg(sent.senspp)
                        .arg(sent.state)
                        .arg(sent.ctrl_pp_mp));
            });
    connect(m_strip, &RangeSettingsStrip::commandNotAccepted, this,
            [this](CommandCode code, const QStringList& settings) {
                const CommandSlot& slot = m_session.commands().slot(code);
                m_session.eventLog().WriteLog(
                    QStringLiteral("Not accepted by the detector for %1 complete cycles (%2): ")
                        .arg(NotAcceptedAfterCycles)
                        .arg(settings.join(QStringLiteral(", "))) +
                    QString::fromLatin1(CommandSlots::DescribeSlot(slot)).trimmed() +
                    QStringLiteral("; it is sent again at every cycle"));
            });

    m_passport = new PassportBox(m_session.clock(), m_session.telemetry(), m_session.scaleTables(),
                                 m_session.supplyScale(), *m_strip,
                                 [this] { return m_session.connected(); });
    connect(
        m_passport, &PassportBox::problemReported, &window,
        [&window](const QString& message) { ShowErrorBox(message, &window); },
        Qt::QueuedConnection);
    recordingFiles().setPassportSource([this] { return m_passport->reportPassport(); });
    recordingFiles().setProposalSource(
        [this] { return m_pendingProposal.forRecording(); },
        [this](int serial) { m_pendingProposal.writtenInRecording(serial); });

    m_properties = new PropertiesPage(m_session.scaleTables(), m_session.supplyScale(),
                                      m_session.settingsFile());
    connect(m_properties, &PropertiesPage::thresholdTablesChanged, m_strip,
            &RangeSettingsStrip::rebuildThresholdLists);
    // The session logs the refusal and the window shows it, as for every settings write.
    connect(m_properties, &PropertiesPage::settingsWriteFailed, &m_session,
            &DetectorSession::reportRefusedSettingsWrite);
    m_properties->loadSettings(m_session.settings());
    oscillogram().SetSamplesPerSec(m_properties->pointsPerSecond());
    pushChoices();
    // The choices the analysis and the oscillogram depend on reach them when they change.
    const auto push = [this] { pushChoices(); };
    if (auto* box =
            m_properties->findChild<QCheckBox*>(QStringLiteral("cbDisplaySignalDuringAlarm")))
        connect(box, &QCheckBox::toggled, this, push);
    if (auto* filter = m_properties->findChild<QComboBox*>(QStringLiteral("cbSelectFilter")))
        connect(filter, &QComboBox::currentIndexChanged, this, push);
    for (auto* group : m_properties->findChildren<QButtonGroup*>())
        connect(group, &QButtonGroup::idToggled, this, push);
    if (auto* regul = m_strip->findChild<QComboBox*>(QStringLiteral("cbRegulRange")))
        connect(regul, &QComboBox::currentIndexChanged, this, push);

    buildCrossingTest();
    connect(m_box, &RecordingBox::reviewRequested, this,
            [this](const QString& journal) { openReview(journal); });
    m_box->setObservationReporter(
        [this](const QString& journal) { writeObservationReport(journal, {}); });
    subscribe();
    bindShortcuts(window.shortcuts());

    window.installTuneUpPage(m_tuneUp);
    window.installRangePage(buildRangePage());
    window.installParamsPage(m_properties);
    window.installOscillogramControls(oscillogram().oscillogramControls());
    oscillogram().Prepare();
}

// The recording outlives the pages: its report no longer asks the passport box.
WindowPages::~WindowPages() {
    recordingFiles().setPassportSource({});
    recordingFiles().setProposalSource({}, {});
}

RecordingFiles& WindowPages::recordingFiles() {
    return m_session.recording().recorder().files();
}

TuneUpPage* WindowPages::tuneUp() const {
    return m_tuneUp;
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

CrossingRun* WindowPages::crossingRun() const {
    return m_run;
}

// The crossing test runs on the session (its judge follows every judged message, its alarm
// recording is the session's); its window shows it. The program's close writes the protocol of
// a run under way before the session ends.
void WindowPages::buildCrossingTest() {
    TfmMain& window = m_window;
    m_run = new CrossingRun(m_session, this);
    m_run->setProtocolWriter(&protocolpdf::Write);
    m_run->setPassportSource(
        [this] { return m_passport ? m_passport->reportPassport() : std::nullopt; });
    // The threshold proposal owed to the next protocol is owed no more once one carries it.
    m_run->setProposalSource([this] { return m_pendingProposal.forProtocol(); });
    connect(m_run, &CrossingRun::protocolWritten, this, [this] {
        if (const std::optional<ProposedThresholds>& p = m_run->lastProtocol().proposal)
            m_pendingProposal.writtenInProtocol(p->serial);
    });
    // The recording box's own switch, so that the box shows the recording the run keeps.
    m_run->setRecordingSwitch([this](bool on) {
        if (m_box->IsRecording() != on)
            m_box->ToggleRecording();
    });
    m_crossing = new CrossingWindow(*m_run, &window);
    m_crossing->setProblemReporter(
        [this](const QString& message) { ShowErrorBox(message, m_crossing); });
    connect(&m_session, &DetectorSession::messageJudged, m_crossing, &CrossingWindow::onMessage);
    connect(m_crossing, &CrossingWindow::thresholdsRequested, this,
            [this](const QString& csv) { openThresholds(csv, {}); });
    connect(&window.closing(), &CloseSequence::ending, m_run, [this](bool terminating) {
        if (!m_run->running() && !m_run->protocolOwed())
            return;
        // Nobody can answer a box while the program ends: the problem is logged by the run,
        // and told at once only to an engineer who closed the window himself.
        m_crossing->setProblemReporter([terminating](const QString& message) {
            if (!terminating)
                ShowErrorBoxNow(message);
        });
        m_run->interrupt(terminating);
    });
}

// The report of an observation, beside its journal; a failure is told with the path.
bool WindowPages::writeObservationReport(const QString& journalPath,
                                         std::optional<double> targetPer30Days) {
    const ObservationRecord record = ObservationRecord::Load(journalPath);
    QString reason = record.error;
    if (reason.isEmpty() &&
        observationreport::Write(record, targetPer30Days.value_or(nuisance::DefaultTargetPer30Days),
                                 &reason)) {
        m_session.eventLog().WriteLog(observationreport::PathOf(record));
        return true;
    }
    ShowErrorBox(safesave::ProblemText(QStringLiteral("Не удалось составить отчёт о наблюдении"),
                                       observationreport::PathOf(record), reason),
                 &m_window);
    return false;
}

namespace {

// A file of the kind its name ends with. The dialog splits a filter's patterns at spaces, so the
// pattern is the suffix's last word ("*наблюдения.txt", not "* Журнал наблюдения.txt").
QString pickFile(QWidget* parent, const QString& title, const QString& kind, const char* suffix) {
    const QString pattern =
        QLatin1Char('*') + QString::fromUtf8(suffix).section(QLatin1Char(' '), -1);
    return QFileDialog::getOpenFileName(parent, title, QDir::currentPath(),
                                        QStringLiteral("%1 (%2)").arg(kind, pattern));
}

QString pickCrossings(QWidget* parent) {
    return pickFile(parent, QStringLiteral("Пересечения проверки участка"),
                    QStringLiteral("Пересечения"), crossingcsv::FileSuffix);
}

QString pickJournal(QWidget* parent, const QString& title) {
    return pickFile(parent, title, QStringLiteral("Журнал наблюдения"),
                    ObservationJournal::FileSuffix);
}

} // namespace

ReviewWindow* WindowPages::openReview(const QString& journalPath) {
    const QString journal = journalPath.isEmpty()
                                ? pickJournal(&m_window, QStringLiteral("Обзор наблюдения"))
                                : journalPath;
    if (journal.isEmpty())
        return nullptr;
    if (!m_review) {
        m_review = new ReviewWindow(m_session.scaleTables(), &m_window);
        m_review->setProblemReporter(
            [this](const QString& message) { ShowErrorBox(message, m_review); });
        // A disturbance is played in the main window, from a little before it.
        connect(m_review, &ReviewWindow::reportRequested, this,
                [this](const QString& journal, double target) {
                    if (writeObservationReport(journal, target))
                        QDesktopServices::openUrl(
                            QUrl::fromLocalFile(observationreport::PathOf(m_review->record())));
                });
        connect(m_review, &ReviewWindow::thresholdsRequested, this,
                [this](const QString& journal) { openThresholds({}, journal); });
        connect(m_review, &ReviewWindow::playRequested, this,
                [this](const QString& chunk, qint64 fromMs) {
                    const QString problem = m_window.ports().startReplay(chunk, 1.0, fromMs);
                    if (!problem.isEmpty())
                        ShowErrorBox(problem, m_review);
                    else
                        m_window.activateWindow();
                });
    }
    if (!m_review->open(journal))
        return m_review;
    m_review->show();
    m_review->raise();
    m_review->activateWindow();
    return m_review;
}

ThresholdWindow* WindowPages::openThresholds(const QString& crossingCsvPath,
                                             const QString& journalPath) {
    QWidget* asking = QApplication::activeWindow() ? QApplication::activeWindow() : &m_window;
    const QString csv = crossingCsvPath.isEmpty() ? pickCrossings(asking) : crossingCsvPath;
    if (csv.isEmpty())
        return nullptr;
    const QString journal = journalPath.isEmpty()
                                ? pickJournal(asking, QStringLiteral("Наблюдение за участком"))
                                : journalPath;
    if (journal.isEmpty())
        return nullptr;
    if (!m_thresholds) {
        m_thresholds = new ThresholdWindow(
            m_session.scaleTables(),
            [this]() -> std::optional<ThresholdWindow::Detector> {
                if (!m_session.connected())
                    return std::nullopt;
                const RangeReport r = ReportOf(m_session.telemetry());
                return ThresholdWindow::Detector{{int(r.senspp), int(r.sensmp), int(r.sensbp)},
                                                 m_strip->selectors().thresholdCodes()};
            },
            &m_window);
        connect(m_thresholds, &ThresholdWindow::toSettingsRequested, this,
                [this](const ProposedThresholds& proposal) {
                    if (const QString refusal = proposalToSettings(proposal); !refusal.isEmpty())
                        ShowErrorBox(refusal, m_thresholds);
                });
        connect(m_thresholds, &ThresholdWindow::otherCrossingsRequested, this, [this] {
            if (const QString csv = pickCrossings(m_thresholds); !csv.isEmpty())
                m_thresholds->open(csv, m_thresholds->observation().journalPath);
        });
        connect(m_thresholds, &ThresholdWindow::otherObservationRequested, this, [this] {
            if (const QString journal =
                    pickJournal(m_thresholds, QStringLiteral("Наблюдение за участком"));
                !journal.isEmpty())
                m_thresholds->open(m_thresholds->crossings().path, journal);
        });
    }
    m_thresholds->open(csv, journal);
    m_thresholds->show();
    m_thresholds->raise();
    m_thresholds->activateWindow();
    return m_thresholds;
}

QString WindowPages::proposalToSettings(ProposedThresholds proposal) {
    if (!m_session.connected())
        return QStringLiteral("Извещатель не подключён: предложение порогов некуда загрузить.");
    if (m_window.pages().activePage() != DisplayPage::Range) {
        if (!m_window.pages().isTabOffered(DisplayPage::Range))
            return QStringLiteral("Страница «Настройки <F3>» сейчас недоступна: предложение "
                                  "порогов не загружено.");
        m_window.pages().setActivePage(DisplayPage::Range);
    }
    RangeReport wanted = ReportOf(m_session.telemetry());
    // Thresholds of their own need special regulation; in special 2 the detector takes only
    // БП, and only БП is asked.
    const bool bpOnly = wanted.reg == 1 && wanted.ctrl_pp_mp == 1;
    if (!bpOnly) {
        wanted.reg = 1;
        wanted.ctrl_pp_mp = 0;
        wanted.senspp = proposal.pp;
        wanted.sensmp = proposal.mp;
    }
    wanted.sensbp = proposal.bp;
    m_strip->loadEdit(wanted, m_session.scaleTables(),
                      QStringLiteral("Из предложения порогов: «Примен.<F5>» изменит это у "
                                     "извещателя"));
    proposal.bpOnly = bpOnly;
    proposal.serial = m_pendingProposal.nextSerial();
    proposal.loaded = m_session.clock().nowLocal();
    m_pendingProposal.put(proposal);
    m_session.eventLog().WriteLog(
        QStringLiteral("Threshold proposal %1 loaded into the Range page as an edit: sensbp:%2%3")
            .arg(proposal.serial)
            .arg(proposal.bp)
            .arg(bpOnly
                     ? QString()
                     : QStringLiteral(" sensmp:%1 senspp:%2").arg(proposal.mp).arg(proposal.pp)));
    m_window.activateWindow();
    m_window.raise();
    return {};
}

// The strip takes the whole width at the top; the recording box stands beside the chart.
QWidget* WindowPages::buildRangePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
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
    m_session.signalAnalysis().setThresholdExcessMode(
        thresholdExcessModeOf(m_properties->thresholdExcessMode()));
    RangeChartModel& model = oscillogram().model();
    model.setSignalDuringAlarm(m_properties->signalDuringAlarm());
    model.setRegulationIndex(m_strip->selectors().regul.position);
    if (auto* filter = m_properties->findChild<QComboBox*>(QStringLiteral("cbSelectFilter")))
        oscillogram().setChosenRate(NumberOfItem(SelectFilterItems(), filter->currentIndex(), 1));
}

// --- What the pages take from the session -------------------------------------------------

void WindowPages::subscribe() {
    DetectorSession* s = &m_session;
    // The alignment page connects itself; the oscillogram's thinning restarts while it takes
    // the signal, so that the Range page does not plot a burst when it comes back.
    connect(s, &DetectorSession::pageEntered, this, [this](DisplayPage page) {
        if (page == DisplayPage::TuneUp)
            oscillogram().TouchLastPlotTime();
        else if (page == DisplayPage::Range)
            tsRangeShow();
        else if (page == DisplayPage::Params)
            m_properties->tsParamsShow();
    });
    connect(s, &DetectorSession::pageLeft, this, [this](DisplayPage page) {
        if (page == DisplayPage::Range)
            m_box->hide();
    });
    // The Range page gets ready as if shown when the detector leaves alignment.
    connect(s, &DetectorSession::alignmentLeft, this, [this] { tsRangeShow(); });
    connect(s, &DetectorSession::signalJudged, this, [this](const SignalVerdict& verdict) {
        if (m_session.page() == DisplayPage::TuneUp)
            oscillogram().TouchLastPlotTime(verdict.at.ms);
        else if (m_session.page() == DisplayPage::Range)
            drawOnRangePage(verdict);
    });
    // An alarm that begins on the Range page is drawn at once (and pauses "show before alarm").
    connect(s, &DetectorSession::averageJudged, this,
            [this](const SignalVerdict& verdict, unsigned mode, unsigned previous) {
                if (previous == ModeAlarm || mode != ModeAlarm ||
                    m_session.page() != DisplayPage::Range)
                    return;
                oscillogram().PauseIfShowingBeforeAlarm();
                drawOnRangePage(verdict);
            });
    // The chart shows the point that caused the events before their snapshots are taken.
    connect(s, &DetectorSession::eventsFound, this, [this] {
        if (m_session.recordingState().on())
            oscillogram().flush();
    });
    connect(s, &DetectorSession::thresholdListsChanged, this,
            [this](const panel::IdentificationLists& lists) {
                m_strip->setThresholdLists({lists.sensitivity, lists.pp, lists.mp, lists.bp});
            });
    connect(s, &DetectorSession::identityReported, m_strip, &RangeSettingsStrip::setLetterEnabled);
    // The address editor follows the panel's address labels.
    connect(s, &DetectorSession::panelChanged, this, [this](const PanelValues& values) {
        if (values.addressShown)
            m_strip->setAddressVisible(*values.addressShown);
    });
    connect(s, &DetectorSession::positionReported, m_strip,
            [this] { m_strip->onPositionMessage(); });
    connect(s, &DetectorSession::linkReset, m_strip, &RangeSettingsStrip::clearPositionSelection);
    // Apply on the properties page is possible only while a detector is connected.
    connect(s, &DetectorSession::detectorIdentified, m_properties,
            [this] { m_properties->setApplyEnabled(true); });
    connect(s, &DetectorSession::linkStateChanged, m_properties,
            [this](DeviceState state) { m_properties->setApplyEnabled(state > EDevNone); });
    m_properties->setApplyEnabled(m_session.connected());
}

// The keys the pages answer.
void WindowPages::bindShortcuts(ShortcutTable& keys) {
    using P = DisplayPage;
    keys.bind("actApply", P::Range, [this] { m_strip->btnApplyRangeClick(); });
    keys.bind("actApply", P::Params, [this] {
        m_properties->btnApplayParamsClick();
        oscillogram().SetSamplesPerSec(m_properties->pointsPerSecond());
    });
    keys.bind("actSaveTrv", P::Range, [this] { m_box->ToggleRecording(); });
    keys.bind("actClear", P::TuneUp, [this] { m_tuneUp->btnTuneUpClearClick(); });
    // F8 resets the recording only while its button is enabled.
    keys.bind("actClear", P::Range, [this] {
        if (m_box->btnClearTrvRangeEnabled())
            m_box->btnClearTrvRangeClick();
    });
    keys.bind("actCrossingTest", P::Range, [this] { m_crossing->open(); });
    RangeOscillogram* chart = &oscillogram();
    keys.bind("actPlayChange", std::nullopt, [chart] { chart->actPlayChangeExecute(); });
    keys.bind("actAutoYScale", std::nullopt, [chart] { chart->actAutoYScaleExecute(); });
    keys.bind("actBottomAxisSlow", std::nullopt, [chart] { chart->sbBottomAxisSlowClick(); });
    keys.bind("actBottomAxisFast", std::nullopt, [chart] { chart->sbBottomAxisFastClick(); });
    keys.bind("actLeftAxisUp", std::nullopt, [chart] { chart->sbLeftAxisUpClick(); });
    keys.bind("actLeftAxisDown", std::nullopt, [chart] { chart->sbLeftAxisDownClick(); });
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
    oscillogram().UpdateRangeChart(m_session.currentReading());
    m_strip->repairAddressOnShow();
    oscillogram().AutoYScale();
    oscillogram().RecalcMaxPointsPerPage();
}

// The red frame follows every message, whether or not the chart plots it.
void WindowPages::drawOnRangePage(const SignalVerdict& verdict) {
    m_passport->onSignal(verdict);
    m_strip->onThresholdsReported();
    oscillogram().UpdateRangeChart(verdict);
}
