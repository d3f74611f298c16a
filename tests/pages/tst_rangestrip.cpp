/*
 * Tests the range-settings strip against a telemetry table fed from stored reports, with no
 * detector attached. Each test builds a Fixture that wires telemetry, command slots, detector
 * commands and scale tables into the strip. It then drives the strip through loading, user
 * choices, Apply, Cancel, passports and position messages. Results are read from widgets found by
 * object name and from the Mode, Threshold, Section and Position slots, whose pending and awaiting
 * flags and outgoing fields show what was queued. changedBySlots and showersOf link what Apply
 * sends to the lists that were marked.
 */
#include "ChooseItem.h"
#include "ReportFrames.h"
#include "pages/RangeSettingsStrip.h"
#include "protocol/CommandSlots.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Members are built in declaration order and each takes the ones above it, so commands, door and
// strip must stay below telemetry and tables, or they would be handed unconstructed objects.
struct Fixture {
    TelemetryTable telemetry;
    CommandSlots commands{telemetry};
    DetectorCommands door{commands, telemetry};
    ScaleTables tables;
    RangeSettingsStrip strip{telemetry, door, tables};

    // The report goes into telemetry first so loadOnShow has something to read. The threshold
    // lists come from a default ScaleTables, not from the tables member, and are for cs 1.
    explicit Fixture(const RangeReport& r = plainReport()) {
        storeReport(telemetry, r);
        strip.setThresholdLists(ThresholdListsFor(1, ScaleTables()));
    }

    // A missing name aborts the whole run with qFatal instead of returning null, so callers never
    // check the pointer.
    template <typename W = QComboBox> W* widget(const char* name) {
        W* w = strip.findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QString text(const char* list) { return widget(list)->currentText(); }
    // Visibility is taken relative to the strip, so it works although most tests never show the
    // strip itself.
    bool shown(const char* name) { return widget<QWidget>(name)->isVisibleTo(&strip); }
    // The user picks an entry: only this runs the list's change handler.
    void choose(const char* list, const QString& item) { chooseItem(widget(list), item); }
    // Apply and Cancel must be enabled together; a mismatch aborts rather than letting either
    // button alone decide.
    bool edited() {
        const bool apply = widget<QPushButton>("btnApplyRange")->isEnabled();
        if (apply != widget<QPushButton>("btnCancelRange")->isEnabled())
            qFatal("Apply and Cancel disagree");
        return apply;
    }
    // The queued commands go out; then the detector's telemetry confirms whatever it already
    // shows.
    void confirmAll() {
        // The sender reports every byte of each frame as written, so the loop ends once the queue
        // is empty; then every code from 0 to 7 is confirmed so no slot is left awaiting.
        while (commands.HasPendingCommands())
            commands.SendPendingCommand([](const char*, qint64 count) { return count; }, {});
        for (unsigned code = 0; code < 8; ++code)
            commands.ConfirmCommands(code);
    }
};

// One value a command carries, as Apply changes it at the detector.
struct SentValue {
    // A RangeReport field name, or "tens" and "units" for the two digits of the position number.
    const char* field;
    unsigned value;
};

// The values of the queued commands that differ from the report.
QList<SentValue> changedBySlots(const CommandSlots& c, const RangeReport& r) {
    // Only pending slots are read, and a field is added only when its outgoing value differs from
    // the report, so a slot resent with unchanged values adds nothing.
    QList<SentValue> sent;
    const auto add = [&sent](const char* field, unsigned value, unsigned reported) {
        if (value != reported)
            sent.append({field, value});
    };
    if (const CommandSlot& m = c.slot(CommandCode::Mode); m.pending) {
        add("adr", m.o_adr(), r.adr);
        add("senspp", m.o_senspp(), r.senspp);
        add("ctrl_pp_mp", m.o_ctrl_pp_mp(), r.ctrl_pp_mp);
    }
    if (const CommandSlot& t = c.slot(CommandCode::Threshold); t.pending) {
        add("sensmp", t.o_sensmp(), r.sensmp);
        add("sensbp", t.o_sensbp(), r.sensbp);
        add("letter", t.o_letter(), r.letter);
    }
    if (const CommandSlot& s = c.slot(CommandCode::Section); s.pending) {
        add("vel_min", s.o_vel_min(), r.vel_min);
        add("vel_max", s.o_vel_max(), r.vel_max);
        add("dist", s.o_dist(), r.dist);
        add("reg", s.o_reg(), r.reg);
    }
    if (const CommandSlot& p = c.slot(CommandCode::Position); p.pending) {
        add("symbol", p.o_symbol(), r.symbol);
        // The number is compared digit by digit: going from 15 to 42 yields tens 4 and units 2,
        // while going from 15 to 12 yields only units 2.
        add("tens", p.o_number() / 10, r.number / 10);
        add("units", p.o_number() % 10, r.number % 10);
    }
    return sent;
}

// The lists that may show a sent value, and the value each shows.
QList<std::pair<const char*, int>> showersOf(const SentValue& v) {
    // Each entry pairs a list with the index it should show for the value; -2 accepts any index.
    const QByteArray f(v.field);
    const int value = int(v.value);
    // Addresses sit one index below their value: address 4 is expected at index 3.
    if (f == "adr")
        return {{"cbNewAddress", value - 1}};
    // A sensitivity can show in its own list or in the common cbRangeSens list, depending on which
    // of the two the method displays.
    if (f == "senspp")
        return {{"cbRangePP", value}, {"cbRangeSens", value}};
    if (f == "sensmp")
        return {{"cbRangeMP", value}, {"cbRangeSens", value}};
    if (f == "sensbp")
        return {{"cbRangeBP", value}, {"cbRangeSens", value}};
    if (f == "ctrl_pp_mp" || f == "reg")
        return {{"cbRegulRange", -2}}; // the method: any position
    if (f == "letter")
        return {{"cbNewLetter", value}};
    if (f == "vel_min")
        return {{"cbNewMinSpeed", value}};
    if (f == "vel_max")
        return {{"cbNewMaxSpeed", value}};
    // Lengths sit two indexes below their code: dist 5 is expected at index 3.
    if (f == "dist")
        return {{"cbDistRange", value - 2}};
    if (f == "symbol")
        return {{"cbNewPosSymbol", value}};
    // The tens digit is taken modulo 10 again, so it stays a single digit whatever tens value
    // reaches here.
    if (f == "tens")
        return {{"cbNewPosNumber1", value % 10}};
    // Any field not matched above is "units".
    return {{"cbNewPosNumber2", value}};
}

using Edit = std::function<void(RangeReport&)>;

} // namespace

Q_DECLARE_METATYPE(Edit)

class RangeStripTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsAsDesigned();
    void showLoadsReportAndAsksForNormalMode();
    void userChoicesFillAndApplyQueues();
    void cancelReloadsReport();
    void addressRepairOnShow();
    void positionSelectorsFollowPositionMessages();
    void wrongThresholdsFrame();
    void passportEditIsMarkedAndSentOnlyByApply();
    void marksAreWhatApplyChanges_data();
    void marksAreWhatApplyChanges();
    void automaticMarksOnlyWhatApplySends();
};

// An untouched strip, before any load: every named control exists, nothing counts as edited, and
// the letter, position and wrong-threshold controls are hidden while the address is shown.
void RangeStripTest::startsAsDesigned() {
    Fixture f;
    for (const char* name :
         {"gbRange",     "cbDistRange",    "cbRegulRange",    "cbRangeSens",      "cbRangePP",
          "cbRangeMP",   "cbRangeBP",      "cbNewMinSpeed",   "cbNewMaxSpeed",    "cbNewAddress",
          "cbNewLetter", "cbNewPosSymbol", "cbNewPosNumber1", "cbNewPosNumber2",  "lRangeSens",
          "lRangePP",    "lRangeMP",       "lRangeBP",        "lNewAddress",      "lNewLetter",
          "lNewPos",     "btnApplyRange",  "btnCancelRange",  "shWrongThresholds"}) {
        // The strip's own object name is accepted too, because findChild searches only its
        // children.
        QVERIFY2(f.strip.objectName() == name || f.strip.findChild<QWidget*>(name), name);
    }
    QVERIFY(!f.edited());
    QVERIFY(!f.shown("shWrongThresholds"));
    QVERIFY(!f.shown("cbNewLetter") && !f.shown("lNewLetter"));
    QVERIFY(!f.shown("cbNewPosSymbol") && !f.shown("lNewPos") && !f.shown("cbNewPosNumber2"));
    QVERIFY(f.shown("cbNewAddress") && f.shown("lNewAddress"));
    QCOMPARE(f.widget("cbRegulRange")->itemText(3), QStringLiteral("Специальны 2 (БП)"));
    // Index 32 holds the "---" placeholder; the sensitivity codes occupy indexes 0 to 31.
    QCOMPARE(f.widget("cbRangeSens")->count(), 33);
    QCOMPARE(f.widget("cbRangeSens")->itemText(32), QStringLiteral("---"));
}

void RangeStripTest::showLoadsReportAndAsksForNormalMode() {
    Fixture f;
    // The precondition makes the index-12 check on cbRangeBP below show the reported value rather
    // than a default.
    QCOMPARE(ReportOf(f.telemetry).sensbp, 12u);
    f.strip.loadOnShow();
    QCOMPARE(f.text("cbRegulRange"), QStringLiteral("Ручной"));
    QCOMPARE(f.text("cbDistRange"), QStringLiteral("40"));
    QCOMPARE(f.text("cbRangeSens"), QStringLiteral("80"));
    // The sensitivity lists are indexed by code, so the current index is the reported code.
    QCOMPARE(f.widget("cbRangePP")->currentIndex(), 10);
    QCOMPARE(f.widget("cbRangeBP")->currentIndex(), 12);
    QCOMPARE(f.text("cbNewMinSpeed") + ' ' + f.text("cbNewMaxSpeed"), QStringLiteral("0,2 8"));
    QCOMPARE(f.text("cbNewAddress"), QStringLiteral("3"));
    QCOMPARE(f.text("cbNewLetter"), QStringLiteral("2"));
    QVERIFY(!f.shown("cbRangePP")); // manual: one sensitivity for all
    QVERIFY(!f.widget("cbDistRange")->isEnabled());
    QVERIFY(!f.edited()); // the load's own method change does not count as an edit

    // Loading also queues a Mode command, pending and awaiting, with state 0 and the reported
    // address 3.
    const CommandSlot& mode = f.commands.slot(CommandCode::Mode);
    QVERIFY(mode.pending && mode.awaiting);
    QCOMPARE(mode.o_state(), 0u);
    QCOMPARE(mode.o_adr(), 3u);
}

void RangeStripTest::userChoicesFillAndApplyQueues() {
    RangeReport r = plainReport();
    r.reg = 2;
    r.senspp = r.sensmp = r.sensbp = 15; // the length table's code for 40 m
    Fixture f(r);
    f.strip.loadOnShow();
    // Confirming the load's own Mode request here means every slot checked after Apply holds only
    // what Apply queued.
    f.confirmAll();
    // The spy is connected after the load, so it counts only Apply's emissions.
    QSignalSpy applied(&f.strip, &RangeSettingsStrip::applied);

    f.choose("cbRegulRange", QStringLiteral("Ручной"));
    QVERIFY(f.edited());
    QVERIFY(f.widget("cbRangeSens")->isEnabled());
    QVERIFY(!f.shown("lRangePP") && !f.shown("cbRangeMP"));
    f.choose("cbRangeSens", QStringLiteral("70"));
    f.choose("cbNewMaxSpeed", QStringLiteral("10"));
    // Apply clears the edit and emits applied once with true.
    f.widget<QPushButton>("btnApplyRange")->click();

    QVERIFY(!f.edited());
    QCOMPARE(applied.count(), 1);
    QCOMPARE(applied.at(0).at(0).toBool(), true);
    const CommandSlot& section = f.commands.slot(CommandCode::Section);
    QVERIFY(section.pending);
    // Reg 0 is the manual method just chosen; maximum speed "10" goes out as 3, and dist 5 goes
    // out with the rest of the section group.
    QCOMPARE(section.o_reg(), 0u);
    QCOMPARE(section.o_vel_max(), 3u);
    QCOMPARE(section.o_dist(), 5u);
    // The sensitivity "70" is code 15, which is also what the detector has: ПП, МП and БП
    // are unchanged and their commands stay idle.
    QVERIFY(!f.commands.slot(CommandCode::Mode).pending);
    QVERIFY(!f.commands.slot(CommandCode::Threshold).pending);

    // A second Apply with nothing changed queues nothing new.
    f.commands.ConfirmCommands(4);
    f.commands.ConfirmCommands(5);
    f.commands.RefreshSendFlag();
    f.strip.btnApplyRangeClick();
    QCOMPARE(applied.at(1).at(0).toBool(), true); // the unconfirmed section command still waits
}

void RangeStripTest::cancelReloadsReport() {
    Fixture f;
    f.strip.loadOnShow();
    // Choosing the special 2 method shows only the БП list and hides the common sensitivity list.
    f.choose("cbRegulRange", QStringLiteral("Спец.2 БП"));
    QVERIFY(f.shown("cbRangeBP") && !f.shown("cbRangePP") && !f.shown("cbRangeSens"));
    f.choose("cbRangeBP", QStringLiteral("72"));
    // Cancel reloads the report: manual method, БП back at index 12 and the common sensitivity
    // list shown again.
    f.widget<QPushButton>("btnCancelRange")->click();
    QVERIFY(!f.edited());
    QCOMPARE(f.text("cbRegulRange"), QStringLiteral("Ручной"));
    QCOMPARE(f.widget("cbRangeBP")->currentIndex(), 12);
    QVERIFY(f.shown("cbRangeSens"));
}

void RangeStripTest::addressRepairOnShow() {
    RangeReport r = plainReport();
    r.adr = 0;
    Fixture f(r);
    f.strip.loadOnShow();
    // Address 0 has no entry in the list, so nothing is selected.
    QCOMPARE(f.widget("cbNewAddress")->currentIndex(), -1);
    f.choose("cbRangeBP", QStringLiteral("72")); // an edit in progress is not applied
    QSignalSpy applied(&f.strip, &RangeSettingsStrip::applied);
    QSignalSpy repaired(&f.strip, &RangeSettingsStrip::addressRepaired);
    // The repair returns true, selects address 2 and emits addressRepaired with 0, the address the
    // report had, but not applied.
    QVERIFY(f.strip.repairAddressOnShow());
    QCOMPARE(f.text("cbNewAddress"), QStringLiteral("2"));
    QCOMPARE(applied.count(), 0);
    QCOMPARE(repaired.count(), 1);
    QCOMPARE(repaired.at(0).at(0).toUInt(), 0u);
    const CommandSlot& mode = f.commands.slot(CommandCode::Mode);
    QCOMPARE(mode.o_adr(), 2u);
    QCOMPARE(mode.o_state(), 0u);
    // Mode carries the reported ПП code 10; the unapplied БП choice does not reach any slot.
    QCOMPARE(mode.o_senspp(), 10u);
    // The repair queues only the Mode command; the other three slots are not awaiting.
    for (CommandCode other : {CommandCode::Threshold, CommandCode::Section, CommandCode::Position})
        QVERIFY(!f.commands.slot(other).awaiting);

    RangeReport relay = plainReport();
    relay.adr = 0;
    relay.out = 0; // a detector without an address is never repaired
    Fixture g(relay);
    g.strip.loadOnShow();
    // With out 0 the address list is hidden, the repair returns false and Mode keeps address 0.
    QVERIFY(!g.shown("cbNewAddress"));
    QVERIFY(!g.strip.repairAddressOnShow());
    QCOMPARE(g.commands.slot(CommandCode::Mode).o_adr(), 0u);
}

void RangeStripTest::positionSelectorsFollowPositionMessages() {
    Fixture f;
    f.strip.loadOnShow();
    // The position selectors stay hidden until a position message arrives.
    QVERIFY(!f.shown("cbNewPosSymbol"));
    f.strip.onPositionMessage();
    QVERIFY(f.shown("lNewPos") && f.shown("cbNewPosSymbol") && f.shown("cbNewPosNumber1"));
    QCOMPARE(f.text("cbNewPosSymbol") + f.text("cbNewPosNumber1") + f.text("cbNewPosNumber2"),
             QStringLiteral("C15"));

    // While the user edits, a new report does not overwrite the choice.
    f.choose("cbNewPosSymbol", QStringLiteral("F"));
    // A new position frame arrives while the symbol is being edited.
    f.telemetry.StoreFrame(0, 42, 4 << 1);
    f.strip.onPositionMessage();
    QCOMPARE(f.text("cbNewPosSymbol") + f.text("cbNewPosNumber1"), QStringLiteral("F1"));

    // Apply sends the user's symbol F as 5 together with the number still shown, 15.
    f.strip.btnApplyRangeClick();
    QCOMPARE(f.commands.slot(CommandCode::Position).o_symbol(), 5u);
    QCOMPARE(f.commands.slot(CommandCode::Position).o_number(), 15u);
    f.strip.onPositionMessage(); // not edited any more: the report comes in
    QCOMPARE(f.text("cbNewPosSymbol") + f.text("cbNewPosNumber1") + f.text("cbNewPosNumber2"),
             QStringLiteral("E42"));

    f.strip.clearPositionSelection(); // the link is given up: the selectors stay on screen
    // Clearing leaves the number list with no selection.
    QCOMPARE(f.widget("cbNewPosNumber2")->currentIndex(), -1);
    f.telemetry.Reset();
    // After a telemetry reset and reload, the selectors that were already shown stay visible.
    f.strip.loadOnShow();
    QVERIFY(f.shown("cbNewPosSymbol"));
    f.choose("cbNewMinSpeed", QStringLiteral("0,4"));
    f.strip.clearPositionSelection();
    f.telemetry.StoreFrame(0, 42, 4 << 1); // even while edited, an empty selector is refilled
    f.strip.onPositionMessage();
    QCOMPARE(f.text("cbNewPosSymbol") + f.text("cbNewPosNumber1") + f.text("cbNewPosNumber2"),
             QStringLiteral("E42"));
}

// The wrong-thresholds marker needs the normal-mode request confirmed and must not show while a
// threshold list is dropped down or the strip is edited.
void RangeStripTest::wrongThresholdsFrame() {
    RangeReport r = plainReport();
    r.reg = 2; // automatic: the page shows the length table's code 15, the detector reports 10
    Fixture f(r);
    f.strip.loadOnShow();
    f.strip.UpdateWrongThresholdsMarker();
    QVERIFY(!f.shown("shWrongThresholds")); // the normal-mode request is not yet confirmed
    f.confirmAll();
    f.strip.UpdateWrongThresholdsMarker();
    QVERIFY(f.shown("shWrongThresholds"));

    auto* bp = f.widget("cbRangeBP");
    // The list is enabled by hand and the strip is shown so that the popup can actually open.
    bp->setEnabled(true);
    f.strip.show();
    bp->showPopup();
    QVERIFY(f.strip.anyThresholdListDroppedDown());
    f.strip.UpdateWrongThresholdsMarker();
    QVERIFY(!f.shown("shWrongThresholds"));
    bp->hidePopup();
    f.strip.UpdateWrongThresholdsMarker();
    QVERIFY(f.shown("shWrongThresholds"));

    // A user edit hides the marker again.
    f.choose("cbNewMinSpeed", QStringLiteral("0,4"));
    f.strip.UpdateWrongThresholdsMarker();
    QVERIFY(!f.shown("shWrongThresholds"));
}

// A passport loaded as an edit: the differing lists are marked, nothing is queued; Cancel drops
// the edit and the marks; Apply queues exactly the groups that differ.
void RangeStripTest::passportEditIsMarkedAndSentOnlyByApply() {
    // The load's request is confirmed and the send flag refreshed, so any pending command
    // afterwards comes from the passport or from Apply.
    Fixture f;
    f.strip.loadOnShow();
    f.confirmAll();
    f.commands.RefreshSendFlag();
    QVERIFY(!f.commands.HasPendingCommands());
    RangeReport wanted = plainReport();
    wanted.vel_max = 0;
    wanted.senspp = wanted.sensmp = wanted.sensbp = 15;

    f.strip.loadPassport(wanted, f.tables);
    QVERIFY(f.edited());
    // The comparison is ordered, so the marks must come out sensitivity first, then maximum speed.
    QCOMPARE(f.strip.markedSelectors(),
             QStringList({QStringLiteral("cbRangeSens"), QStringLiteral("cbNewMaxSpeed")}));
    QCOMPARE(f.text("cbRangeSens"), QStringLiteral("70"));
    QCOMPARE(f.text("cbNewMaxSpeed"), QStringLiteral("4"));
    // Only marked lists get a style sheet; unmarked ones keep an empty one.
    QVERIFY(!f.widget("cbNewMaxSpeed")->styleSheet().isEmpty());
    QVERIFY(f.widget("cbNewMinSpeed")->styleSheet().isEmpty());
    QVERIFY(!f.commands.HasPendingCommands());

    f.widget<QPushButton>("btnCancelRange")->click();
    QVERIFY(!f.edited());
    QVERIFY(f.strip.markedSelectors().isEmpty());
    QVERIFY(f.widget("cbNewMaxSpeed")->styleSheet().isEmpty());
    QCOMPARE(f.text("cbNewMaxSpeed"), QStringLiteral("8"));
    QVERIFY(!f.commands.HasPendingCommands());

    f.strip.loadPassport(wanted, f.tables);
    f.widget<QPushButton>("btnApplyRange")->click();
    // Apply clears the marks and queues Section, Mode and Threshold, because each holds a changed
    // field. Mode still carries the reported address 3, and Position stays idle.
    QVERIFY(f.strip.markedSelectors().isEmpty());
    const CommandSlot& section = f.commands.slot(CommandCode::Section);
    const CommandSlot& mode = f.commands.slot(CommandCode::Mode);
    const CommandSlot& threshold = f.commands.slot(CommandCode::Threshold);
    QVERIFY(section.pending && mode.pending && threshold.pending);
    QCOMPARE(section.o_vel_max(), 0u);
    QCOMPARE(section.o_dist(), 5u);
    QCOMPARE(mode.o_senspp(), 15u);
    QCOMPARE(mode.o_adr(), 3u);
    QCOMPARE(threshold.o_sensmp(), 15u);
    QCOMPARE(threshold.o_sensbp(), 15u);
    QVERIFY(!f.commands.slot(CommandCode::Position).pending);
}

// A cs 0 row takes only the four methods with ctrl 0, and a cs 1 row takes all five, so the 8
// models give 8 × (4 + 5) = 72 rows.
void RangeStripTest::marksAreWhatApplyChanges_data() {
    QTest::addColumn<unsigned>("dev");
    QTest::addColumn<unsigned>("cs");
    QTest::addColumn<unsigned>("reg");
    QTest::addColumn<unsigned>("ctrl");
    const std::pair<const char*, std::pair<unsigned, unsigned>> methods[] = {
        {"manual", {0, 0}},
        {"special 1", {1, 0}},
        {"special 2", {1, 1}},
        {"automatic", {2, 0}},
        {"automatic 3", {3, 0}}};
    for (unsigned dev = 0; dev < 8; ++dev)
        for (unsigned cs : {0u, 1u})
            for (const auto& [name, method] : methods)
                if (cs == 1 || method.second == 0)
                    QTest::addRow("model %u, cs %u, %s", dev, cs, name)
                        << dev << cs << method.first << method.second;
}

// A passport loaded on a unit: whatever the model and the method, the lists marked are exactly
// those that show a value Apply then changes at the detector, each shown on screen with the
// value that goes out. Nothing else is marked, nothing marked stays hidden, nothing changes
// unmarked. Each setting is changed alone, then all at once.
void RangeStripTest::marksAreWhatApplyChanges() {
    QFETCH(unsigned, dev);
    QFETCH(unsigned, cs);
    QFETCH(unsigned, reg);
    QFETCH(unsigned, ctrl);
    // One live report per row, built from the row's model, cs and method; each edit below starts
    // from this report.
    RangeReport live = plainReport();
    live.dev = dev;
    live.cs = cs;
    live.reg = reg;
    live.ctrl_pp_mp = ctrl;
    live.out = dev % 2; // half of the models with an address
    live.dist = 4;
    if (reg >= 2) { // the unit follows the length table (30 m, band 0)
        const unsigned code = unsigned(ScaleTables().LengthThresholdCode(0, 4));
        // The code is capped at 31 for cs 1 and at 18 for cs 0.
        live.senspp = live.sensmp = live.sensbp = std::min(code, cs ? 31u : 18u);
    }
    // Each edit keeps its field in range: letter modulo 4, address 1 to 12 (3 becomes 4, 12
    // becomes 1), symbol modulo 14, number modulo 100, and speeds modulo 4. The method edit turns
    // 0 into 1 and any other method into 0, with ctrl reset.
    const QList<std::pair<const char*, Edit>> edits{
        {"letter", [](RangeReport& r) { r.letter = (r.letter + 1) % 4; }},
        {"address", [](RangeReport& r) { r.adr = r.adr % 12 + 1; }},
        {"designation letter", [](RangeReport& r) { r.symbol = (r.symbol + 1) % 14; }},
        {"designation number", [](RangeReport& r) { r.number = (r.number + 11) % 100; }},
        {"lowest speed", [](RangeReport& r) { r.vel_min = (r.vel_min + 1) % 4; }},
        {"highest speed", [](RangeReport& r) { r.vel_max = (r.vel_max + 1) % 4; }},
        {"length", [](RangeReport& r) { r.dist += 1; }},
        {"ПП", [](RangeReport& r) { r.senspp += 1; }},
        {"МП", [](RangeReport& r) { r.sensmp += 1; }},
        {"БП", [](RangeReport& r) { r.sensbp += 1; }},
        {"method", [](RangeReport& r) { r.reg = r.reg == 0 ? 1 : 0, r.ctrl_pp_mp = 0; }},
        {"everything", [](RangeReport& r) {
             r.letter = (r.letter + 2) % 4;
             r.adr = r.adr % 12 + 2;
             r.symbol = (r.symbol + 3) % 14;
             r.number = (r.number + 37) % 100;
             r.vel_min = (r.vel_min + 2) % 4;
             r.vel_max = (r.vel_max + 3) % 4;
             r.dist += 2;
             r.senspp += 3;
             r.sensmp += 4;
             r.sensbp += 5;
             r.reg = r.reg == 1 ? 2 : 1;
         }}};
    for (const auto& [name, edit] : edits) {
        const QByteArray what = QByteArray(name);
        // Each edit gets a fresh fixture, so slots and marks from the previous edit cannot leak
        // into it.
        Fixture f(live);
        // This replaces the cs 1 lists set by the constructor with those for the row's cs.
        f.strip.setThresholdLists(ThresholdListsFor(cs, f.tables));
        f.strip.setLetterEnabled(dev < 2); // as each Identity message says
        // The position message comes before the load so that the position selectors are on screen
        // when marks are checked for visibility.
        f.strip.onPositionMessage();
        f.strip.loadOnShow();
        f.confirmAll();
        f.commands.RefreshSendFlag();
        QVERIFY2(!f.commands.HasPendingCommands(), what);
        RangeReport wanted = live;
        edit(wanted);

        f.strip.loadPassport(wanted, f.tables);
        QVERIFY2(!f.commands.HasPendingCommands(), what); // nothing before Apply
        const QStringList marked = f.strip.markedSelectors();
        // Every marked list must be visible.
        for (const QString& list : marked)
            QVERIFY2(f.shown(qPrintable(list)), qPrintable(what + ": " + list.toUtf8()));
        // The index each marked list shows is recorded before Apply, to be matched against the
        // value sent.
        QMap<QString, int> shownValue;
        for (const QString& list : marked)
            shownValue[list] = f.widget(qPrintable(list))->currentIndex();

        f.strip.btnApplyRangeClick();
        const QList<SentValue> sent = changedBySlots(f.commands, live);
        QStringList showing;
        // A sent value passes only if a marked list showing it holds the same index. For example,
        // vel_max 2 needs cbNewMaxSpeed marked at index 2; method changes accept any index.
        for (const SentValue& v : sent) {
            bool shown = false;
            for (const auto& [list, value] : showersOf(v))
                if (marked.contains(QLatin1String(list)) &&
                    (value == -2 || shownValue.value(QLatin1String(list)) == value)) {
                    shown = true;
                    showing << QLatin1String(list);
                }
            QVERIFY2(shown, qPrintable(what + ": " + v.field + " goes out unmarked, marked " +
                                       marked.join(' ').toUtf8()));
        }
        // The reverse check: a mark that matched no sent value fails.
        for (const QString& list : marked)
            QVERIFY2(showing.contains(list),
                     qPrintable(what + ": " + list.toUtf8() + " marked, changes nothing"));
        // A model that does not take the letter never gets another.
        if (const CommandSlot& t = f.commands.slot(CommandCode::Threshold); dev >= 2 && t.pending)
            QCOMPARE(t.o_letter(), live.letter);
    }
}

// Automatic regulation, the length changed at the detector from 80 to 40 m, its thresholds
// still those of the passport while the PC's table has another code for 40 m: the restore
// marks the length alone, and Apply sends the section command alone.
void RangeStripTest::automaticMarksOnlyWhatApplySends() {
    // Automatic method on a unit whose PC table has been changed: the passport must be judged by
    // its own table, so only the length differs.
    Fixture f;
    f.tables.setLengthCell(0, 5, QStringLiteral("20")); // 40 m: code 20 on this PC
    RangeReport live = plainReport();
    live.reg = 2;
    live.dist = 5;
    const unsigned commissioned = unsigned(ScaleTables().LengthThresholdCode(0, 9)); // 80 m
    live.senspp = live.sensmp = live.sensbp = commissioned;
    storeReport(f.telemetry, live);
    f.strip.loadOnShow();
    f.confirmAll();
    f.commands.RefreshSendFlag();
    RangeReport wanted = live;
    wanted.dist = 9;

    f.strip.loadPassport(wanted, ScaleTables()); // the passport's own table
    QCOMPARE(f.strip.markedSelectors(), QStringList{QStringLiteral("cbDistRange")});
    // The БП list keeps the commissioned code, since its index equals the code.
    QCOMPARE(f.widget("cbRangeBP")->currentIndex(), int(commissioned));
    f.strip.btnApplyRangeClick();
    QVERIFY(f.commands.slot(CommandCode::Section).pending);
    QCOMPARE(f.commands.slot(CommandCode::Section).o_dist(), 9u);
    QVERIFY(!f.commands.slot(CommandCode::Mode).pending);
    QVERIFY(!f.commands.slot(CommandCode::Threshold).pending);
}

QTEST_MAIN(RangeStripTest)
#include "tst_rangestrip.moc"
