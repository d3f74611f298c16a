#include "SimDayTemplate.h"

#include "SimRandom.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <optional>

namespace simscenario {

namespace {

constexpr qint64 MinuteMs = 60LL * 1000;
constexpr qint64 HourMs = 60 * MinuteMs;
constexpr qint64 DayMs = 24 * HourMs;
// Generated events keep twice the least gap the scenario rules ask for.
constexpr qint64 PlacedGapMs = 2 * MinEventGapMs;
constexpr int PlacementAttempts = 40;

// A window of a calendar day, in time since that day's midnight (past 24 h: the next morning).
struct Window {
    qint64 fromMs;
    qint64 toMs;
};

constexpr qint64 at(int hours, int minutes) {
    return hours * HourMs + minutes * MinuteMs;
}

constexpr Window NightWind{at(22, 0), at(29, 0)};
constexpr Window RainStart{at(25, 30), at(27, 0)};
constexpr Window Animals{at(23, 0), at(29, 0)};
constexpr Window DayWind{at(9, 0), at(19, 0)};
constexpr Window Traffic{at(6, 30), at(21, 0)};
constexpr Window Crossings{at(10, 0), at(16, 0)};
constexpr Window SupplyDrop{at(12, 0), at(17, 0)};

double tenths(double value) {
    return std::round(value * 10) / 10;
}

double hundredths(double value) {
    return std::round(value * 100) / 100;
}

qint64 wholeMs(double seconds) {
    return qint64(std::llround(seconds * 1000));
}

// Places the events of one day among each other; the days' windows never overlap, so a day's
// events do not depend on any other day's.
class Placer {
public:
    // Places the event somewhere in [from, to) (its length already set), inside `rain` when
    // one is given; none when no free place is found.
    std::optional<Event> place(Event e, qint64 fromMs, qint64 toMs, simrandom::Sequence& random,
                               const Event* rain = nullptr) {
        for (int attempt = 0; attempt < PlacementAttempts; ++attempt) {
            const qint64 room = toMs - fromMs - e.lengthMs;
            if (room <= 0)
                return std::nullopt;
            e.startMs = fromMs + qint64(std::floor(random.uniform(0, double(room))));
            if (fits(e, rain)) {
                m_events.append(e);
                return e;
            }
        }
        return std::nullopt;
    }

    const QList<Event>& events() const { return m_events; }

private:
    bool fits(const Event& e, const Event* rain) const {
        if (rain &&
            (e.startMs < rain->startMs + PlacedGapMs || e.endMs() > rain->endMs() - PlacedGapMs))
            return false;
        for (const Event& other : m_events) {
            const bool apart = e.startMs >= other.endMs() + PlacedGapMs ||
                               other.startMs >= e.endMs() + PlacedGapMs;
            // Only what happens in the rain may share its time.
            const bool itsRain = rain && other.isBackground() && other.startMs == rain->startMs;
            if (!apart && !itsRain)
                return false;
        }
        return true;
    }

    QList<Event> m_events;
};

Event wind(simrandom::Sequence& r, double fallLow, double fallHigh, double riseLow, double riseHigh,
           double hzLow, double hzHigh, double secondsLow, double secondsHigh) {
    Event e;
    e.type = EventType::Wind;
    e.fall = tenths(r.uniform(fallLow, fallHigh));
    e.rise = tenths(r.uniform(riseLow, riseHigh));
    e.freqHz = hundredths(r.uniform(hzLow, hzHigh));
    e.lengthMs = wholeMs(r.uniform(secondsLow, secondsHigh));
    return e;
}

// Everything of one calendar day, its times since that day's midnight: its daytime and the
// night that begins that evening.
QList<Event> dayEvents(simrandom::Sequence& r, double sectionM) {
    Placer placer;
    const auto from = [](const Window& w) { return w.fromMs; };
    const auto to = [](const Window& w) { return w.toMs; };

    // Rain in the small hours, and the wet grass bending in it.
    Event rain;
    rain.type = EventType::Rain;
    rain.lengthMs = wholeMs(r.uniform(40, 90) * 60);
    rain.fall = tenths(r.uniform(3, 7));
    rain.noise = hundredths(r.uniform(1.0, 1.5));
    if (const auto placed = placer.place(rain, from(RainStart), to(RainStart) + rain.lengthMs, r)) {
        const int sways = r.between(3, 6);
        const int deep = r.between(1, 2);
        for (int i = 0; i < sways; ++i) {
            Event grass;
            grass.type = EventType::Grass;
            grass.lengthMs = wholeMs(r.uniform(2, 5));
            // With the rain's own fall the deep ones reach past МП, the others stay below it.
            grass.fall = tenths(i < deep ? r.uniform(24, 27) : r.uniform(10, 16));
            placer.place(grass, placed->startMs, placed->endMs(), r, &*placed);
        }
    }

    // Night wind: a few gusts deep and slow enough for an alarm, some past МП or ПП, the
    // rest below every threshold.
    const int alarms = r.between(2, 4);
    for (int i = 0; i < alarms; ++i)
        placer.place(wind(r, 50, 62, 20, 30, 1.3, 1.8, 8, 20), from(NightWind), to(NightWind), r);
    const int gusts = r.between(70, 100);
    for (int i = 0; i < gusts; ++i) {
        const double kind = r.uniform(0, 1);
        const Event e = kind < 0.12   ? wind(r, 30, 34, 12, 22, 1.2, 2.2, 6, 20) // past МП
                        : kind < 0.22 ? wind(r, 8, 18, 30, 36, 1.2, 2.2, 6, 20)  // past ПП
                                      : wind(r, 4, 19, 4, 19, 1.0, 2.5, 5, 30);  // below
        placer.place(e, from(NightWind), to(NightWind), r);
    }
    const int animals = r.between(1, 2);
    for (int i = 0; i < animals; ++i) {
        Event e;
        e.type = EventType::Animal;
        e.fall = tenths(r.uniform(20, 50));
        e.lengthMs = wholeMs(r.uniform(2, 8));
        placer.place(e, from(Animals), to(Animals), r);
    }

    // The day: light wind, the road, the test person, a supply drop.
    const int dayGusts = r.between(6, 12);
    for (int i = 0; i < dayGusts; ++i)
        placer.place(wind(r, 3, 15, 3, 15, 1.0, 2.5, 5, 20), from(DayWind), to(DayWind), r);
    const int vehicles = r.between(8, 14);
    for (int i = 0; i < vehicles; ++i) {
        Event e;
        const bool lorry = r.chance(0.3);
        e.type = lorry ? EventType::Lorry : EventType::Car;
        e.rise = tenths(lorry ? r.uniform(14, 32) : r.uniform(4, 14));
        e.fall = tenths(lorry ? r.uniform(8, 24) : r.uniform(3, 12));
        e.lengthMs = wholeMs(lorry ? r.uniform(8, 16) : r.uniform(4, 9));
        placer.place(e, from(Traffic), to(Traffic), r);
    }
    static const char* const kinds[] = {"walk", "walk", "run", "bent", "crawl"};
    for (int i = 0; i < 4; ++i) {
        Event e;
        e.type = EventType::Person;
        e.crossing = QString::fromLatin1(kinds[r.between(0, 4)]);
        e.distanceM = tenths(r.uniform(0.1, 0.9) * sectionM);
        QString unused;
        if (makeCrossing(e, sectionM, &unused))
            placer.place(e, from(Crossings), to(Crossings), r);
    }
    Event supply;
    supply.type = EventType::Supply;
    supply.lengthMs = wholeMs(std::round(r.uniform(3, 8) * 60));
    placer.place(supply, from(SupplyDrop), to(SupplyDrop), r);
    return placer.events();
}

} // namespace

Scenario dayScenario(quint64 seed, const QDateTime& start, qint64 lengthMs, double sectionM) {
    Scenario s;
    s.startTime = start.time();
    s.lengthMs = lengthMs;
    const qint64 sinceMidnight = start.time().msecsSinceStartOfDay();
    // The night of the day before reaches into the first morning.
    const QDate first = start.date().addDays(-1);
    const qint64 days = (sinceMidnight + lengthMs) / DayMs + 1;
    for (qint64 d = 0; d <= days; ++d) {
        const QDate date = first.addDays(d);
        simrandom::Sequence random(simrandom::mix(seed) ^
                                   simrandom::mix(quint64(date.toJulianDay())));
        // That day's midnight in the scenario's time (negative: before its start).
        const qint64 midnight = (d - 1) * DayMs - sinceMidnight;
        qint64 droppedRainStart = -1, droppedRainEnd = -1;
        for (Event e : dayEvents(random, sectionM)) {
            e.startMs += midnight;
            const bool inside = e.startMs >= QuietLeadMs && e.endMs() <= lengthMs - QuietLeadMs;
            if (!inside && e.isBackground()) {
                droppedRainStart = e.startMs;
                droppedRainEnd = e.endMs();
            }
            // The grass of a rain that is cut off goes with it: its depth was chosen for the rain.
            const bool inDroppedRain = e.startMs >= droppedRainStart && e.endMs() <= droppedRainEnd;
            if (inside && !inDroppedRain)
                s.events.append(e);
        }
    }
    std::stable_sort(s.events.begin(), s.events.end(), [](const Event& a, const Event& b) {
        return a.startMs != b.startMs ? a.startMs < b.startMs
                                      : a.isBackground() && !b.isBackground();
    });
    return s;
}

std::optional<Scenario> scenarioOf(const QString& spec, quint64 seed, const QDateTime& start,
                                   std::optional<qint64> lengthMs, double sectionM,
                                   QString* error) {
    if (spec == QLatin1String("day"))
        return dayScenario(seed, start, lengthMs.value_or(DayLengthMs), sectionM);
    QFile file(spec);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(spec, file.errorString());
        return std::nullopt;
    }
    QString why;
    std::optional<Scenario> s =
        parse(QString::fromUtf8(file.readAll()), sectionM, start.time(), &why);
    if (s && lengthMs) {
        s->lengthMs = *lengthMs;
        if (!validate(*s, &why))
            s.reset();
    }
    if (!s)
        *error = QStringLiteral("%1: %2").arg(spec, why);
    return s;
}

std::optional<Scenario> scenarioFromNow(const QString& spec, quint64 seed, QTime timeOfDay,
                                        std::optional<qint64> lengthMs, double sectionM,
                                        QString* error) {
    const QTime at = timeOfDay.isValid() ? timeOfDay : QTime::currentTime();
    std::optional<Scenario> s =
        scenarioOf(spec, seed, QDateTime(QDate::currentDate(), at), lengthMs, sectionM, error);
    if (s && timeOfDay.isValid())
        s->startTime = timeOfDay;
    return s;
}

} // namespace simscenario
