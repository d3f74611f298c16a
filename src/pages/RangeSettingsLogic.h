#pragma once

#include "protocol/CommandSlots.h"
#include "protocol/DetectorSettings.h"
#include "protocol/Scales.h"

#include <QString>
#include <QStringList>
#include <optional>

class TelemetryTable;

// The detector's settings as it last reported them: the reference that every decision of the
// Range settings page compares its selectors with. The page keeps no copy of its own.
struct RangeReport {
    unsigned senspp = 0;
    unsigned sensmp = 0;
    unsigned ctrl_pp_mp = 0;
    unsigned sensbp = 0;
    unsigned dist = 0;
    unsigned reg = 0;
    unsigned vel_min = 0;
    unsigned vel_max = 0;
    unsigned dev = 0;
    unsigned prog = 0;
    unsigned letter = 0;
    unsigned adr = 0;
    unsigned cs = 0;
    unsigned out = 0;
    unsigned freq = 0;
    unsigned symbol = 0;
    unsigned number = 0;
    unsigned state = 0;
};

RangeReport ReportOf(const TelemetryTable& telemetry);
DetectorIdentity IdentityOf(const RangeReport& r);
DetectorSettings SettingsOf(const RangeReport& r);
// The report with these settings in place of the detector's own.
RangeReport WithSettings(RangeReport r, const DetectorSettings& s);

// One drop-down list of the page: its items, the chosen position (-1: none) and how it is shown.
struct Selector {
    QStringList items;
    int position = -1;
    bool visible = true;
    bool enabled = true;

    bool has(int pos) const { return pos >= 0 && pos < items.size(); }
    bool selected() const { return has(position); }
    // A position the list does not have leaves it without a selection.
    void select(int pos) { position = has(pos) ? pos : -1; }
};

// Item texts of the four threshold lists. Position c of every list belongs to threshold code c;
// the sensitivity list may end with "---" (no single sensitivity: special regulation).
struct ThresholdLists {
    QStringList sens;
    QStringList pp;
    QStringList mp;
    QStringList bp;

    bool operator==(const ThresholdLists&) const = default;
};

// The whole settings strip as plain values: the selectors are the page's edit buffer.
struct RangeSelectors {
    Selector regul;
    Selector dist;
    Selector sens;
    Selector pp;
    Selector mp;
    Selector bp;
    Selector minSpeed;
    Selector maxSpeed;
    Selector address;
    Selector letter;
    Selector symbol;
    Selector tens;
    Selector units;
    // Apply and Cancel are enabled exactly while the page is edited.
    bool edited = false;

    // Code entries of the threshold lists (the sensitivity list's "---" is not a code).
    int thresholdCodes() const { return int(pp.items.size()); }
};

// Positions of the regulation selector.
enum RegulationPosition { RegulAuto = 0, RegulManual = 1, RegulSpecial1 = 2, RegulSpecial2 = 3 };

inline const QString NoSensitivityText = QStringLiteral("---");
// A threshold list left without a selection by a load or a fill takes the last code of the
// 19-entry lists, which every list has.
constexpr int ThresholdListFallback = 18;

// The strip as the window is designed, before any list is built or detector loaded.
RangeSelectors InitialRangeSelectors();

// The lists identification builds for a detector reporting `cs` (19 codes for 0, 32 for 1, the
// sensitivity list ending with "---"), from the threshold table's cells. Every rebuild of the
// lists goes through here, so a change of the tables keeps the detector's range.
ThresholdLists ThresholdListsFor(unsigned cs, const ScaleTables& tables);
QString SensitivityText(int code);

// New lists; the four threshold selectors lose their selection.
void SetThresholdLists(RangeSelectors& s, const ThresholdLists& lists);

// Cancel: every selector from the report (method, length, thresholds, speeds, address,
// letter, position designation), the method-dependent fills, not edited.
void LoadFromReport(RangeSelectors& s, const RangeReport& r, const ScaleTables& tables);
// The part of the page's Show that comes before the load: letter, position designation (unless
// the detector reports none, 127), speeds, and the address where the detector has one.
void PrepareShow(RangeSelectors& s, const RangeReport& r);
// Entries of the length list ("10", "20", ...) for a model: its longest section in tens of
// metres.
int LengthEntriesOf(unsigned dev);
// Whether the detector has a network address the engineer can set (OFDM output or model 2).
bool AddressOffered(const RangeReport& r);
// The position designation selectors from the report.
void LoadPosition(RangeSelectors& s, const RangeReport& r);
// The link was given up: the designation selectors lose their selection.
void ClearPosition(RangeSelectors& s);
// A Position message reloads the designation unless the user is editing it.
bool PositionReloadWanted(const RangeSelectors& s);

// Handlers of the user's choices.
void RegulationChanged(RangeSelectors& s, const RangeReport& r, const ScaleTables& tables);
void LengthChanged(RangeSelectors& s, const RangeReport& r, const ScaleTables& tables);
void SensitivityChanged(RangeSelectors& s);
inline void MarkEdited(RangeSelectors& s) {
    s.edited = true;
}

// An address the selector cannot show (0, 13..15) on a detector whose address is offered.
bool AddressNeedsRepair(const RangeReport& r);
// The selector shows address 2 (not 1), the address the repair sends.
void RepairAddress(RangeSelectors& s);

// Position A00 reads back as the frame 00 00 00 00, which is never a valid frame: the
// detector could never confirm it, and the command would go out for ever.
constexpr PositionArgs UnconfirmablePosition{0, 0};

// What Apply queues. Every field of a group comes from its selector, or from the report when
// the selector has no selection, so that nothing is invented; a group goes out only when one
// of its fields differs from the report.
struct RangeApplyPlan : CommandSet {
    // The chosen position was A00 and is not sent.
    bool positionRefused = false;
};

// Commands already sent and not yet confirmed by the detector, as the page asked them.
struct AskedSettings {
    std::optional<ModeArgs> mode;
    std::optional<ThresholdArgs> threshold;
    std::optional<SectionArgs> section;
    std::optional<PositionArgs> position;
};
AskedSettings AskedOf(const CommandSlots& commands);
// The report with every field of an unconfirmed command replaced by what was asked: until the
// detector confirms, the selectors show what the engineer applied, not the value it replaces.
RangeReport WithAsked(RangeReport r, const AskedSettings& asked);

// A group also goes out again when it still awaits confirmation: a new Apply replaces an
// unconfirmed command by what the page shows now, even when that is the reported value (the
// engineer takes the change back) or the same value (the engineer tries again).
RangeApplyPlan PlanApply(const RangeSelectors& s, const RangeReport& r,
                         const AskedSettings& asked = {});

// The report as the detector will give it once every group of the plan is confirmed.
RangeReport AfterApply(const RangeReport& r, const RangeApplyPlan& plan);

// One selector of the strip, as a member of RangeSelectors.
using SelectorField = Selector RangeSelectors::*;

// The selectors that show a value Apply would change at the detector: for every field of a
// planned group whose value differs from the report, the selector showing that value. A
// threshold the method hides is shown by the sensitivity list when that list shows the same
// code (manual method), otherwise by its own list. The regulation list shows the method and
// the special-2 flag, the digit lists the number (the tens list also its hundreds).
QList<SelectorField> ChangedSelectors(const RangeApplyPlan& plan, const RangeSelectors& s,
                                      const RangeReport& r);
// Makes every one of those selectors visible, enabled or not as the method has it: nothing
// Apply changes stays out of sight.
void ShowSelectors(RangeSelectors& s, const QList<SelectorField>& selectors);

// The letter ("Unit ID") goes out with the threshold command only on the models that take it
// (0 and 1, as each Identity message says); where it goes out it is shown, elsewhere, and before
// any Identity message, it is neither shown nor sent.
void OfferLetter(RangeSelectors& s, bool offered);

// The address repair changes the address and nothing else: the ModeCommand carries address 2
// with the threshold, mode and variant bits the detector reported, or those of the mode
// command it is still being asked (the page's normal-mode request at Show).
ModeArgs AddressRepairCommand(const RangeReport& r, const std::optional<ModeArgs>& askedMode);

// The red frame around the threshold boxes: the detector's thresholds differ from the page's
// while nothing is being edited, sent or chosen.
bool WrongThresholdsShown(const RangeSelectors& s, const RangeReport& r, bool modeAwaiting,
                          bool thresholdAwaiting, bool thresholdListDroppedDown);
