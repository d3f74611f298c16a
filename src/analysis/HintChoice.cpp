/*
 * Chooses which hint to show from the display page, the detector's state and the dis and reg
 * codes, taking the first rule that matches. HintToShow then turns that choice into the hint to
 * show, given the one currently shown.
 */
#include "analysis/HintChoice.h"

#include "common/Hints.h"
#include "protocol/Telemetry.h"

std::optional<int> UpdateHint(DisplayPage page, unsigned state, unsigned dis, unsigned reg) {
    // On the About page this rule comes before the dis codes unless the detector is in alarm.
    if (page == DisplayPage::About && state != ModeAlarm)
        return hint::ChooseMode;
    // Dis codes 1 to 3 take precedence over every rule below.
    switch (dis) {
    case 1:
        return hint::SignalTooLow;
    case 2:
        return hint::SignalTooHigh;
    case 3:
        return hint::LowSupply;
    default:
        break;
    }
    if (state == ModeAlarm && page == DisplayPage::TuneUp)
        return hint::NoSignal;
    if (state == ModeAlarm && (page == DisplayPage::Range || page == DisplayPage::About))
        return hint::Alarm;
    if ((state == ModeNormal || state == ModeAlarm) && page == DisplayPage::Range) {
        switch (reg) {
        case 0: // manual
        case 1: // special
            return hint::ManualSetUp;
        case 2: // automatic
            return hint::AutomaticSetUp;
        default:
            return std::nullopt;
        }
    }
    if (state == ModeAlignment && page == DisplayPage::TuneUp)
        return hint::DoAlignment;
    return std::nullopt;
}

// Without a choice, a red hint being shown is replaced by the empty hint; any other hint gives
// nullopt.
std::optional<int> HintToShow(std::optional<int> choice, int shown) {
    if (choice)
        return choice;
    if (hintEntry(shown).colour == HintColour::Red)
        return hint::Empty;
    return std::nullopt;
}
