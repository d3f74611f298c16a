// The simulator engine over a real pseudo-terminal, read from the slave side as the program
// would read its serial port.

#include "SimTestLine.h"
#include "SimulatedDetector.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Turns a hex literal into bytes.
QByteArray hexBytes(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

// A detector on a fresh pseudo-terminal with the program's end open.
struct Rig : SimulatedDetector {
    // Opens the program's end of the pseudo-terminal before start(), so a listener is present from
    // the first tick. pty, sim and ready come from the base class.
    explicit Rig(const SimSettings& settings = {}) : SimulatedDetector(settings) {
        line = std::make_unique<SlaveLine>(pty.slavePath());
        sim->start();
    }

    // Exact match against one whole line of the event log.
    bool logged(const QString& text) const { return sim->eventLog().contains(text); }
    // Prefix match, for log lines whose tail varies.
    bool loggedStartingWith(const QString& text) const {
        for (const QString& l : sim->eventLog())
            if (l.startsWith(text))
                return true;
        return false;
    }

    // Owned by the rig; the tests close, reopen and read it.
    std::unique_ptr<SlaveLine> line;
};

// "field=value", "field>value" or "field<value" checks, each waited for in turn.
bool waitForAll(SlaveLine& line, const QStringList& checks, QString* failed) {
    // A check is a word, one of = < >, and a non-negative integer. The pattern is built once and
    // reused.
    static const QRegularExpression form("^(\\w+)([=<>])(\\d+)$");
    // Checks are waited for one after another, so "state=1" then "state=0" needs a frame with
    // state 0 after one with state 1.
    for (const QString& check : checks) {
        const QRegularExpressionMatch m = form.match(check);
        const QString name = m.captured(1), op = m.captured(2);
        const int value = m.captured(3).toInt();
        // Waits for a frame of the field's code whose value satisfies the operator.
        const bool seen = waitForFrame(line, codeOfField(name), [&](const LineFrame& f) {
            const int actual = fieldOf(f, name);
            return op == "=" ? actual == value : op == "<" ? actual < value : actual > value;
        });
        // The first check that is malformed or never seen is reported through failed, and the
        // remaining checks are skipped.
        if (!m.hasMatch() || !seen) {
            *failed = check;
            return false;
        }
    }
    return true;
}

} // namespace

// Each slot runs against a fresh Rig, reading the telemetry as the program reads its serial port.
class SimEngineTest : public QObject {
    Q_OBJECT
private slots:
    void streamCarriesCompleteCyclesAtTheRate();
    void saturatedStreamKeepsToTheLineRate();
    void commandIsAppliedAndShownInTheTelemetry_data();
    void commandIsAppliedAndShownInTheTelemetry();
    void alignmentModeComesAndGoes();
    void badFramesChangeNothing_data();
    void badFramesChangeNothing();
    void refusedCommandsAreNeverConfirmed();
    void silenceStopsTheStreamForItsTime();
    void scenariosShowInTheTelemetry_data();
    void scenariosShowInTheTelemetry();
    void lineNoiseAndCorruptFramesAreMixedIn();
    void streamFlowsOnlyWhileSomeoneListens();
    void unplugHangsUpAndReplugComesBackUnderTheLink();
    void replayPlaysTheLoggedBytes();
    void captureReplaysFasterByItsFactor();
    void eventLinesGoToTheLogFile();
    void crossingAlarmsByPlaceAndPosture();
    void planIsCrossedPointByPoint();
};

// One second of the default stream must hold only valid frames, keep the cycle order and arrive at
// about the Signal rate.
void SimEngineTest::streamCarriesCompleteCyclesAtTheRate() {
    Rig rig;
    QVERIFY(rig.ready);
    QElapsedTimer t;
    t.start();
    // Elapsed time is measured, not assumed, because collect may run past its nominal second.
    const QByteArray bytes = rig.line->collect(1000);
    const double seconds = t.elapsed() / 1000.0;

    const ScanResult scan = scanFrames(bytes);
    // A clean stream has no skipped bytes and no rejected candidates. Only a frame cut off at the
    // end may remain, under 4 bytes.
    QCOMPARE(scan.skippedBytes, 0);
    QCOMPARE(scan.rejectedCandidates, 0);
    QVERIFY(scan.leftover.size() < 4);

    QList<int> cycleCodes;
    int signalsSinceCycleFrame = 0;
    int signalCount = 0;
    for (const LineFrame& f : scan.frames) {
        // Code 1 frames are Signal frames, and their value stays within 35 of the default 341.
        if (f.code == 1) {
            ++signalCount;
            ++signalsSinceCycleFrame;
            QVERIFY2(qAbs(f.value10() - 341) < 35, qPrintable(QString::number(f.value10())));
            continue;
        }
        // From the second cycle frame on, exactly one Signal frame sits between each pair of cycle
        // frames.
        if (!cycleCodes.isEmpty())
            QCOMPARE(signalsSinceCycleFrame, 1);
        signalsSinceCycleFrame = 0;
        cycleCodes << f.code;
        // The defaults are the design's worked examples.
        if (f.code == 2)
            QCOMPARE(f.wire, hexBytes("00415596"));
        if (f.code == 7)
            QCOMPARE(f.wire, hexBytes("00F19081"));
        if (f.code == 0)
            QCOMPARE(f.wire, hexBytes("00040F13"));
    }
    // Loosely 100 Signal frames per second, however busy the machine is.
    QVERIFY2(signalCount > 50 * seconds && signalCount < 130 * seconds,
             qPrintable(QString::number(signalCount)));

    // The cycle frames come as 2, 3, 4, 5, 6, 7 (a complete cycle ends with Power), then 0.
    const QList<int> order{2, 3, 4, 5, 6, 7, 0};
    // The capture may begin mid-cycle, so the order is checked from the first code 2, with the
    // index taken modulo 7.
    const int start = cycleCodes.indexOf(2);
    QVERIFY(start >= 0);
    int complete = 0;
    for (int i = start; i < cycleCodes.size(); ++i) {
        QCOMPARE(cycleCodes[i], order[(i - start) % 7]);
        complete += cycleCodes[i] == 7;
    }
    // At least five Power frames in the second means at least five complete cycles.
    QVERIFY(complete >= 5);
}

// With saturate on, the stream must stay within the line's byte rate while still carrying whole
// frames.
void SimEngineTest::saturatedStreamKeepsToTheLineRate() {
    SimSettings settings;
    settings.saturate = true;
    Rig rig(settings);
    QVERIFY(rig.ready);
    // Drains the first 100 ms so the measured second starts mid-stream.
    rig.line->collect(100);

    QElapsedTimer t;
    t.start();
    const QByteArray bytes = rig.line->collect(1000);
    const double seconds = t.elapsed() / 1000.0;
    // The budget for the measured time comes from the simulator's own constant.
    const double lineBytes = DetectorSimulator::LineBytesPerSecond * seconds;

    // Never faster than 57600 baud 8N1, beyond the short credit a late tick may use. How
    // close it comes to that rate depends on the machine's load, so only that it flows is
    // checked here; the rate itself is measured by the command latency benchmark.
    QVERIFY2(bytes.size() <= lineBytes + 300, qPrintable(QString::number(bytes.size())));
    QVERIFY2(bytes.size() >= 4 * 100, qPrintable(QString::number(bytes.size())));
    const ScanResult scan = scanFrames(bytes);
    // Almost every byte belongs to a whole 4-byte frame; at most one frame is cut at an edge.
    QVERIFY(scan.frames.size() >= bytes.size() / 4 - 1);
    QCOMPARE(scan.rejectedCandidates, 0);
}

// Each row sends one command frame. decoded is the simulator's reading of it as logged, and
// telemetry lists the checks that must show it.
void SimEngineTest::commandIsAppliedAndShownInTheTelemetry_data() {
    QTest::addColumn<int>("cs");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<QStringList>("telemetry");

    QTest::newRow("thresholds") << 1 << hexBytes("2CF4A0")
                                << "o_code:1 o_sensmp:12 o_sensbp:20 o_letter:3"
                                << QStringList{"sensmp=12", "sensbp=20", "letter=3"};
    QTest::newRow("mode") << 1 << hexBytes("03A5A8")
                          << "o_code:0 o_adr:3 o_ctrl_pp_mp:0 o_senspp:5 o_state:1"
                          << QStringList{"state=2", "adr=3", "senspp=5"};
    QTest::newRow("section") << 1 << hexBytes("4FDFAE")
                             << "o_code:2 o_vel_min:3 o_vel_max:3 o_dist:31 o_reg:2"
                             << QStringList{"vel_min=3", "vel_max=3", "dist=31", "reg=2"};
    QTest::newRow("position") << 1 << hexBytes("648FF3") << "o_code:3 o_symbol:2/C o_number:15"
                              << QStringList{"symbol=2", "number=15"};
    // With cs 0 the command is sent as two equal copies without a checksum, and it is received as
    // one entry holding both.
    QTest::newRow("cs 0, sent twice")
        << 0 << hexBytes("018A018A") << "o_code:0 o_adr:1 o_ctrl_pp_mp:0 o_senspp:10 o_state:0"
        << QStringList{"cs=0", "senspp=10", "adr=1"};
}

// The command must appear in the telemetry, in receivedCommands, in the log and in the applied
// counter, each exactly once.
void SimEngineTest::commandIsAppliedAndShownInTheTelemetry() {
    QFETCH(int, cs);
    QFETCH(QByteArray, frame);
    QFETCH(QString, decoded);
    QFETCH(QStringList, telemetry);

    SimSettings settings;
    settings.cs = cs;
    // Zeroed so every value the command brings differs from the starting one, and its arrival
    // shows in the telemetry.
    settings.senspp = settings.adr = settings.symbol = settings.number = 0;
    Rig rig(settings);
    QVERIFY(rig.ready);
    // Lets the stream start before the command is written.
    rig.line->collect(50);

    QVERIFY(rig.line->write(frame));
    QString failed;
    QVERIFY2(waitForAll(*rig.line, telemetry, &failed), qPrintable(failed));
    // receivedCommands holds exactly the written bytes, once.
    QCOMPARE(rig.sim->receivedCommands(), QList<QByteArray>{frame});
    // The log shows the frame as upper-case hex bytes separated by spaces.
    QVERIFY(rig.logged(QStringLiteral("command [%1] %2 applied")
                           .arg(QString::fromLatin1(frame.toHex(' ').toUpper()), decoded)));
    QCOMPARE(rig.sim->counters().commandsApplied, 1);
}

// o_state 1 in a command shows as state 2, alignment, and o_state 0 brings back state 0, normal.
void SimEngineTest::alignmentModeComesAndGoes() {
    Rig rig;
    QVERIFY(rig.ready);
    QVERIFY(rig.line->write(hexBytes("03A5A8"))); // o_state 1
    QVERIFY(waitForField(*rig.line, "state", 2));
    QVERIFY(rig.logged("state 0 -> 2 (alignment)"));
    QVERIFY(rig.line->write(hexBytes("038588"))); // o_state 0
    QVERIFY(waitForField(*rig.line, "state", 0));
    QVERIFY(rig.logged("state 2 -> 0 (normal)"));
    QCOMPARE(rig.sim->state(), 0);
}

// Each row writes bytes that the detector must reject for its cs setting, together with the exact
// log line.
void SimEngineTest::badFramesChangeNothing_data() {
    QTest::addColumn<int>("cs");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("wrong checksum")
        << 1 << hexBytes("018A8C") << "rejected [01 8A 8C] bad checksum, expected 8B";
    // Two copies suit only cs 0; a cs 1 detector rejects the 2-byte frame by its length.
    QTest::newRow("2-byte frames to a cs 1 detector")
        << 1 << hexBytes("018A018A") << "rejected [01 8A] wrong length 2";
    QTest::newRow("checksummed frame to a cs 0 detector")
        << 0 << hexBytes("018A8B") << "rejected [01 8A 8B] wrong length 3";
    QTest::newRow("only one copy to a cs 0 detector")
        << 0 << hexBytes("018A") << "rejected [01 8A] no matching second copy";
}

// After a rejection the telemetry, receivedCommands and the applied counter must all be unchanged.
void SimEngineTest::badFramesChangeNothing() {
    QFETCH(int, cs);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logLine);

    SimSettings settings;
    settings.cs = cs;
    // senspp is zeroed so that a frame wrongly taken, which here would carry senspp 10, would show
    // in the telemetry.
    settings.senspp = settings.adr = 0;
    Rig rig(settings);
    QVERIFY(rig.ready);
    QVERIFY(rig.line->write(bytes));
    // The rejection is logged asynchronously, so the log is polled for up to 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(rig.logged(logLine), 2000);

    const ScanResult scan = scanFrames(rig.line->collect(300));
    int sensitivityFrames = 0;
    for (const LineFrame& f : scan.frames) {
        // Code 3 frames carry senspp, and every one of them must still read 0.
        if (f.code == 3) {
            ++sensitivityFrames;
            QCOMPARE(fieldOf(f, "senspp"), 0);
        }
    }
    QVERIFY(sensitivityFrames > 0);
    // Rejected bytes never count as received.
    QVERIFY(rig.sim->receivedCommands().isEmpty());
    QCOMPARE(rig.sim->counters().commandsApplied, 0);
}

void SimEngineTest::refusedCommandsAreNeverConfirmed() {
    Rig rig;
    QVERIFY(rig.ready);
    // One bit per command code, so only Position is refused.
    rig.sim->setRefusedCodes(1 << SimCommand::Position);
    QVERIFY(rig.line->write(hexBytes("6E8AF8"))); // position H10
    QVERIFY(rig.line->write(hexBytes("2CF4A0"))); // thresholds are still taken
    QVERIFY(waitForField(*rig.line, "sensmp", 12));
    QVERIFY(rig.logged("command [6E 8A F8] o_code:3 o_symbol:7/H o_number:10 refused"));

    const ScanResult scan = scanFrames(rig.line->collect(400));
    int positions = 0;
    for (const LineFrame& f : scan.frames) {
        // Code 0 frames carry the position, which must keep its default bytes.
        if (f.code == 0) {
            ++positions;
            QCOMPARE(f.wire, hexBytes("00040F13")); // still C15
        }
    }
    QVERIFY(positions > 0);
    // A refused command is still recorded as received, in arrival order.
    QCOMPARE(rig.sim->receivedCommands(),
             (QList<QByteArray>{hexBytes("6E8AF8"), hexBytes("2CF4A0")}));
    // Only the position command is counted as refused; the thresholds command is not.
    QCOMPARE(rig.sim->counters().commandsRefused, 1);
}

void SimEngineTest::silenceStopsTheStreamForItsTime() {
    Rig rig;
    QVERIFY(rig.ready);
    rig.line->collect(50);
    QElapsedTimer t;
    // The timer starts right after silenceFor, so the time of resumption is measured from it.
    rig.sim->silenceFor(500);
    t.start();
    rig.line->readAvailable(); // what was already on its way
    QVERIFY(rig.sim->isSilent());
    QCOMPARE(rig.line->collect(400).size(), 0);

    QByteArray resumed;
    // Polls in 10 ms slices, for up to 3 s, until bytes come back.
    while (resumed.isEmpty() && t.elapsed() < 3000)
        resumed = rig.line->collect(10);
    QVERIFY(!resumed.isEmpty());
    // 490 rather than 500 leaves room for timer granularity.
    QVERIFY2(t.elapsed() >= 490, qPrintable(QString::number(t.elapsed())));
    QVERIFY(rig.logged("silence 500 ms"));
    QVERIFY(rig.logged("silence end"));

    // setSilent keeps the line quiet with no time limit until it is released.
    rig.sim->setSilent(true);
    rig.line->readAvailable();
    QCOMPARE(rig.line->collect(200).size(), 0);
    rig.sim->setSilent(false);
    // After release the stream resumes with the default aver 341.
    QVERIFY(waitForField(*rig.line, "aver", 341));
}

// Checks are waited for in order, so repeated names, as in the sweep row, test a sequence over
// time.
void SimEngineTest::scenariosShowInTheTelemetry_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("telemetry");

    QTest::newRow("alarm") << "alarm" << QStringList{"state=1", "pp=1", "mp=1", "bp=1"};
    QTest::newRow("fault") << "fault" << QStringList{"state=3"};
    QTest::newRow("low supply") << "low supply" << QStringList{"pwr=230", "dis=3"};
    QTest::newRow("dis 1, input too low") << "dis 1" << QStringList{"dis=1", "aver=34"};
    QTest::newRow("dis 2, overload") << "dis 2" << QStringList{"dis=2", "aver=990"};
    // senspp 20 shows while state 4 holds, then state returns to 0 once the 400 ms hold ends.
    QTest::newRow("changed at the detector")
        << "changed" << QStringList{"state=4", "senspp=20", "state=0"};
    QTest::newRow("fault outranks alignment") << "fault in alignment" << QStringList{"state=3"};
    // aver above 950, then below 70, then above 950 again shows the sweep swinging down and back
    // up.
    QTest::newRow("sweep") << "sweep" << QStringList{"aver>950", "aver<70", "aver>950"};
}

// Sets one scenario on the simulator, then waits for each telemetry check in turn.
void SimEngineTest::scenariosShowInTheTelemetry() {
    QFETCH(QString, scenario);
    QFETCH(QStringList, telemetry);

    Rig rig;
    QVERIFY(rig.ready);
    DetectorSimulator& sim = *rig.sim;
    if (scenario == "alarm") {
        sim.setAlarm(true);
    } else if (scenario == "fault") {
        sim.setFault(true);
    } else if (scenario == "low supply") {
        sim.setLowSupply(true);
    } else if (scenario == "dis 1") {
        sim.setDis(1);
    } else if (scenario == "dis 2") {
        sim.setDis(2);
    } else if (scenario == "changed") {
        SimSettings changed = sim.settings();
        changed.senspp = 20;
        // Holds the change at the detector for 400 ms before returning to normal.
        sim.changeAtDetector(changed, 400);
    } else if (scenario == "sweep") {
        sim.setSweep(2000);
    } else if (scenario == "fault in alignment") {
        // Enters alignment by command first, so the fault is raised while state is 2.
        QVERIFY(rig.line->write(hexBytes("03A5A8")));
        QVERIFY(waitForField(*rig.line, "state", 2));
        sim.setFault(true);
    }
    QString failed;
    QVERIFY2(waitForAll(*rig.line, telemetry, &failed), qPrintable(failed));
}

// Noise and corrupt frames must reach the reader, yet every frame that passes the check must be
// genuine.
void SimEngineTest::lineNoiseAndCorruptFramesAreMixedIn() {
    Rig rig;
    QVERIFY(rig.ready);
    rig.sim->setLineNoise(0.3);
    rig.sim->setCorruptRate(0.2);
    // Drops bytes sent before noise and corruption were turned on.
    rig.line->readAvailable();
    const ScanResult scan = scanFrames(rig.line->collect(800));

    // Noise shows up as skipped bytes and corrupt frames as rejected candidates, and the
    // simulator's counters agree.
    QVERIFY(scan.skippedBytes > 0);
    QVERIFY(scan.rejectedCandidates > 0);
    QVERIFY(rig.sim->counters().noiseBytes > 0);
    QVERIFY(rig.sim->counters().corruptFrames > 0);
    // Every frame that passes the program's check is a true one.
    QSet<int> codes;
    for (const LineFrame& f : scan.frames) {
        codes << f.code;
        if (f.code == 2)
            QCOMPARE(f.wire, hexBytes("00415596"));
        if (f.code == 6)
            QCOMPARE(fieldOf(f, "dev"), 4);
    }
    // Even so, all eight frame codes still get through.
    QCOMPARE(codes.size(), 8);
}

// The simulator sends nothing while no reader has the line open, and after a reconnect it sends
// fresh telemetry.
void SimEngineTest::streamFlowsOnlyWhileSomeoneListens() {
    Rig rig;
    QVERIFY(rig.ready);
    // QTRY polls, since the connection is noticed only as the event loop runs.
    QTRY_VERIFY(rig.logged("listener connected"));
    rig.line->close();
    QTRY_VERIFY(rig.logged("listener gone"));
    // Once the reader is gone, bytesSent must stay unchanged over 200 ms.
    const qint64 sentWhenGone = rig.sim->counters().bytesSent;
    QTest::qWait(200);
    QCOMPARE(rig.sim->counters().bytesSent, sentWhenGone);

    // Coming back, the reader gets fresh telemetry, not what piled up while it was away.
    QVERIFY(rig.line->reopen(rig.pty.slavePath()));
    const QByteArray first = rig.line->collect(100);
    QVERIFY(!first.isEmpty());
    // Fewer than 400 bytes in 100 ms shows that no backlog from the absence was delivered.
    QVERIFY2(first.size() < 400, qPrintable(QString::number(first.size())));
    // Each open logs a connection, so after the reopen the count is 2.
    QCOMPARE(rig.sim->eventLog().count("listener connected"), 2);
}

// Unplugging hangs up the reader and removes the link; replugging brings up a new slave and points
// the link at it.
void SimEngineTest::unplugHangsUpAndReplugComesBackUnderTheLink() {
    QTemporaryDir dir;
    const QString link = dir.filePath("detector");
    Rig rig;
    QVERIFY(rig.ready);
    // setLink makes a symlink to the current slave path.
    QVERIFY(rig.pty.setLink(link));
    QCOMPARE(QFileInfo(link).symLinkTarget(), rig.pty.slavePath());
    QVERIFY(rig.line->reopen(link));
    QVERIFY(waitForField(*rig.line, "aver", 341));

    QSignalSpy portChanged(rig.sim.get(), &DetectorSimulator::portChanged);
    QVERIFY(rig.sim->unplugFor(300));
    rig.line->readAvailable();
    // While unplugged, the reader sees a hang-up and the link no longer exists.
    QVERIFY(rig.line->hungUp);
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(rig.logged("unplug"));

    QTRY_COMPARE_WITH_TIMEOUT(portChanged.size(), 1, 3000);
    // portChanged carries the new slave path as its first argument.
    const QString newSlave = portChanged.first().first().toString();
    QVERIFY(rig.logged("replug " + newSlave));
    // The link now points at the new slave, so opening the link reaches the detector again.
    QCOMPARE(QFileInfo(link).symLinkTarget(), newSlave);
    QVERIFY(rig.line->reopen(link));
    QVERIFY(waitForField(*rig.line, "aver", 341));

    // Without a pseudo-terminal to own there is nothing to pull out.
    DetectorSimulator bare(-1);
    // -1 gives a simulator with no pseudo-terminal, so unplug fails.
    QVERIFY(!bare.unplug());
}

// A logged session is replayed byte for byte with its recorded timing. Afterwards the line stays
// quiet.
void SimEngineTest::replayPlaysTheLoggedBytes() {
    Rig rig;
    QVERIFY(rig.ready);
    // Only the bytes in each Inp:[ group are replayed, and the time stamps set the pace. The
    // second line has a bad checksum.
    const QString log =
        "10:00:00.000  Inp:[00 41 55 96] chsum:Ok code:2 aver:341 state:0\n"
        "10:00:00.000  Inp:[00 41 00 26] chsum:!!!Err!!! code:2 \n"
        "10:00:00.000  Inp:[00 26 58 7E] chsum:Ok code:1 sig:600 pp:1 mp:0 bp:0\n"
        "10:00:00.300  Inp:[00 F1 90 81] chsum:Ok code:7 pwr:400 out:0 freq:1 code:7\n";
    QSignalSpy finished(rig.sim.get(), &DetectorSimulator::replayFinished);
    // Drains the live stream so that only the replay's bytes are collected.
    rig.line->collect(30);
    QVERIFY(rig.sim->replay(log, 1.0));
    rig.line->readAvailable(); // generated frames sent before the replay took over

    QElapsedTimer t;
    t.start();
    QByteArray got;
    qint64 powerAtMs = -1;
    // Collects in 5 ms slices until the Power frame ends the data or 3 s pass, and records when
    // that frame arrives.
    while (t.elapsed() < 3000 && !got.endsWith(hexBytes("00F19081"))) {
        got += rig.line->collect(5);
        if (got.endsWith(hexBytes("00F19081")))
            powerAtMs = t.elapsed();
    }
    // The bad candidate's last two bytes start the next frame; they went over the line once.
    QCOMPARE(got.toHex(' '), hexBytes("00415596"
                                      "0041"
                                      "0026587E"
                                      "00F19081")
                                 .toHex(' '));
    QVERIFY2(powerAtMs >= 250, qPrintable(QString::number(powerAtMs))); // logged timing kept
    QTRY_COMPARE(finished.size(), 1);
    // 4 candidates with 1 rejected; the 14 bytes are 4 + 2 + 4 + 4, counting only the rejected
    // candidate's first two bytes, over the logged 300 ms.
    QVERIFY(rig.logged("replay 4 candidates (1 rejected), 14 bytes over 300 ms"));
    QVERIFY(rig.logged("replay end"));
    // When the replay ends, the generated stream does not resume.
    QVERIFY(!rig.sim->isStreaming());
    QCOMPARE(rig.line->collect(100).size(), 0);

    QString error;
    // Text without Inp:[ lines is refused, with the reason in error.
    QVERIFY(!rig.sim->replay("no frames here", 1.0, false, &error));
    QCOMPARE(error, QStringLiteral("no \"Inp:[\" lines found"));
}

// A recording's capture at four times its pace: the frame recorded 2 s after the first comes
// after a quarter of that, not at once and not at the recorded time.
void SimEngineTest::captureReplaysFasterByItsFactor() {
    // Replays a capture at factor 4 and checks both the bytes sent and when the last frame
    // arrives.
    Rig rig;
    QVERIFY(rig.ready);
    // Capture lines start with a millisecond offset followed by hex bytes; # lines are headers.
    const QString capture = "# VelmoraTuner capture 1\n"
                            "# start 2024-05-01 12'34'56.789\n"
                            "0 00 41 55 96\n"
                            "0 00 26 58 7E\n"
                            "2000 00 F1 90 81\n";
    rig.line->collect(30);
    QVERIFY(rig.sim->replay(capture, 4.0));
    rig.line->readAvailable();

    QElapsedTimer t;
    t.start();
    QByteArray got;
    qint64 powerAtMs = -1;
    // A 10 s cap, far beyond the expected 500 ms.
    while (t.elapsed() < 10000 && powerAtMs < 0) {
        got += rig.line->collect(5);
        if (got.endsWith(hexBytes("00F19081")))
            powerAtMs = t.elapsed();
    }
    QCOMPARE(got.toHex(' '), hexBytes("00415596"
                                      "0026587E"
                                      "00F19081")
                                 .toHex(' '));
    // 2000 ms recorded divided by 4 gives 500 ms. The window 400..2000 rules out both sending at
    // once and pacing in real time.
    QVERIFY2(powerAtMs >= 400 && powerAtMs < 2000, qPrintable(QString::number(powerAtMs)));
    // The log reports the recorded span, 2000 ms, not the scaled one; the 12 bytes are the three
    // frames.
    QVERIFY(rig.logged("replay 3 candidates (0 rejected), 12 bytes over 2000 ms"));
}

// Each event line is emitted through eventLogged and also written to the log file with a time
// stamp.
void SimEngineTest::eventLinesGoToTheLogFile() {
    QTemporaryDir dir;
    DetectorSimulator sim(-1);
    QVERIFY(sim.setLogFile(dir.filePath("sim.log")));
    // Emissions arrive synchronously, so they are counted with no wait.
    QSignalSpy lines(&sim, &DetectorSimulator::eventLogged);
    sim.setAlarm(true);
    // setAlarm logs the command and then the state change it causes, in that order.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].first().toString(), QStringLiteral("alarm on"));
    QCOMPARE(lines[1].first().toString(), QStringLiteral("state 0 -> 1 (alarm)"));

    QFile file(dir.filePath("sim.log"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList written = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(written.size(), 2);
    // File lines read hh:mm:ss.zzz, then two spaces, then the event text.
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  alarm on$")
                .match(written[0])
                .hasMatch());

    QString error;
    // A log file in a directory that does not exist fails with a "cannot write" message.
    QVERIFY(!sim.setLogFile(dir.filePath("missing/sim.log"), &error));
    QVERIFY(error.startsWith("cannot write"));
}

// Upright through the middle the signal falls past БП and the detector alarms until a while
// after the person has left the beam; crawling 5 m from a unit it stays above, no alarm.
void SimEngineTest::crossingAlarmsByPlaceAndPosture() {
    // An upright walk through the middle must alarm and then clear. A crawl near a unit must not
    // alarm, and a second crossing is refused while one is under way.
    Rig rig;
    QVERIFY(rig.ready);
    // This is the pace at which, in the command-line test, a walk at 50 m takes 333 ms.
    rig.sim->setCrossingPace(4);
    QVERIFY(rig.sim->cross(50, QStringLiteral("walk")));
    QString failed;
    // state 1 and then state 0 must appear, in that order.
    QVERIFY2(waitForAll(*rig.line, {"state=1", "state=0"}, &failed), qPrintable(failed));
    QVERIFY(rig.logged("alarm on (crossing)"));
    QVERIFY(rig.logged("alarm off (crossing)"));
    QString busy;
    // Cleared so that the alarm check below sees only the crawl.
    rig.sim->clearEventLog();
    QVERIFY(rig.sim->cross(5, QStringLiteral("crawl")));
    // A second crossing is refused while one runs, with the reason placed in busy.
    QVERIFY(!rig.sim->cross(50, QStringLiteral("walk"), {}, &busy));
    QCOMPARE(busy, QStringLiteral("a crossing is still under way"));
    // The crawl is slow, so up to 30 s is allowed for its end.
    QTRY_VERIFY_WITH_TIMEOUT(rig.logged("crossing end"), 30000);
    QVERIFY(!rig.logged("alarm on (crossing)"));
}

// A plan's points are crossed one after another, each as many times as its count.
void SimEngineTest::planIsCrossedPointByPoint() {
    QTemporaryDir dir;
    const QString path = dir.filePath("plan.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two walks at 50 m and one crawl at 10 m make three crossings.
    file.write(R"({"format": 1, "section_length_m": 100, "points": [
        {"distance_m": 50, "kinds": [{"kind": "walk", "count": 2}]},
        {"distance_m": 10, "kinds": [{"kind": "crawl", "count": 1}]}]})");
    file.close();
    Rig rig;
    QVERIFY(rig.ready);
    rig.sim->setCrossingPace(8);
    QString error;
    // 200 is passed as the gap, and error receives the reason if the call fails.
    QVERIFY2(rig.sim->playPlan(path, 200, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(rig.logged("plan end"), 30000);
    // Both the plan's end and the end of any crossing are awaited before counting.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.sim->isCrossing(), 30000);
    QCOMPARE(rig.sim->crossingsStarted(), 3);
    QStringList crossings;
    for (const QString& line : rig.sim->eventLog())
        if (line.startsWith("crossing ") && line.contains(" m/s"))
            crossings << line.section(':', 0, 0);
    QCOMPARE(crossings, QStringList({"crossing 50 m walk 1.5 m/s", "crossing 50 m walk 1.5 m/s",
                                     "crossing 10 m crawl 0.3 m/s"}));
    // Only the two walks alarm; the crawl 10 m from a unit does not.
    QCOMPARE(rig.sim->eventLog().count("alarm on (crossing)"), 2);
}

// The tests need an application object and event loop for the timers, the pseudo-terminal and
// QSignalSpy.
QTEST_MAIN(SimEngineTest)
#include "tst_sim_engine.moc"
