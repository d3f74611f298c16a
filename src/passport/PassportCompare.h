#pragma once

#include "pages/RangeSettingsLogic.h"
#include "passport/Passport.h"

#include <QList>
#include <QString>

#include <optional>

// A passport beside the live detector: what differs, whether the passport may be loaded into
// the Range page, and what the page then shows.
namespace passport {

struct ComparisonRow {
    QString name;
    QString inFile;
    QString live;
    bool differs = false;
    bool operator==(const ComparisonRow&) const = default;
};

// The passport's identity and settings from a detector's report and this program's tables.
SectionPassport FromReport(const RangeReport& r, const ScaleTables& tables);

// Model, band, version, output, every setting of the Range page and the two tables, row by
// row, the file's value beside the live one. The tables count as one row each. The address
// counts only on a unit that has one, as in the settings fingerprint.
QList<ComparisonRow> Compare(const SectionPassport& p, const RangeReport& live,
                             const ScaleTables& liveTables);
// The settings of the passport that the detector will still not have once a restore's Apply is
// confirmed (`after`): what the page does not send to this unit (a letter its model does not
// take, a position designation it never reported, an automatic threshold its length table
// gives otherwise), each with the passport's value and the one that stays.
QList<ComparisonRow> Unreached(const SectionPassport& p, const RangeReport& after);
int DifferenceCount(const QList<ComparisonRow>& rows);

// Why the passport must not be loaded into this detector's Range page, or nothing when it may.
// Another model or band has another length list, other threshold codes and another address
// rule: its settings would mean something else here, so it is refused whole.
std::optional<QString> RestoreRefusal(const SectionPassport& p, const RangeReport& live);

// The report the Range page loads from to show the passport as an edit: the live detector's
// model, band, output and mode with the passport's settings in place of its own. Apply then
// compares the selectors with the real report, so only what differs goes out.
RangeReport WantedReport(const SectionPassport& p, const RangeReport& live);

} // namespace passport
