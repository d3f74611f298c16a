#pragma once

#include "SimScenario.h"

#include <QDateTime>

// The scenario "day": what a section goes through in a day and a night, drawn from a seed.
//
// - Night (22:00 to 05:00): 70 to 100 trains of wind gusts of varying strength, most below
//   every threshold, about one in ten past ПП, one in eight past МП, two to four deep and slow
//   enough for the detector's alarm; one or two animals.
// - Small hours: rain for 40 to 90 minutes (more noise, the signal a little lower), the wet
//   grass bending into the beam three to six times, once or twice past МП.
// - Day: a few light gusts; 8 to 14 cars and lorries on the road (06:30 to 21:00), a lorry
//   sometimes past ПП; four crossings by a test person (10:00 to 16:00); one supply drop of
//   three to eight minutes (12:00 to 17:00).
//
// The events of a calendar day depend only on the seed and that day, so scenarios that start at
// different times agree where they overlap. Only events wholly inside the scenario are kept.
namespace simscenario {

// `start`: the scenario's start (its date and time of day); `sectionM` the section length the
// test person crosses.
Scenario dayScenario(quint64 seed, const QDateTime& start, qint64 lengthMs, double sectionM);

inline constexpr qint64 DayLengthMs = 24LL * 3600 * 1000;

// The scenario `spec` names: "day" (the template above, DayLengthMs unless `lengthMs` says
// otherwise) or the path of a scenario file (its time of day at the start defaults to
// `start`'s; `lengthMs` replaces its own length). `error` says why there is none.
std::optional<Scenario> scenarioOf(const QString& spec, quint64 seed, const QDateTime& start,
                                   std::optional<qint64> lengthMs, double sectionM, QString* error);

// A scenario played from now, today: at `timeOfDay` (invalid: the file's own start, else now).
std::optional<Scenario> scenarioFromNow(const QString& spec, quint64 seed, QTime timeOfDay,
                                        std::optional<qint64> lengthMs, double sectionM,
                                        QString* error);

} // namespace simscenario
