/*
 * Tests for the Range page's widget-free logic: each test builds a RangeSelectors value from a
 * RangeReport and the scale tables, mostly through shownFor, which repeats the page's Show
 * sequence. It then changes positions, calls MarkEdited, RegulationChanged or SensitivityChanged,
 * and checks what PlanApply would send in its mode, threshold, section and position groups.
 * Several tests feed the plan or encoded commands into CommandSlots to follow the pending,
 * awaiting and confirmed states. Others check the address repair, the wrong-thresholds frame and
 * the position designation on their own. No window is shown, hence QTEST_GUILESS_MAIN.
 */
#include "ReportFrames.h"
#include "pages/RangeSettingsLogic.h"
#include "protocol/CommandSlots.h"

#include <QtTest>

namespace {

// Identification's lists from the default tables: 32 codes for cs 1, 19 for cs 0.
ThresholdLists defaultLists(int codes) {
    // Any count other than 32 gives the cs 0 lists with 19 codes.
    return ThresholdListsFor(codes == 32 ? 1 : 0, ScaleTables());
}

// The page as it stands after Show with the position designation on screen.
RangeSelectors shownFor(const RangeReport& r, const ScaleTables& tables, int codes = 32) {
    // The order follows Show: the lists are set before the load, so the positions it picks index
    // them. The designation selectors are made visible first, as when they are on screen.
    RangeSelectors s = InitialRangeSelectors();
    SetThresholdLists(s, defaultLists(codes));
    s.symbol.visible = s.tens.visible = s.units.visible = true;
    OfferLetter(s, r.dev < 2); // as each Identity message does
    PrepareShow(s, r);
    LoadFromReport(s, r, tables);
    return s;
}

QString shown(const Selector& s) {
    return s.selected() ? s.items.at(s.position) : QStringLiteral("<none>");
}

} // namespace

class RangeLogicTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unchangedApplyQueuesNothing_data();
    void unchangedApplyQueuesNothing();
    void automaticFillFollowsLengthTable_data();
    void automaticFillFollowsLengthTable();
    void manualSensitivitySetsAllThresholds();
    void automaticVariantThreeIsSentBackAsAutomatic();
    void shortLengthCodeLoadsAsTenMetres_data();
    void shortLengthCodeLoadsAsTenMetres();
    void lengthListFollowsModel_data();
    void lengthListFollowsModel();
    void detectorWithoutChecksumOffersThreeMethods();
    void unselectedFieldsKeepReportedValues_data();
    void unselectedFieldsKeepReportedValues();
    void addressRepair_data();
    void addressRepair();
    void cancelReloadsEverySelector_data();
    void cancelReloadsEverySelector();
    void unconfirmedCommandsStayOnScreen();
    void methodDecidesWhatIsOffered_data();
    void methodDecidesWhatIsOffered();
    void wrongThresholdsFrame_data();
    void wrongThresholdsFrame();
    void positionDesignation();
};

void RangeLogicTest::unchangedApplyQueuesNothing_data() {
    QTest::addColumn<unsigned>("reg");
    QTest::addColumn<unsigned>("ctrl");
    QTest::newRow("manual") << 0u << 0u;
    QTest::newRow("special 1") << 1u << 0u;
    QTest::newRow("special 2") << 1u << 1u;
    QTest::newRow("automatic") << 2u << 0u;
}

void RangeLogicTest::unchangedApplyQueuesNothing() {
    QFETCH(unsigned, reg);
    QFETCH(unsigned, ctrl);
    ScaleTables tables;
    RangeReport r = plainReport();
    r.reg = reg;
    r.ctrl_pp_mp = ctrl;
    // The automatic method compares against the length table, so for an unchanged Apply the
    // reported thresholds must equal that table's code for the reported length.
    if (reg == 2) // the detector runs the length table's thresholds (40 m, band 0: code 15)
        r.senspp = r.sensmp = r.sensbp = 15;
    const RangeSelectors s = shownFor(r, tables);
    QVERIFY(!s.edited);
    // A freshly loaded page is unedited, and PlanApply sends nothing for it under each method.
    QVERIFY(PlanApply(s, r).empty());
}

void RangeLogicTest::automaticFillFollowsLengthTable_data() {
    QTest::addColumn<int>("codes");
    QTest::addColumn<int>("sens");
    QTest::addColumn<int>("threshold");
    QTest::newRow("32 codes") << 32 << 30 << 30;
    // Band 1's code for 10 m is 30, which the 19-code lists do not hold: sensitivity stays
    // unselected and every threshold goes to ThresholdListFallback.
    QTest::newRow("19 codes") << 19 << -1 << ThresholdListFallback;
}

void RangeLogicTest::automaticFillFollowsLengthTable() {
    QFETCH(int, codes);
    QFETCH(int, sens);
    QFETCH(int, threshold);
    ScaleTables tables;
    RangeReport r = plainReport();
    r.cs = codes == 32;
    r.freq = 1;
    r.reg = 2;
    r.dist = 2; // 10 m: band 1's default code is 30
    const RangeSelectors s = shownFor(r, tables, codes);
    QCOMPARE(shown(s.dist), QStringLiteral("10"));
    QCOMPARE(s.sens.position, sens);
    QCOMPARE(s.pp.position, threshold);
    QCOMPARE(s.mp.position, threshold);
    QCOMPARE(s.bp.position, threshold);
    QVERIFY(!s.edited);
}

void RangeLogicTest::manualSensitivitySetsAllThresholds() {
    ScaleTables tables;
    RangeReport r = plainReport();
    r.reg = 2;
    RangeSelectors s = shownFor(r, tables);

    // Leaving the automatic method for manual re-enables sensitivity; choosing "70" (index 15 in
    // the default list) then sets ПП, МП and БП all to 15.
    s.regul.position = RegulManual;
    RegulationChanged(s, r, tables);
    s.sens.position = int(s.sens.items.indexOf(QStringLiteral("70")));
    SensitivityChanged(s);
    QCOMPARE(s.pp.position, 15);
    QCOMPARE(s.mp.position, 15);
    QCOMPARE(s.bp.position, 15);
    QVERIFY(s.edited);

    const RangeApplyPlan plan = PlanApply(s, r);
    // The manual choice goes out as section variant 0, and the new ПП is in the mode command
    // beside the reported address.
    QCOMPARE(plan.mode, (ModeArgs{r.adr, 15, 0, 0}));
    QCOMPARE(plan.threshold, (ThresholdArgs{15, 15, r.letter}));
    QCOMPARE(plan.section, (SectionArgs{r.vel_min, r.vel_max, r.dist, 0}));
    QVERIFY(!plan.position);

    TelemetryTable telemetry;
    CommandSlots commands(telemetry);
    // Queue puts each group of the plan into its command slot; the position slot stays idle
    // because the plan has no position group.
    commands.Queue(plan);
    QCOMPARE(commands.slot(CommandCode::Mode).o_senspp(), 15u);
    QCOMPARE(commands.slot(CommandCode::Threshold).o_sensmp(), 15u);
    QCOMPARE(commands.slot(CommandCode::Threshold).o_sensbp(), 15u);
    QCOMPARE(commands.slot(CommandCode::Section).o_reg(), 0u);
    QVERIFY(!commands.slot(CommandCode::Position).pending);
    QVERIFY(commands.HasPendingCommands());
}

void RangeLogicTest::automaticVariantThreeIsSentBackAsAutomatic() {
    ScaleTables tables;
    RangeReport r = plainReport();
    // Variant 3 of the automatic method loads as "Авто." and is sent back as variant 2 in the
    // section group. Its thresholds match the length table's code 15 for 40 m, so only the section
    // goes out.
    r.reg = 3;
    r.senspp = r.sensmp = r.sensbp = 15;
    const RangeSelectors s = shownFor(r, tables);
    QCOMPARE(shown(s.regul), QStringLiteral("Авто."));
    const RangeApplyPlan plan = PlanApply(s, r);
    QCOMPARE(plan.section, (SectionArgs{r.vel_min, r.vel_max, r.dist, 2}));
    QVERIFY(!plan.mode && !plan.threshold && !plan.position);
}

void RangeLogicTest::shortLengthCodeLoadsAsTenMetres_data() {
    QTest::addColumn<unsigned>("dist");
    QTest::newRow("0") << 0u;
    QTest::newRow("1") << 1u;
}

void RangeLogicTest::shortLengthCodeLoadsAsTenMetres() {
    QFETCH(unsigned, dist);
    ScaleTables tables;
    RangeReport r = plainReport();
    // Length codes 0 and 1 both load as 10 m, and Apply sends code 2, the code for 10 m, in their
    // place.
    r.dist = dist;
    const RangeSelectors s = shownFor(r, tables);
    QCOMPARE(shown(s.dist), QStringLiteral("10"));
    QCOMPARE(PlanApply(s, r).section, (SectionArgs{r.vel_min, r.vel_max, 2, 0}));
}

void RangeLogicTest::lengthListFollowsModel_data() {
    QTest::addColumn<unsigned>("dev");
    QTest::addColumn<QString>("longest");
    QTest::newRow("dev 0") << 0u << "300";
    QTest::newRow("dev 1") << 1u << "100";
    QTest::newRow("dev 2") << 2u << "300";
    QTest::newRow("dev 3") << 3u << "50";
    QTest::newRow("dev 4") << 4u << "100";
    QTest::newRow("dev 5") << 5u << "300";
    QTest::newRow("dev 6") << 6u << "200";
    QTest::newRow("dev 7") << 7u << "300";
}

void RangeLogicTest::lengthListFollowsModel() {
    QFETCH(unsigned, dev);
    QFETCH(QString, longest);
    ScaleTables tables;
    RangeReport r = plainReport();
    r.dev = dev;
    const RangeSelectors s = shownFor(r, tables);
    QCOMPARE(s.dist.items.first(), QStringLiteral("10"));
    QCOMPARE(s.dist.items.last(), longest);
    // Lengths go in 10 m steps from 10 m: 300 m gives 30 items and 50 m gives 5.
    QCOMPARE(s.dist.items.size(), longest.toInt() / 10);
}

void RangeLogicTest::detectorWithoutChecksumOffersThreeMethods() {
    ScaleTables tables;
    RangeReport r = plainReport();
    r.cs = 0;
    r.reg = 1;
    r.ctrl_pp_mp = 1;
    // reg 1 with ctrl_pp_mp 1 is not among the three methods offered without a checksum, so the
    // method selector stays unselected.
    const RangeSelectors s = shownFor(r, tables, 19);
    QCOMPARE(s.regul.items, (QStringList{"Авто.", "Ручной", "Спец.1 ПП,МП,БП"}));
    QCOMPARE(s.regul.position, -1);
    // No method chosen: the detector keeps its own, nothing is sent as automatic.
    QVERIFY(PlanApply(s, r).empty());
}

void RangeLogicTest::unselectedFieldsKeepReportedValues_data() {
    QTest::addColumn<QString>("scenario");
    QTest::newRow("length beyond the model, speed changed") << "length";
    QTest::newRow("manual sensitivity ---") << "sensitivity";
    QTest::newRow("symbol beyond N") << "symbol";
    QTest::newRow("address offered but not reported") << "address";
}

void RangeLogicTest::unselectedFieldsKeepReportedValues() {
    QFETCH(QString, scenario);
    ScaleTables tables;
    RangeReport r = plainReport();
    if (scenario == "length") {
        r.dev = 3;   // lengths up to 50 m
        // Length code 10 (90 m) is beyond this model's 50 m list and loads unselected. The section
        // still carries the reported code 10 beside the changed minimum speed.
        r.dist = 10; // 90 m
        RangeSelectors s = shownFor(r, tables);
        QCOMPARE(s.dist.position, -1);
        s.minSpeed.position = 3;
        MarkEdited(s);
        const RangeApplyPlan plan = PlanApply(s, r);
        QCOMPARE(plan.section, (SectionArgs{3, r.vel_max, 10, 0}));
        QVERIFY(!plan.mode && !plan.threshold && !plan.position);
    } else if (scenario == "sensitivity") {
        RangeSelectors s = shownFor(r, tables);
        // Choosing "---" leaves ПП unselected, so no mode command goes out and ПП stays at the
        // reported code; МП falls back to ThresholdListFallback, and the threshold command carries
        // the fallback codes.
        s.sens.position = int(s.sens.items.indexOf(NoSensitivityText));
        SensitivityChanged(s);
        QCOMPARE(s.pp.position, -1);
        QCOMPARE(s.mp.position, ThresholdListFallback);
        const RangeApplyPlan plan = PlanApply(s, r);
        QVERIFY(!plan.mode); // ПП stays at the reported code
        QCOMPARE(plan.threshold, (ThresholdArgs{18, 18, r.letter}));
    } else if (scenario == "symbol") {
        // A symbol value with no entry in the list loads unselected and is never sent back.
        r.symbol = 15;
        const RangeSelectors s = shownFor(r, tables);
        QCOMPARE(s.symbol.position, -1);
        QVERIFY(PlanApply(s, r).empty());
    } else if (scenario == "address") {
        r.out = 0; // a relay detector has no address: the load does not offer the selector
        const RangeSelectors s = shownFor(r, tables);
        QVERIFY(!s.address.visible);
        QCOMPARE(s.address.position, -1);
        QVERIFY(PlanApply(s, r).empty());
    }
}

void RangeLogicTest::addressRepair_data() {
    QTest::addColumn<unsigned>("adr");
    QTest::addColumn<unsigned>("out");
    QTest::addColumn<unsigned>("dev");
    QTest::addColumn<bool>("repaired");
    QTest::newRow("OFDM, 0") << 0u << 1u << 4u << true;
    QTest::newRow("OFDM, 13") << 13u << 1u << 4u << true;
    QTest::newRow("model 2 on a relay output, 15") << 15u << 0u << 2u << true;
    QTest::newRow("OFDM, 12") << 12u << 1u << 4u << false;
    QTest::newRow("relay, 0: no address to repair") << 0u << 0u << 4u << false;
    QTest::newRow("radio channel, 0") << 0u << 2u << 4u << false;
}

// The repair sends the address and nothing else: the threshold, mode and variant bits are the
// detector's own, or those of the mode command it is still being asked.
void RangeLogicTest::addressRepair() {
    QFETCH(unsigned, adr);
    QFETCH(unsigned, out);
    QFETCH(unsigned, dev);
    QFETCH(bool, repaired);
    RangeReport r = plainReport();
    r.adr = adr;
    r.out = out;
    r.dev = dev;
    r.senspp = 12;
    r.ctrl_pp_mp = 1;
    // Of the rows, addresses 0 and 13 on output 1, and 15 on a model 2 relay output, need repair.
    // Address 12, a relay with address 0, and output 2 do not.
    QCOMPARE(AddressNeedsRepair(r), repaired);
    if (!repaired)
        return;
    // The repair sets the address to 2 and keeps the reported ПП 12 and the ctrl bit 1. The third
    // field follows the detector's state, 0 normally and 1 in ModeAlignment.
    QCOMPARE(AddressRepairCommand(r, std::nullopt), (ModeArgs{2, 12, 0, 1}));
    r.state = ModeAlignment;
    QCOMPARE(AddressRepairCommand(r, std::nullopt), (ModeArgs{2, 12, 1, 1}));
    // The page's show has just asked for normal mode: the repair keeps that request.
    QCOMPARE(AddressRepairCommand(r, ModeArgs{adr, 12, 0, 1}), (ModeArgs{2, 12, 0, 1}));

    ScaleTables tables;
    RangeSelectors s = shownFor(r, tables);
    // RepairAddress moves the address selector to the repaired value, so the page shows what the
    // repair sends.
    RepairAddress(s);
    QCOMPARE(shown(s.address), QStringLiteral("2"));
}

// Cancel brings back every selector that Show loads, not only those the method fills.
void RangeLogicTest::cancelReloadsEverySelector_data() {
    QTest::addColumn<QString>("selector");
    QTest::newRow("minimum speed") << "minSpeed";
    QTest::newRow("maximum speed") << "maxSpeed";
    QTest::newRow("address") << "address";
    QTest::newRow("letter") << "letter";
    QTest::newRow("position letter") << "symbol";
    QTest::newRow("position units") << "units";
    QTest::newRow("length") << "dist";
    QTest::newRow("method") << "regul";
}

void RangeLogicTest::cancelReloadsEverySelector() {
    QFETCH(QString, selector);
    // Pointers to members let one test body pick the selector named by the data row.
    const QMap<QString, Selector RangeSelectors::*> selectors{
        {"minSpeed", &RangeSelectors::minSpeed}, {"maxSpeed", &RangeSelectors::maxSpeed},
        {"address", &RangeSelectors::address},   {"letter", &RangeSelectors::letter},
        {"symbol", &RangeSelectors::symbol},     {"units", &RangeSelectors::units},
        {"dist", &RangeSelectors::dist},         {"regul", &RangeSelectors::regul}};
    ScaleTables tables;
    const RangeReport r = plainReport();
    RangeSelectors s = shownFor(r, tables);
    const RangeSelectors loaded = s;
    Selector& edited = s.*selectors.value(selector);
    // Moving one step on, wrapping at the end, always gives a different position; an unselected −1
    // becomes 0.
    edited.position = (edited.position + 1) % int(edited.items.size());
    MarkEdited(s);
    QVERIFY(!PlanApply(s, r).empty());

    // LoadFromReport is what Cancel runs; it restores every selector and clears edited, so the
    // next Apply sends nothing.
    LoadFromReport(s, r, tables);
    QCOMPARE((s.*selectors.value(selector)).position, (loaded.*selectors.value(selector)).position);
    QVERIFY(!s.edited);
    QVERIFY(PlanApply(s, r).empty()); // F5 after Cancel sends nothing
}

// Until the detector confirms, the page shows what was asked; a new Apply replaces the
// unconfirmed command, also with the detector's own values when the engineer takes it back,
// and those go out too.
void RangeLogicTest::unconfirmedCommandsStayOnScreen() {
    ScaleTables tables;
    const RangeReport r = plainReport();
    TelemetryTable telemetry;
    storeReport(telemetry, r);
    CommandSlots commands(telemetry);
    // Threshold and section commands are encoded but not yet confirmed by any report; AskedOf
    // collects only these two groups.
    commands.EncodeThresholdCommand(20, 21, r.letter);
    commands.EncodeSectionCommand(3, 3, r.dist, r.reg);
    const AskedSettings asked = AskedOf(commands);
    QVERIFY(!asked.mode && !asked.position);

    // WithAsked lays the asked values over the report, so the load shows the asked МП 20, БП 21
    // and speeds. ПП was not asked and stays at the reported code.
    RangeSelectors s = shownFor(WithAsked(r, asked), tables);
    QCOMPARE(s.mp.position, 20);
    QCOMPARE(s.bp.position, 21);
    QCOMPARE(shown(s.minSpeed) + ' ' + shown(s.maxSpeed), QStringLiteral("0,4 10"));
    QCOMPARE(s.pp.position, int(r.senspp)); // not asked: the report's

    // Apply again without a change: the unconfirmed groups go out anew, nothing else.
    RangeApplyPlan plan = PlanApply(s, r, asked);
    QCOMPARE(plan.threshold, (ThresholdArgs{20, 21, r.letter}));
    QCOMPARE(plan.section, (SectionArgs{3, 3, r.dist, r.reg}));
    QVERIFY(!plan.mode && !plan.position);

    // The engineer goes back to the detector's thresholds: they replace the unconfirmed ones.
    s.mp.position = int(r.sensmp);
    s.bp.position = int(r.sensbp);
    plan = PlanApply(s, r, asked);
    QCOMPARE(plan.threshold, (ThresholdArgs{r.sensmp, r.sensbp, r.letter}));
    commands.Queue(plan);
    // The detector may have taken 20 and 21 without reporting them yet: its telemetry confirms
    // its own values only once they went out again.
    commands.ConfirmCommands(3);
    QVERIFY(commands.slot(CommandCode::Threshold).pending);
    // The writer returns count, so every byte counts as written and the pending threshold command
    // goes out; the next confirmation then clears its awaiting state.
    commands.SendPendingCommand([](const char*, qint64 count) { return count; }, {});
    commands.ConfirmCommands(3);
    QVERIFY(!commands.slot(CommandCode::Threshold).awaiting);
}

void RangeLogicTest::methodDecidesWhatIsOffered_data() {
    // Shown and enabled state of sensitivity, ПП, МП, БП as "vis/en" pairs, then the length.
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("sens");
    QTest::addColumn<QString>("thresholds");
    QTest::addColumn<bool>("lengthEnabled");
    QTest::newRow("automatic") << 0 << "10"
                               << "10 10 10" << true;
    QTest::newRow("manual") << 1 << "11"
                            << "00 00 00" << false;
    QTest::newRow("special 1") << 2 << "00"
                               << "11 11 11" << false;
    QTest::newRow("special 2") << 3 << "00"
                               << "00 00 11" << false;
}

void RangeLogicTest::methodDecidesWhatIsOffered() {
    QFETCH(int, method);
    QFETCH(QString, sens);
    QFETCH(QString, thresholds);
    QFETCH(bool, lengthEnabled);
    // Two digits per selector: visible then enabled, each 0 or 1, matching the data rows such as
    // "10" for shown but disabled.
    auto flags = [](const Selector& s) {
        return QStringLiteral("%1%2").arg(int(s.visible)).arg(int(s.enabled));
    };
    ScaleTables tables;
    const RangeReport r = plainReport();
    RangeSelectors s = shownFor(r, tables);
    // Positions 0–3 are automatic, manual, special 1 and special 2 in the default 32-code list.
    // edited is cleared first, so the check below shows that RegulationChanged sets it.
    s.regul.position = method;
    s.edited = false;
    RegulationChanged(s, r, tables);
    QCOMPARE(flags(s.sens), sens);
    QCOMPARE(flags(s.pp) + ' ' + flags(s.mp) + ' ' + flags(s.bp), thresholds);
    QCOMPARE(s.dist.enabled, lengthEnabled);
    QVERIFY(s.edited);

    // Without a method the selectors stay as they were, and the page is edited all the same.
    const RangeSelectors before = s;
    // An unselected method changes no selector flags but still marks the page edited.
    s.regul.position = -1;
    s.edited = false;
    RegulationChanged(s, r, tables);
    QCOMPARE(flags(s.sens), flags(before.sens));
    QCOMPARE(flags(s.bp), flags(before.bp));
    QVERIFY(s.edited);
}

void RangeLogicTest::wrongThresholdsFrame_data() {
    QTest::addColumn<unsigned>("reportedBp");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("modeAwaiting");
    QTest::addColumn<bool>("thresholdAwaiting");
    QTest::addColumn<bool>("droppedDown");
    QTest::addColumn<bool>("shown");
    QTest::newRow("equal") << 12u << false << false << false << false << false;
    QTest::newRow("differ") << 20u << false << false << false << false << true;
    QTest::newRow("differ, edited") << 20u << true << false << false << false << false;
    QTest::newRow("differ, mode awaiting") << 20u << false << true << false << false << false;
    QTest::newRow("differ, threshold awaiting") << 20u << false << false << true << false << false;
    QTest::newRow("differ, list open") << 20u << false << false << false << true << false;
}

void RangeLogicTest::wrongThresholdsFrame() {
    QFETCH(unsigned, reportedBp);
    QFETCH(bool, edited);
    QFETCH(bool, modeAwaiting);
    QFETCH(bool, thresholdAwaiting);
    QFETCH(bool, droppedDown);
    QFETCH(bool, shown);
    ScaleTables tables;
    RangeReport r = plainReport();
    RangeSelectors s = shownFor(r, tables);
    s.edited = edited;
    // The frame appears only when the reported БП differs from the loaded one and the page is
    // unedited, no mode or threshold command awaits confirmation and no list is dropped down.
    r.sensbp = reportedBp; // the detector changed its БП on its own after the load
    QCOMPARE(WrongThresholdsShown(s, r, modeAwaiting, thresholdAwaiting, droppedDown), shown);
}

void RangeLogicTest::positionDesignation() {
    ScaleTables tables;
    RangeReport r = plainReport();
    // Show leaves the symbol unselected for 127, while the load still shows the last two digits,
    // "27".
    r.number = 127; // Show leaves the designation alone for 127, the load does not
    RangeSelectors s = InitialRangeSelectors();
    SetThresholdLists(s, defaultLists(32));
    PrepareShow(s, r);
    QCOMPARE(s.symbol.position, -1);
    LoadFromReport(s, r, tables);
    QCOMPARE(shown(s.tens) + shown(s.units), QStringLiteral("27"));

    // For 105 the load shows "C05". Nothing is planned because the page is unedited and the
    // designation was loaded, not changed.
    r.number = 105; // only the last two digits can be shown, and nothing is sent back
    s.symbol.visible = true;
    LoadFromReport(s, r, tables);
    QCOMPARE(shown(s.symbol) + shown(s.tens) + shown(s.units), QStringLiteral("C05"));
    QVERIFY(PlanApply(s, r).empty());

    // Changing the tens digit to 4 makes PlanApply send the designation with the symbol's position
    // 2 and the digits 45.
    s.tens.position = 4;
    MarkEdited(s);
    QCOMPARE(PlanApply(s, r).position, (PositionArgs{2, 45}));
    // A reload is wanted only once one of the designation selectors is unselected; while all three
    // are selected, the user's choice stays.
    QVERIFY(!PositionReloadWanted(s)); // the user is editing
    s.units.position = -1;
    QVERIFY(PositionReloadWanted(s));

    // A00 would read back as an all-zero frame, which is never taken as telemetry: it could
    // never be confirmed, so it is refused and nothing is queued for the designation.
    s.symbol.position = 0;
    s.tens.position = 0;
    s.units.position = 0;
    const RangeApplyPlan refused = PlanApply(s, r);
    QVERIFY(refused.positionRefused);
    QVERIFY(!refused.position);
    s.units.position = 1;
    // Changing only the units to 1 gives A01, which is sent as position 0 with number 1 and is not
    // refused.
    QCOMPARE(PlanApply(s, r).position, (PositionArgs{0, 1}));
    QVERIFY(!PlanApply(s, r).positionRefused);
}

QTEST_GUILESS_MAIN(RangeLogicTest)
#include "tst_rangelogic.moc"
