#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// A person crossing the section between the two units. The fall of the received signal
// depends on where the person crosses (the beam is narrow near the units and widest in the
// middle), on the posture (upright, bent, crawling: the smaller the body, the smaller the
// fall) and on the speed (a very slow crossing changes the signal too slowly for the
// detector's band). The fall rises and settles smoothly over the time the person needs to
// pass through the beam.
namespace simcrossing {

enum class Posture { Upright, Bent, Crawl };

struct Kind {
    QString key;     // walk, run, bent, crawl, slow
    Posture posture; // how the body stands
    double speedMps; // usual speed of that kind
};

// The kinds of crossing by their keys; none for an unknown key.
std::optional<Kind> kindOfKey(const QString& key);
QStringList kindKeys();

// The fall at the deepest point, percent of the averaged level.
double fallPercent(double distanceM, double sectionM, Posture posture, double speedMps);
// How long the person is inside the beam, in milliseconds at the given pace (2: twice as fast).
qint64 durationMs(double speedMps, double pace = 1.0);
// Fall at `elapsedMs` into a crossing of `durationMs` whose deepest fall is `fall`.
double fallAt(qint64 elapsedMs, qint64 durationMs, double fall);
// When the fall first reaches `threshold` (ms into the crossing); -1 when it never does.
qint64 firstPastMs(qint64 durationMs, double fall, double threshold);

// Width of the beam the person crosses, metres.
inline constexpr double BeamWidthM = 2.0;
// The fall of an upright person walking through the middle of the section.
inline constexpr double UprightMiddleFall = 80.0;

struct Crossing {
    double distanceM = 0;
    QString kind;                   // a key of kindOfKey
    std::optional<double> speedMps; // the kind's own speed when none
};

// The crossings of a plan file written by the program (its points with their kinds and
// counts), in the plan's order; `error` says why none could be read.
std::optional<QList<Crossing>> readPlan(const QString& path, QString* error);

} // namespace simcrossing
