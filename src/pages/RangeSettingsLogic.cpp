/*
 * Holds the Range page's selector logic as pure functions over RangeSelectors and the detector's
 * RangeReport. LoadFromReport fills the selectors from a report, and the *Changed functions keep
 * them consistent as the engineer picks a method, length or sensitivity. PlanApply compares the
 * selections with the report to decide which of the section, mode, threshold and position commands
 * to send. AskedOf and WithAsked read the commands still awaiting confirmation and lay them over a
 * report. The edited flag is set by every change function and cleared only at the end of
 * LoadFromReport; later checks use it to keep the engineer's picks.
 */
#include "pages/RangeSettingsLogic.h"

#include "protocol/CommandSlots.h"
#include "protocol/DevicePanel.h"
#include "protocol/Telemetry.h"

namespace {

QStringList numbersFrom(int first, int last) {
    QStringList items;
    for (int n = first; n <= last; ++n)
        items << QString::number(n);
    return items;
}

// The fourth method, "Спец.2 БП", is listed only when cs is nonzero.
QStringList regulationItems(bool cs) {
    QStringList items{QStringLiteral("Авто."), QStringLiteral("Ручной"),
                      QStringLiteral("Спец.1 ПП,МП,БП")};
    if (cs)
        items << QStringLiteral("Спец.2 БП");
    return items;
}

int regulationPositionOf(unsigned reg, unsigned ctrl_pp_mp) {
    // reg 0 is manual, reg 1 is special (ctrl_pp_mp picks 2 over 1), and any other value shows as
    // automatic. regulationValuesOf maps back, sending automatic as reg 2.
    switch (reg) {
    case 0:
        return RegulManual;
    case 1:
        return ctrl_pp_mp ? RegulSpecial2 : RegulSpecial1;
    default:
        return RegulAuto;
    }
}

QStringList lengthItems(unsigned dev) {
    QStringList items;
    // Entries are multiples of 10 starting at 10: a dev with 5 entries lists "10" to "50".
    // Position p stands for length code p + 2.
    for (int i = 1; i <= LengthEntriesOf(dev); ++i)
        items << QString::number(i * 10);
    return items;
}

// Threshold code c is position c; the sensitivity list's trailing "---" is not a code.
void selectCode(Selector& selector, int code, int codes) {
    // A code outside [0, codes), or one the selector lacks, leaves no selection (-1).
    selector.position = code >= 0 && code < codes && selector.has(code) ? code : -1;
}

void fallBackIfEmpty(Selector& selector) {
    if (!selector.selected())
        selector.select(ThresholdListFallback);
}

void offer(Selector& selector, bool shown, bool enabled) {
    selector.visible = shown;
    selector.enabled = enabled;
}

int noneEntryOf(const Selector& sens) {
    // Gives -1 when the sensitivity list has no NoSensitivityText entry.
    return int(sens.items.indexOf(NoSensitivityText));
}

// The method's command values: o_reg and the special-2 flag. Without a selection the detector's
// own method is kept.
struct RegulationValues {
    unsigned reg;
    unsigned special2;
};

RegulationValues regulationValuesOf(const Selector& regul, const RangeReport& r) {
    switch (regul.selected() ? regul.position : -1) {
    case RegulAuto:
        return {2, 0};
    case RegulManual:
        return {0, 0};
    case RegulSpecial1:
        return {1, 0};
    case RegulSpecial2:
        return {1, 1};
    default:
        // With no method selected, the reported reg and ctrl_pp_mp are sent back, so the method
        // does not change.
        return {r.reg, r.ctrl_pp_mp};
    }
}

// The selector's position plus an offset, or the reported value when nothing is selected.
unsigned chosenOr(const Selector& selector, unsigned reported, int offset = 0) {
    // Example: dist position 3 with offset 2 gives length code 5; address position 0 with offset 1
    // gives address 1.
    return selector.selected() ? unsigned(selector.position + offset) : reported;
}

// Letter, speeds and address: the settings that no method fills.
void loadUnitSettings(RangeSelectors& s, const RangeReport& r) {
    s.letter.select(int(r.letter));
    s.minSpeed.select(int(r.vel_min));
    s.maxSpeed.select(int(r.vel_max));
    s.address.visible = AddressOffered(r);
    if (s.address.visible)
        s.address.select(int(r.adr) - 1);
    else
        s.address.position = -1;
}

} // namespace

RangeReport ReportOf(const TelemetryTable& t) {
    RangeReport r;
    r.senspp = t.senspp();
    r.sensmp = t.sensmp();
    r.ctrl_pp_mp = t.ctrl_pp_mp();
    r.sensbp = t.sensbp();
    r.dist = t.dist();
    r.reg = t.reg();
    r.vel_min = t.vel_min();
    r.vel_max = t.vel_max();
    r.dev = t.dev();
    r.prog = t.prog();
    r.letter = t.letter();
    r.adr = t.adr();
    r.cs = t.cs();
    r.out = t.out();
    r.freq = t.freq();
    r.symbol = t.symbol();
    r.number = t.number();
    r.state = t.state();
    return r;
}

DetectorIdentity IdentityOf(const RangeReport& r) {
    return {r.dev, r.freq, r.cs, r.prog, r.out};
}

DetectorSettings SettingsOf(const RangeReport& r) {
    return {r.reg,     r.ctrl_pp_mp, r.dist, r.senspp, r.sensmp, r.sensbp,
            r.vel_min, r.vel_max,    r.adr,  r.letter, r.symbol, r.number};
}

RangeReport WithSettings(RangeReport r, const DetectorSettings& s) {
    r.reg = s.reg;
    r.ctrl_pp_mp = s.ctrl_pp_mp;
    r.dist = s.dist;
    r.senspp = s.senspp;
    r.sensmp = s.sensmp;
    r.sensbp = s.sensbp;
    r.vel_min = s.vel_min;
    r.vel_max = s.vel_max;
    r.adr = s.adr;
    r.letter = s.letter;
    r.symbol = s.symbol;
    r.number = s.number;
    return r;
}

RangeSelectors InitialRangeSelectors() {
    RangeSelectors s;
    // Four methods here; LoadFromReport replaces the list according to the detector's cs.
    s.regul.items = {QStringLiteral("Автоматический"), QStringLiteral("Ручной"),
                     QStringLiteral("Специальны 1 (ПП,МП,БП)"),
                     QStringLiteral("Специальны 2 (БП)")};
    s.minSpeed.items = {QStringLiteral("0,1"), QStringLiteral("0,2"), QStringLiteral("0,3"),
                        QStringLiteral("0,4")};
    s.maxSpeed.items = {QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("8"),
                        QStringLiteral("10")};
    s.address.items = numbersFrom(1, 12);
    s.letter.items = numbersFrom(1, 4);
    OfferLetter(s, false);
    // Fourteen symbols, "A" to "N"; symbol code n is position n.
    for (char letter = 'A'; letter <= 'N'; ++letter)
        s.symbol.items << QString(QLatin1Char(letter));
    s.tens.items = numbersFrom(0, 9);
    s.units.items = numbersFrom(0, 9);
    // The position selectors start hidden; the letter was hidden by OfferLetter just above.
    s.symbol.visible = s.tens.visible = s.units.visible = false;
    return s;
}

QString SensitivityText(int code) {
    return QString::number(SensitivityPercent(code));
}

// A cell that does not parse takes its default here too; identification logs it.
ThresholdLists ThresholdListsFor(unsigned cs, const ScaleTables& tables) {
    const panel::IdentificationLists lists = panel::buildIdentificationLists(cs, tables);
    return {lists.sensitivity, lists.pp, lists.mp, lists.bp};
}

void SetThresholdLists(RangeSelectors& s, const ThresholdLists& lists) {
    s.sens.items = lists.sens;
    s.pp.items = lists.pp;
    s.mp.items = lists.mp;
    s.bp.items = lists.bp;
    // New lists void the old positions, so every selection is cleared rather than left pointing at
    // another item.
    s.sens.position = s.pp.position = s.mp.position = s.bp.position = -1;
}

void LoadFromReport(RangeSelectors& s, const RangeReport& r, const ScaleTables& tables) {
    // The items are set before select, so the selection is made within this detector's lists.
    s.regul.items = regulationItems(r.cs);
    s.regul.select(regulationPositionOf(r.reg, r.ctrl_pp_mp));

    s.dist.items = lengthItems(r.dev);
    // A reported length code below 2 shows as the first entry; code 5 shows at position 3.
    s.dist.select(r.dist < 2 ? 0 : int(r.dist) - 2);

    const int codes = s.thresholdCodes();
    // The sensitivity shown depends on the method. Manual shows the PP code, and special shows the
    // none entry. Any other method shows the table's code for the reported band and length.
    if (r.reg == 0)
        selectCode(s.sens, int(r.senspp), codes);
    else if (r.reg == 1)
        s.sens.select(noneEntryOf(s.sens));
    else
        selectCode(s.sens, tables.LengthThresholdCode(int(r.freq), int(r.dist)), codes);

    s.pp.select(int(r.senspp));
    s.mp.select(int(r.sensmp));
    s.bp.select(int(r.sensbp));
    fallBackIfEmpty(s.pp);
    fallBackIfEmpty(s.mp);
    fallBackIfEmpty(s.bp);

    // RegulationChanged sets the visibility. In automatic it also lets LengthChanged reselect
    // every threshold from the table, overriding the reported codes chosen above.
    RegulationChanged(s, r, tables);
    LoadPosition(s, r);
    loadUnitSettings(s, r);
    // Cleared last, because RegulationChanged and LengthChanged both set it.
    s.edited = false;
}

void PrepareShow(RangeSelectors& s, const RangeReport& r) {
    // A reported number of 127 leaves the position selectors as they are.
    if (r.number != 127)
        LoadPosition(s, r);
    loadUnitSettings(s, r);
}

int LengthEntriesOf(unsigned dev) {
    switch (dev) {
    case 1:
    case 4:
        return 10;
    case 3:
        return 5;
    case 6:
        return 20;
    default:
        return 30;
    }
}

bool AddressOffered(const RangeReport& r) {
    return r.out == 1 || r.dev == 2;
}

void LoadPosition(RangeSelectors& s, const RangeReport& r) {
    s.symbol.select(int(r.symbol));
    // Example: number 37 gives tens 3 and units 7; 127 gives tens 2 and units 7, the hundreds
    // being dropped.
    s.tens.select(int(r.number / 10 % 10));
    s.units.select(int(r.number % 10));
}

void ClearPosition(RangeSelectors& s) {
    s.symbol.position = s.tens.position = s.units.position = -1;
}

bool PositionReloadWanted(const RangeSelectors& s) {
    // A reload is wanted unless the engineer has edited and all three position selectors still
    // hold a choice.
    return !s.edited || !s.symbol.selected() || !s.tens.selected() || !s.units.selected();
}

void RegulationChanged(RangeSelectors& s, const RangeReport& r, const ScaleTables& tables) {
    // Automatic shows the thresholds read-only and fills them from the length. Manual offers one
    // sensitivity and hides the three thresholds. Special 1 offers all three thresholds, and
    // special 2 only BP. The length is enabled only in automatic.
    switch (s.regul.selected() ? s.regul.position : -1) {
    case RegulAuto:
        offer(s.sens, true, false);
        s.dist.enabled = true;
        offer(s.pp, true, false);
        offer(s.mp, true, false);
        offer(s.bp, true, false);
        LengthChanged(s, r, tables);
        break;
    case RegulManual:
        offer(s.sens, true, true);
        s.dist.enabled = false;
        offer(s.pp, false, false);
        offer(s.mp, false, false);
        offer(s.bp, false, false);
        break;
    case RegulSpecial1:
        offer(s.sens, false, false);
        s.dist.enabled = false;
        offer(s.pp, true, true);
        offer(s.mp, true, true);
        offer(s.bp, true, true);
        break;
    case RegulSpecial2:
        offer(s.sens, false, false);
        s.dist.enabled = false;
        offer(s.pp, false, false);
        offer(s.mp, false, false);
        offer(s.bp, true, true);
        break;
    default:
        break; // no method chosen: the selectors stay as they are
    }
    // Set even when no method is selected, so WrongThresholdsShown stays false afterwards.
    s.edited = true;
}

void LengthChanged(RangeSelectors& s, const RangeReport& r, const ScaleTables& tables) {
    if (s.regul.position != RegulAuto)
        return;
    // Position p is length code p + 2, the same offset PlanApply adds.
    const int code = tables.LengthThresholdCode(int(r.freq), s.dist.position + 2);
    const int codes = s.thresholdCodes();
    selectCode(s.sens, code, codes);
    // The three threshold lists take the same code, with ThresholdListFallback wherever that
    // leaves them unselected.
    s.pp.select(code);
    s.mp.select(code);
    s.bp.select(code);
    fallBackIfEmpty(s.pp);
    fallBackIfEmpty(s.mp);
    fallBackIfEmpty(s.bp);
    s.edited = true;
}

void SensitivityChanged(RangeSelectors& s) {
    if (s.regul.position == RegulManual) {
        // In manual the one sensitivity drives all three thresholds. MP and BP copy PP's resulting
        // position, and only they get the fallback.
        s.pp.select(s.sens.position);
        s.mp.select(s.pp.position);
        s.bp.select(s.pp.position);
        fallBackIfEmpty(s.mp);
        fallBackIfEmpty(s.bp);
    }
    s.edited = true;
}

bool AddressNeedsRepair(const RangeReport& r) {
    // The address list holds 1 to 12, so 0 or anything above 12 cannot be shown.
    return AddressOffered(r) && (r.adr == 0 || r.adr > 12);
}

void RepairAddress(RangeSelectors& s) {
    // Position 1 is address 2, the same address AddressRepairCommand sends.
    s.address.select(1);
}

RangeApplyPlan PlanApply(const RangeSelectors& s, const RangeReport& r,
                         const AskedSettings& asked) {
    RangeApplyPlan plan;
    // Each of the four commands is planned when its values differ from the report. It is also
    // planned while a command of its code already awaits confirmation, even when the selection
    // equals the report.
    const RegulationValues method = regulationValuesOf(s.regul, r);

    const SectionArgs section{chosenOr(s.minSpeed, r.vel_min), chosenOr(s.maxSpeed, r.vel_max),
                              chosenOr(s.dist, r.dist, 2), method.reg};
    if (section != SectionArgs{r.vel_min, r.vel_max, r.dist, r.reg} || asked.section)
        plan.section = section;

    const unsigned adr = s.address.visible ? chosenOr(s.address, r.adr, 1) : r.adr;
    // The state field is sent as 0 and is not compared with the report; ctrl_pp_mp carries the
    // chosen method's special-2 flag.
    const ModeArgs mode{adr, chosenOr(s.pp, r.senspp), 0, method.special2};
    if (mode.adr != r.adr || mode.senspp != r.senspp || mode.ctrl_pp_mp != r.ctrl_pp_mp ||
        asked.mode)
        plan.mode = mode;

    // The letter comes from its selector only while it is enabled, that is after
    // OfferLetter(true).
    const unsigned letter = s.letter.enabled ? chosenOr(s.letter, r.letter) : r.letter;
    const ThresholdArgs threshold{chosenOr(s.mp, r.sensmp), chosenOr(s.bp, r.sensbp), letter};
    if (threshold != ThresholdArgs{r.sensmp, r.sensbp, r.letter} || asked.threshold)
        plan.threshold = threshold;

    if (s.symbol.visible) {
        const unsigned tens = chosenOr(s.tens, r.number / 10 % 10);
        const unsigned units = chosenOr(s.units, r.number % 10);
        const unsigned symbol = chosenOr(s.symbol, r.symbol);
        // Example: tens 3 and units 7 make number 37.
        const PositionArgs position{symbol, 10 * tens + units};
        // A position equal to UnconfirmablePosition is flagged instead of planned.
        if (position == UnconfirmablePosition)
            plan.positionRefused = true;
        else if (symbol != r.symbol || tens != r.number / 10 % 10 || units != r.number % 10 ||
                 asked.position)
            plan.position = position;
    }
    return plan;
}

RangeReport AfterApply(const RangeReport& r, const RangeApplyPlan& plan) {
    // Gives the report as it would read once every planned command is confirmed; fields of
    // unplanned commands keep their reported values.
    return WithAsked(r, {plan.mode, plan.threshold, plan.section, plan.position});
}

namespace {

// The list that shows a threshold code: its own list where the method shows it, else the
// sensitivity list when that shows the same code (manual: one sensitivity for all three).
SelectorField thresholdShownBy(const RangeSelectors& s, SelectorField own, unsigned code) {
    // Example: in manual, PP is hidden and sens is visible at position 5. A planned senspp of 5 is
    // then marked on sens.
    if ((s.*own).visible || !s.sens.visible || s.sens.position != int(code))
        return own;
    return &RangeSelectors::sens;
}

} // namespace

QList<SelectorField> ChangedSelectors(const RangeApplyPlan& plan, const RangeSelectors& s,
                                      const RangeReport& r) {
    QList<SelectorField> changed;
    // A selector named by two commands, such as regul by section and by mode, is listed once.
    const auto add = [&changed](bool differs, SelectorField field) {
        if (differs && !changed.contains(field))
            changed << field;
    };
    if (const auto& c = plan.section) {
        add(c->reg != r.reg, &RangeSelectors::regul);
        add(c->dist != r.dist, &RangeSelectors::dist);
        add(c->vel_min != r.vel_min, &RangeSelectors::minSpeed);
        add(c->vel_max != r.vel_max, &RangeSelectors::maxSpeed);
    }
    if (const auto& m = plan.mode) {
        add(m->ctrl_pp_mp != r.ctrl_pp_mp, &RangeSelectors::regul);
        add(m->senspp != r.senspp, thresholdShownBy(s, &RangeSelectors::pp, m->senspp));
        add(m->adr != r.adr, &RangeSelectors::address);
    }
    if (const auto& t = plan.threshold) {
        add(t->sensmp != r.sensmp, thresholdShownBy(s, &RangeSelectors::mp, t->sensmp));
        add(t->sensbp != r.sensbp, thresholdShownBy(s, &RangeSelectors::bp, t->sensbp));
        add(t->letter != r.letter, &RangeSelectors::letter);
    }
    if (const auto& p = plan.position) {
        add(p->symbol != r.symbol, &RangeSelectors::symbol);
        // Tens are compared as number / 10, so a difference in the hundreds also marks the tens
        // selector.
        add(p->number / 10 != r.number / 10, &RangeSelectors::tens);
        add(p->number % 10 != r.number % 10, &RangeSelectors::units);
    }
    return changed;
}

void ShowSelectors(RangeSelectors& s, const QList<SelectorField>& selectors) {
    // Only makes the selectors visible; their enabled state is left as it is.
    for (const SelectorField field : selectors)
        (s.*field).visible = true;
}

void OfferLetter(RangeSelectors& s, bool offered) {
    s.letter.visible = offered;
    s.letter.enabled = offered;
}

AskedSettings AskedOf(const CommandSlots& commands) {
    AskedSettings asked;
    // Each awaiting slot is read back into the arguments of its command. A slot that is not
    // awaiting leaves that part of AskedSettings empty.
    if (const CommandSlot& m = commands.slot(CommandCode::Mode); m.awaiting)
        asked.mode = ModeArgs{m.o_adr(), m.o_senspp(), m.o_state(), m.o_ctrl_pp_mp()};
    if (const CommandSlot& t = commands.slot(CommandCode::Threshold); t.awaiting)
        asked.threshold = ThresholdArgs{t.o_sensmp(), t.o_sensbp(), t.o_letter()};
    if (const CommandSlot& c = commands.slot(CommandCode::Section); c.awaiting)
        asked.section = SectionArgs{c.o_vel_min(), c.o_vel_max(), c.o_dist(), c.o_reg()};
    if (const CommandSlot& p = commands.slot(CommandCode::Position); p.awaiting)
        asked.position = PositionArgs{p.o_symbol(), p.o_number()};
    return asked;
}

RangeReport WithAsked(RangeReport r, const AskedSettings& asked) {
    // The mode's state is not laid over; r.state keeps the reported value.
    if (asked.mode) {
        r.adr = asked.mode->adr;
        r.senspp = asked.mode->senspp;
        r.ctrl_pp_mp = asked.mode->ctrl_pp_mp;
    }
    if (asked.threshold) {
        r.sensmp = asked.threshold->sensmp;
        r.sensbp = asked.threshold->sensbp;
        r.letter = asked.threshold->letter;
    }
    if (asked.section) {
        r.vel_min = asked.section->vel_min;
        r.vel_max = asked.section->vel_max;
        r.dist = asked.section->dist;
        r.reg = asked.section->reg;
    }
    if (asked.position) {
        r.symbol = asked.position->symbol;
        r.number = asked.position->number;
    }
    return r;
}

ModeArgs AddressRepairCommand(const RangeReport& r, const std::optional<ModeArgs>& askedMode) {
    constexpr unsigned RepairedAddress = 2;
    // A pending mode command keeps its sensitivity, state and flag, so the repair does not undo
    // it; otherwise these come from the report.
    if (askedMode)
        return {RepairedAddress, askedMode->senspp, askedMode->state, askedMode->ctrl_pp_mp};
    return {RepairedAddress, r.senspp, CommandStateOf(r.state), r.ctrl_pp_mp};
}

bool WrongThresholdsShown(const RangeSelectors& s, const RangeReport& r, bool modeAwaiting,
                          bool thresholdAwaiting, bool thresholdListDroppedDown) {
    // Any of PP, MP or BP off its reported code counts as wrong. This holds only while the
    // engineer has not edited, no mode or threshold command awaits, and no threshold list is open.
    const bool differ = s.pp.position != int(r.senspp) || s.mp.position != int(r.sensmp) ||
                        s.bp.position != int(r.sensbp);
    return differ && !s.edited && !modeAwaiting && !thresholdAwaiting && !thresholdListDroppedDown;
}
