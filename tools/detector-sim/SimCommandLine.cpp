/*
 * Reads the simulator's command line into SimOptions. Every option is declared on one
 * QCommandLineParser, and numbers are checked against their ranges before they are stored.
 * Detector fields, position, rate, noise and seed are written straight into options.settings.
 * Scenario options (alarm, noise, crossings, ...) become console command text in startCommands,
 * and --at entries become timed commands, so the console later validates their arguments. The
 * long-scenario checks run last in parseScenarioOptions, which needs options.replayFile already
 * filled. Any failure returns false with a message in error.
 */
#include "SimCommandLine.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <cmath>

namespace {

// Fails on text that is not a number, on NaN or infinity, and outside the inclusive range. *value
// is written even when it fails, so callers must not use it after a false return.
bool parseDouble(const QString& text, double minimum, double maximum, double* value) {
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok && std::isfinite(*value) && *value >= minimum && *value <= maximum;
}

// Fills the scenario fields and then checks how they combine. It must run after replayFile is set,
// because it refuses --scenario together with --replay.
bool parseScenarioOptions(const QCommandLineParser& parser, SimOptions& options, QString* error) {
    options.scenario = parser.value(QStringLiteral("scenario"));
    options.scenarioSkipQuiet = parser.isSet(QStringLiteral("scenario-skip-quiet"));
    options.truthFile = parser.value(QStringLiteral("truth"));
    options.writeObservation = parser.value(QStringLiteral("write-observation"));
    options.printScenario = parser.isSet(QStringLiteral("print-scenario"));
    if (const QString text = parser.value(QStringLiteral("scenario-start")); !text.isEmpty()) {
        // A time that does not parse in this format gives an invalid QTime, which is the only
        // failure signal here.
        options.scenarioStart = QTime::fromString(text, QStringLiteral("H:mm"));
        if (!options.scenarioStart.isValid()) {
            *error =
                QStringLiteral("--scenario-start needs a time of day HH:MM, not '%1'").arg(text);
            return false;
        }
    }
    double value = 0;
    if (parser.isSet(QStringLiteral("hours"))) {
        // The limit is 24 × 366 = 8784 hours. With the lower bound of 0.001 hours, the shortest
        // length is 3600 ms. For example, 1.5 hours becomes 5 400 000 ms.
        constexpr double MaxHours = 24 * 366;
        if (!parseDouble(parser.value(QStringLiteral("hours")), 0.001, MaxHours, &value)) {
            *error = QStringLiteral("--hours must be 0.001..%1").arg(MaxHours);
            return false;
        }
        options.lengthMs = qint64(std::llround(value * 3600 * 1000));
    }
    if (const QString text = parser.value(QStringLiteral("start")); !text.isEmpty()) {
        // Qt reads no quote in a time, so the stamp's quotes are read as colons.
        const QString colons = QString(text).replace(QLatin1Char('\''), QLatin1Char(':'));
        // The stamp with milliseconds is tried first. A stamp without the fraction matches only
        // the second format. The loop stops at the first valid result.
        for (const char* format : {"yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-dd hh:mm:ss"}) {
            options.observationStart = QDateTime::fromString(colons, QString::fromLatin1(format));
            if (options.observationStart.isValid())
                break;
        }
        if (!options.observationStart.isValid()) {
            *error =
                QStringLiteral("--start needs \"yyyy-MM-dd hh'mm'ss.zzz\", not '%1'").arg(text);
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("compression"))) {
        // A value such as 6.5 passes the range but fails the floor comparison. An integer-valued
        // number such as 6.0 is accepted.
        if (!parseDouble(parser.value(QStringLiteral("compression")), 1, 9, &value) ||
            value != std::floor(value)) {
            *error = QStringLiteral("--compression must be a whole number 1..9");
            return false;
        }
        options.compressionLevel = int(value);
    }
    // Writing an observation runs without a pseudo-terminal. Like --print-scenario, it has nothing
    // to work on without a scenario.
    const bool direct = !options.writeObservation.isEmpty();
    if ((direct || options.printScenario) && options.scenario.isEmpty()) {
        *error = QStringLiteral("--%1 needs --scenario day|FILE")
                     .arg(direct ? QStringLiteral("write-observation")
                                 : QStringLiteral("print-scenario"));
        return false;
    }
    if (direct && (options.scenarioSkipQuiet || !options.truthFile.isEmpty())) {
        *error = QStringLiteral("--write-observation keeps every millisecond and writes its truth "
                                "into the folder: no --scenario-skip-quiet, no --truth");
        return false;
    }
    if (!options.scenario.isEmpty() && !options.replayFile.isEmpty()) {
        *error = QStringLiteral("--scenario and --replay cannot play at once");
        return false;
    }
    // --hours counts here through lengthMs being nonzero. Any of these options without --scenario
    // is an error, not silently ignored.
    const bool scenarioOnly = options.scenarioSkipQuiet || !options.truthFile.isEmpty() ||
                              options.lengthMs || options.scenarioStart.isValid() ||
                              options.observationStart.isValid();
    if (options.scenario.isEmpty() && scenarioOnly) {
        *error = QStringLiteral("--scenario-start, --scenario-skip-quiet, --truth, --hours and "
                                "--start go with --scenario");
        return false;
    }
    return true;
}

} // namespace

// exitOk is cleared first and set only for --help. A caller can then tell "print this text and
// exit normally" from a real error, since both return false.
bool parseSimCommandLine(const QStringList& arguments, SimOptions& options, QString* error,
                         bool* exitOk) {
    *exitOk = false;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated radio-wave detector on a pseudo-terminal. Prints \"PTY <slave path>\" on the "
        "first line of standard output, then streams telemetry and obeys command frames. "
        "Scenarios can be typed on standard input while it runs (type help)."));
    const QCommandLineOption help = parser.addHelpOption();

    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Symbolic link to the slave, kept up to date."),
                                  QStringLiteral("path"));
    const QCommandLineOption logFile(QStringLiteral("log"),
                                     QStringLiteral("Also append the event lines to this file."),
                                     QStringLiteral("file"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("Do not print events on standard error."));
    const QCommandLineOption noStream(QStringLiteral("no-stream"),
                                      QStringLiteral("Start with the stream off ('stream on')."));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("Signal frames per second (default 100)."),
                                  QStringLiteral("n"));
    const QCommandLineOption spacing(
        QStringLiteral("signals-per-cycle-frame"),
        QStringLiteral("Signal frames between two cycle frames (default 1)."), QStringLiteral("n"));
    const QCommandLineOption saturate(QStringLiteral("saturate"),
                                      QStringLiteral("Send at the full line rate, 1440 frames/s."));
    const QCommandLineOption signalNoise(
        QStringLiteral("signal-noise"),
        QStringLiteral("Signal noise in percent of the averaged level (default 1.5)."),
        QStringLiteral("percent"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the noise generators (default 1)."),
                                  QStringLiteral("n"));
    const QCommandLineOption position(QStringLiteral("position"),
                                      QStringLiteral("Position designation, e.g. C15."),
                                      QStringLiteral("designation"));
    parser.addOptions(
        {link, logFile, quiet, noStream, rate, spacing, saturate, signalNoise, seed, position});

    // One option is created per settings field. Its help text shows the field's maximum and the
    // value options.settings holds now as the default. The options are kept so their values can be
    // read after parsing.
    QList<QCommandLineOption> fieldOptions;
    for (const QString& name : SimSettings::fieldNames()) {
        fieldOptions.append(
            QCommandLineOption(name,
                               QStringLiteral("Telemetry field %1 (0..%2, default %3).")
                                   .arg(name)
                                   .arg(*SimSettings::fieldMaximum(name))
                                   .arg(*options.settings.field(name)),
                               QStringLiteral("n")));
        parser.addOption(fieldOptions.last());
    }

    const QCommandLineOption alarm(QStringLiteral("alarm"), QStringLiteral("Start in alarm."));
    const QCommandLineOption fault(QStringLiteral("fault"), QStringLiteral("Start faulty."));
    const QCommandLineOption lowSupply(QStringLiteral("low-supply"),
                                       QStringLiteral("Low supply voltage (dis 3)."));
    const QCommandLineOption refuse(QStringLiteral("refuse"),
                                    QStringLiteral("Never apply commands of these codes "
                                                   "('all' or a list such as 0,3)."),
                                    QStringLiteral("codes"));
    const QCommandLineOption silence(QStringLiteral("silence"),
                                     QStringLiteral("Stay silent for the first seconds."),
                                     QStringLiteral("seconds"));
    const QCommandLineOption lineNoise(
        QStringLiteral("line-noise"),
        QStringLiteral("Junk bytes before a frame with this probability (0..1)."),
        QStringLiteral("p"));
    const QCommandLineOption corrupt(
        QStringLiteral("corrupt"),
        QStringLiteral("A wrong checksum in a frame with this probability (0..1)."),
        QStringLiteral("p"));
    const QCommandLineOption sweep(QStringLiteral("sweep"),
                                   QStringLiteral("Sweep the signal 0..1023..0 once per period."),
                                   QStringLiteral("seconds"));
    const QCommandLineOption at(QStringLiteral("at"),
                                QStringLiteral("Run a console command later, e.g. "
                                               "--at \"5:alarm on\" (repeatable)."),
                                QStringLiteral("seconds:command"));
    const QCommandLineOption replay(
        QStringLiteral("replay"),
        QStringLiteral("Replay a recording's capture or the \"Inp:\" lines of a program log."),
        QStringLiteral("file"));
    const QCommandLineOption replaySpeed(
        QStringLiteral("replay-speed"),
        QStringLiteral("Replay speed factor; 0 sends as fast as the line allows (default 1)."),
        QStringLiteral("factor"));
    const QCommandLineOption replayLoop(QStringLiteral("replay-loop"),
                                        QStringLiteral("Start the replay again at its end."));
    const QCommandLineOption cross(
        QStringLiteral("cross"),
        QStringLiteral("A person crosses at start, e.g. --cross \"50 bent\" (see 'cross')."),
        QStringLiteral("metres kind"));
    const QCommandLineOption crossingPlan(
        QStringLiteral("crossing-plan"),
        QStringLiteral("Cross every point of the program's plan file, one after the other."),
        QStringLiteral("file"));
    const QCommandLineOption crossingGap(
        QStringLiteral("crossing-gap"),
        QStringLiteral("Seconds between the crossings of --crossing-plan (default 35)."),
        QStringLiteral("seconds"));
    const QCommandLineOption crossingPace(
        QStringLiteral("crossing-pace"),
        QStringLiteral("Crossings take 1/X of their real time (default 1)."),
        QStringLiteral("factor"));
    const QCommandLineOption scenario(
        QStringLiteral("scenario"),
        QStringLiteral("Play a long scenario at the line's pace: \"day\" (the day template, drawn "
                       "from --seed) or a scenario file."),
        QStringLiteral("day|file"));
    const QCommandLineOption scenarioStart(
        QStringLiteral("scenario-start"),
        QStringLiteral("The scenario's time of day at its start (default: the file's, or now)."),
        QStringLiteral("HH:MM"));
    const QCommandLineOption skipQuiet(
        QStringLiteral("scenario-skip-quiet"),
        QStringLiteral("Pass over the stretches without an event (live only)."));
    const QCommandLineOption truth(
        QStringLiteral("truth"),
        QStringLiteral("Write the scenario's truth table to this CSV as its events end."),
        QStringLiteral("file"));
    const QCommandLineOption hours(QStringLiteral("hours"),
                                   QStringLiteral("The scenario's length (day: default 24)."),
                                   QStringLiteral("hours"));
    const QCommandLineOption writeObservation(
        QStringLiteral("write-observation"),
        QStringLiteral("Write the scenario's compact capture and truth table into this folder as "
                       "fast as possible, then end (no pseudo-terminal)."),
        QStringLiteral("folder"));
    const QCommandLineOption observationStart(
        QStringLiteral("start"),
        QStringLiteral("The written observation's start, \"yyyy-MM-dd hh'mm'ss.zzz\" "
                       "(default: today at the scenario's time of day)."),
        QStringLiteral("stamp"));
    const QCommandLineOption printScenario(
        QStringLiteral("print-scenario"),
        QStringLiteral("Print the scenario as a scenario file and end."));
    const QCommandLineOption compression(
        QStringLiteral("compression"),
        QStringLiteral("Deflate level of a written observation, 1..9 (default 6)."),
        QStringLiteral("level"));
    parser.addOptions(
        {alarm,      fault,        lowSupply,   refuse,           silence,          lineNoise,
         corrupt,    sweep,        at,          replay,           replaySpeed,      replayLoop,
         cross,      crossingPlan, crossingGap, crossingPace,     scenario,         scenarioStart,
         skipQuiet,  truth,        hours,       writeObservation, observationStart, printScenario,
         compression});

    // Parsing fails on an unknown option or an option missing its value. The parser's own message
    // is passed on.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // The help text goes out through error with exitOk set, so the caller prints it and ends
    // without an error status.
    if (parser.isSet(help)) {
        *error = parser.helpText() + QLatin1Char('\n') + QStringLiteral("Console ") +
                 QStringLiteral("commands are listed by typing help while it runs.");
        *exitOk = true;
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error =
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
        return false;
    }

    SimSettings& s = options.settings;
    // Each field value must first read as an integer. setField then checks its range and writes
    // the message into error itself.
    for (const QCommandLineOption& option : fieldOptions) {
        if (!parser.isSet(option))
            continue;
        // Each field option was built with a single name, so its first name is the field's name.
        const QString name = option.names().first();
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok) {
            *error = QStringLiteral("--%1 needs a whole number, not '%2'")
                         .arg(name, parser.value(option));
            return false;
        }
        if (!s.setField(name, value, error))
            return false;
    }
    if (parser.isSet(position)) {
        // The designation is one letter A..P in either case and one to three digits. The number
        // must be at most 127. "c15" gives symbol 2 and number 15, while "P200" and "Q1" are
        // refused.
        static const QRegularExpression designation(QStringLiteral("^([A-Pa-p])(\\d{1,3})$"));
        const QRegularExpressionMatch m = designation.match(parser.value(position));
        const int number = m.hasMatch() ? m.captured(2).toInt() : -1;
        if (!m.hasMatch() || number > 127) {
            *error = QStringLiteral("--position needs a letter A..P and a number 0..127, e.g. C15");
            return false;
        }
        s.symbol = m.captured(1).toUpper().at(0).unicode() - 'A';
        s.number = number;
    }

    double value = 0.0;
    if (parser.isSet(rate)) {
        // 1440 is the full line rate given in the --saturate help: 5760 bytes/s at four bytes a
        // frame.
        if (!parseDouble(parser.value(rate), 1, 1440, &value)) {
            *error = QStringLiteral("--rate must be 1..1440 frames per second");
            return false;
        }
        s.signalRate = value;
    }
    if (parser.isSet(spacing)) {
        // A count of 0 is accepted. A fractional count fails the floor comparison.
        if (!parseDouble(parser.value(spacing), 0, 1000, &value) || value != std::floor(value)) {
            *error = QStringLiteral("--signals-per-cycle-frame must be a whole number 0..1000");
            return false;
        }
        s.signalsPerCycleFrame = int(value);
    }
    if (parser.isSet(signalNoise)) {
        if (!parseDouble(parser.value(signalNoise), 0, 100, &value)) {
            *error = QStringLiteral("--signal-noise must be 0..100 percent");
            return false;
        }
        s.noisePercent = value;
    }
    if (parser.isSet(seed)) {
        bool ok = false;
        // toUInt fails on a negative or non-numeric text, and the function then returns false
        // before the seed is used.
        s.seed = parser.value(seed).toUInt(&ok);
        if (!ok) {
            *error = QStringLiteral("--seed must be a whole number");
            return false;
        }
    }
    s.saturate = parser.isSet(saturate);

    options.linkPath = parser.value(link);
    options.logFile = parser.value(logFile);
    options.quiet = parser.isSet(quiet);
    // The stream is on unless --no-stream is given.
    options.streamAtStart = !parser.isSet(noStream);

    // Scenarios become the console commands a user would type, so both paths share one
    // set of rules and messages.
    QStringList& start = options.startCommands;
    // Start commands are appended in this fixed order, not in the order the options were typed.
    if (parser.isSet(alarm))
        start << QStringLiteral("alarm on");
    if (parser.isSet(fault))
        start << QStringLiteral("fault on");
    if (parser.isSet(lowSupply))
        start << QStringLiteral("lowsupply on");
    // "all" becomes "refuse on". Any other list is passed as typed, so the console decides whether
    // the codes are valid.
    if (parser.isSet(refuse)) {
        const QString codes = parser.value(refuse);
        start << QStringLiteral("refuse %1")
                     .arg(codes == QLatin1String("all") ? QStringLiteral("on") : codes);
    }
    // The values of --silence, --line-noise, --corrupt, --sweep, --crossing-pace and --cross are
    // not checked here. A bad value only shows when the console runs the command.
    if (parser.isSet(silence))
        start << QStringLiteral("silence %1").arg(parser.value(silence));
    if (parser.isSet(lineNoise))
        start << QStringLiteral("noise %1").arg(parser.value(lineNoise));
    if (parser.isSet(corrupt))
        start << QStringLiteral("corrupt %1").arg(parser.value(corrupt));
    if (parser.isSet(sweep))
        start << QStringLiteral("sweep %1").arg(parser.value(sweep));
    if (parser.isSet(crossingPace))
        start << QStringLiteral("pace %1").arg(parser.value(crossingPace));
    if (parser.isSet(cross))
        start << QStringLiteral("cross %1").arg(parser.value(cross));
    // The plan path is quoted so a path with spaces stays one argument. The gap is added as "gap="
    // only when --crossing-gap is given.
    if (parser.isSet(crossingPlan))
        start << QStringLiteral("plan \"%1\"").arg(parser.value(crossingPlan)) +
                     (parser.isSet(crossingGap)
                          ? QStringLiteral(" gap=%1").arg(parser.value(crossingGap))
                          : QString());

    // --at may be repeated. The text is split at the first colon, so the command may contain
    // colons itself. "2.5:alarm on" becomes 2500 ms and "alarm on". A missing colon, a time
    // outside 0..86400 s or an empty command is an error.
    for (const QString& text : parser.values(at)) {
        const int colon = text.indexOf(QLatin1Char(':'));
        double seconds = 0.0;
        if (colon < 0 || !parseDouble(text.left(colon), 0, 86400, &seconds) ||
            text.mid(colon + 1).trimmed().isEmpty()) {
            *error = QStringLiteral("--at needs SECONDS:COMMAND, e.g. \"5:alarm on\", not '%1'")
                         .arg(text);
            return false;
        }
        options.timed.append({int(std::lround(seconds * 1000)), text.mid(colon + 1).trimmed()});
    }

    options.replayFile = parser.value(replay);
    if (parser.isSet(replaySpeed)) {
        // The speed is parsed straight into options.replaySpeed. Speed 0 is allowed and means as
        // fast as the line carries.
        if (!parseDouble(parser.value(replaySpeed), 0, 1000, &options.replaySpeed)) {
            *error = QStringLiteral("--replay-speed must be 0..1000");
            return false;
        }
    }
    options.replayLoop = parser.isSet(replayLoop);
    // The scenario checks come last because they compare against replayFile, which is set above.
    return parseScenarioOptions(parser, options, error);
}
