/*
 * Reads and writes the line-based scenario format and gives each event's signal shape. parse takes
 * start, length and at lines, checks each event's keys against the types table and the ranges,
 * builds crossings through makeCrossing, sorts the events, derives the length and has validate
 * check order, lengths, the quiet lead and the gaps. print writes the same format back.
 * Event::shapeAt gives the percent deviation at a millisecond of an event and noiseAt rain's extra
 * noise, while extremesOf samples the shape once per millisecond.
 */
#include "SimScenario.h"

#include "SimCrossing.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace simscenario {

namespace {

constexpr double MsPerSecond = 1000.0;
// Rain comes and goes over a tenth of its length, at most five minutes each way.
constexpr qint64 MaxRainRampMs = 5LL * 60 * 1000;
// A vehicle first lifts the signal (it reflects towards the receiver), then shades it.
constexpr double VehicleRiseFrom = 0.10, VehicleRiseTo = 0.55;
// The rise and fall spans overlap from 0.45 to 0.55 of the event, where the two humps add.
constexpr double VehicleFallFrom = 0.45, VehicleFallTo = 0.90;
// Used when a wind event gives no freq.
constexpr double DefaultWindHz = 1.5;

// parse checks an event's words against keys and required, and print uses keys to choose which
// values to write.
struct TypeInfo {
    EventType type;
    const char* keyword;
    // cppcheck-suppress unusedStructMember ; read through infoOf(type)
    const char* cause;
    QSet<QString> keys;     // parameters the file may give
    QSet<QString> required; // of which these it must
};

// A function-local static, built once on first use.
const QList<TypeInfo>& types() {
    static const QList<TypeInfo> list{
        {EventType::Wind, "wind", "ветер", {"length", "fall", "rise", "freq"}, {"length"}},
        {EventType::Rain, "rain", "растительность", {"length", "fall", "noise"}, {"length"}},
        {EventType::Grass, "grass", "растительность", {"length", "fall"}, {"length", "fall"}},
        {EventType::Animal, "animal", "животное", {"length", "fall"}, {"length", "fall"}},
        {EventType::Car, "car", "транспорт", {"length", "fall", "rise"}, {"length"}},
        {EventType::Lorry, "lorry", "транспорт", {"length", "fall", "rise"}, {"length"}},
        {EventType::Person,
         "person",
         "проход человека",
         {"distance", "kind", "speed"},
         {"distance", "kind"}},
        {EventType::Supply, "supply", "—", {"length"}, {"length"}},
    };
    return list;
}

const TypeInfo& infoOf(EventType type) {
    for (const TypeInfo& t : types())
        if (t.type == type)
            return t;
    // A type missing from the list falls back to the first entry instead of failing.
    return types().first();
}

// An exact, case-sensitive match; nullptr makes parse report the known keywords.
const TypeInfo* infoOf(const QString& keyword) {
    for (const TypeInfo& t : types())
        if (keyword == QLatin1String(t.keyword))
            return &t;
    return nullptr;
}

// 0 at u = 0 and u = 1, with a peak of 1 at u = 0.5.
double sinSquared(double u) {
    const double s = std::sin(std::numbers::pi * u);
    return s * s;
}

// A smooth hump over [from, to) of the event's span, 0 elsewhere.
double hump(double u, double from, double to) {
    // Example: a car at u = 0.3 over the rise span 0.1..0.55 gives (0.2 / 0.45) ≈ 0.444 and a hump
    // of sin²(π × 0.444) ≈ 0.97.
    if (u < from || u >= to)
        return 0;
    return sinSquared((u - from) / (to - from));
}

double smoothStep(double x) {
    x = std::clamp(x, 0.0, 1.0);
    // 3x² − 2x³ on the clamped value: 0 at 0 and 1 at 1, flat at both ends.
    return x * x * (3 - 2 * x);
}

double rainEnvelope(double ms, qint64 lengthMs) {
    // The ramp is a tenth of the length, capped at five minutes: 40 minutes of rain ramps over 240
    // 000 ms, and 90 minutes over 300 000 rather than 540 000. Below 10 ms the ramp is 0 and the
    // envelope stays 1.
    const double ramp = double(std::min(lengthMs / 10, MaxRainRampMs));
    if (ramp <= 0)
        return 1;
    return smoothStep(ms / ramp) * smoothStep((double(lengthMs) - ms) / ramp);
}

QString crossingWords(const QString& kind) {
    static const QHash<QString, QString> words{{"walk", "в рост, шагом"},
                                               {"run", "бегом"},
                                               {"bent", "пригнувшись"},
                                               {"crawl", "ползком"},
                                               {"slow", "медленно"}};
    // An unknown kind key is shown as it stands.
    return words.value(kind, kind);
}

QString number(double value) {
    // Three decimals, then trailing zeros and a bare point are removed: 1.500 gives "1.5" and
    // 2.000 gives "2".
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

std::optional<qint64> parseOffset(const QString& text) {
    // Hours take one to four digits, minutes and seconds two digits up to 59, and milliseconds one
    // to three digits padded on the right: "0:01:02.5" gives 62 500.
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{1,4}):(\d{2}):(\d{2})(?:\.(\d{1,3}))?$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch() || m.captured(2).toInt() > 59 || m.captured(3).toInt() > 59)
        return std::nullopt;
    const qint64 ms =
        m.captured(4).isEmpty() ? 0 : m.captured(4).leftJustified(3, QLatin1Char('0')).toLongLong();
    return ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 +
            m.captured(3).toLongLong()) *
               1000 +
           ms;
}

struct Range {
    double low, high;
};

const QHash<QString, Range>& ranges() {
    // Bounds are inclusive; length is in seconds, up to a week.
    constexpr double WeekSeconds = 7 * 86400.0;
    static const QHash<QString, Range> r{
        {"length", {0.1, WeekSeconds}}, {"fall", {0, 100}}, {"rise", {0, 200}},
        {"freq", {0.05, 20}},           {"noise", {0, 50}}, {"distance", {0, 1000}},
        {"speed", {0.01, 20}},
    };
    return r;
}

} // namespace

double Event::shapeAt(double ms) const {
    // The shape is 0 outside [0, lengthMs) and for an event with no length.
    if (ms < 0 || ms >= double(lengthMs) || lengthMs <= 0)
        return 0;
    const double u = ms / double(lengthMs);
    switch (type) {
    case EventType::Wind: {
        // Positive half-cycles scale by rise and negative ones by fall, under a sin² envelope, so
        // the result lies between −fall and +rise; at 1.5 Hz one swing lasts about 667 ms.
        const double swing = std::sin(2 * std::numbers::pi * freqHz * ms / MsPerSecond);
        return sinSquared(u) * (swing >= 0 ? rise * swing : fall * swing);
    }
    case EventType::Rain:
        // Rain lowers the signal by fall, fading in and out with its envelope.
        return -fall * rainEnvelope(ms, lengthMs);
    case EventType::Grass:
    case EventType::Animal:
    case EventType::Person: // the crossing model's shape: the fall rises and settles smoothly
        return -fall * sinSquared(u);
    case EventType::Car:
    case EventType::Lorry:
        return rise * hump(u, VehicleRiseFrom, VehicleRiseTo) -
               fall * hump(u, VehicleFallFrom, VehicleFallTo);
    case EventType::Supply:
        break;
    }
    return 0;
}

double Event::noiseAt(double ms) const {
    // Only rain adds noise, under the same envelope as its fall.
    if (type != EventType::Rain || ms < 0 || ms >= double(lengthMs))
        return 0;
    return noise * rainEnvelope(ms, lengthMs);
}

QString Event::cause() const {
    return QString::fromUtf8(infoOf(type).cause);
}

QString Event::keyword() const {
    return QString::fromLatin1(infoOf(type).keyword);
}

QString Event::description() const {
    switch (type) {
    case EventType::Wind:
        return QStringLiteral("порывы ветра, %1 Гц").arg(number(freqHz));
    case EventType::Rain:
        return QStringLiteral("дождь, мокрая трава");
    case EventType::Grass:
        return QStringLiteral("мокрая трава клонится");
    case EventType::Animal:
        return QStringLiteral("животное в зоне");
    case EventType::Car:
        return QStringLiteral("легковой автомобиль на дороге");
    case EventType::Lorry:
        return QStringLiteral("грузовик на дороге");
    case EventType::Person:
        return QStringLiteral("проход человека: %1 м, %2, %3 м/с")
            .arg(number(distanceM), crossingWords(crossing), number(speedMps));
    case EventType::Supply:
        return QStringLiteral("падение напряжения питания");
    }
    return {};
}

Extremes extremesOf(const Event& event) {
    Extremes e;
    // One sample per millisecond, so the cost grows with the length; both extremes start at 0, so
    // an event that never rises reports a rise of 0.
    for (qint64 ms = 0; ms < event.lengthMs; ++ms) {
        const double d = event.shapeAt(double(ms));
        e.fall = std::max(e.fall, -d);
        e.rise = std::max(e.rise, d);
    }
    return e;
}

bool makeCrossing(Event& event, double sectionM, QString* error) {
    // The kind must be known and the distance within [0, sectionM]; a speed of 0 or less takes the
    // kind's own speed.
    const auto kind = simcrossing::kindOfKey(event.crossing);
    if (!kind) {
        *error = QStringLiteral("unknown crossing kind '%1' (%2)")
                     .arg(event.crossing, simcrossing::kindKeys().join(QLatin1Char(' ')));
        return false;
    }
    if (event.distanceM < 0 || event.distanceM > sectionM) {
        *error = QStringLiteral("distance %1 m is outside the section of %2 m")
                     .arg(event.distanceM)
                     .arg(sectionM);
        return false;
    }
    if (event.speedMps <= 0)
        event.speedMps = kind->speedMps;
    // Fall and length always come from the crossing model and rise is zeroed, since a person event
    // cannot give them in the file.
    event.fall = simcrossing::fallPercent(event.distanceM, sectionM, kind->posture, event.speedMps);
    event.rise = 0;
    event.lengthMs = simcrossing::durationMs(event.speedMps);
    return true;
}

QString formatOffset(qint64 ms) {
    // Hours do not wrap at 24 (90 000 000 ms gives "25:00:00"), and milliseconds appear only when
    // the time is not whole ("0:01:02.500"), so parseOffset reads back what this writes.
    const qint64 seconds = ms / 1000;
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(seconds / 3600)
                       .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (ms % 1000 != 0)
        text += QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

bool validate(const Scenario& s, QString* error) {
    // Gaps are checked separately among events for which isBackground() holds and among the rest,
    // so an event of one group may overlap one of the other.
    qint64 lastForegroundEnd = -1, lastBackgroundEnd = -1;
    int foregroundIndex = 0, backgroundIndex = 0;
    for (int i = 0; i < s.events.size(); ++i) {
        const Event& e = s.events[i];
        const QString name = QStringLiteral("event %1 (%2 at %3)")
                                 .arg(i + 1)
                                 .arg(e.keyword(), formatOffset(e.startMs));
        // parse sorts before it validates, so a scenario built elsewhere must already be in start
        // order.
        if (i > 0 && e.startMs < s.events[i - 1].startMs) {
            *error = name + QStringLiteral(" is out of time order");
            return false;
        }
        if (e.lengthMs <= 0) {
            *error = name + QStringLiteral(" has no length");
            return false;
        }
        // QuietLeadMs is kept clear at both the start and the end of the scenario.
        if (e.startMs < QuietLeadMs) {
            *error =
                name +
                QStringLiteral(" starts before %1 s into the scenario").arg(QuietLeadMs / 1000);
            return false;
        }
        if (e.endMs() > s.lengthMs - QuietLeadMs) {
            *error = name + QStringLiteral(" ends later than %1 s before the scenario's end (%2)")
                                .arg(QuietLeadMs / 1000)
                                .arg(formatOffset(s.lengthMs));
            return false;
        }
        qint64& lastEnd = e.isBackground() ? lastBackgroundEnd : lastForegroundEnd;
        int& lastIndex = e.isBackground() ? backgroundIndex : foregroundIndex;
        // The gap runs from the end of the previous event of the same group; lastIndex is that
        // event's 1-based number for the message.
        if (lastEnd >= 0 && e.startMs - lastEnd < MinEventGapMs) {
            *error = name + QStringLiteral(" starts less than %1 s after event %2 ends")
                                .arg(MinEventGapMs / 1000)
                                .arg(lastIndex);
            return false;
        }
        lastEnd = e.endMs();
        lastIndex = i + 1;
    }
    return true;
}

std::optional<Scenario> parse(const QString& text, double sectionM, QTime defaultStart,
                              QString* error) {
    Scenario s;
    // Kept when the file has no start line.
    s.startTime = defaultStart;
    std::optional<qint64> length;
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        // '#' starts a comment anywhere on a line.
        if (const int hash = line.indexOf(QLatin1Char('#')); hash >= 0)
            line.truncate(hash);
        const QStringList words = line.trimmed().split(spaces, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const auto fail = [&](const QString& why) {
            *error = QStringLiteral("line %1: %2").arg(n + 1).arg(why);
            return std::nullopt;
        };
        if (words[0] == QLatin1String("start")) {
            // Either H:mm or H:mm:ss is accepted, e.g. "5:30" or "5:30:15".
            const QTime t =
                words.size() == 2 ? QTime::fromString(words[1], QStringLiteral("H:mm")) : QTime();
            const QTime withSeconds = words.size() == 2
                                          ? QTime::fromString(words[1], QStringLiteral("H:mm:ss"))
                                          : QTime();
            if (!t.isValid() && !withSeconds.isValid())
                return fail(QStringLiteral("start needs a time of day HH:MM[:SS]"));
            s.startTime = t.isValid() ? t : withSeconds;
            continue;
        }
        if (words[0] == QLatin1String("length")) {
            // length uses the same form as offsets; zero is rejected.
            length = words.size() == 2 ? parseOffset(words[1]) : std::nullopt;
            if (!length || *length <= 0)
                return fail(QStringLiteral("length needs H:MM:SS"));
            continue;
        }
        // An event line needs at least the word at, a time and a keyword.
        if (words[0] != QLatin1String("at") || words.size() < 3)
            return fail(QStringLiteral("expected 'start', 'length' or 'at H:MM:SS EVENT ...'"));
        const auto at = parseOffset(words[1]);
        if (!at)
            return fail(QStringLiteral("'%1' is not a time H:MM:SS[.mmm]").arg(words[1]));
        const TypeInfo* info = infoOf(words[2]);
        if (!info) {
            QStringList known;
            for (const TypeInfo& t : types())
                known << QString::fromLatin1(t.keyword);
            return fail(QStringLiteral("unknown event '%1' (%2)")
                            .arg(words[2], known.join(QLatin1Char(' '))));
        }
        Event e;
        e.type = info->type;
        e.startMs = *at;
        // Set before the keys are read, so that freq= overrides it.
        e.freqHz = DefaultWindHz;
        QSet<QString> given;
        for (int i = 3; i < words.size(); ++i) {
            const int eq = words[i].indexOf(QLatin1Char('='));
            // A word with no '=' is taken whole as the key with an empty value; a word that starts
            // with '=' is also taken whole, is no known key and fails.
            const QString key = eq > 0 ? words[i].left(eq) : words[i];
            const QString value = eq > 0 ? words[i].mid(eq + 1) : QString();
            if (!info->keys.contains(key))
                return fail(QStringLiteral("%1 takes no '%2' (it takes %3)")
                                .arg(words[2], key, QStringList(info->keys.values()).join(", ")));
            if (given.contains(key))
                return fail(QStringLiteral("'%1' given twice").arg(key));
            given.insert(key);
            if (key == QLatin1String("kind")) {
                e.crossing = value;
                continue;
            }
            bool ok = false;
            const double v = value.toDouble(&ok);
            // Every numeric key has a range here, since kind is handled above.
            const Range r = ranges().value(key);
            if (!ok || !std::isfinite(v) || v < r.low || v > r.high)
                return fail(QStringLiteral("%1 must be a number %2..%3, not '%4'")
                                .arg(key, number(r.low), number(r.high), value));
            if (key == QLatin1String("length"))
                e.lengthMs = qint64(std::llround(v * MsPerSecond));
            else if (key == QLatin1String("fall"))
                e.fall = v;
            else if (key == QLatin1String("rise"))
                e.rise = v;
            else if (key == QLatin1String("freq"))
                e.freqHz = v;
            else if (key == QLatin1String("noise"))
                e.noise = v;
            else if (key == QLatin1String("distance"))
                e.distanceM = v;
            else if (key == QLatin1String("speed"))
                e.speedMps = v;
        }
        // Required keys are checked after all the words, so their order on the line is free.
        for (const QString& key : info->required)
            if (!given.contains(key))
                return fail(QStringLiteral("%1 needs %2=").arg(words[2], key));
        // A person's length and fall come from makeCrossing, never from the file.
        if (e.type == EventType::Person) {
            QString why;
            if (!makeCrossing(e, sectionM, &why))
                return fail(why);
        }
        s.events.append(e);
    }
    // Rain first at the same moment, so that what happens in it comes after it.
    std::stable_sort(s.events.begin(), s.events.end(), [](const Event& a, const Event& b) {
        return a.startMs != b.startMs ? a.startMs < b.startMs
                                      : a.isBackground() && !b.isBackground();
    });
    if (s.events.isEmpty()) {
        *error = QStringLiteral("the scenario has no events");
        return std::nullopt;
    }
    // Without a length line the scenario ends QuietLeadMs after the latest end, which just passes
    // validate's end check.
    qint64 lastEnd = 0;
    for (const Event& e : s.events)
        lastEnd = std::max(lastEnd, e.endMs());
    s.lengthMs = length.value_or(lastEnd + QuietLeadMs);
    if (!validate(s, error))
        return std::nullopt;
    return s;
}

QString print(const Scenario& s) {
    // The start is always written with seconds. A person is written by distance, kind and speed,
    // its length and fall being recomputed when the file is parsed; any other event by its length
    // in seconds and whichever of fall, rise, freq and noise its type takes, each through number()
    // to three decimals.
    QString text = QStringLiteral("# detector-sim scenario\n");
    text += QStringLiteral("start %1\n").arg(s.startTime.toString(QStringLiteral("HH:mm:ss")));
    text += QStringLiteral("length %1\n").arg(formatOffset(s.lengthMs));
    for (const Event& e : s.events) {
        QStringList words{QStringLiteral("at"), formatOffset(e.startMs), e.keyword()};
        if (e.type == EventType::Person) {
            words << QStringLiteral("distance=%1").arg(number(e.distanceM))
                  << QStringLiteral("kind=%1").arg(e.crossing)
                  << QStringLiteral("speed=%1").arg(number(e.speedMps));
        } else {
            words << QStringLiteral("length=%1").arg(number(double(e.lengthMs) / MsPerSecond));
            const QSet<QString>& keys = infoOf(e.type).keys;
            if (keys.contains(QStringLiteral("fall")))
                words << QStringLiteral("fall=%1").arg(number(e.fall));
            if (keys.contains(QStringLiteral("rise")))
                words << QStringLiteral("rise=%1").arg(number(e.rise));
            if (keys.contains(QStringLiteral("freq")))
                words << QStringLiteral("freq=%1").arg(number(e.freqHz));
            if (keys.contains(QStringLiteral("noise")))
                words << QStringLiteral("noise=%1").arg(number(e.noise));
        }
        text += words.join(QLatin1Char(' ')) + QLatin1Char('\n');
    }
    return text;
}

} // namespace simscenario
