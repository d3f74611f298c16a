/*
 * Turns one typed command line into calls on the DetectorSimulator and a Reply saying whether it
 * worked, what to print and whether to quit. execute splits the line on whitespace, lowercases the
 * command word and its first argument, and dispatches through a chain of comparisons. Each branch
 * checks its arguments with the small parsers in the anonymous namespace and, on success, returns
 * an empty Reply, whose ok defaults to true. 'plan' re-reads the raw line so a path may hold
 * spaces, 'scenario' goes to its own parser, and 'show' builds a status text from the simulator's
 * settings, counters and scenario run.
 */
#include "SimConsole.h"

#include "DetectorSimulator.h"
#include "SimDayTemplate.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <optional>

namespace {

using Reply = SimConsole::Reply;

// Every error reply carries ok false and never asks to quit; the text is the message shown to the
// user.
Reply failure(const QString& text) {
    return Reply{false, text, false};
}

// Exact, case-sensitive match, so callers pass lowercased words; anything else, an empty word
// included, yields no value so the caller can try another reading such as a number.
std::optional<bool> parseOnOff(const QString& word) {
    if (word == QLatin1String("on"))
        return true;
    if (word == QLatin1String("off"))
        return false;
    return std::nullopt;
}

std::optional<double> parseNumber(const QString& word, double minimum, double maximum) {
    bool ok = false;
    const double value = word.toDouble(&ok);
    // The isfinite test is needed because a NaN fails both comparisons and would otherwise pass
    // the range check.
    if (!ok || !std::isfinite(value) || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

// Rounds to the nearest millisecond, so 0.25 s gives 250 ms; the callers bound seconds to at most
// 86400, so the product fits an int.
int toMs(double seconds) {
    return int(std::lround(seconds * 1000.0));
}

// "senspp=12" or the pair "senspp" "12"; fills settings, or says what is wrong.
QString applyAssignments(const QStringList& words, SimSettings& settings, int* holdMs) {
    // Each assignment is either one word holding '=' or a name followed by a value word. A word
    // splits at its first '=', so 'a=b=c' assigns 'b=c' to a. A final name with no '=' and no next
    // word ends with an error.
    for (int i = 0; i < words.size(); ++i) {
        QString name = words[i];
        QString value;
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        } else if (i + 1 < words.size()) {
            // Consumes the next word as the value, so 'senspp 12 freq 3' reads as two pairs.
            value = words[++i];
        } else {
            return QStringLiteral("missing value for %1").arg(name);
        }
        // hold is recognised only when the caller passes holdMs, as 'changed' does; for 'set' the
        // name goes to setField like any other.
        if (holdMs && name == QLatin1String("hold")) {
            const auto seconds = parseNumber(value, 0, 3600);
            if (!seconds)
                return QStringLiteral("hold must be seconds, not '%1'").arg(value);
            *holdMs = toMs(*seconds);
            // hold is consumed here and never reaches the settings.
            continue;
        }
        bool ok = false;
        // The value is read as a whole number before the name is checked, so a bad value is
        // reported even for an unknown name.
        const int number = value.toInt(&ok);
        QString error;
        if (!ok)
            return QStringLiteral("%1 needs a whole number, not '%2'").arg(name, value);
        // setField decides which names and values are allowed and fills error. Assignments made
        // before a failing one stay in settings, so both callers work on a copy.
        if (!settings.setField(name, number, &error))
            return error;
    }
    // An empty string means every assignment was applied.
    return {};
}

// "plan FILE [gap=SECONDS]": the file is the rest of the line as typed, spaces and all (a
// recording's folder names hold them), or a path in double quotes.
struct PlanArguments {
    QString path;
    // Gap between crossings, in seconds, used when no gap= is given; the caller converts it to
    // milliseconds.
    double gapSeconds = 35;
};

std::optional<PlanArguments> parsePlanArguments(const QString& line) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*\\S+\\s+(?:\"([^\"]+)\"|(.*?))(?:\\s+gap=(\\S+))?\\s*$"));
    const QRegularExpressionMatch match = form.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    PlanArguments plan;
    // Group 1 is empty when the quoted form did not match, and the unquoted capture is taken
    // instead.
    plan.path = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    // A command word followed only by spaces matches with an empty path, which is refused here.
    if (plan.path.isEmpty())
        return std::nullopt;
    // hasCaptured is true only when the gap= part took part in the match; otherwise the 35 s
    // default stays.
    if (match.hasCaptured(3)) {
        const auto gap = parseNumber(match.captured(3), 0, 3600);
        if (!gap)
            return std::nullopt;
        plan.gapSeconds = *gap;
    }
    return plan;
}

} // namespace

// Usage text for the commands execute handles; it is returned as the reply text of 'help' and '?'.
QString SimConsole::help() {
    return QStringLiteral(
        "commands:\n"
        "  alarm on|off            intruder in the section: deep signal swing, state 1\n"
        "  fault on|off            malfunction, state 3\n"
        "  changed [F=V ...] [hold=S]  settings changed at the detector, state 4 for S s\n"
        "                          (default 2 s; without fields senspp goes up by one)\n"
        "  silence S|on|off        stop sending for S seconds, or until 'silence off'\n"
        "  signal-noise PCT        noise of the received signal, percent of the level (0..100)\n"
        "  noise P                 junk bytes before a frame with probability P (0..1)\n"
        "  corrupt P               a wrong checksum in a frame with probability P (0..1)\n"
        "  refuse on|off|CODES     never apply commands (all, none, or codes like 0,3)\n"
        "  lowsupply on|off        low supply voltage, reported as dis 3\n"
        "  dis N                   report condition N (0 none, 1 low input, 2 overload, 3 supply)\n"
        "  sweep [S|off]           sweep the signal 0..1023..0 once per S seconds (default 10)\n"
        "  set F=V ...             set telemetry fields (dev freq cs adr letter senspp ...)\n"
        "  rate N                  Signal frames per second\n"
        "  saturate on|off         send at the full line rate, 1440 frames/s\n"
        "  stream on|off           start or stop the telemetry stream\n"
        "  unplug [S]              close the port (the reader hangs up); back after S seconds\n"
        "  replug                  open a new port (the link follows)\n"
        "  replay FILE [SPEED] [loop]  send the frames of a capture or the \"Inp:\" lines of a "
        "log\n"
        "  cross D KIND [speed=V]  a person crosses D metres from the transmitter; KIND walk,\n"
        "                          run, bent, crawl or slow; the speed in m/s\n"
        "  pace X                  crossings take 1/X of their real time\n"
        "  plan FILE [gap=S]|off   cross every point of a plan file, S s apart (default 35);\n"
        "                          FILE may hold spaces, or stand in double quotes\n"
        "  scenario day|FILE [seed=N] [start=HH:MM] [hours=H] [skip-quiet] [truth=CSV]\n"
        "                          play a long scenario at the line's pace: the day template\n"
        "                          or a scenario file, from a time of day, the truth table\n"
        "                          written as its events end\n"
        "  scenario skip-quiet on|off  pass over the stretches without an event\n"
        "  scenario off            stop the scenario\n"
        "  show                    settings, mode and counters\n"
        "  help                    this list\n"
        "  quit                    end the simulator");
}

// A line of only whitespace gives an empty, successful Reply. The command word is matched
// case-insensitively. arg is the first argument lowercased (empty when there is none, through
// QStringList::value), while words keeps its original case for paths and field values. Anything
// unmatched falls through to the 'unknown command' failure.
SimConsole::Reply SimConsole::execute(const QString& line) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QStringList words = line.trimmed().split(spaces, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    // takeFirst removes the command, so from here on words holds only the arguments and
    // words.size() counts them.
    const QString command = words.takeFirst().toLower();
    const QString arg = words.value(0).toLower();

    // Shared check for the plain switches: exactly one argument, either 'on' or 'off'. apply runs
    // only when both hold, and the usage message names the command as typed.
    auto needOnOff = [&](auto apply) -> Reply {
        const auto on = parseOnOff(arg);
        if (!on || words.size() != 1)
            return failure(QStringLiteral("usage: %1 on|off").arg(command));
        apply(*on);
        return {};
    };

    if (command == QLatin1String("help") || command == QLatin1String("?"))
        return Reply{true, help(), false};
    // quit true tells the caller to end the program; the text stays empty.
    if (command == QLatin1String("quit") || command == QLatin1String("exit"))
        return Reply{true, {}, true};
    if (command == QLatin1String("show"))
        return show();
    if (command == QLatin1String("alarm"))
        return needOnOff([&](bool on) { m_sim.setAlarm(on); });
    if (command == QLatin1String("fault"))
        return needOnOff([&](bool on) { m_sim.setFault(on); });
    if (command == QLatin1String("lowsupply"))
        return needOnOff([&](bool on) { m_sim.setLowSupply(on); });
    if (command == QLatin1String("saturate"))
        return needOnOff([&](bool on) { m_sim.setSaturate(on); });
    // 'stream on' starts the telemetry and 'stream off' stops it, after the same on/off check.
    if (command == QLatin1String("stream"))
        return needOnOff([&](bool on) { on ? m_sim.start() : m_sim.stop(); });

    if (command == QLatin1String("silence")) {
        // A single 'on' or 'off' is tried first. Any other single word must be a duration of
        // 0..86400 s, so 'silence 2.5' calls silenceFor(2500).
        if (const auto on = parseOnOff(arg); on && words.size() == 1) {
            m_sim.setSilent(*on);
            return {};
        }
        const auto seconds = parseNumber(arg, 0, 86400);
        if (!seconds || words.size() != 1)
            return failure(QStringLiteral("usage: silence SECONDS|on|off"));
        m_sim.silenceFor(toMs(*seconds));
        return {};
    }
    if (command == QLatin1String("signal-noise")) {
        const auto percent = parseNumber(arg, 0, 100);
        if (!percent || words.size() != 1)
            return failure(QStringLiteral("usage: signal-noise PERCENT (0..100)"));
        m_sim.setSignalNoise(*percent);
        return {};
    }
    if (command == QLatin1String("noise") || command == QLatin1String("corrupt")) {
        const auto rate = parseNumber(arg, 0, 1);
        if (!rate || words.size() != 1)
            return failure(QStringLiteral("usage: %1 PROBABILITY (0..1)").arg(command));
        // Both commands share the 0..1 range check; the command word picks which rate is set.
        command == QLatin1String("noise") ? m_sim.setLineNoise(*rate) : m_sim.setCorruptRate(*rate);
        return {};
    }
    if (command == QLatin1String("refuse")) {
        // 'on' and 'off' switch refusing as a whole. Otherwise the argument is a comma list of
        // codes 0..3 turned into a bit mask: '0,3' gives 1|8 = 9. Repeated codes set the same bit,
        // and a list of only commas leaves mask 0, which is a usage error.
        if (const auto on = parseOnOff(arg); on && words.size() == 1) {
            m_sim.setRefusing(*on);
            return {};
        }
        quint8 mask = 0;
        for (const QString& code : arg.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int n = code.toInt(&ok);
            if (!ok || n < 0 || n > 3)
                return failure(QStringLiteral("usage: refuse on|off|CODES (command codes 0..3)"));
            mask |= quint8(1 << n);
        }
        if (mask == 0 || words.size() != 1)
            return failure(QStringLiteral("usage: refuse on|off|CODES (command codes 0..3)"));
        m_sim.setRefusedCodes(mask);
        return {};
    }
    if (command == QLatin1String("dis")) {
        const auto n = parseNumber(arg, 0, 3);
        // Accepts any number text with a whole value from 0 to 3, so '2' and '2.0' both select 2
        // while '1.5' is refused.
        if (!n || words.size() != 1 || *n != std::floor(*n))
            return failure(QStringLiteral("usage: dis 0|1|2|3"));
        m_sim.setDis(int(*n));
        return {};
    }
    if (command == QLatin1String("sweep")) {
        if (arg == QLatin1String("off")) {
            m_sim.setSweep(0);
            return {};
        }
        // With no argument the period defaults to 10 s; otherwise exactly one number from 0.1 to
        // 3600 s is needed, so 'sweep 2.5' sets 2500 ms, while 'off' above sets a period of 0.
        const auto seconds =
            words.isEmpty() ? std::optional<double>(10.0) : parseNumber(arg, 0.1, 3600);
        if (!seconds || words.size() > 1)
            return failure(QStringLiteral("usage: sweep [SECONDS|off]"));
        m_sim.setSweep(toMs(*seconds));
        return {};
    }
    if (command == QLatin1String("cross")) {
        // Takes a distance of 0..1000 m, a kind word and optionally speed=V. The kind is only
        // lowercased here and passed on, so cross() judges it and reports problems through error.
        const auto distance = parseNumber(arg, 0, 1000);
        if (!distance || words.size() < 2 || words.size() > 3)
            return failure(QStringLiteral("usage: cross METRES KIND [speed=M/S]"));
        std::optional<double> speed;
        if (words.size() == 3) {
            const QString s = words[2].toLower();
            // The third word is lowercased, so 'Speed=2' works too. A word without the speed=
            // prefix, or a speed outside 0.01..20 m/s, is refused.
            speed = s.startsWith(QLatin1String("speed="))
                        ? parseNumber(s.mid(int(qstrlen("speed="))), 0.01, 20)
                        : std::nullopt;
            if (!speed)
                return failure(QStringLiteral("speed must be speed=0.01..20 (m/s)"));
        }
        QString error;
        if (!m_sim.cross(*distance, words[1].toLower(), speed, &error))
            return failure(error);
        return {};
    }
    if (command == QLatin1String("pace")) {
        const auto pace = parseNumber(arg, 0.1, 100);
        if (!pace || words.size() != 1)
            return failure(QStringLiteral("usage: pace FACTOR (0.1..100)"));
        m_sim.setCrossingPace(*pace);
        return {};
    }
    if (command == QLatin1String("plan")) {
        // 'plan off' stops the plan only when nothing follows it, so a file called off can still
        // be named in double quotes.
        if (arg == QLatin1String("off") && words.size() == 1) {
            m_sim.stopPlan();
            return {};
        }
        // The whole original line is passed, not words, so the path keeps its spaces and its case.
        const std::optional<PlanArguments> plan = parsePlanArguments(line);
        if (!plan)
            return failure(QStringLiteral("usage: plan FILE [gap=SECONDS] | plan off"));
        QString error;
        // The gap goes to the simulator in milliseconds; the default 35 s becomes 35000.
        if (!m_sim.playPlan(plan->path, toMs(plan->gapSeconds), &error))
            return failure(error);
        return {};
    }
    if (command == QLatin1String("rate")) {
        // Accepts 1..1440 frames per second; the upper bound is the full line rate that the help
        // text gives for 'saturate'.
        const auto rate = parseNumber(arg, 1, 1440);
        if (!rate || words.size() != 1)
            return failure(QStringLiteral("usage: rate FRAMES_PER_SECOND (1..1440)"));
        m_sim.setSignalRate(*rate);
        return {};
    }
    if (command == QLatin1String("set")) {
        if (words.isEmpty())
            return failure(QStringLiteral("usage: set FIELD=VALUE ..."));
        // Works on a copy so that a failing assignment leaves the simulator untouched. Afterwards
        // only the fields whose value differs are sent, one setField call each, in fieldNames
        // order.
        SimSettings wanted = m_sim.settings();
        if (const QString error = applyAssignments(words, wanted, nullptr); !error.isEmpty())
            return failure(error);
        for (const QString& name : SimSettings::fieldNames()) {
            if (*wanted.field(name) != *m_sim.settings().field(name))
                m_sim.setField(name, *wanted.field(name));
        }
        return {};
    }
    if (command == QLatin1String("changed")) {
        // Also works on a copy, but all the wanted settings go to changeAtDetector together, with
        // a hold time that defaults to DetectorSimulator::DefaultChangedHoldMs.
        SimSettings wanted = m_sim.settings();
        int holdMs = DetectorSimulator::DefaultChangedHoldMs;
        if (const QString error = applyAssignments(words, wanted, &holdMs); !error.isEmpty())
            return failure(error);
        bool anyField = false;
        // Words that start with 'hold' do not count as field assignments. When no other word is
        // given, as in plain 'changed' or 'changed hold=5', senspp is stepped instead.
        for (const QString& word : words)
            anyField = anyField || !word.startsWith(QLatin1String("hold"));
        if (!anyField)
            wanted.senspp = (wanted.senspp + 1) % 32;
        m_sim.changeAtDetector(wanted, holdMs);
        return {};
    }
    if (command == QLatin1String("unplug")) {
        bool done = false;
        // Without an argument the port stays closed; with one it reopens after 0..86400 s. A false
        // result from either call is reported as no open pseudo-terminal.
        if (words.isEmpty()) {
            done = m_sim.unplug();
        } else {
            const auto seconds = parseNumber(arg, 0, 86400);
            if (!seconds || words.size() != 1)
                return failure(QStringLiteral("usage: unplug [SECONDS]"));
            done = m_sim.unplugFor(toMs(*seconds));
        }
        return done ? Reply{} : failure(QStringLiteral("no open pseudo-terminal to unplug"));
    }
    if (command == QLatin1String("replug")) {
        QString error;
        if (!m_sim.replug(&error))
            return failure(error.isEmpty() ? QStringLiteral("no pseudo-terminal to open") : error);
        return {};
    }
    if (command == QLatin1String("scenario"))
        return scenario(words);
    if (command == QLatin1String("replay")) {
        // The path is the first word as typed, so it cannot hold spaces here. Up to two more words
        // follow, each either 'loop' in any case or a speed of 0..1000, in either order; a second
        // number overwrites the first. 'replay cap.bin loop 4' plays at speed 4 in a loop.
        if (words.isEmpty() || words.size() > 3)
            return failure(QStringLiteral("usage: replay FILE [SPEED] [loop]"));
        const QString path = words[0];
        double speed = 1.0;
        bool loop = false;
        for (int i = 1; i < words.size(); ++i) {
            if (words[i].toLower() == QLatin1String("loop")) {
                loop = true;
            } else if (const auto s = parseNumber(words[i], 0, 1000)) {
                speed = *s;
            } else {
                return failure(QStringLiteral("usage: replay FILE [SPEED] [loop]"));
            }
        }
        QString error;
        if (!m_sim.replayFile(path, speed, loop, &error))
            return failure(error);
        return {};
    }
    return failure(QStringLiteral("unknown command '%1'; type help").arg(command));
}

// words holds the arguments after 'scenario', in their original case. 'off' and 'skip-quiet
// on|off' act on the scenario that is playing. Any other first word is a spec ('day' or a file
// path) followed by key=value options; the scenario is then built from the simulator's seed and
// section length, and started.
SimConsole::Reply SimConsole::scenario(const QStringList& words) {
    const QString usage = QStringLiteral(
        "usage: scenario day|FILE [seed=N] [start=HH:MM] [hours=H] [skip-quiet] [truth=CSV] | "
        "scenario skip-quiet on|off | scenario off");
    if (words.isEmpty())
        return failure(usage);
    const QString first = words[0].toLower();
    // Fails when nothing is playing, so the user learns that the command had no effect.
    if (first == QLatin1String("off") && words.size() == 1) {
        if (!m_sim.isPlayingScenario())
            return failure(QStringLiteral("no scenario is playing"));
        m_sim.stopScenario();
        return {};
    }
    if (first == QLatin1String("skip-quiet") && words.size() == 2) {
        const auto on = parseOnOff(words[1].toLower());
        if (!on)
            return failure(usage);
        m_sim.setScenarioSkipQuiet(*on);
        return {};
    }
    // 'day' in any case selects the template; other specs keep their case because they are paths.
    const QString spec = first == QLatin1String("day") ? first : words[0];
    QTime start;
    std::optional<qint64> lengthMs;
    bool skipQuiet = false;
    QString truth;
    for (int i = 1; i < words.size(); ++i) {
        const QString& w = words[i];
        const int eq = w.indexOf(QLatin1Char('='));
        // With eq > 0, a word that begins with '=' becomes a key of its own with no value. It
        // matches no option and produces the usage error.
        const QString key = eq > 0 ? w.left(eq).toLower() : w.toLower();
        const QString value = eq > 0 ? w.mid(eq + 1) : QString();
        if (key == QLatin1String("skip-quiet") && eq < 0) {
            skipQuiet = true;
        } else if (key == QLatin1String("truth") && !value.isEmpty()) {
            truth = value;
        } else if (key == QLatin1String("start")) {
            // The H:mm format takes one- or two-digit hours, so '6:30' and '06:30' both parse.
            // When start is left unset, the QTime stays invalid and scenarioFromNow uses the
            // current time.
            start = QTime::fromString(value, QStringLiteral("H:mm"));
            if (!start.isValid())
                return failure(
                    QStringLiteral("start must be a time of day HH:MM, not '%1'").arg(value));
        } else if (key == QLatin1String("hours")) {
            // Lengths run from 0.001 h to 8784 h (366 days), so hours=1.5 gives 5400000 ms.
            // Without hours, lengthMs stays empty and the spec decides the length.
            const auto hours = parseNumber(value, 0.001, 24 * 366);
            if (!hours)
                return failure(QStringLiteral("hours must be 0.001..8784, not '%1'").arg(value));
            lengthMs = qint64(std::llround(*hours * 3600 * 1000));
        } else if (key == QLatin1String("seed")) {
            bool ok = false;
            const uint seed = value.toUInt(&ok);
            if (!ok)
                return failure(QStringLiteral("seed must be a whole number, not '%1'").arg(value));
            // The seed is applied to the simulator at once, even when a later option is refused.
            m_sim.setSeed(seed);
        } else {
            return failure(usage);
        }
    }
    QString error;
    // The scenario is built first and then played. A failure in either step leaves that step's
    // message in error, which is returned.
    const std::optional<simscenario::Scenario> s = simscenario::scenarioFromNow(
        spec, m_sim.settings().seed, start, lengthMs, m_sim.settings().sectionM(), &error);
    if (!s || !m_sim.playScenario(*s, truth, skipQuiet, &error))
        return failure(error);
    return {};
}

// Builds four status lines, plus a fifth while a scenario runs: mode, streaming and listener;
// every settings field as name=value; rate and signals per cycle frame; byte and frame counters;
// and command counters.
SimConsole::Reply SimConsole::show() const {
    const SimSettings& s = m_sim.settings();
    QStringList fields;
    for (const QString& name : SimSettings::fieldNames())
        fields << QStringLiteral("%1=%2").arg(name).arg(*s.field(name));
    const SimCounters& c = m_sim.counters();
    QStringList frames;
    // Frame counts are indexed by frame code 0..7 and joined with '/'.
    for (int code = 0; code < 8; ++code)
        frames << QString::number(c.frames[code]);
    QString text;
    text += QStringLiteral("mode %1, %2, %3\n")
                .arg(m_sim.state())
                .arg(m_sim.isStreaming() ? QStringLiteral("streaming") : QStringLiteral("stopped"))
                .arg(m_sim.hasListener() ? QStringLiteral("listener connected")
                                         : QStringLiteral("no listener"));
    text += fields.join(QLatin1Char(' ')) + QLatin1Char('\n');
    text += QStringLiteral("rate %1/s, %2 signals per cycle frame%3\n")
                .arg(s.signalRate)
                .arg(s.signalsPerCycleFrame)
                .arg(s.saturate ? QStringLiteral(", saturating") : QString());
    text +=
        QStringLiteral("frames by code %1, corrupt %2, noise bytes %3, bytes sent %4, dropped %5\n")
            .arg(frames.join(QLatin1Char('/')))
            .arg(c.corruptFrames)
            .arg(c.noiseBytes)
            .arg(c.bytesSent)
            .arg(c.bytesDropped);
    text += QStringLiteral("commands applied %1, refused %2, rejected %3")
                .arg(c.commandsApplied)
                .arg(c.commandsRefused)
                .arg(c.commandsRejected);
    // Present only while a scenario run exists; this line shows the clock at the next step, how
    // many events have begun out of the total, and whether quiet stretches are skipped.
    if (const SimScenarioRun* run = m_sim.scenarioRun())
        text +=
            QStringLiteral("\nscenario at %1, %2 of %3 events begun%4")
                .arg(run->clockAtNext().toString(QStringLiteral("HH:mm:ss")))
                .arg(run->eventsStarted())
                .arg(run->scenario().events.size())
                .arg(run->skipQuiet() ? QStringLiteral(", quiet stretches skipped") : QString());
    return Reply{true, text, false};
}
