/*
 * Wraps a RangeSelectors edit buffer in a group box of drop-down lists, two buttons and a status
 * label, leaving every decision to the pure functions of RangeSettingsLogic. Each handler first
 * copies the lists' positions into the buffer (takeUserChoices), lets a logic function rework it,
 * then calls mirror(), which writes the buffer back to the widgets. The detector's report is read
 * afresh from the telemetry table at every use; shownReport() overlays the commands still awaiting
 * confirmation. Apply hands a plan to DetectorCommands, whose statusChanged signal keeps the
 * status label and the not-accepted notices current.
 */
#include "pages/RangeSettingsStrip.h"

#include "pages/DropDownList.h"
#include "pages/OutlineFrame.h"
#include "protocol/Telemetry.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolTip>
#include <QVBoxLayout>
#include <utility>

namespace {

// Recolours only the label's WindowText role and makes it bold; the threshold labels use it for
// their fixed colours.
void setLabelColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
}

// A label above its list, as one column of the strip.
QVBoxLayout* column(QWidget* top, QWidget* bottom) {
    // Without a label a stretch takes its place, so the list still sits at the bottom of the
    // column, level with its neighbours.
    auto* layout = new QVBoxLayout;
    layout->setSpacing(2);
    if (top)
        layout->addWidget(top);
    else
        layout->addStretch();
    layout->addWidget(bottom);
    return layout;
}

} // namespace

// m_s holds the designed initial state before build(), and the mirror() that follows fills the new
// lists from it, so the widgets never show anything the buffer does not hold.
RangeSettingsStrip::RangeSettingsStrip(const TelemetryTable& telemetry, DetectorCommands& commands,
                                       const ScaleTables& tables, QWidget* parent)
    : QGroupBox(parent), m_telemetry(telemetry), m_commands(commands), m_tables(tables),
      m_s(InitialRangeSelectors()) {
    setObjectName(QStringLiteral("gbRange"));
    build();
    mirror();
    connect(&m_commands, &DetectorCommands::statusChanged, this,
            &RangeSettingsStrip::refreshApplyStatus);
}

// The label is parented to the strip; build() may move it into the threshold panel later.
QLabel* RangeSettingsStrip::addLabel(const char* name, const QString& text) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Every list is registered in m_bindings with its label and selector member, in call order;
// takeUserChoices, mirror and markedSelectors all walk this order. The binding starts with no
// items recorded as shown, so the first mirror fills the list whenever its selector has items.
DropDownList* RangeSettingsStrip::addList(const char* name, Selector RangeSelectors::*selector,
                                          QLabel* label) {
    auto* list = new DropDownList(this);
    list->setObjectName(QLatin1String(name));
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    list->setMaxVisibleItems(20);
    m_bindings.push_back({list, label, selector, {}});
    return list;
}

void RangeSettingsStrip::build() {
    auto* regulLabel = addLabel("lRegulRange", QStringLiteral("Метод регул.:"));
    auto* regul = addList("cbRegulRange", &RangeSelectors::regul, regulLabel);
    auto* distLabel = addLabel("lDistRange", QStringLiteral("Дл.участка, м:"));
    auto* dist = addList("cbDistRange", &RangeSelectors::dist, distLabel);
    auto* sensLabel = addLabel("lRangeSens", QStringLiteral("Чувств.:"));
    auto* sens = addList("cbRangeSens", &RangeSelectors::sens, sensLabel);

    // The three threshold boxes sit in a panel of their own, which the red frame outlines.
    auto* thresholds = new QWidget(this);
    thresholds->setObjectName(QStringLiteral("pThresholds"));
    auto* ppLabel = addLabel("lRangePP", QStringLiteral("ПП:"));
    auto* mpLabel = addLabel("lRangeMP", QStringLiteral("МП:"));
    auto* bpLabel = addLabel("lRangeBP", QStringLiteral("БП:"));
    setLabelColour(ppLabel, QColor(0x00, 0x80, 0x00));
    setLabelColour(mpLabel, QColor(0x00, 0x00, 0xFF));
    setLabelColour(bpLabel, QColor(0xFF, 0x00, 0x00));
    m_pp = addList("cbRangePP", &RangeSelectors::pp, ppLabel);
    m_mp = addList("cbRangeMP", &RangeSelectors::mp, mpLabel);
    m_bp = addList("cbRangeBP", &RangeSelectors::bp, bpLabel);
    // Caption over the three labels over the three lists: the strip must fit the window's
    // 820 px with every list wide enough to read its value.
    auto* boxes = new QGridLayout(thresholds);
    boxes->setContentsMargins(5, 2, 5, 4);
    boxes->setHorizontalSpacing(6);
    boxes->setVerticalSpacing(1);
    auto* thresholdsCaption = addLabel("lThresholds", QStringLiteral("Пороги"));
    // addLabel parented the caption to the strip; it must belong to the panel so the panel's grid
    // and the red frame cover it.
    thresholdsCaption->setParent(thresholds);
    thresholdsCaption->setAlignment(Qt::AlignHCenter);
    boxes->addWidget(thresholdsCaption, 0, 0, 1, 3);
    int at = 0;
    // PP, MP and BP go to columns 0, 1 and 2, under the caption spanning all three in row 0.
    for (auto [label, list] :
         {std::pair<QLabel*, QComboBox*>{ppLabel, m_pp}, {mpLabel, m_mp}, {bpLabel, m_bp}}) {
        label->setParent(thresholds);
        list->setParent(thresholds);
        boxes->addWidget(label, 1, at, Qt::AlignHCenter);
        boxes->addWidget(list, 2, at);
        ++at;
    }
    // The frame is a child of the threshold panel and stays hidden until setWrongThresholdsShown
    // asks for it.
    m_wrongThresholds = new OutlineFrame(QColor(0xFF, 0x00, 0x00), 3, thresholds);
    m_wrongThresholds->setObjectName(QStringLiteral("shWrongThresholds"));
    m_wrongThresholds->hide();

    auto* minLabel = addLabel("lNewMinSpeed", QStringLiteral("Vмин:"));
    auto* minSpeed = addList("cbNewMinSpeed", &RangeSelectors::minSpeed, minLabel);
    auto* maxLabel = addLabel("lNewMaxSpeed", QStringLiteral("Vмакс:"));
    auto* maxSpeed = addList("cbNewMaxSpeed", &RangeSelectors::maxSpeed, maxLabel);
    auto* addressLabel = addLabel("lNewAddress", QStringLiteral("Адр.:"));
    auto* address = addList("cbNewAddress", &RangeSelectors::address, addressLabel);
    auto* letterLabel = addLabel("lNewLetter", QStringLiteral("Unit ID:"));
    auto* letter = addList("cbNewLetter", &RangeSelectors::letter, letterLabel);

    // The position designation: one caption over the letter and the two digits.
    m_newPosLabel = addLabel("lNewPos", QStringLiteral("П.обозн.:"));
    auto* symbol = addList("cbNewPosSymbol", &RangeSelectors::symbol, m_newPosLabel);
    auto* tens = addList("cbNewPosNumber1", &RangeSelectors::tens, nullptr);
    auto* units = addList("cbNewPosNumber2", &RangeSelectors::units, nullptr);
    auto* position = new QHBoxLayout;
    position->setSpacing(2);
    position->addWidget(symbol);
    position->addWidget(tens);
    position->addWidget(units);

    m_apply = new QPushButton(QStringLiteral("Примен.<F5>"), this);
    m_apply->setObjectName(QStringLiteral("btnApplyRange"));
    m_cancel = new QPushButton(QStringLiteral("Отмен.<Esc>"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancelRange"));
    // Tab focus only: a click on a button does not take the focus from the list the engineer was
    // using.
    for (QPushButton* button : {m_apply, m_cancel})
        button->setFocusPolicy(Qt::TabFocus);
    // Beside the buttons, in the room the strip leaves: what the detector has not confirmed.
    m_applyState = addLabel("lApplyState", QString());
    m_applyState->setWordWrap(true);
    m_applyState->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_applyState->setMinimumWidth(90);
    m_applyState->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // Two lines of selectors beside the threshold panel and the buttons: in one line the strip
    // would not fit the window's 820 px without squeezing lists below their values.
    auto* settingsLine = new QHBoxLayout;
    settingsLine->setSpacing(8);
    settingsLine->addLayout(column(regulLabel, regul));
    settingsLine->addLayout(column(distLabel, dist));
    settingsLine->addLayout(column(sensLabel, sens));
    settingsLine->addStretch();
    auto* positionColumn = new QVBoxLayout;
    positionColumn->setSpacing(2);
    positionColumn->addWidget(m_newPosLabel);
    positionColumn->addLayout(position);
    auto* unitLine = new QHBoxLayout;
    unitLine->setSpacing(8);
    unitLine->addLayout(column(minLabel, minSpeed));
    unitLine->addLayout(column(maxLabel, maxSpeed));
    unitLine->addLayout(column(addressLabel, address));
    unitLine->addLayout(column(letterLabel, letter));
    unitLine->addLayout(positionColumn);
    unitLine->addStretch();
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addLayout(settingsLine);
    lines->addLayout(unitLine);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_apply);
    buttons->addStretch();
    buttons->addWidget(m_cancel);

    auto* strip = new QHBoxLayout(this);
    strip->setContentsMargins(6, 2, 6, 4);
    strip->setSpacing(8);
    strip->addLayout(lines);
    strip->addWidget(thresholds, 0, Qt::AlignVCenter);
    strip->addLayout(buttons);
    strip->addWidget(m_applyState, 1);

    // A crowded strip must not squeeze a list below its contents: a value hidden behind the
    // arrow is no use to the engineer.
    for (const Binding& b : m_bindings)
        b.combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Only the user's choice runs a handler: `activated` is not emitted for programmatic moves.
    for (const Binding& b : m_bindings) {
        // Every list just marks the page edited, except the three whose choice changes other
        // lists' contents.
        void (RangeSettingsStrip::*handler)() = &RangeSettingsStrip::markEdited;
        if (b.combo == regul)
            handler = &RangeSettingsStrip::cbRegulRangeChange;
        else if (b.combo == dist)
            handler = &RangeSettingsStrip::cbDistRangeChange;
        else if (b.combo == sens)
            handler = &RangeSettingsStrip::cbRangeSensChange;
        connect(b.combo, &QComboBox::activated, this, handler);
    }
    connect(m_apply, &QPushButton::clicked, this, &RangeSettingsStrip::btnApplyRangeClick);
    connect(m_cancel, &QPushButton::clicked, this, &RangeSettingsStrip::btnCancelRangeClick);
}

// No cached copy: each call reads the telemetry as it is now.
RangeReport RangeSettingsStrip::report() const {
    return ReportOf(m_telemetry);
}

// Unconfirmed commands replace the reported fields, so loads show what was applied rather than the
// value it replaces.
RangeReport RangeSettingsStrip::shownReport() const {
    return WithAsked(report(), AskedOf(m_commands.commandSlots()));
}

// A combo without items reports -1, which leaves that selector without a selection.
void RangeSettingsStrip::takeUserChoices() {
    for (const Binding& b : m_bindings)
        (m_s.*b.selector).position = b.combo->currentIndex();
}

void RangeSettingsStrip::mirror() {
    for (Binding& b : m_bindings) {
        const Selector& selector = m_s.*b.selector;
        // This runs at every Position message, even with the window minimised: a box is
        // touched only where it differs. The list is compared with the one last put in, not
        // read back item by item (an unchanged list shares its data).
        const bool itemsDiffer = b.shownItems != selector.items;
        // The blocker keeps clear() and setCurrentIndex() from emitting index-change signals while
        // the box is rewritten.
        if (itemsDiffer || b.combo->currentIndex() != selector.position) {
            const QSignalBlocker blocker(b.combo);
            if (itemsDiffer) {
                b.combo->clear();
                b.combo->addItems(selector.items);
                b.shownItems = selector.items;
            }
            b.combo->setCurrentIndex(selector.position);
        }
        // isHidden() equal to the wanted visibility means the two disagree; only then is the box
        // touched.
        if (b.combo->isHidden() == selector.visible)
            b.combo->setVisible(selector.visible);
        // WA_ForceDisabled is set only by an explicit disable, so it is compared the same way as
        // the visibility above.
        if (b.combo->testAttribute(Qt::WA_ForceDisabled) == selector.enabled)
            b.combo->setEnabled(selector.enabled);
        if (b.label && b.label->isHidden() == selector.visible)
            b.label->setVisible(selector.visible);
        // Style and tooltip are written only when the mark changes; loadEdit forces a rewrite by
        // making shownMarked disagree.
        if (b.marked != b.shownMarked) {
            b.combo->setStyleSheet(b.marked ? QStringLiteral("QComboBox { color: #B00000; "
                                                             "font-weight: bold; }")
                                            : QString());
            b.combo->setToolTip(b.marked ? m_markTip : QString());
            b.shownMarked = b.marked;
        }
    }
    // Apply and Cancel follow the buffer's edited flag on every mirror.
    m_apply->setEnabled(m_s.edited);
    m_cancel->setEnabled(m_s.edited);
}

void RangeSettingsStrip::setThresholdLists(const ThresholdLists& lists) {
    SetThresholdLists(m_s, lists);
    mirror();
}

// The lists are rebuilt for the cs the detector reports, from the current scale tables.
void RangeSettingsStrip::rebuildThresholdLists() {
    setThresholdLists(ThresholdListsFor(m_telemetry.cs(), m_tables));
}

// Order matters: PrepareShow sees the report before want() may ask for a mode, and LoadFromReport
// reads shownReport again so it includes that request.
void RangeSettingsStrip::loadOnShow() {
    clearMarks();
    PrepareShow(m_s, shownReport());
    m_commands.want(ModeOccasion::RangePageShown);
    LoadFromReport(m_s, shownReport(), m_tables);
    mirror();
    refreshApplyStatus();
}

// Returns false and changes nothing when the reported address needs no repair. Otherwise only the
// mode command is sent, built on any mode still being asked, and the address selector is set to
// match.
bool RangeSettingsStrip::repairAddressOnShow() {
    const RangeReport r = report();
    if (!AddressNeedsRepair(r))
        return false;
    const ModeArgs repair = AddressRepairCommand(r, AskedOf(m_commands.commandSlots()).mode);
    CommandSet onlyAddress;
    onlyAddress.mode = repair;
    m_commands.apply(onlyAddress);
    RepairAddress(m_s);
    mirror();
    emit addressRepaired(r.adr, repair);
    return true;
}

void RangeSettingsStrip::setAddressVisible(bool visible) {
    m_s.address.visible = visible;
    mirror();
}

void RangeSettingsStrip::setLetterEnabled(bool enabled) {
    OfferLetter(m_s, enabled);
    mirror();
}

// Every Position message shows the three designation lists, but reloads them only when
// PositionReloadWanted allows, so an edit in progress survives.
void RangeSettingsStrip::onPositionMessage() {
    m_s.symbol.visible = m_s.tens.visible = m_s.units.visible = true;
    if (PositionReloadWanted(m_s))
        LoadPosition(m_s, report());
    mirror();
}

void RangeSettingsStrip::clearPositionSelection() {
    ClearPosition(m_s);
    mirror();
}

bool RangeSettingsStrip::anyThresholdListDroppedDown() const {
    return m_pp->isDroppedDown() || m_mp->isDroppedDown() || m_bp->isDroppedDown();
}

// Uses the raw report, not shownReport: pending mode or threshold commands and an open threshold
// list suppress the frame through the flags instead.
bool RangeSettingsStrip::wrongThresholdsWanted() const {
    return WrongThresholdsShown(m_s, report(), m_commands.slot(CommandCode::Mode).awaiting,
                                m_commands.slot(CommandCode::Threshold).awaiting,
                                anyThresholdListDroppedDown());
}

// Visibility is checked relative to the parent, so the frame keeps its state even while the window
// is hidden, and raise() puts it above the lists it outlines.
void RangeSettingsStrip::setWrongThresholdsShown(bool shown) {
    if (m_wrongThresholds->isVisibleTo(m_wrongThresholds->parentWidget()) == shown)
        return;
    m_wrongThresholds->setVisible(shown);
    if (shown)
        m_wrongThresholds->raise();
}

// The plan compares the engineer's choices with the raw report and the unconfirmed commands; the
// page leaves the edited state even when the plan is empty.
void RangeSettingsStrip::btnApplyRangeClick() {
    takeUserChoices();
    clearMarks();
    const RangeApplyPlan plan = PlanApply(m_s, report(), AskedOf(m_commands.commandSlots()));
    m_commands.apply(plan);
    m_s.edited = false;
    // Only the designation is reloaded; the other selectors keep what was just applied.
    if (plan.positionRefused) {
        // The designation goes back to what the detector reports, and the engineer is told why.
        LoadPosition(m_s, shownReport());
        QToolTip::showText(m_newPosLabel->mapToGlobal(m_newPosLabel->rect().bottomLeft()),
                           QString::fromUtf8(PositionA00Refused), m_newPosLabel);
        emit positionRefused();
    }
    mirror();
    // Tells listeners whether anything still awaits confirmation after this Apply.
    emit applied(m_commands.HasPendingCommands());
}

// Loads from shownReport, so Cancel keeps the values of commands already sent and not yet
// confirmed.
void RangeSettingsStrip::btnCancelRangeClick() {
    clearMarks();
    LoadFromReport(m_s, shownReport(), m_tables);
    mirror();
}

// Loads settings from another source into the buffer, marks the selectors whose value Apply would
// change, and returns the report the detector will give once that plan is confirmed.
RangeReport RangeSettingsStrip::loadEdit(const RangeReport& wanted, const ScaleTables& tables,
                                         const QString& markTip) {
    // std::exchange returns the previous tooltip; a different one means a new source of settings.
    const bool newOrigin = std::exchange(m_markTip, markTip) != markTip;
    LoadFromReport(m_s, wanted, tables);
    // A mark says "Apply changes this at the detector": it follows what Apply would send, not
    // what the lists showed before (in automatic regulation they show the PC's length table,
    // which the detector need not follow).
    const RangeReport r = report();
    const RangeApplyPlan plan = PlanApply(m_s, r, AskedOf(m_commands.commandSlots()));
    const QList<SelectorField> changed = ChangedSelectors(plan, m_s, r);
    ShowSelectors(m_s, changed);
    // Apply and Cancel are enabled only when the loaded settings would send something.
    m_s.edited = !plan.empty();
    for (Binding& b : m_bindings) {
        b.marked = changed.contains(b.selector);
        // Forces mirror to rewrite every binding's style and tooltip, so even unchanged marks show
        // the new tooltip.
        if (newOrigin)
            b.shownMarked = !b.marked; // mirror() writes the tooltip again
    }
    mirror();
    return AfterApply(r, plan);
}

// Object names of the marked lists, in binding order.
QStringList RangeSettingsStrip::markedSelectors() const {
    QStringList names;
    for (const Binding& b : m_bindings)
        if (b.marked)
            names << b.combo->objectName();
    return names;
}

// Only the flags are cleared; the styling goes at the caller's next mirror().
void RangeSettingsStrip::clearMarks() {
    for (Binding& b : m_bindings)
        b.marked = false;
}

// Nothing is redrawn while the status stays equal to the one last shown.
void RangeSettingsStrip::refreshApplyStatus() {
    const ApplyStatus status = ApplyStatusOf(m_commands.commandSlots(), report());
    if (status == m_status)
        return;
    const ApplyStatus before = std::exchange(m_status, status);
    const QString text = m_status.text();
    m_applyState->setText(text);
    m_applyState->setToolTip(text);
    QPalette palette = m_applyState->palette();
    // Red bold text when any command was not accepted, plain blue otherwise.
    const bool refused = !m_status.notAccepted.isEmpty();
    palette.setColor(QPalette::WindowText,
                     refused ? QColor(0xFF, 0x00, 0x00) : QColor(0x00, 0x00, 0xFF));
    m_applyState->setPalette(palette);
    QFont font = m_applyState->font();
    font.setBold(refused);
    m_applyState->setFont(font);
    for (const CommandCode code :
         {CommandCode::Mode, CommandCode::Threshold, CommandCode::Section, CommandCode::Position}) {
        // The command code's value indexes the per-command arrays of the status.
        const auto i = std::size_t(code);
        // Emitted only when a command passes from accepted to not accepted, not again while its
        // refusal persists.
        if (!m_status.notAcceptedByCommand[i].isEmpty() && before.notAcceptedByCommand[i].isEmpty())
            emit commandNotAccepted(code, m_status.notAcceptedByCommand[i]);
    }
}

// The regulation choice rebuilds the method-dependent lists before they are mirrored.
void RangeSettingsStrip::cbRegulRangeChange() {
    takeUserChoices();
    RegulationChanged(m_s, report(), m_tables);
    mirror();
}

// LengthChanged reworks the dependent selectors from the chosen length and the scale tables.
void RangeSettingsStrip::cbDistRangeChange() {
    takeUserChoices();
    LengthChanged(m_s, report(), m_tables);
    mirror();
}

// The sensitivity choice reworks the threshold selectors without reading the report.
void RangeSettingsStrip::cbRangeSensChange() {
    takeUserChoices();
    SensitivityChanged(m_s);
    mirror();
}

// Lists without their own handler only record the choice and enable Apply and Cancel.
void RangeSettingsStrip::markEdited() {
    takeUserChoices();
    MarkEdited(m_s);
    mirror();
}
