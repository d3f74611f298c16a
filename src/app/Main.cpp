/*
 * The main window. It builds its controls, binds the keyboard actions, and forwards port choices
 * and replay to the detector session, then shows what the session emits: mode, panel values,
 * judged messages, hints, link events and replay state. Page contents are installed from outside
 * as part pointers, and the m_no… members are used whenever none is installed. Every page change
 * goes through setActivePage, which tells the session the page and runs the old page's hide
 * handler before the new page's show handler. Closing may wait, with the event loop running, for
 * the detector to leave alignment before polling stops.
 */
#include "app/Main.h"

#include "app/AboutPage.h"
#include "app/CloseWait.h"
#include "app/ErrorBox.h"
#include "app/Password.h"
#include "app/WindowFonts.h"
#include "common/Clock.h"
#include "common/Hints.h"
#include "connection/PollCycle.h"
#include "log/Version.h"
#include "protocol/DevicePanel.h"
#include "replay/CaptureReplay.h"
#include "serial/PortList.h"
#include "serial/SerialGate.h"
#include "ui_Main.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

namespace {

QColor colourOf(quint32 rgb) {
    return QColor::fromRgb(QRgb(rgb));
}

// The mode box's colours: a fixed value or the system's own.
QColor colourOf(const panel::PanelColour& colour, const QPalette& system) {
    switch (colour.role) {
    case panel::PanelColour::ButtonFace:
        return system.color(QPalette::Button);
    case panel::PanelColour::WindowText:
        return system.color(QPalette::WindowText);
    case panel::PanelColour::Rgb:
        break;
    }
    return colourOf(colour.rgb);
}

// Both roles are set so that labels, which use WindowText, and line edits, which use Text, take
// the colour alike.
void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QString noValue() {
    return QString::fromUtf8(panel::NoValue);
}

} // namespace

TfmMain::TfmMain(DetectorSession& session, bool startPolling, QWidget* parent)
    : QWidget(parent), ui(new Ui::TfmMain), m_session(session) {
    FormCreate(startPolling);
}

// Polling stops and the session's signals are cut first, so that nothing reaches a half-destroyed
// window. The part pointers go back to the m_no… members before the children are deleted.
TfmMain::~TfmMain() {
    m_session.stopPolling();
    disconnect(&m_session, nullptr, this, nullptr);
    // The pages' contents go with the window's widgets; nothing calls them from here on.
    disconnect(ui->pcMain, nullptr, this, nullptr);
    m_tuneUp = &m_noTuneUp;
    m_range = &m_noRange;
    m_params = &m_noParams;
    m_oscillogram = &m_noOscillogram;
    // What was placed into the window may still refer to the link; it goes first.
    QList<QPointer<QObject>> placed;
    for (QObject* child : children())
        placed << child;
    // QPointer guards each child: if deleting one child also deletes another, that one reads null
    // here and deleting null does nothing.
    for (const QPointer<QObject>& child : std::as_const(placed))
        delete child.data();
    delete ui;
}

// Start-up, in the order the parts depend on each other: controls, the session's signals,
// title, the link reset (start-up look), port list, and the poll timer last.
void TfmMain::FormCreate(bool startPolling) {
    window_fonts::registerFallbackFonts();
    ui->setupUi(this);
    setFont(window_fonts::interfaceFont());
    ui->memoNote->setFont(window_fonts::hintFont());
    // The filter refits the hint font whenever the line is resized.
    ui->memoNote->installEventFilter(this);
    {
        QPalette note = ui->memoNote->palette();
        // The hint line takes the button colour as its base, so it reads as part of the panel
        // rather than as an input field.
        note.setColor(QPalette::Base, note.color(QPalette::Button));
        ui->memoNote->setPalette(note);
    }
    ui->lPortProblem->setFont(window_fonts::interfaceFont());
    setTextColour(ui->lPortProblem, colourOf(0xFF0000));
    // Under the port list, while a recording plays instead of the port.
    m_replayLabel = new QLabel(ui->lPortProblem->parentWidget());
    m_replayLabel->setObjectName(QStringLiteral("lReplay"));
    m_replayLabel->setWordWrap(true);
    m_replayLabel->setMargin(2);
    m_replayLabel->setFont(window_fonts::interfaceFont());
    setTextColour(m_replayLabel, colourOf(0x000080));
    m_replayLabel->hide();
    // If the column is not a box layout, the label stays an unplaced child.
    if (auto* column = qobject_cast<QBoxLayout*>(ui->lPortProblem->parentWidget()->layout()))
        column->insertWidget(column->indexOf(ui->lPortProblem) + 1, m_replayLabel);
    m_about = new AboutPage(VersionString(), ui->tsAbout);
    ui->layoutAbout->addWidget(m_about);

    buildActions();
    connect(ui->pcMain, &QTabWidget::currentChanged, this, &TfmMain::onTabChanged);
    connect(ui->cbComPort, &PortComboBox::aboutToDropDown, this, &TfmMain::cbComPortDropDown);
    // activated fires only on the user's choice, so filling the list in code does not reach this
    // handler.
    connect(ui->cbComPort, &QComboBox::activated, this, [this](int index) {
        if (ui->cbComPort->isReplayEntry(index)) {
            chooseReplay();
        } else if (ui->cbComPort->isOtherPortEntry(index)) {
            chooseOtherPort();
        } else {
            // A port picked while a recording plays ends the playing.
            if (m_session.replaying())
                stopReplay();
            cbComPortChange();
        }
    });

    m_about->showLog(m_session.eventLog().logEnabled(), m_session.eventLog().path());
    subscribe();

    // Level 1 is the plain level. Level 2 is set only after a correct password and unlocks the
    // Params page.
    m_accessLevel = 1;
    m_baseTitle = QString::fromUtf8(DesignCaption) + QLatin1Char(' ') + VersionString();
    setWindowTitle(m_baseTitle);

    // The link is reset before the port list is filled, because filling it also opens the selected
    // port.
    m_session.resetLink();
    cbComPortDropDown();

    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    if (startPolling)
        m_session.startPolling();
}

void TfmMain::subscribe() {
    DetectorSession* s = &m_session;
    connect(s, &DetectorSession::modeChanged, this, &TfmMain::showMode);
    connect(s, &DetectorSession::panelChanged, this, &TfmMain::showPanel);
    connect(s, &DetectorSession::signalJudged, this, &TfmMain::onSignalJudged);
    connect(s, &DetectorSession::averageJudged, this, &TfmMain::onAverageJudged);
    connect(s, &DetectorSession::eventsFound, this, &TfmMain::onEventsFound);
    // The lambdas read m_range at call time, so they reach whatever part is installed by then.
    connect(s, &DetectorSession::identityReported, this,
            [this](bool letterEditable) { m_range->SetLetterEditable(letterEditable); });
    connect(s, &DetectorSession::positionReported, this, [this](unsigned symbol, unsigned number) {
        m_range->ShowPositionEditor(symbol, number);
    });
    connect(s, &DetectorSession::thresholdListsChanged, this,
            [this](const panel::IdentificationLists& lists) { m_range->SetThresholdLists(lists); });
    connect(s, &DetectorSession::detectorIdentified, this, &TfmMain::onDetectorIdentified);
    connect(s, &DetectorSession::alignmentEntered, this, [this] { setActivePage(Page::TuneUp); });
    connect(s, &DetectorSession::linkReset, this, &TfmMain::onLinkReset);
    connect(s, &DetectorSession::linkStateChanged, this,
            qOverload<DeviceState>(&TfmMain::UpdatePages));
    connect(s, &DetectorSession::hintChosen, this, &TfmMain::SetNote);
    connect(s, &DetectorSession::hintSuggested, this, &TfmMain::showHint);
    connect(s, &DetectorSession::reselectPortNeeded, this, &TfmMain::cbComPortChange);
    connect(s, &DetectorSession::linkEventHappened, this, &TfmMain::onLinkEvent);
    connect(s, &DetectorSession::replayChanged, this, &TfmMain::showReplayState);
    connect(s, &DetectorSession::problem, this,
            [this](const QString& message) { ShowErrorBox(message, this); });
}

// --- Installed pages ---------------------------------------------------------------------

void TfmMain::installTuneUpPage(QWidget* content, TuneUpPart* part) {
    // Without a content widget only the part pointer changes, and a null part brings back the
    // m_no… member.
    if (content)
        ui->layoutTuneUp->addWidget(content);
    m_tuneUp = part ? part : &m_noTuneUp;
}

void TfmMain::installRangePage(QWidget* content, RangePart* part) {
    if (content)
        ui->layoutRange->addWidget(content);
    m_range = part ? part : &m_noRange;
}

void TfmMain::installParamsPage(QWidget* content, ParamsPart* part) {
    if (content)
        ui->layoutParams->addWidget(content);
    m_params = part ? part : &m_noParams;
    // The Params page's apply button follows the connection from the moment of installation.
    m_params->SetApplyEnabled(m_session.connected());
}

void TfmMain::installOscillogramControls(QWidget* content, OscillogramPart* part) {
    if (content)
        ui->layoutOscillogram->addWidget(content);
    m_oscillogram = part ? part : &m_noOscillogram;
}

void TfmMain::setPasswordDialog(TfrmPassword* dialog) {
    m_password = dialog;
}

// --- Keyboard actions --------------------------------------------------------------------

void TfmMain::buildActions() {
    struct Binding {
        const char* name;
        QKeySequence key;
        void (TfmMain::*handler)();
    };
    const Binding bindings[] = {
        {"actAboutSelect", Qt::Key_F1, &TfmMain::actAboutSelectExecute},
        {"actTuneUpSelect", Qt::Key_F2, &TfmMain::actTuneUpSelectExecute},
        {"actSetupSelect", Qt::Key_F3, &TfmMain::actSetupSelectExecute},
        {"actApply", Qt::Key_F5, &TfmMain::actApplyExecute},
        {"actSaveTrv", Qt::Key_F6, &TfmMain::actSaveTrvExecute},
        {"actPlayChange", Qt::Key_F7, &TfmMain::actPlayChangeExecute},
        {"actClear", Qt::Key_F8, &TfmMain::actClearExecute},
        {"actParamsSelect", Qt::Key_F9, &TfmMain::actParamsSelectExecute},
        {"actEnterPassword", Qt::Key_F10, &TfmMain::actEnterPasswordExecute},
        {"actAutoYScale", QKeySequence(Qt::CTRL | Qt::Key_Z), &TfmMain::actAutoYScaleExecute},
        {"actCrossingTest", Qt::Key_F11, &TfmMain::actCrossingTestExecute},
        {"actBottomAxisSlow", QKeySequence(Qt::CTRL | Qt::Key_Q), &TfmMain::sbBottomAxisSlowClick},
        {"actBottomAxisFast", QKeySequence(Qt::CTRL | Qt::Key_W), &TfmMain::sbBottomAxisFastClick},
        {"actLeftAxisUp", QKeySequence(Qt::CTRL | Qt::Key_A), &TfmMain::sbLeftAxisUpClick},
        {"actLeftAxisDown", QKeySequence(Qt::CTRL | Qt::Key_S), &TfmMain::sbLeftAxisDownClick},
    };
    // Every action starts disabled and with window context. setShortcutsActive(true), called on
    // detector identification, turns them on.
    for (const Binding& binding : bindings) {
        auto* act = new QAction(this);
        act->setObjectName(QLatin1String(binding.name));
        act->setShortcut(binding.key);
        act->setShortcutContext(Qt::WindowShortcut);
        act->setEnabled(false);
        connect(act, &QAction::triggered, this, binding.handler);
        addAction(act);
        m_actions << act;
    }
    action(QStringLiteral("actEnterPassword"))->setText(QStringLiteral("Введите пароль"));
}

// Searches linearly and returns nullptr when no action has the name.
QAction* TfmMain::action(const QString& objectName) const {
    for (QAction* act : m_actions)
        if (act->objectName() == objectName)
            return act;
    return nullptr;
}

void TfmMain::setShortcutsActive(bool active) {
    m_shortcutsActive = active;
    for (QAction* act : std::as_const(m_actions))
        act->setEnabled(active);
}

// F1 also sets the hint line to ChooseMode.
void TfmMain::actAboutSelectExecute() {
    setActivePage(Page::About);
    SetNote(hint::ChooseMode);
}

void TfmMain::actTuneUpSelectExecute() {
    setActivePage(Page::TuneUp);
}

void TfmMain::actSetupSelectExecute() {
    setActivePage(Page::Range);
}

// F5 applies only on the Range or Params page, and does nothing elsewhere.
void TfmMain::actApplyExecute() {
    if (m_activePage == Page::Range)
        m_range->btnApplyRangeClick();
    else if (m_activePage == Page::Params)
        m_params->btnApplayParamsClick();
}

void TfmMain::actSaveTrvExecute() {
    if (m_activePage == Page::Range)
        m_range->ToggleRecording();
}

void TfmMain::actPlayChangeExecute() {
    m_oscillogram->actPlayChangeExecute();
}

// On Range, F8 clears only while the clear button is enabled.
void TfmMain::actClearExecute() {
    if (m_activePage == Page::TuneUp)
        m_tuneUp->btnTuneUpClearClick();
    else if (m_activePage == Page::Range && m_range->btnClearTrvRangeEnabled())
        m_range->btnClearTrvRangeClick();
}

void TfmMain::actParamsSelectExecute() {
    if (m_accessLevel == 2)
        setActivePage(Page::Params);
}

// The dialog is created on first use unless one was set from outside. UpdatePages runs even when
// the password is refused, so the tabs always match the current level.
void TfmMain::actEnterPasswordExecute() {
    if (!m_password)
        m_password = new TfrmPassword(this);
    if (m_password->exec() == TfrmPassword::Yes) {
        m_accessLevel = 2;
        setWindowTitle(m_baseTitle + QString::fromUtf8(DeveloperSuffix));
        // showReplayState sets the title again with the developer suffix, keeping any replay part.
        showReplayState();
    }
    UpdatePages();
}

void TfmMain::actAutoYScaleExecute() {
    m_oscillogram->actAutoYScaleExecute();
}

void TfmMain::actCrossingTestExecute() {
    // Only on the Range page is the crossing test requested.
    if (m_activePage == Page::Range)
        emit crossingTestRequested();
}

void TfmMain::sbBottomAxisSlowClick() {
    m_oscillogram->sbBottomAxisSlowClick();
}

void TfmMain::sbBottomAxisFastClick() {
    m_oscillogram->sbBottomAxisFastClick();
}

void TfmMain::sbLeftAxisUpClick() {
    m_oscillogram->sbLeftAxisUpClick();
}

void TfmMain::sbLeftAxisDownClick() {
    m_oscillogram->sbLeftAxisDownClick();
}

// --- Pages -------------------------------------------------------------------------------

QWidget* TfmMain::pageWidget(Page page) const {
    switch (page) {
    case Page::About:
        return ui->tsAbout;
    case Page::TuneUp:
        return ui->tsTuneUp;
    case Page::Range:
        return ui->tsRange;
    case Page::Params:
        return ui->tsParams;
    }
    // Any value outside the four pages falls back to the About page.
    return ui->tsAbout;
}

// Tab indices are matched by widget, not by enum order. An index that belongs to no page gives
// About.
TfmMain::Page TfmMain::pageOfIndex(int index) const {
    for (int i = 0; i < PageCount; ++i)
        if (ui->pcMain->widget(index) == pageWidget(Page(i)))
            return Page(i);
    return Page::About;
}

void TfmMain::onTabChanged(int index) {
    // Changes made inside applyOfferedTabs, and the -1 of an empty tab bar, are ignored.
    if (!m_switchingPages && index >= 0)
        setActivePage(pageOfIndex(index));
}

void TfmMain::setActivePage(Page page) {
    {
        // The blocker keeps onTabChanged from running setActivePage again. The tab is set even
        // when the page is unchanged, because the tab bar may have moved by itself.
        const QSignalBlocker blocker(ui->pcMain);
        ui->pcMain->setCurrentWidget(pageWidget(page));
    }
    if (page == m_activePage)
        return;
    const Page left = m_activePage;
    m_activePage = page;
    // The session learns the page before any handler runs, so a hint chosen in a show handler
    // already uses the new page.
    m_session.setPage(page);
    runPageHide(left);
    runPageShow(page);
}

void TfmMain::runPageShow(Page page) {
    switch (page) {
    case Page::About:
        tsAboutShow();
        break;
    case Page::TuneUp:
        m_tuneUp->tsTuneUpShow();
        break;
    case Page::Range:
        runRangeShow();
        break;
    case Page::Params:
        m_params->tsParamsShow();
        break;
    }
}

void TfmMain::runPageHide(Page page) {
    switch (page) {
    case Page::About:
        break;
    case Page::TuneUp:
        m_tuneUp->tsTuneUpHide();
        break;
    case Page::Range:
        // The oscillogram controls are hidden before the Range part's own hide handler runs.
        ui->gbOscillogram->setVisible(false);
        m_range->tsRangeHide();
        break;
    case Page::Params:
        m_params->tsParamsHide();
        break;
    }
}

// The oscillogram controls belong to the Range page and are visible exactly while its show
// handler has run and its hide handler has not.
void TfmMain::runRangeShow() {
    ui->gbOscillogram->setVisible(true);
    m_range->tsRangeShow();
}

void TfmMain::tsAboutShow() {
    SetNote(connected() ? hint::Empty : hint::WaitingForDetector);
}

void TfmMain::UpdatePages() {
    UpdatePages(m_session.deviceState());
}

void TfmMain::UpdatePages(DeviceState state) {
    // Every link state above EDevNone counts as connected.
    const bool isConnected = state > EDevNone;
    std::array<bool, PageCount> offered{true, isConnected, isConnected, false};
    // Example: connected at level 1 gives About, TuneUp and Range, and Range becomes active. At
    // level 2 Params is offered too and becomes active. Disconnected gives About only, so
    // applyOfferedTabs moves there. A connected call at level 1 makes Range active each time.
    if (m_accessLevel == 2) {
        offered[std::size_t(Page::Params)] = isConnected;
        m_params->SetApplyEnabled(isConnected);
    }
    applyOfferedTabs(offered);
    if (m_accessLevel == 2 && offered[std::size_t(Page::Params)])
        setActivePage(Page::Params);
    else if (m_accessLevel != 2 && offered[std::size_t(Page::Range)])
        setActivePage(Page::Range);
}

// Shows and hides tabs. When the active page is left without a tab, the page control moves to
// the offered tab that now stands where the active one stood, or to the last offered tab.
void TfmMain::applyOfferedTabs(const std::array<bool, PageCount>& offered) {
    const std::array<bool, PageCount> before = m_offered;
    m_offered = offered;
    {
        // The flag and the blocker together keep tab visibility changes from switching pages.
        m_switchingPages = true;
        const QSignalBlocker blocker(ui->pcMain);
        for (int i = 0; i < PageCount; ++i)
            ui->pcMain->setTabVisible(ui->pcMain->indexOf(pageWidget(Page(i))), offered[i]);
        m_switchingPages = false;
    }
    const auto active = std::size_t(m_activePage);
    if (offered[active]) {
        setActivePage(m_activePage); // the tab bar may have moved on its own
        return;
    }
    // Example: before {About, TuneUp, Range} with Range active gives position 2. If only About
    // stays offered, the loop ends on About, the last offered tab. If TuneUp is active (position
    // 1) and About and Range stay, the loop stops at Range.
    int position = 0;
    for (std::size_t i = 0; i < active; ++i)
        position += before[i] ? 1 : 0;
    Page target = Page::About;
    int seen = 0;
    for (int i = 0; i < PageCount; ++i) {
        if (!offered[i])
            continue;
        target = Page(i);
        if (seen++ == position)
            break;
    }
    setActivePage(target);
}

// --- Hint line ---------------------------------------------------------------------------

void TfmMain::SetNote(int index) {
    applyNote(index);
    // Any hint other than PortNotOpened hides the port problem label.
    if (index != hint::PortNotOpened)
        showPortProblem({});
}

void TfmMain::applyNote(int index) {
    // The oscillogram asks for its hint at every point; only a change costs a new layout.
    if (index == m_noteIndex)
        return;
    const HintEntry entry = hintEntry(index);
    m_noteIndex = index;
    ui->memoNote->setText(entry.text);
    ui->memoNote->setToolTip(entry.text);
    ui->memoNote->setCursorPosition(0);
    fitNoteFont();
    // A hint with colour None keeps the colour the line already has.
    if (entry.colour != HintColour::None)
        setTextColour(ui->memoNote, colourOf(hintColourRgb(entry.colour)));
}

// The hint line stays one line: a text wider than the line is set in a smaller size of the
// same face rather than cut off.
void TfmMain::fitNoteFont() {
    constexpr int DesignPixels = 15;
    constexpr int SmallestPixels = 10;
    QLineEdit* memo = ui->memoNote;
    // room is the content width less 8 pixels of margin.
    const int room = memo->contentsRect().width() - 8;
    int pixels = DesignPixels;
    QFont font = window_fonts::hintFont(pixels);
    // Example: a text too wide at 15 pixels is tried at 14, 13 and so on. The loop stops at 10
    // even if the text is still too wide.
    while (pixels > SmallestPixels && QFontMetrics(font).horizontalAdvance(memo->text()) > room)
        font = window_fonts::hintFont(--pixels);
    // The font is set only on a change, since setting it costs a new layout.
    if (font != memo->font())
        memo->setFont(font);
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->memoNote && event->type() == QEvent::Resize)
        fitNoteFont();
    return QWidget::eventFilter(watched, event);
}

QString TfmMain::noteText() const {
    return ui->memoNote->text();
}

void TfmMain::showHint(std::optional<int> choice) {
    // HintToShow weighs the session's choice against the entry shown now. No result keeps the line
    // as it is.
    const std::optional<int> index = HintToShow(choice, m_noteIndex);
    if (index)
        SetNote(*index);
}

void TfmMain::showPortProblem(const QString& text) {
    // Returns early when both the text and the visibility already match, so repeated calls cause
    // no relayout.
    if (text == ui->lPortProblem->text() && ui->lPortProblem->isHidden() == text.isEmpty())
        return;
    ui->lPortProblem->setText(text);
    ui->lPortProblem->setVisible(!text.isEmpty());
}

QString TfmMain::portProblem() const {
    return ui->lPortProblem->text();
}

// --- Port list ---------------------------------------------------------------------------

void TfmMain::fillPortList(const QList<int>& numbers, int selected, const ComPortTable& table) {
    PortComboBox* box = ui->cbComPort;
    const QSignalBlocker blocker(box);
    // The port entries are rebuilt only when the list of numbers differs from the one shown.
    bool same = box->portCount() == numbers.size();
    for (int i = 0; same && i < numbers.size(); ++i)
        same = portNumberOfEntry(box->itemText(i)) == numbers[i];
    if (!same) {
        box->clear();
        for (const int n : numbers)
            box->addItem(portEntryText(n));
    }
    box->addOtherPortEntry();
    for (int i = 0; i < numbers.size(); ++i) {
        // A number missing from the table gets an entry marked absent, with the catalog's device
        // path as both paths. A table entry with the same number replaces it.
        ComPortEntry shown{
            numbers[i], false, m_session.serialGate().catalog().devicePathFor(numbers[i]),
            {},         false, {},
            {},         {}};
        shown.stablePath = shown.devicePath;
        for (const ComPortEntry& entry : table) {
            if (entry.Number == numbers[i])
                shown = entry;
        }
        QString details = portDetailsText(shown);
        if (details.isEmpty())
            details = QStringLiteral("нет устройства");
        if (!shown.Present)
            details += QStringLiteral(" (отсутствует)");
        // The tooltip adds the device path and then the stable path, each only when it differs
        // from what is already shown.
        QString tip = details;
        if (shown.devicePath != details)
            tip += QLatin1Char('\n') + shown.devicePath;
        if (!shown.stablePath.isEmpty() && shown.stablePath != shown.devicePath &&
            shown.stablePath != details)
            tip += QLatin1Char('\n') + shown.stablePath;
        box->setItemData(i, details, PortComboBox::DetailsRole);
        box->setItemData(i, tip, Qt::ToolTipRole);
    }
    // The blocker set above keeps this selection from reaching the activated handler.
    box->setCurrentIndex(selected);
    box->setToolTip(selected >= 0 ? box->itemData(selected, Qt::ToolTipRole).toString()
                                  : QString());
}

void TfmMain::cbComPortDropDown() {
    // While a recording plays the port stays closed; the list keeps the ports last seen.
    if (m_session.replaying())
        return;
    // Opening the drop-down also merges the list with the ports present and the session's port,
    // then opens the merged selection.
    const ComPortTable table = m_session.listPorts();
    QList<int> present;
    for (const ComPortEntry& entry : table)
        present << entry.Number;
    PortListState list;
    for (int i = 0; i < ui->cbComPort->portCount(); ++i)
        list.numbers << portNumberOfEntry(ui->cbComPort->itemText(i));
    // An entry past the ports, such as the other-port or replay entry, means no port is selected.
    list.selected = ui->cbComPort->currentIndex() >= ui->cbComPort->portCount()
                        ? -1
                        : ui->cbComPort->currentIndex();
    const PortListState merged = MergePortList(list, present, m_session.portNumber());
    fillPortList(merged.numbers, merged.selected, table);
    const QString problem = m_session.openPort(merged.selectedNumber());
    if (!problem.isEmpty())
        showPortProblem(problem);
}

// "Другой порт…": a device path typed by the engineer becomes a port of [Ports] under a free
// number and is opened at once.
void TfmMain::chooseOtherPort() {
    bool accepted = false;
    const QString path =
        QInputDialog::getText(this, QString::fromUtf8(PortComboBox::OtherPortText),
                              QStringLiteral("Путь к устройству порта:"), QLineEdit::Normal,
                              QString::fromLatin1(PortComboBox::OtherPortStart), &accepted)
            .trimmed();
    // A cancelled dialog, an empty path or a path ending in '/' gives 0 without an error box. The
    // box is shown only when addPortDevice itself returns 0.
    const int number = accepted && !path.isEmpty() && !path.endsWith(QLatin1Char('/'))
                           ? m_session.addPortDevice(path)
                           : 0;
    if (number == 0) {
        if (accepted && !path.isEmpty() && !path.endsWith(QLatin1Char('/')))
            ShowErrorBox(
                QStringLiteral("Для порта %1 не осталось свободного номера COM.").arg(path), this);
        // Back to the port in use.
        const QSignalBlocker blocker(ui->cbComPort);
        ui->cbComPort->setCurrentIndex(
            ui->cbComPort->findText(portEntryText(m_session.portNumber())));
        return;
    }
    // The order is the same as in cbComPortChange: reset, choose, open through the drop-down, then
    // restart supervision.
    m_session.resetLink();
    m_session.choosePort(number);
    cbComPortDropDown();
    m_session.supervisionChanged();
}

void TfmMain::cbComPortChange() {
    // The link is reset before a new port is chosen, so no state of the old port carries over.
    m_session.resetLink();
    // While "Другой порт…" waits for its path the retry keeps the port in use.
    if (ui->cbComPort->currentIndex() < ui->cbComPort->portCount())
        m_session.choosePort(portNumberOfEntry(ui->cbComPort->currentText()));
    cbComPortDropDown();
    // Picked by the user: the supervision's next deadline starts from the new state.
    m_session.supervisionChanged();
}

// --- Playing a recording -----------------------------------------------------------------

QString TfmMain::startReplay(const QString& capturePath, double speed) {
    return m_session.startReplay(capturePath, speed);
}

// With reopenPort false, as on close, the port stays closed. Otherwise the session's port entry is
// selected silently and reopened through cbComPortChange.
void TfmMain::stopReplay(bool reopenPort) {
    if (!m_session.replaying())
        return;
    m_session.stopReplay();
    if (!reopenPort)
        return;
    {
        const QSignalBlocker blocker(ui->cbComPort);
        ui->cbComPort->setCurrentIndex(
            ui->cbComPort->findText(portEntryText(m_session.portNumber())));
    }
    cbComPortChange();
}

// The window says that a recording plays, in its caption and under the port list, for as
// long as it does.
void TfmMain::showReplayState() {
    const QString title =
        m_accessLevel == 2 ? m_baseTitle + QString::fromUtf8(DeveloperSuffix) : m_baseTitle;
    const ReplayChannel* replay = m_session.replay();
    if (!replay) {
        m_replayLabel->hide();
        setWindowTitle(title);
        return;
    }
    {
        const QSignalBlocker blocker(ui->cbComPort);
        ui->cbComPort->setCurrentIndex(ui->cbComPort->replayEntry());
    }
    const QString name = m_session.replayName();
    // The speed is named only when it differs from 1.0.
    const QString speed = replay->speed() == 1.0
                              ? QString()
                              : QStringLiteral(", быстрее в %1 раза").arg(replay->speed());
    m_replayLabel->setText((replay->atEnd() ? QStringLiteral("Воспроизведение окончено: %1")
                                            : QStringLiteral("Воспроизводится запись: %1%2"))
                               .arg(name, speed) +
                           QStringLiteral("\nКоманды извещателю не отправляются"));
    m_replayLabel->setToolTip(name);
    m_replayLabel->show();
    setWindowTitle(title + QStringLiteral(" — воспроизведение записи ") + name);
}

// "Воспроизвести запись…": a capture chosen in a file dialog, played at the chosen speed.
void TfmMain::chooseReplay() {
    // Puts the list back on the replay entry while a recording still plays, and on the session's
    // port otherwise.
    const auto backToLink = [this] {
        const QSignalBlocker blocker(ui->cbComPort);
        ui->cbComPort->setCurrentIndex(
            m_session.replaying() ? ui->cbComPort->replayEntry()
                                  : ui->cbComPort->findText(portEntryText(m_session.portNumber())));
    };
    const QString path = QFileDialog::getOpenFileName(
        this, QString::fromUtf8(PortComboBox::ReplayText), QDir::currentPath(),
        QStringLiteral("Кадры записи (*Кадры.txt);;Все файлы (*)"));
    if (path.isEmpty()) {
        backToLink();
        return;
    }
    const QStringList speeds{QStringLiteral("как записано"), QStringLiteral("в 2 раза быстрее"),
                             QStringLiteral("в 4 раза быстрее"),
                             QStringLiteral("в 10 раз быстрее")};
    bool accepted = false;
    const QString speed = QInputDialog::getItem(this, QString::fromUtf8(PortComboBox::ReplayText),
                                                QStringLiteral("Скорость воспроизведения:"), speeds,
                                                0, false, &accepted);
    if (!accepted) {
        backToLink();
        return;
    }
    // The factors match the order of the speeds. An answer not in the list, with index -1, is
    // clamped to 0 and plays as recorded.
    const double factors[] = {1.0, 2.0, 4.0, 10.0};
    const QString problem = startReplay(path, factors[std::max(0, int(speeds.indexOf(speed)))]);
    if (!problem.isEmpty()) {
        backToLink();
        ShowErrorBox(problem, this);
    }
}

// --- Information panel -------------------------------------------------------------------

void TfmMain::showMode(unsigned mode) {
    const panel::ModeLook look = panel::modeLook(mode);
    const QPalette system = QApplication::palette();
    QPalette palette = ui->lState->palette();
    palette.setColor(QPalette::Window, colourOf(look.background, system));
    palette.setColor(QPalette::WindowText, colourOf(look.foreground, system));
    ui->lState->setPalette(palette);
    ui->lState->setText(look.text);
    ui->lState->setToolTip(look.text);
}

void TfmMain::showPanel(const PanelValues& values) {
    // A value that is absent leaves its label as it is, so a message updates only what it carries.
    const auto show = [](QLabel* label, const std::optional<QString>& text) {
        if (text)
            label->setText(*text);
    };
    show(ui->lModel, values.model);
    show(ui->lProg, values.version);
    show(ui->lOutType, values.outputType);
    // The letter labels are enabled only by a value that does not come from a link reset.
    if (values.letter && !values.linkReset) {
        ui->lLetterLabel->setEnabled(true);
        ui->lLetter->setEnabled(true);
    }
    show(ui->lLetter, values.letter);
    // The same flag also shows or hides the Range page's address editor.
    if (values.addressShown) {
        ui->lAddressLabel->setVisible(*values.addressShown);
        ui->lAddress->setVisible(*values.addressShown);
        m_range->SetAddressEditorVisible(*values.addressShown);
    }
    show(ui->lAddress, values.address);
    // The position labels are only ever shown here, never hidden.
    if (values.position && !values.linkReset && ui->lPosition->isHidden()) {
        ui->lPositionLabel->setVisible(true);
        ui->lPosition->setVisible(true);
    }
    show(ui->lPosition, values.position);
    show(ui->lDist, values.length);
    show(ui->lAver, values.averageLevel);
    show(ui->lSens, values.sensitivity);
    show(ui->lRegul, values.regulation);
    show(ui->lSpeed, values.speed);
    show(ui->lPower, values.supply);
    if (values.plainLevelColours) {
        const QColor text = QApplication::palette().color(QPalette::WindowText);
        setTextColour(ui->lAver, text);
        setTextColour(ui->lPower, text);
    }
}

void TfmMain::ShowAverageLevelUnknown() {
    ui->lAver->setText(noValue());
}

void TfmMain::onLinkReset() {
    // The About page becomes active unless alignment is shown. The shortcuts stay off until the
    // next identification.
    if (m_activePage != Page::TuneUp)
        setActivePage(Page::About);
    m_range->ClearPositionEditor();
    setShortcutsActive(false);
}

// The active page draws the judged message; the Range page's hint follows from the session.
void TfmMain::onSignalJudged(const SignalVerdict& verdict) {
    // On TuneUp the plot time is touched on every message, but the alignment chart is redrawn only
    // in alignment mode on a live link. The About and Params pages draw nothing.
    if (m_activePage == Page::TuneUp) {
        m_oscillogram->TouchLastPlotTime();
        if (connected() && m_session.telemetry().state() == ModeAlignment)
            m_tuneUp->UpdateTuneUpChart();
    } else if (m_activePage == Page::Range) {
        m_range->UpdateRangeChart(verdict);
    }
}

void TfmMain::onAverageJudged(const SignalVerdict& verdict, unsigned mode, unsigned previous) {
    if (m_activePage == Page::TuneUp) {
        // When the detector leaves alignment for normal or alarm, the oscillogram controls and the
        // Range show handler run while TuneUp stays the active page.
        if (previous == ModeAlignment && (mode == ModeNormal || mode == ModeAlarm)) {
            m_tuneUp->DetectorLeftAlignment();
            runRangeShow();
        } else if (previous == ModeAlarm && mode == ModeAlignment) {
            std::array<bool, PageCount> offered = m_offered;
            offered[std::size_t(Page::Range)] = connected();
            applyOfferedTabs(offered);
        }
    }
    // At an alarm onset on the Range page the oscillogram may pause first, so the alarm message is
    // drawn at once.
    if (previous != ModeAlarm && mode == ModeAlarm && m_activePage == Page::Range) {
        m_oscillogram->PauseIfShowingBeforeAlarm();
        m_range->UpdateRangeChart(verdict);
    }
}

void TfmMain::onEventsFound(const QStringList& labels) {
    m_range->RecordEvents(labels);
}

void TfmMain::onDetectorIdentified() {
    // UpdatePages runs first, so the tab that is then chosen is offered. The shortcuts turn on
    // only after identification.
    UpdatePages();
    if (m_session.telemetry().state() == ModeAlignment) {
        setActivePage(Page::TuneUp);
    } else {
        setActivePage(Page::Range);
        m_session.suggestHint();
    }
    setShortcutsActive(true);
    focusAfterPortList();
}

// The input focus goes to the control after the port list in tab order.
void TfmMain::focusAfterPortList() {
    QWidget* start = ui->cbComPort;
    // Walks the focus chain once around. It takes the first widget of this window that accepts tab
    // focus, is enabled and is visible, and does nothing if there is none.
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this) &&
            isAncestorOf(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void TfmMain::onLinkEvent(LinkEvent event) {
    m_range->RecordLinkEvent(event);
}

// --- Close -------------------------------------------------------------------------------

void TfmMain::closeForTermination() {
    m_terminating = true;
    // A running close is told to close. If its question is open, its accept button is clicked.
    if (m_closing) {
        // The running close ends the program: its wait goes on, and its question (if open
        // already) is answered with "close". Quitting now would cut that wait short.
        FormClose(IfStillAligned::Close);
        return;
    }
    // m_terminating is set before close(), so closeEvent passes Close and no question is asked.
    close();
    QCoreApplication::quit();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    // A close already running decides by itself (its wait and question run the event loop).
    if (m_closeDone ||
        (!m_closing && FormClose(m_terminating ? IfStillAligned::Close : IfStillAligned::Ask)))
        event->accept();
    else
        event->ignore();
}

bool TfmMain::FormClose(IfStillAligned ifStillAligned) {
    if (m_closeDone)
        return true;
    // A re-entered close returns false. Only Close with an open question answers that question.
    if (m_closing) {
        if (ifStillAligned == IfStillAligned::Close && m_closeQuestion)
            for (QAbstractButton* button : m_closeQuestion->buttons())
                if (m_closeQuestion->buttonRole(button) == QMessageBox::AcceptRole)
                    button->click();
        return false;
    }
    m_closing = true;
    // A recording that plays has no detector to bring back to normal guarding.
    stopReplay(false);
    SetNote(0);
    DetectorSession& s = m_session;
    // Normal mode is asked for, and waited for, only when the detector may be aligning. Otherwise
    // the close goes straight to stopping the polling.
    if (close_wait::DetectorMayBeAligning(s.telemetry(), s.commands())) {
        s.commands().RequestNormalMode();
        waitForNormalMode();
        if (!close_wait::DetectorBackToNormal(s.deviceState(), s.telemetry(), s.commands())) {
            s.eventLog().WriteLog(QStringLiteral("Close: the detector has not reported normal mode "
                                                 "within %1 s; it may still be in alignment mode")
                                      .arg(CloseWaitMs / 1000));
            // With Ask, and unless the program is terminating, a refusal resets m_closing and
            // polling goes on.
            if (ifStillAligned == IfStillAligned::Ask && !m_terminating && !askCloseAnyway()) {
                s.eventLog().WriteLog("Close: the program stays open");
                m_closing = false;
                return false;
            }
        }
    }
    s.stopPolling();
    // An active recording is stopped after polling ends. m_closeDone then lets every later
    // closeEvent accept at once.
    if (s.recordingState().on())
        m_range->StopRecording();
    m_closing = false;
    m_closeDone = true;
    return true;
}

// The poll ticks go on (they send the command right after telemetry and take the detector's
// answer); the engineer's input waits, and the cursor says so.
void TfmMain::waitForNormalMode() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DetectorSession& s = m_session;
    const qint64 start = s.clock().nowMs();
    QEventLoop waiter;
    // Each pass runs a nested event loop for about 1 ms without user input, so the poll timer and
    // the link keep working. The loop ends at normal mode or after CloseWaitMs.
    while (!close_wait::DetectorBackToNormal(s.deviceState(), s.telemetry(), s.commands()) &&
           s.clock().nowMs() - start <= CloseWaitMs) {
        QTimer::singleShot(1, &waiter, &QEventLoop::quit);
        waiter.exec(QEventLoop::ExcludeUserInputEvents);
    }
    QApplication::restoreOverrideCursor();
}

// While the question is open the link goes on; a detector that reports normal mode meanwhile
// answers it.
bool TfmMain::askCloseAnyway() {
    constexpr int AnswerCheckMs = 100;
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(close_wait::QuestionTitle),
                    QString::fromUtf8(close_wait::QuestionText), QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("msgCloseAnyway"));
    QPushButton* closeButton =
        box.addButton(QString::fromUtf8(close_wait::CloseButton), QMessageBox::AcceptRole);
    QPushButton* keepButton =
        box.addButton(QString::fromUtf8(close_wait::KeepOpenButton), QMessageBox::RejectRole);
    // Keep open is both the default and the escape button, so Enter or Esc never closes the
    // program by accident.
    box.setDefaultButton(keepButton);
    box.setEscapeButton(keepButton);
    QTimer answer;
    connect(&answer, &QTimer::timeout, &box, [this, closeButton] {
        DetectorSession& s = m_session;
        if (close_wait::DetectorBackToNormal(s.deviceState(), s.telemetry(), s.commands())) {
            s.eventLog().WriteLog("Close: the detector reported normal mode while asked");
            closeButton->click();
        }
    });
    answer.start(AnswerCheckMs);
    // While the box is open, FormClose can reach it through m_closeQuestion and click its accept
    // button.
    m_closeQuestion = &box;
    box.exec();
    m_closeQuestion = nullptr;
    // The result is true for any click on the close button, whether by the user, by the timer or
    // by FormClose.
    return box.clickedButton() == closeButton;
}
