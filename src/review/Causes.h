#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// What the engineer found caused an alarm (or another disturbance) of an observation.
enum class Cause { Unset, Wind, Vegetation, Animal, Traffic, TestPerson, Unknown, Other };

QString causeText(Cause cause); // "ветер" ...; empty for Unset and Other
// The causes offered in the review, in this order (Other: the engineer's own words).
QList<Cause> OfferedCauses();

struct CauseEntry {
    int number = 0; // the disturbance's number in the log
    Cause cause = Cause::Unset;
    QString own; // the engineer's words when the cause is Other
    QString note;
    QString shown() const { return cause == Cause::Other ? own : causeText(cause); }
    bool operator==(const CauseEntry&) const = default;
};

// A test person's crossing is not a nuisance; an alarm nobody has explained yet counts as one,
// so the rate is never better than the evidence.
bool IsNuisance(Cause cause);

// The causes file beside an observation's capture (`<stamp> Причины.csv`): UTF-8 with a byte
// order mark, comma-separated; a header, then one row per disturbance the engineer explained:
// its number, its start as the log gives it (for a person), the cause, the note. The capture
// and the disturbance log are never rewritten; only this file changes.
namespace causesfile {

inline constexpr char FileSuffix[] = " Причины.csv";

QByteArray Text(const QMap<int, CauseEntry>& causes, const QMap<int, QString>& starts);
// The entries of a file; a line that does not parse is named in `problem` and left out.
QMap<int, CauseEntry> Parse(const QByteArray& bytes, QString* problem);

} // namespace causesfile
