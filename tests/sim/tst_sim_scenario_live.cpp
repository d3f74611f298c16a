// A long scenario played live on the pseudo-terminal: the frames on the line are those the
// direct writer writes, the truth is written as the events end, and quiet stretches can be
// passed over.

#include "SimConsole.h"
#include "SimScenario.h"
#include "SimScenarioRun.h"
#include "SimTestLine.h"
#include "SimTruthCheck.h"
#include "SimulatedDetector.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

simscenario::Scenario parsed(const QString& text) {
    QString error;
    const auto s = simscenario::parse(text, 100, QTime(0, 0), &error);
    if (!s)
        qWarning("%s", qPrintable(error));
    return s.value_or(simscenario::Scenario{});
}

// Reads the line until the scenario has ended; the detector's ordinary stream that would
// follow it is stopped.
QByteArray readUntilFinished(DetectorSimulator& sim, SlaveLine& line, int timeoutMs) {
    QSignalSpy finished(&sim, &DetectorSimulator::scenarioFinished);
    QObject::connect(&sim, &DetectorSimulator::scenarioFinished, &sim, &DetectorSimulator::stop);
    QByteArray received;
    QElapsedTimer t;
    t.start();
    while (finished.isEmpty() && t.elapsed() < timeoutMs) {
        QTest::qWait(5);
        received += line.readAvailable();
    }
    QTest::qWait(50);
    return received + line.readAvailable();
}

} // namespace

class SimScenarioLiveTest : public QObject {
    Q_OBJECT
private slots:
    void theLineCarriesTheFramesTheWriterWrites();
    void quietStretchesArePassedOver();
};

void SimScenarioLiveTest::theLineCarriesTheFramesTheWriterWrites() {
    const simscenario::Scenario s = parsed("start 12:00\nlength 0:00:12\n"
                                           "at 0:00:05 wind length=2 fall=48 rise=30 freq=1.5\n");
    SimSettings settings;
    settings.saturate = true;
    settings.seed = 5;
    SimulatedDetector rig(settings);
    QVERIFY(rig.ready);
    SlaveLine line(rig.pty.slavePath());
    QTRY_VERIFY(rig.sim->hasListener());
    QTemporaryDir dir;
    const QString truthPath = dir.filePath("truth.csv");
    QString error;
    QVERIFY2(rig.sim->playScenario(s, truthPath, false, &error), qPrintable(error));
    const ScanResult scan = scanFrames(readUntilFinished(*rig.sim, line, 30000));
    QCOMPARE(scan.rejectedCandidates, 0);

    // The same scenario and seed, frame by frame, as the direct writer makes them.
    SimScenarioRun run(s, settings.seed, SimScenarioRun::Timing::of(settings));
    QList<SimTruthRow> direct;
    run.onTruthRow = [&direct](const SimTruthRow& row) { direct << row; };
    QByteArray expected;
    while (!run.atEnd()) {
        const SimScenarioRun::Frame f = run.next(settings);
        expected += SimTelemetry::bytes(f.bytes);
        run.sent(f);
    }
    run.finish();
    QCOMPARE(scan.frames.size(), 12 * 1440 - 1);
    QByteArray live;
    for (const LineFrame& f : scan.frames)
        live += f.wire;
    QCOMPARE(live.toHex(), expected.toHex());

    // The truth written as the events ended is the direct one.
    const auto truth = readTruth(truthPath);
    QCOMPARE(truth.size(), direct.size());
    QVERIFY(!truth.isEmpty());
    for (int i = 0; i < truth.size(); ++i) {
        QCOMPARE(truth[i]["Вид в журнале"], direct[i].row->kindText());
        QCOMPARE(truth[i]["Начало строки (мс)"].toLongLong(), direct[i].row->startMs);
        QCOMPARE(truth[i]["Конец строки (мс)"].toLongLong(), direct[i].row->endMs);
        QCOMPARE(truth[i]["Тревога (мс)"].toLongLong(), direct[i].row->alarmOnsetMs);
    }
    QCOMPARE(truth[0]["Вид в журнале"], QString("Тревога"));
    QVERIFY(rig.sim->eventLog().contains("scenario event 1 end"));
    QVERIFY(rig.sim->eventLog().contains("scenario end"));
}

// Typed at the console: two hours of quiet go by in a moment, the event comes 5 s after the
// start of the line, and the truth shows it at its time on the line and of the scenario.
void SimScenarioLiveTest::quietStretchesArePassedOver() {
    QTemporaryDir dir;
    const QString scenarioPath = dir.filePath("two-hours.txt");
    {
        QFile f(scenarioPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("start 12:00\nlength 2:00:08\nat 2:00:00 animal length=3 fall=50\n");
    }
    SimulatedDetector rig;
    QVERIFY(rig.ready);
    SlaveLine line(rig.pty.slavePath());
    QTRY_VERIFY(rig.sim->hasListener());
    SimConsole console(*rig.sim);
    const QString truthPath = dir.filePath("truth.csv");
    const SimConsole::Reply reply =
        console.execute("scenario " + scenarioPath + " skip-quiet truth=" + truthPath);
    QVERIFY2(reply.ok, qPrintable(reply.text));
    QVERIFY2(console.execute("show").text.contains("\nscenario at 1"), "shown while playing");
    const ScanResult scan = scanFrames(readUntilFinished(*rig.sim, line, 30000));
    QVERIFY2(rig.sim->eventLog().contains("scenario skip 12:00:00.000 -> 13:59:55.000 (quiet)"),
             qPrintable(rig.sim->eventLog().join('\n')));

    const auto truth = readTruth(truthPath);
    QCOMPARE(truth.size(), 1);
    QCOMPARE(truth[0]["Причина"], QString("животное"));
    QCOMPARE(truth[0]["Время сценария"], QString("14:00:00.000"));
    QCOMPARE(truth[0]["Начало (мс)"], QString("5000"));
    QCOMPARE(truth[0]["Вид в журнале"], QString("Тревога"));
    const qint64 rowStart = truth[0]["Начало строки (мс)"].toLongLong();
    QVERIFY2(rowStart > 5000 && rowStart < 8000, qPrintable(truth[0]["Начало строки (мс)"]));
    // The stream went on without a gap: thirteen seconds of the line at 200 frames a second.
    QCOMPARE(scan.frames.size(), 13 * 200);
}

QTEST_GUILESS_MAIN(SimScenarioLiveTest)
#include "tst_sim_scenario_live.moc"
