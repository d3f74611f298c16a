#include "window/Main.h"

#include "common/Hints.h"
#include "crossing/CrossingWindow.h"
#include "log/Version.h"
#include "session/DetectorSession.h"
#include "ui_Main.h"
#include "window/AboutPage.h"
#include "window/ErrorBox.h"
#include "window/GuideLocation.h"
#include "window/GuideWindow.h"
#include "window/HintLine.h"
#include "window/InfoPanel.h"
#include "window/PageNavigation.h"
#include "window/Password.h"
#include "window/PortSelector.h"
#include "window/ShortcutTable.h"
#include "window/WindowFonts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHideEvent>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>

// Start-up, in the order the parts depend on each other: the form, the parts (each connects
// itself to the session), the title, the link reset (start-up look), the port list, and the
// poll timer last.
TfmMain::TfmMain(DetectorSession& session, bool startPolling, QWidget* parent)
    : QWidget(parent), ui(new Ui::TfmMain), m_session(session) {
    window_fonts::registerFallbackFonts();
    ui->setupUi(this);
    setFont(window_fonts::interfaceFont());
    m_about = new AboutPage(VersionString(), ui->tsAbout);
    ui->layoutAbout->addWidget(m_about);
    m_about->showLog(session.eventLog().logEnabled(), session.eventLog().path());
    connect(m_about, &AboutPage::guideRequested, this, &TfmMain::showGuide);
    m_guideFolder = guide::findFolder(QCoreApplication::applicationDirPath());

    m_panel = new InfoPanel(*ui, session, this);
    m_hint = new HintLine(*ui->memoNote, session, this);
    m_ports = new PortSelector(*ui->cbComPort, *ui->lPortProblem, session, *this);
    m_pages = new PageNavigation(
        *ui->pcMain, {ui->tsAbout, ui->tsTuneUp, ui->tsRange, ui->tsParams}, session, this);
    m_shortcuts = new ShortcutTable(*this, session);
    m_close = new CloseSequence(session, *this);
    bindOwnShortcuts();

    connect(m_hint, &HintLine::shown, m_ports, &PortSelector::onHintShown);
    connect(&session, &DetectorSession::detectorIdentified, this, &TfmMain::onDetectorIdentified);
    connect(&session, &DetectorSession::linkReset, this, [this] { m_shortcuts->setActive(false); });
    connect(&session, &DetectorSession::pageEntered, this, [this](DisplayPage page) {
        if (page == DisplayPage::About)
            m_session.chooseHint(m_session.connected() ? hint::Empty : hint::WaitingForDetector);
    });
    // The oscillogram controls belong to the Range page: visible exactly while its show
    // handler has run and its hide handler has not.
    connect(&session, &DetectorSession::pageEntered, this, [this](DisplayPage page) {
        if (page == DisplayPage::Range)
            ui->gbOscillogram->setVisible(true);
    });
    connect(&session, &DetectorSession::alignmentLeft, this,
            [this] { ui->gbOscillogram->setVisible(true); });
    connect(&session, &DetectorSession::pageLeft, this, [this](DisplayPage page) {
        if (page == DisplayPage::Range)
            ui->gbOscillogram->setVisible(false);
    });
    connect(&session, &DetectorSession::replayChanged, this, &TfmMain::showTitle);
    connect(&session, &DetectorSession::problem, this,
            [this](const QString& message) { ShowErrorBox(message, this); });

    m_baseTitle = QString::fromUtf8(DesignCaption) + QLatin1Char(' ') + VersionString();
    setWindowTitle(m_baseTitle);

    session.resetLink();
    m_ports->dropDown();

    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    if (startPolling)
        session.startPolling();
}

TfmMain::~TfmMain() {
    // Nothing of the window is drawn from here on.
    m_session.stopPolling();
    // What was placed into the window may still refer to the window's parts; it goes first.
    QList<QPointer<QObject>> placed;
    for (QObject* child : children())
        placed << child;
    for (const QPointer<QObject>& child : std::as_const(placed))
        delete child.data();
    delete ui;
}

void TfmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        tellVisibility();
}

void TfmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tellVisibility();
}

void TfmMain::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide is the system's (a minimised window unmapped): the state says more.
    if (!event->spontaneous())
        tellVisibility();
}

void TfmMain::tellVisibility() {
    m_session.setWindowVisibility(isVisible() && !isMinimized() ? receive_pace::Visibility::Shown
                                                                : receive_pace::Visibility::Hidden);
}

void TfmMain::installTuneUpPage(QWidget* content) {
    ui->layoutTuneUp->addWidget(content);
}

void TfmMain::installRangePage(QWidget* content) {
    ui->layoutRange->addWidget(content);
}

void TfmMain::installParamsPage(QWidget* content) {
    ui->layoutParams->addWidget(content);
}

void TfmMain::installOscillogramControls(QWidget* content) {
    ui->layoutOscillogram->addWidget(content);
}

void TfmMain::setPasswordDialog(TfrmPassword* dialog) {
    m_password = dialog;
}

// The keys of the page control and the access level; the pages bind the others.
void TfmMain::bindOwnShortcuts() {
    ShortcutTable& keys = *m_shortcuts;
    keys.bind("actAboutSelect", std::nullopt, [this] {
        m_pages->setActivePage(Page::About);
        m_session.chooseHint(hint::ChooseMode);
    });
    keys.bind("actTuneUpSelect", std::nullopt, [this] { m_pages->setActivePage(Page::TuneUp); });
    keys.bind("actSetupSelect", std::nullopt, [this] { m_pages->setActivePage(Page::Range); });
    keys.bind("actParamsSelect", std::nullopt, [this] {
        if (m_pages->access() == page_rules::Access::Developer)
            m_pages->setActivePage(Page::Params);
    });
    keys.bind("actEnterPassword", std::nullopt, [this] { enterPassword(); });
    keys.bind("actGuide", std::nullopt, [this] { showGuide(); });
}

void TfmMain::showGuide() {
    QWidget* active = QApplication::activeWindow();
    // F12 in the guide itself leaves the engineer where the reading is.
    if (m_guide && active == m_guide)
        return;
    const bool crossingTest = qobject_cast<CrossingWindow*>(active) != nullptr;
    if (!m_guide) {
        m_guide = new GuideWindow(this);
        connect(m_guide, &GuideWindow::chapterShown, this, [this](const QString& path) {
            const QStringList missing = m_guide->missingImages();
            m_session.eventLog().WriteLog(
                QStringLiteral("Guide: shown %1, images: %2, missing: %3%4")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(m_guide->imageCount())
                    .arg(missing.size())
                    .arg(missing.isEmpty() ? QString()
                                           : QStringLiteral(" (%1)").arg(missing.join(", "))));
        });
    }
    const QString problem =
        m_guideFolder.isEmpty()
            ? guide::notFoundText(guide::folderCandidates(QCoreApplication::applicationDirPath()))
            : m_guide->showChapter(
                  m_guideFolder,
                  guide::chapterFor(m_pages->activePage(), m_session.connected(), crossingTest));
    if (!problem.isEmpty()) {
        m_session.eventLog().WriteLog(QStringLiteral("Guide: not shown: ") + problem);
        ShowErrorBox(problem, this);
    }
}

void TfmMain::enterPassword() {
    if (!m_password)
        m_password = new TfrmPassword(this);
    if (m_password->exec() == TfrmPassword::Yes) {
        m_pages->setAccess(page_rules::Access::Developer);
        showTitle();
    }
    m_pages->updateTabs();
}

// The caption names the developer's access and a recording that plays instead of a port.
void TfmMain::showTitle() {
    QString title = m_baseTitle;
    if (m_pages->access() == page_rules::Access::Developer)
        title += QString::fromUtf8(DeveloperSuffix);
    if (m_session.replaying())
        title += QStringLiteral(" — воспроизведение записи ") + m_session.replayName();
    setWindowTitle(title);
}

void TfmMain::onDetectorIdentified() {
    m_pages->updateTabs();
    if (m_session.telemetry().state() == ModeAlignment) {
        m_pages->setActivePage(Page::TuneUp);
    } else {
        m_pages->setActivePage(Page::Range);
        m_session.suggestHint();
    }
    m_shortcuts->setActive(true);
    focusAfterPortList();
}

// The input focus goes to the control after the port list in tab order.
void TfmMain::focusAfterPortList() {
    QWidget* start = ui->cbComPort;
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this) &&
            isAncestorOf(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// --- Close -------------------------------------------------------------------------------

void TfmMain::closeForTermination() {
    m_close->setTerminating();
    if (m_close->running()) {
        // The running close ends the program: its wait goes on, and its question (if open
        // already) is answered with "close". Quitting now would cut that wait short.
        m_close->run(IfStillAligned::Close);
        return;
    }
    close();
    QCoreApplication::quit();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    // A close already running decides by itself (its wait and question run the event loop).
    const IfStillAligned ifStillAligned =
        m_close->terminating() ? IfStillAligned::Close : IfStillAligned::Ask;
    if (m_close->done() || (!m_close->running() && m_close->run(ifStillAligned)))
        event->accept();
    else
        event->ignore();
}
