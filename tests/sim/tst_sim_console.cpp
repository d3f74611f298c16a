// The simulator's typed commands and its command line.

#include "DetectorSimulator.h"
#include "SimCommandLine.h"
#include "SimConsole.h"
#include "SimCrossing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Qt Test slots: each *_data slot fills rows that QTest runs through the slot of the same name
// without the suffix, once per row.
class SimConsoleTest : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void changedWithoutFieldsMovesTheSensitivity();
    void commandLine_data();
    void commandLine();
    void commandLineScenariosSpeakTheConsoleLanguage();
    void badCommandLines_data();
    void badCommandLines();
    void crossingFall_data();
    void crossingFall();
    void planPathMayHoldSpaces_data();
    void planPathMayHoldSpaces();
};

// Each row types one console line into a fresh simulator; ok is the reply's success flag, and
// checks are read by commands() in the forms listed below. Rows expected to fail also pin the
// reply's wording.
void SimConsoleTest::commands_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ok");
    // What must hold afterwards: "state=1", "senspp=12", "silent=1", "log=<last event line>",
    // "reply~<text in the reply>", "quit".
    QTest::addColumn<QStringList>("checks");

    QTest::newRow("alarm") << "alarm on" << true
                           << QStringList{"state=1", "log=state 0 -> 1 (alarm)"};
    // Leading, trailing and repeated spaces around the words are ignored.
    QTest::newRow("fault") << "  fault   on " << true << QStringList{"state=3"};
    // Seconds are logged in milliseconds: 2.5 becomes 2500 ms.
    QTest::newRow("silence seconds")
        << "silence 2.5" << true << QStringList{"silent=1", "log=silence 2500 ms"};
    QTest::newRow("silence on") << "silence on" << true
                                << QStringList{"silent=1", "log=silence on"};
    // Fields may be written as name=value or as name and value apart. The log's last line is for
    // the last field given, with adr going from its default 1 to 3.
    QTest::newRow("set fields") << "set senspp=12 adr 3" << true
                                << QStringList{"senspp=12", "adr=3", "log=set adr 1 -> 3"};
    // The fields after changed are applied, and the state reads 4 straight after execute.
    QTest::newRow("changed with hold")
        << "changed sensmp=20 hold=1" << true << QStringList{"state=4", "sensmp=20"};
    QTest::newRow("refuse codes") << "refuse 0,3" << true << QStringList{"log=refuse codes 0,3"};
    // refuse on refuses every command code, logged as the full list 0,1,2,3.
    QTest::newRow("refuse all") << "refuse on" << true << QStringList{"log=refuse codes 0,1,2,3"};
    QTest::newRow("dis") << "dis 3" << true << QStringList{"dis=3", "log=dis 3"};
    QTest::newRow("low supply") << "lowsupply on" << true << QStringList{"log=low supply on"};
    QTest::newRow("noise") << "noise 0.25" << true << QStringList{"log=noise 0.25"};
    QTest::newRow("corrupt") << "corrupt 0.1" << true << QStringList{"log=corrupt 0.1"};
    // sweep without an argument takes 10000 ms.
    QTest::newRow("sweep default") << "sweep" << true << QStringList{"log=sweep 10000 ms"};
    QTest::newRow("sweep off") << "sweep off" << true << QStringList{"log=sweep off"};
    QTest::newRow("rate") << "rate 250" << true << QStringList{"log=rate 250"};
    QTest::newRow("stream") << "stream on" << true << QStringList{"log=streaming on"};
    // A blank line succeeds with no checks, so only ok and the absence of quit are verified.
    QTest::newRow("blank line") << "   " << true << QStringList{};
    QTest::newRow("help") << "help" << true << QStringList{"reply~alarm on|off", "reply~quit"};
    // show reports the defaults, among them senspp=10 and mode 0.
    QTest::newRow("show") << "show" << true << QStringList{"reply~senspp=10", "reply~mode 0"};
    QTest::newRow("quit") << "quit" << true << QStringList{"quit"};

    QTest::newRow("unknown command")
        << "frobnicate" << false << QStringList{"reply~unknown command 'frobnicate'; type help"};
    QTest::newRow("on/off missing") << "alarm" << false << QStringList{"reply~usage: alarm on|off"};
    // A rejected value leaves the field at its default 10, which the senspp=10 entry checks.
    QTest::newRow("field out of range")
        << "set senspp=40" << false
        << QStringList{"reply~senspp must be 0..31, not 40", "senspp=10"};
    // All fields are checked before any is set: adr keeps 1 even though adr=2 was valid.
    QTest::newRow("one bad field, none set")
        << "set adr=2 volume=3" << false << QStringList{"reply~unknown field 'volume'", "adr=1"};
    QTest::newRow("value not a number")
        << "set adr=two" << false << QStringList{"reply~adr needs a whole number, not 'two'"};
    QTest::newRow("no such condition") << "dis 4" << false << QStringList{"reply~usage: dis"};
    QTest::newRow("probability above 1")
        << "noise 2" << false << QStringList{"reply~usage: noise PROBABILITY"};
    QTest::newRow("no such command code")
        << "refuse 5" << false << QStringList{"reply~usage: refuse"};
    // A negative time fails and leaves the line speaking.
    QTest::newRow("negative silence") << "silence -1" << false << QStringList{"silent=0"};
    QTest::newRow("nothing to unplug")
        << "unplug" << false << QStringList{"reply~no open pseudo-terminal to unplug"};
    // A crossing command logs its fall and duration. The 56.0 % matches the bent row in
    // crossingFall_data. State 0 right after execute shows that the alarm has not started yet.
    QTest::newRow("cross") << "cross 50 bent" << true
                           << QStringList{"state=0",
                                          "log=crossing 50 m bent 1.2 m/s: fall 56.0 %, 1667 ms"};
    // speed= replaces the kind's speed. The logged 43.4 % equals 80 × √0.51 × 0.76, the walking
    // fall at 15 m times the slow row's factor 0.7 + 0.3 × 0.2.
    QTest::newRow("cross slowly") << "cross 15 walk speed=0.1" << true
                                  << QStringList{
                                         "log=crossing 15 m walk 0.1 m/s: fall 43.4 %, 20000 ms"};
    // The reply lists the kinds that are accepted.
    QTest::newRow("cross unknown kind")
        << "cross 50 fly" << false
        << QStringList{"reply~unknown kind 'fly' (walk run bent crawl slow)"};
    QTest::newRow("cross beyond the section")
        << "cross 120 walk" << false
        << QStringList{"reply~distance 120 m is outside the section of 100 m"};
    QTest::newRow("cross bad speed")
        << "cross 50 walk fast" << false << QStringList{"reply~speed must be speed="};
    QTest::newRow("pace") << "pace 4" << true << QStringList{"log=crossing pace 4"};
    // An unreadable file fails, and the reply repeats its path.
    QTest::newRow("plan without file") << "plan /nonexistent/plan.json" << false
                                       << QStringList{"reply~cannot read /nonexistent/plan.json"};
    QTest::newRow("replay without file")
        << "replay /nonexistent/session.log" << false
        << QStringList{"reply~cannot read /nonexistent/session.log"};
}

// Each check is dispatched by its prefix. reply~ and log= are tested before the generic split, so
// their text may hold '=' of its own. Any other check is a settings field compared as an integer,
// and a field that settings() does not know reads -1.
void SimConsoleTest::commands() {
    QFETCH(QString, line);
    QFETCH(bool, ok);
    QFETCH(QStringList, checks);

    // -1 leaves the simulator without a pseudo-terminal, as the nothing-to-unplug row's reply
    // shows; these tests need no line.
    DetectorSimulator sim(-1);
    SimConsole console(sim);
    const SimConsole::Reply reply = console.execute(line);
    QCOMPARE(reply.ok, ok);
    for (const QString& check : checks) {
        if (check == "quit") {
            QVERIFY(reply.quit);
        } else if (check.startsWith("reply~")) {
            QVERIFY2(reply.text.contains(check.mid(6)), qPrintable(reply.text));
        } else if (check.startsWith("log=")) {
            // Guards last(), which must not be called on an empty list.
            QVERIFY(!sim.eventLog().isEmpty());
            QCOMPARE(sim.eventLog().last(), check.mid(4));
        } else if (check.startsWith("state=")) {
            QCOMPARE(sim.state(), check.mid(6).toInt());
        } else if (check.startsWith("silent=")) {
            QCOMPARE(sim.isSilent(), check.mid(7) == "1");
        } else {
            // parts[1] relies on exactly one '=' in the check, which holds for every field entry.
            const QStringList parts = check.split('=');
            QCOMPARE(sim.settings().field(parts[0]).value_or(-1), parts[1].toInt());
        }
    }
    // Without a quit check the reply must not ask to quit, so only the quit row may end the
    // console.
    if (!checks.contains("quit"))
        QVERIFY(!reply.quit);
}

// changed with no fields moves senspp by one, from its default 10 to 11, and logs a 2000 ms hold
// at the detector.
void SimConsoleTest::changedWithoutFieldsMovesTheSensitivity() {
    DetectorSimulator sim(-1);
    SimConsole console(sim);
    QVERIFY(console.execute("changed").ok);
    QCOMPARE(sim.settings().senspp, 11);
    QCOMPARE(sim.state(), 4);
    QVERIFY(sim.eventLog().contains("changed at detector for 2000 ms: senspp 10 -> 11"));
}

// Each row parses detector-sim followed by its arguments. Checks are split at the first '=', so a
// start command may hold '=' of its own, as the plan row's gap=5 does.
void SimConsoleTest::commandLine_data() {
    QTest::addColumn<QStringList>("args");
    // "field=value" on the settings, "start=<command>", "at=<ms>:<command>", "link=", ...
    QTest::addColumn<QStringList>("checks");

    // With no arguments these defaults apply, and streaming starts at once.
    QTest::newRow("defaults") << QStringList{}
                              << QStringList{"dev=4", "freq=1", "cs=1", "aver=341", "stream=1"};
    QTest::newRow("model") << QStringList{"--dev", "2", "--freq", "0", "--cs", "0", "--prog", "1"}
                           << QStringList{"dev=2", "freq=0", "cs=0", "prog=1"};
    QTest::newRow("every group")
        << QStringList{"--senspp", "31", "--sensmp",  "0",  "--sensbp",     "5",    "--dist", "2",
                       "--reg",    "3",  "--vel_min", "3",  "--pwr",        "1023", "--out",  "2",
                       "--letter", "3",  "--adr",     "15", "--ctrl_pp_mp", "1"}
        << QStringList{"senspp=31", "sensmp=0", "sensbp=5", "dist=2", "reg=3",       "vel_min=3",
                       "pwr=1023",  "out=2",    "letter=3", "adr=15", "ctrl_pp_mp=1"};
    // --position takes a letter and a number, in either case; h10 gives symbol 7 and number 10.
    QTest::newRow("position") << QStringList{"--position", "h10"}
                              << QStringList{"symbol=7", "number=10"};
    // Scenario options are not applied directly. Each becomes a console command to run at start,
    // and --line-noise becomes noise.
    QTest::newRow("scenarios") << QStringList{"--alarm", "--refuse",  "0,3", "--line-noise",
                                              "0.1",     "--silence", "3",   "--corrupt",
                                              "0.05",    "--sweep",   "4"}
                               << QStringList{"start=alarm on",     "start=refuse 0,3",
                                              "start=silence 3",    "start=noise 0.1",
                                              "start=corrupt 0.05", "start=sweep 4"};
    // --refuse all becomes refuse on.
    QTest::newRow("refuse all") << QStringList{"--refuse", "all", "--fault", "--low-supply"}
                                << QStringList{"start=fault on", "start=lowsupply on",
                                               "start=refuse on"};
    // A path with spaces is put back in double quotes, so the console reads it as one argument.
    QTest::newRow("plan with spaces in its path")
        << QStringList{"--crossing-plan", "/srv/планы/Склад 3 участок 4.json", "--crossing-gap",
                       "5"}
        << QStringList{"start=plan \"/srv/планы/Склад 3 участок 4.json\" gap=5"};
    // --at takes seconds and stores milliseconds: 7.5 becomes 7500. The space after the colon is
    // dropped.
    QTest::newRow("timed") << QStringList{"--at", "5:alarm on", "--at", "7.5: alarm off"}
                           << QStringList{"at=5000:alarm on", "at=7500:alarm off"};
    QTest::newRow("stream") << QStringList{"--rate",     "250",
                                           "--saturate", "--signals-per-cycle-frame",
                                           "3",          "--no-stream"}
                            << QStringList{"rate=250", "saturate=1", "spacing=3", "stream=0"};
    QTest::newRow("files") << QStringList{"--link",         "/tmp/x/detector",
                                          "--log",          "sim.log",
                                          "--replay",       "s.log",
                                          "--replay-speed", "0",
                                          "--quiet"}
                           << QStringList{"link=/tmp/x/detector", "log=sim.log", "replay=s.log",
                                          "replaySpeed=0", "quiet=1"};
}

// Checks that are not in the key list below fall through to a settings field compared as an
// integer.
void SimConsoleTest::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, checks);

    SimOptions o;
    QString error;
    bool exitOk = true;
    // The program's name leads the list, as in argv.
    QVERIFY2(parseSimCommandLine(QStringList{"detector-sim"} + args, o, &error, &exitOk),
             qPrintable(error));
    // Timed commands are flattened into ms:command strings so they can be matched against the at=
    // checks.
    QStringList timed;
    for (const auto& t : o.timed)
        timed << QStringLiteral("%1:%2").arg(t.atMs).arg(t.command);

    for (const QString& check : checks) {
        const int eq = check.indexOf('=');
        // value keeps everything after the first '=', so "plan ... gap=5" survives whole.
        const QString key = check.left(eq), value = check.mid(eq + 1);
        if (key == "start")
            QVERIFY2(o.startCommands.contains(value), qPrintable(o.startCommands.join('|')));
        else if (key == "at")
            QVERIFY2(timed.contains(value), qPrintable(timed.join('|')));
        else if (key == "stream")
            QCOMPARE(o.streamAtStart, value == "1");
        else if (key == "rate")
            QCOMPARE(o.settings.signalRate, value.toDouble());
        else if (key == "saturate")
            QCOMPARE(o.settings.saturate, value == "1");
        else if (key == "spacing")
            QCOMPARE(o.settings.signalsPerCycleFrame, value.toInt());
        else if (key == "link")
            QCOMPARE(o.linkPath, value);
        else if (key == "log")
            QCOMPARE(o.logFile, value);
        else if (key == "replay")
            QCOMPARE(o.replayFile, value);
        else if (key == "replaySpeed")
            QCOMPARE(o.replaySpeed, value.toDouble());
        else if (key == "quiet")
            QCOMPARE(o.quiet, value == "1");
        else
            QCOMPARE(o.settings.field(key).value_or(-1), value.toInt());
    }
}

// Every start command and the first timed one must be accepted by a console, so the parser
// produces nothing the console would refuse.
void SimConsoleTest::commandLineScenariosSpeakTheConsoleLanguage() {
    SimOptions o;
    QString error;
    bool exitOk = false;
    QVERIFY(parseSimCommandLine({"detector-sim",    "--alarm", "--fault",   "--low-supply",
                                 "--refuse",        "all",     "--silence", "1.5",
                                 "--line-noise",    "0.2",     "--corrupt", "0.1",
                                 "--sweep",         "6",       "--at",      "1:dis 2",
                                 "--crossing-pace", "4",       "--cross",   "50 walk"},
                                o, &error, &exitOk));
    DetectorSimulator sim(-1);
    SimConsole console(sim);
    // The timed command runs last, so its dis 2 is the value left at the end.
    for (const QString& command : o.startCommands + QStringList{o.timed.first().command}) {
        const SimConsole::Reply reply = console.execute(command);
        QVERIFY2(reply.ok, qPrintable(command + ": " + reply.text));
    }
    // Alarm and fault are both on, and state reads 3, the fault.
    QCOMPARE(sim.state(), 3);
    QVERIFY(sim.isSilent());
    QCOMPARE(sim.settings().dis, 2);
    QVERIFY(sim.isCrossing());
    // The pace given before --cross applies to that crossing: a walk at 50 m falls 80.0 % over 333
    // ms.
    QVERIFY(sim.eventLog().contains("crossing 50 m walk 1.5 m/s: fall 80.0 %, 333 ms"));
}

// Each row must fail to parse, with exactly this message.
void SimConsoleTest::badCommandLines_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("field too wide")
        << QStringList{"--senspp", "40"} << "senspp must be 0..31, not 40";
    QTest::newRow("field not a number")
        << QStringList{"--dev", "x"} << "--dev needs a whole number, not 'x'";
    QTest::newRow("position letter")
        << QStringList{"--position", "Z9"}
        << "--position needs a letter A..P and a number 0..127, e.g. C15";
    QTest::newRow("position number")
        << QStringList{"--position", "C128"}
        << "--position needs a letter A..P and a number 0..127, e.g. C15";
    QTest::newRow("timed without time")
        << QStringList{"--at", "alarm on"}
        << "--at needs SECONDS:COMMAND, e.g. \"5:alarm on\", not 'alarm on'";
    QTest::newRow("rate zero") << QStringList{"--rate", "0"}
                               << "--rate must be 1..1440 frames per second";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'.";
    QTest::newRow("stray argument") << QStringList{"COM3"} << "unexpected argument 'COM3'";
}

// exitOk starts true, so the check below proves that the parser cleared it on error.
void SimConsoleTest::badCommandLines() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    SimOptions o;
    QString error;
    bool exitOk = true;
    QVERIFY(!parseSimCommandLine(QStringList{"detector-sim"} + args, o, &error, &exitOk));
    QVERIFY(!exitOk);
    QCOMPARE(error, message);
}

// Each row gives the expected fall, in percent, for a 100 m section.
void SimConsoleTest::crossingFall_data() {
    QTest::addColumn<double>("distance");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("fall");
    // A 100 m section; the middle of it upright and walking falls by 80 %.
    QTest::newRow("middle, walking") << 50.0 << "walk" << 80.0;
    QTest::newRow("middle, running") << 50.0 << "run" << 80.0;
    QTest::newRow("middle, bent") << 50.0 << "bent" << 56.0;
    // Posture and speed scale the upright fall: a crawl gives 32 × 0.88 = 28.16 %, below the alarm
    // threshold.
    QTest::newRow("middle, crawling") << 50.0 << "crawl" << 32.0 * (0.7 + 0.3 * 0.6);
    // Slow gives 80 × 0.76 = 60.8 %.
    QTest::newRow("middle, slowly") << 50.0 << "slow" << 80.0 * (0.7 + 0.3 * 0.2);
    // 0.51 is 1 − (35/50)²: 15 m lies 35 m from the middle of a 50 m half. 85 m is its mirror
    // image and gives the same value.
    QTest::newRow("15 m from a unit, walking") << 15.0 << "walk" << 80.0 * std::sqrt(0.51);
    QTest::newRow("the same from the other unit") << 85.0 << "walk" << 80.0 * std::sqrt(0.51);
    // At a unit the fall is zero, so no alarm can follow.
    QTest::newRow("at the unit") << 0.0 << "walk" << 0.0;
}

// Checks the fall value and also where in time the fall first reaches the alarm threshold.
void SimConsoleTest::crossingFall() {
    QFETCH(double, distance);
    QFETCH(QString, kind);
    QFETCH(double, fall);
    const auto k = simcrossing::kindOfKey(kind);
    QVERIFY(k);
    // The 1e-9 tolerance pins the formula, not just a rough value.
    QVERIFY(std::abs(simcrossing::fallPercent(distance, 100, k->posture, k->speedMps) - fall) <
            1e-9);
    // The alarm starts where the fall's shape first reaches БП (42.2 % at code 12), symmetric
    // about the middle of the crossing; a fall short of it never alarms.
    constexpr double Bp = 42.1875;
    const qint64 duration = simcrossing::durationMs(k->speedMps);
    // firstPastMs returns a negative value when the fall never reaches Bp, as with the crawl's
    // 28.16 %.
    const qint64 past = simcrossing::firstPastMs(duration, fall, Bp);
    QCOMPARE(past >= 0, fall >= Bp);
    // Being at or above Bp one ms after past, and below it one ms before, shows that past is the
    // exact first moment.
    if (past >= 0) {
        QVERIFY(simcrossing::fallAt(past + 1, duration, fall) >= Bp);
        QVERIFY(simcrossing::fallAt(past - 1, duration, fall) < Bp);
    }
}

// Each row gives the text after "plan " and the log line expected; an empty log line means the
// command is refused.
void SimConsoleTest::planPathMayHoldSpaces_data() {
    QTest::addColumn<QString>("arguments"); // after "plan ", with %1 for the file's path
    QTest::addColumn<QString>("logged");    // the event log's last line; empty: refused
    // Unquoted, the whole rest of the line is taken as the path even though it holds spaces. The
    // default gap is 35000 ms.
    QTest::newRow("as typed") << "%1"
                              << "plan 2 crossings, gap 35000 ms";
    QTest::newRow("as typed, with a gap") << "%1 gap=2.5"
                                          << "plan 2 crossings, gap 2500 ms";
    // Quotes may enclose the path, and extra spaces before gap= are allowed. gap is in seconds: 1
    // becomes 1000 ms.
    QTest::newRow("in quotes, with a gap") << "\"%1\"  gap=1"
                                           << "plan 2 crossings, gap 1000 ms";
    // A gap that is not a number refuses the whole command with the usage text.
    QTest::newRow("a gap that is no number") << "%1 gap=soon"
                                             << "";
    QTest::newRow("no file") << ""
                             << "";
}

// A plan kept beside a recording lies in a folder whose name holds spaces.
void SimConsoleTest::planPathMayHoldSpaces() {
    // Writes a one-point plan into a folder with awkward characters in its name, then runs plan
    // with each row's arguments.
    QFETCH(QString, arguments);
    QFETCH(QString, logged);
    QTemporaryDir dir;
    // The folder name holds spaces and apostrophes, and the file name a double space, so splitting
    // on whitespace would break the path.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("2024-05-01 12'34'56")));
    const QString path = dir.filePath(QStringLiteral("2024-05-01 12'34'56/План  участка 4.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One point with count 2 gives the "2 crossings" that is logged.
    file.write(R"({"points": [{"distance_m": 50, "kinds": [{"kind": "walk", "count": 2}]}]})");
    file.close();
    DetectorSimulator sim(-1);
    SimConsole console(sim);
    // %1 is replaced by the path. The empty row sends "plan " with nothing after it.
    const SimConsole::Reply reply = console.execute(
        QStringLiteral("plan ") + (arguments.isEmpty() ? QString() : arguments.arg(path)));
    // The reply succeeds exactly when a log line is expected.
    QCOMPARE(reply.ok, !logged.isEmpty());
    if (logged.isEmpty())
        QVERIFY2(reply.text.startsWith(QStringLiteral("usage: plan FILE")), qPrintable(reply.text));
    else
        QCOMPARE(sim.eventLog().last(), logged);
}

// No GUI is needed, so a core application runs the tests.
QTEST_GUILESS_MAIN(SimConsoleTest)
#include "tst_sim_console.moc"
