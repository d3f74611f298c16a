#pragma once

#include <QList>
#include <QString>
#include <QTime>
#include <QtGlobal>

#include <optional>

// A long scenario at a section: what happens there and when (wind gusts, wet grass in the
// rain, an animal, a car or a lorry on the road, a test person crossing, a supply drop), each
// event a shape of the received signal over time. The detector's own reaction (its threshold
// flags and its alarm) and what the program's disturbance log makes of it are worked out as the
// scenario is played; the scenario itself only says what the section went through.
namespace simscenario {

enum class EventType { Wind, Rain, Grass, Animal, Car, Lorry, Person, Supply };

struct Event {
    EventType type = EventType::Wind;
    qint64 startMs = 0; // since the scenario's start
    qint64 lengthMs = 0;
    // The shape's parameters, percent of the averaged level: how far the event takes the
    // signal down and up at its strongest.
    double fall = 0;
    double rise = 0;
    double freqHz = 0; // wind: how often the fence swings to and fro
    double noise = 0;  // rain: noise added to the detector's own, percent of the level
    // A test person: where, how and how fast the section is crossed.
    double distanceM = 0;
    QString crossing; // walk, run, bent, crawl, slow
    double speedMps = 0;

    qint64 endMs() const { return startMs + lengthMs; }
    // The event's own disturbance of the signal `ms` after its start, percent of the level
    // (negative: a fall); 0 outside the event.
    double shapeAt(double ms) const;
    // Noise the event adds, percent of the level (only rain has any).
    double noiseAt(double ms) const;
    // A malfunction of the detector rather than a disturbance of its signal.
    bool isFault() const { return type == EventType::Supply; }
    // Other events may happen during it (wind and animals in the rain).
    bool isBackground() const { return type == EventType::Rain; }
    // The cause the engineer would give it in the program's review ("ветер", ...); "—" for a
    // malfunction, which has no cause of its own.
    QString cause() const;
    // What happened, in Russian, for the truth table.
    QString description() const;
    // The keyword of the scenario file.
    QString keyword() const;
};

struct Scenario {
    // The scenario's time of day at its start; the truth shows the time of day of each event.
    QTime startTime{0, 0};
    qint64 lengthMs = 0;
    QList<Event> events; // by start time
};

// Quiet time a scenario keeps at its start and end and between two events: the detector's
// settings reach the program before the first event, and every event is over (its alarm's
// hold and the log's hold included) long before the next one begins.
inline constexpr qint64 QuietLeadMs = 5000;
inline constexpr qint64 MinEventGapMs = 5000;

// The deepest fall and highest rise of an event's own shape, percent, found on a 1 ms grid.
struct Extremes {
    double fall = 0;
    double rise = 0;
};
Extremes extremesOf(const Event& event);

// Builds a test person's crossing: the fall and the time in the beam from the crossing model.
// False when the kind is unknown or the place is off the section.
bool makeCrossing(Event& event, double sectionM, QString* error);

// The scenario file: see the detector simulator's README. `sectionM` is the section length
// the test person's crossings are worked out for; `defaultStart` the time of day at the start
// when the file names none.
std::optional<Scenario> parse(const QString& text, double sectionM, QTime defaultStart,
                              QString* error);
QString print(const Scenario& scenario);

// Checks the order and spacing of the events and the scenario's length; `error` names the
// first event that breaks a rule.
bool validate(const Scenario& scenario, QString* error);

// "1:02:03.450" for a time since the start.
QString formatOffset(qint64 ms);

} // namespace simscenario
