#pragma once

#include "passport/PassportCompare.h"

#include <QString>

#include <optional>

// What the passport box decides, as pure functions: which baseline a save keeps, where a
// finished baseline goes, which messages count as quiet, and what the box says about the open
// passport and a restore.
namespace passport {

// The same settings read through the same tables (the same file digest): a baseline recorded
// with the one holds for the other.
bool SameSettingsAndTables(const SectionPassport& a, const SectionPassport& b);

// The baseline a save writes with `saving`: the one recorded in this run and not yet in a
// file; else the open passport's, when `saving` holds its very settings (the section's
// baseline still holds); else none.
std::optional<PassportBaseline> BaselineToSave(const std::optional<PassportBaseline>& unsaved,
                                               const std::optional<SectionPassport>& open,
                                               const SectionPassport& saving);

// Where a baseline goes when its recording is done.
enum class BaselinePlace {
    OpenFile, // into the open passport's file at once
    NextSave, // kept until the engineer saves a passport
};
// Into the open passport's file when one is open from a file and holds the settings of the
// detector now (`detector`: its passport from the live report, nothing while none is
// identified); otherwise it waits for the next save, which takes it.
BaselinePlace PlaceOfBaseline(const std::optional<SectionPassport>& open, bool openHasFile,
                              const std::optional<SectionPassport>& detector);

// A message counts for the baseline and the live figures only in normal guarding.
bool QuietMode(unsigned state);

// The box's title: the open passport's name, the date it was saved and its settings fingerprint.
struct BoxTitle {
    QString text;    // on the box, a line each
    QString toolTip; // the whole path, the date and time, the place
};
BoxTitle TitleOf(const std::optional<SectionPassport>& open, const QString& path);

// A line of the box: short on the box, whole in its tool tip; a problem is shown red.
struct BoxStatus {
    QString brief;
    QString detail;
    bool problem = false;
    bool operator==(const BoxStatus&) const = default;
};
// After the passport was loaded into the settings strip: how many lists are marked (what Apply
// changes), whether Apply sends anything at all, and the passport's settings that the unit will
// still not have after Apply.
BoxStatus RestoreStatus(int marked, bool sends, const QList<ComparisonRow>& unreached);

} // namespace passport
