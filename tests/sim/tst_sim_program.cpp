// The standalone detector-sim program: the way scripts and the demo use it.

#include "SimTestLine.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Waits for the next line on the program's standard output.
QString readLine(QProcess& p, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!p.canReadLine() && t.elapsed() < timeoutMs)
        p.waitForReadyRead(50);
    return QString::fromUtf8(p.readLine()).trimmed();
}

} // namespace

class SimProgramTest : public QObject {
    Q_OBJECT
private slots:
    void servesAPseudoTerminalAndTakesTypedScenarios();
    void unplugPrintsTheNewTerminalAndTheLinkFollows();
    void endsCleanlyOnTermination();
    void refusesBadOptions();
    void writesAnObservationAndPrintsItsScenario();
};

// Runs the simulator on a pseudo-terminal behind a symlink and drives it two ways: typed commands
// on its standard input, and raw bytes written on the terminal line. It then checks the effects on
// standard output, standard error and the log file.
void SimProgramTest::servesAPseudoTerminalAndTakesTypedScenarios() {
    QTemporaryDir dir;
    const QString link = dir.filePath("detector");
    QProcess sim;
    sim.start(DETECTOR_SIM_PATH, {"--link", link, "--log", dir.filePath("sim.log"), "--dev", "2"});
    QVERIFY(sim.waitForStarted());

    // The first output line names the terminal as "PTY /dev/pts/N". mid(4) drops "PTY " so that
    // the rest can be compared with the symlink's target.
    const QString first = readLine(sim);
    QVERIFY2(first.startsWith("PTY /dev/pts/"), qPrintable(first));
    QCOMPARE(QFileInfo(link).symLinkTarget(), first.mid(4));

    SlaveLine line(link);
    QVERIFY(line.isOpen());
    // waitForField polls the line until the detector reports the field with that value; the "2"
    // passed with --dev shows up here.
    QVERIFY(waitForField(line, "dev", 2));

    sim.write("alarm on\n");
    QVERIFY(waitForField(line, "state", 1));
    // Raw command bytes written on the terminal, not on standard input. The simulator counts them
    // as applied (see the "commands applied 1" check below), and the detector's sensmp field
    // follows.
    QVERIFY(line.write(QByteArray::fromHex("2CF4A0")));
    QVERIFY(waitForField(line, "sensmp", 12));

    // The unknown word is refused on standard error only, so the status that "show" prints is the
    // next thing on standard output.
    sim.write("bogus\nshow\n");
    QString shown;
    // The status spans several lines, so they are collected until the line with the command
    // counters arrives.
    while (!shown.contains("commands applied"))
        shown += readLine(sim) + '\n';
    QVERIFY2(shown.startsWith("mode 1, streaming, listener connected"), qPrintable(shown));
    QVERIFY(shown.contains("commands applied 1, refused 0, rejected 0"));

    sim.write("quit\n");
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    // On "quit" the simulator removes the symlink it made, so no stale link is left pointing at a
    // terminal that is gone.
    QVERIFY(!QFileInfo(link).isSymLink());

    // Standard error carries the event trace: refusals of typed words and each command read from
    // the line, with its bytes and outcome.
    const QString events = QString::fromUtf8(sim.readAllStandardError());
    QVERIFY(events.contains("unknown command 'bogus'; type help"));
    QVERIFY(events.contains(
        "  command [2C F4 A0] o_code:1 o_sensmp:12 o_sensbp:20 o_letter:3 applied"));
    QFile log(dir.filePath("sim.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The --log file records state changes, here the one caused by "alarm on".
    QVERIFY(log.readAll().contains("  state 0 -> 1 (alarm)\n"));
}

void SimProgramTest::unplugPrintsTheNewTerminalAndTheLinkFollows() {
    QTemporaryDir dir;
    const QString link = dir.filePath("detector");
    QProcess sim;
    // --at schedules a typed command at a time into the run. "unplug 0.4" drops the terminal and
    // later offers a new one.
    sim.start(DETECTOR_SIM_PATH, {"--link", link, "--quiet", "--at", "0.3:unplug 0.4"});
    QVERIFY(sim.waitForStarted());
    QVERIFY(readLine(sim).startsWith("PTY "));
    SlaveLine line(link);
    QVERIFY(waitForField(line, "aver", 341));

    // After the unplug, the simulator prints a second "PTY" line for the new terminal.
    const QString again = readLine(sim, 5000);
    QVERIFY2(again.startsWith("PTY /dev/pts/"), qPrintable(again));
    // QTRY_COMPARE polls until the symlink's target matches, so the check passes even if the link
    // is moved a little after the line is printed.
    QTRY_COMPARE(QFileInfo(link).symLinkTarget(), again.mid(4));
    line.readAvailable();
    QVERIFY(line.hungUp); // the old terminal went away with the unplug
    QVERIFY(line.reopen(link));
    QVERIFY(waitForField(line, "aver", 341));

    // The simulation keeps running without standard input, so scripts can start it with no input
    // attached.
    sim.closeWriteChannel(); // end of input does not end the simulation
    QVERIFY(waitForField(line, "aver", 341));
    // Here terminate() ends it; the next test checks the exit status and the link's removal under
    // the same signal.
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
}

void SimProgramTest::endsCleanlyOnTermination() {
    QTemporaryDir dir;
    const QString link = dir.filePath("detector");
    QProcess sim;
    sim.start(DETECTOR_SIM_PATH, {"--link", link, "--quiet"});
    QVERIFY(sim.waitForStarted());
    QVERIFY(readLine(sim).startsWith("PTY "));
    QVERIFY(QFileInfo(link).isSymLink());
    ::kill(pid_t(sim.processId()), SIGTERM);
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
}

void SimProgramTest::refusesBadOptions() {
    QTemporaryDir dir;
    // A plain file at the link path. The simulator must refuse to replace it, because it only
    // replaces symbolic links.
    QFile blocker(dir.filePath("taken"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    struct Case {
        QStringList args;
        int exitCode;
        QString message;
    };
    // Exit codes as the cases require: 2 for option errors, 1 for the file that is in the way and
    // 0 for an unknown scheduled command. The unknown command is only reported, and the run goes
    // on until the appended "1.5:quit".
    const QList<Case> cases{
        {{"--senspp", "32"}, 2, "detector-sim: senspp must be 0..31, not 32"},
        {{"--at", "1:frobnicate"}, 0, "unknown command 'frobnicate'; type help"},
        {{"--link", blocker.fileName()}, 1, "is not a symbolic link; not replacing it"},
        {{"--replay", dir.filePath("none.log")}, 2, "detector-sim: cannot read"},
        {{"--write-observation", dir.path()},
         2,
         "detector-sim: --write-observation needs --scenario day|FILE"},
        {{"--scenario", "day", "--start", "13.12.2026 22:00"},
         2,
         "detector-sim: --start needs \"yyyy-MM-dd hh'mm'ss.zzz\", not '13.12.2026 22:00'"},
        {{"--write-observation", dir.path(), "--scenario", "day", "--scenario-skip-quiet"},
         2,
         "no --scenario-skip-quiet, no --truth"},
        {{"--truth", dir.filePath("t.csv")}, 2, "go with --scenario"},
        {{"--scenario", dir.filePath("none.txt")}, 2, "detector-sim: cannot read"},
    };
    for (const Case& c : cases) {
        QProcess sim;
        // Every case gets "--quiet --at 1.5:quit", so a case the program accepts still ends on its
        // own within the wait.
        sim.start(DETECTOR_SIM_PATH, c.args + QStringList{"--quiet", "--at", "1.5:quit"});
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), c.exitCode);
        const QString errors = QString::fromUtf8(sim.readAllStandardError());
        // contains() is used because some messages hold temporary paths around the checked part.
        QVERIFY2(errors.contains(c.message), qPrintable(errors));
    }
}

// The direct writer from the command line: the files named as the program names an
// observation's, a summary, and the same scenario printed for the same seed. A folder that
// already holds the observation is never written over.
void SimProgramTest::writesAnObservationAndPrintsItsScenario() {
    QTemporaryDir dir;
    const QString scenario = dir.filePath("scenario.txt");
    {
        QFile f(scenario);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A 1:00:30 scenario with two events. The summary below reports its 726000 frames, which
        // is 200 for each of its 3630 seconds.
        f.write("at 0:00:10 lorry length=10 rise=32 fall=10\n"
                "at 0:01:00 animal length=4 fall=50\nlength 1:00:30\n");
    }
    const QStringList args{"--write-observation",
                           dir.filePath("obs"),
                           "--scenario",
                           scenario,
                           "--seed",
                           "3",
                           "--start",
                           "2026-12-13 22'00'00.000",
                           "--quiet"};
    QProcess sim;
    sim.start(DETECTOR_SIM_PATH, args);
    QVERIFY(sim.waitForFinished(60000));
    QCOMPARE(sim.exitCode(), 0);
    const QStringList out = QString::fromUtf8(sim.readAllStandardOutput()).split('\n');
    const QString stamp = "2026-12-13 22'00'00.000";
    // The first three output lines name the written files. Their names start with the --start
    // stamp: two capture chunks, then the truth table.
    QCOMPARE(out.mid(0, 3), (QStringList{dir.filePath("obs/" + stamp + " Кадры 0001.cap.gz"),
                                         dir.filePath("obs/" + stamp + " Кадры 0002.cap.gz"),
                                         dir.filePath("obs/" + stamp + " Сценарий.csv")}));
    QVERIFY2(out[3].startsWith("726000 frames over 1:00:30, 2 events;"), qPrintable(out[3]));
    // The last line counts the truth rows by kind: one row for each of the two events.
    QCOMPARE(out[4], QString("truth: Превышение ПП 1, Тревога 1"));

    // The same arguments a second time name the same files. The program refuses with exit code 1
    // instead of overwriting them.
    sim.start(DETECTOR_SIM_PATH, args);
    QVERIFY(sim.waitForFinished(60000));
    QCOMPARE(sim.exitCode(), 1);
    QVERIFY2(sim.readAllStandardError().contains("exists already"), "not written over");

    // Prints the day template's scenario for the given extra options and returns standard output.
    // The wait result is not checked; a failed run shows up as a mismatch below.
    const auto printed = [](const QStringList& extra) {
        QProcess p;
        p.start(DETECTOR_SIM_PATH, QStringList{"--scenario", "day", "--start",
                                               "2026-12-13 22'00'00.000", "--print-scenario"} +
                                       extra);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString seven = printed({"--seed", "7"});
    QVERIFY2(seven.startsWith("# detector-sim scenario\nstart 22:00:00\nlength 24:00:00\nat "),
             qPrintable(seven.left(200)));
    // The same seed gives the same text, and another seed gives a different text.
    QCOMPARE(printed({"--seed", "7"}), seven);
    QVERIFY(printed({"--seed", "8"}) != seven);
}

QTEST_GUILESS_MAIN(SimProgramTest)
#include "tst_sim_program.moc"
