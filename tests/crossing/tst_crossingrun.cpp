// The crossing test's run on a detector session fed from memory: the test is the detector,
// frame by frame, and knows the truth of every crossing (when it alarmed, when its line was
// silent); the run must state what really happened.

#include "DetectorFrames.h"
#include "SessionRig.h"
#include "TestFiles.h"

#include "crossing/CrossingRun.h"
#include "recording/RecordingControl.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr qint64 Step = 100; // between two messages of the detector
constexpr qint64 RestMs = 1000;
constexpr qint64 WindowMs = 5000;
constexpr unsigned Level = 341;     // the detector's average level
constexpr unsigned DeepFall = 170;  // 50 % below the level: past БП (42.2 %)
constexpr unsigned ShortFall = 250; // 27 % below: short of it

// The detector as the test drives it: what it measures and reports at every moment, and
// whether its line is up. Only what it sends while the line is up reaches the program.
struct Detector {
    SessionRig& rig;
    DetectorReport report;
    QList<qint64> sentAlarmsMs; // moments an alarm message went out
    int unheardAlarms = 0;      // messages of an alarm that the silent line swallowed

    explicit Detector(SessionRig& r) : rig(r) { report.aver = Level; }

    void identify() {
        rig.feed(telemetryCycle(report));
        rig.feed(telemetryCycle(report));
    }
    // One message period: the detector measures `sig` and reports alarm or not.
    void step(unsigned sig, bool alarm, bool lineUp = true) {
        rig.clock.advance(Step);
        report.sig = sig;
        report.state = alarm ? ModeAlarm : ModeNormal;
        if (!lineUp) {
            unheardAlarms += alarm;
            rig.session->pollCycle().Tick(); // the program's supervision goes on
            return;
        }
        if (alarm)
            sentAlarmsMs << rig.clock.nowMs();
        rig.feed(frameOf(report, 2) + frameOf(report, 1));
    }
    void quiet(qint64 ms) {
        for (qint64 t = 0; t < ms; t += Step)
            step(Level, false);
    }
};

CrossingPlan planOf(int walks) {
    CrossingPlan plan = DefaultPlan(100);
    plan.points = {PlanPoint{50, QStringLiteral("середина"), {{CrossingKind::Walk, walks}}}};
    plan.restMs = RestMs;
    plan.windowMs = WindowMs;
    return plan;
}

// The protocol's PDF stands in as a small file; the data it was given is kept.
struct Written {
    QList<CrossingProtocolData> protocols;
    bool fail = false;
    CrossingRun::ProtocolWriter writer() {
        return [this](const CrossingProtocolData& d, QString* reason) {
            if (fail) {
                *reason = QStringLiteral("нет места на диске");
                return false;
            }
            protocols << d;
            writeFile(d.pdfPath, "%PDF-1.4 stand-in");
            return true;
        };
    }
};

} // namespace

class CrossingRunTest : public QObject {
    Q_OBJECT
private slots:
    void startWaitsForEverySetting();
    void pauseInsideTheWindowIsVoidedAndRepeated();
    void silentLinkArmsNothing();
    void voidKeepsTheTimePastTheThreshold();
    void interruptedRunWritesWhatWasJudged_data();
    void interruptedRunWritesWhatWasJudged();
    void protocolThatFailsIsKeptForLater();
};

// The run notes the settings at its start: not before the detector has reported every one
// (its position designation comes after the identifying cycle), so the end cannot differ.
void CrossingRunTest::startWaitsForEverySetting() {
    SessionRig rig;
    Detector detector(rig);
    CrossingRun run(*rig.session);
    QVERIFY(run.start(planOf(1)).contains(QStringLiteral("не опознан")));
    rig.feed(telemetryCycle(detector.report));
    QVERIFY(!rig.session->telemetry().settingsReported());
    QCOMPARE(run.start(planOf(1)),
             QStringLiteral("Проверку начать нельзя: извещатель ещё не сообщил все настройки. "
                            "Подождите несколько секунд."));
    QVERIFY(!run.running());
    rig.feed(telemetryCycle(detector.report));
    QCOMPARE(run.start(planOf(1)), QString());
    QVERIFY(run.running());
}

// A field run: the line falls silent 0.5 s after arming for 3.2 s inside a 5-s window;
// the detector's fall and alarm in that silence never reach the program. The crossing judged
// nothing: it is voided and repeated, never a miss; the repetition is detected, and the
// protocol gives 2 of 2 with the pause in its remarks.
void CrossingRunTest::pauseInsideTheWindowIsVoidedAndRepeated() {
    SessionRig rig;
    Detector detector(rig);
    detector.identify();
    CrossingRun run(*rig.session);
    Written written;
    run.setProtocolWriter(written.writer());
    QCOMPARE(run.start(planOf(2)), QString());
    QVERIFY(rig.session->recording().isRecording()); // the run records
    QSignalSpy changed(&run, &CrossingRun::changed);

    detector.quiet(RestMs + Step);
    QCOMPARE(run.judge().phase(), CrossingJudge::Phase::Armed);
    detector.quiet(500);
    // The silence: the person crosses, the signal falls and the detector alarms, unheard.
    int statusesShown = 0;
    for (qint64 t = 0; t < 3200; t += Step) {
        const bool crossing = t >= 500 && t < 1700;
        detector.step(crossing ? DeepFall : Level, crossing, false);
        if (run.judge().linkPaused()) {
            // Said at once, with the countdown held.
            const StatusLine line = StatusLineOf(run.status());
            QVERIFY2(line.text.startsWith(QStringLiteral("НЕТ СВЯЗИ С ИЗВЕЩАТЕЛЕМ")) &&
                         line.text.contains(QStringLiteral("отменено и будет повторено")),
                     qPrintable(line.text));
            ++statusesShown;
        }
    }
    QVERIFY(detector.unheardAlarms > 0);
    QVERIFY(detector.sentAlarmsMs.isEmpty());
    QVERIFY(statusesShown > 0);
    QCOMPARE(run.records().size(), 1);
    QCOMPARE(run.records()[0].result, CrossingResult::Voided);
    QCOMPARE(run.records()[0].voidReason, VoidReason::LinkSilent);
    QCOMPARE(run.judge().currentStep(), 0); // repeated
    QVERIFY(changed.count() >= 2);

    // The line is back: a rest, then the same crossing again, detected.
    detector.quiet(RestMs + Step);
    QCOMPARE(run.judge().phase(), CrossingJudge::Phase::Armed);
    for (int i = 0; i < 5; ++i)
        detector.step(DeepFall, i >= 2);
    detector.quiet(300);
    QCOMPARE(run.records().size(), 2);
    QCOMPARE(run.records()[1].result, CrossingResult::Detected);
    // The second walk, detected too: the run ends with its protocol.
    detector.quiet(RestMs + Step);
    for (int i = 0; i < 5; ++i)
        detector.step(DeepFall, i >= 1);
    detector.quiet(300);
    QVERIFY(!run.running());
    QCOMPARE(written.protocols.size(), 1);
    const CrossingProtocolData& d = written.protocols[0];
    QCOMPARE(d.statistics.whole.detected, 2);
    QCOMPARE(d.statistics.whole.crossed, 2);
    QCOMPARE(BoundText(d.statistics.whole), QStringLiteral("0,224"));
    QVERIFY(!d.interrupted());
    QCOMPARE(d.pauses.size(), 1);
    QCOMPARE(d.pauses[0].record, 0);
    QCOMPARE(d.pauses[0].lengthMs(d.endMs), 3200 + Step);
    QVERIFY(d.remarks.filter(QStringLiteral("Пропуск")).isEmpty());
    QCOMPARE(d.remarks.filter(QStringLiteral("Отменено из-за паузы связи")).size(), 1);
    QCOMPARE(d.remarks.filter(QStringLiteral("пересечение № 1 отменено и повторено")).size(), 1);
    // The CSV says why the first crossing did not count.
    const QList<QByteArray> csv = readFile(d.csvPath).split('\n');
    QCOMPARE(csv.size(), 5); // header, 3 crossings, the empty end
    QVERIFY2(csv[1].contains(",отменено (нет связи),"), csv[1].constData());
    // The run switched the recording on, and off again once the protocol was written, into
    // its folder.
    QVERIFY(!rig.session->recording().isRecording());
    QCOMPARE(QFileInfo(d.pdfPath).absolutePath(),
             QFileInfo(rig.session->recording().recorder().diskPath(
                           rig.session->recording().recorder().RecordingFolder()))
                 .absoluteFilePath());
}

// Resting while the line is silent: the rest's time passes, but nothing arms, neither by
// itself nor by the key; the rest counts again from the line's return.
void CrossingRunTest::silentLinkArmsNothing() {
    SessionRig rig;
    Detector detector(rig);
    detector.identify();
    CrossingRun run(*rig.session);
    QCOMPARE(run.start(planOf(1)), QString());
    QVERIFY(!run.arm()); // nothing heard since the start
    detector.quiet(RestMs / 2);
    for (qint64 t = 0; t < 3 * RestMs + CrossingJudge::LinkPauseMs; t += Step)
        detector.step(Level, false, false);
    QCOMPARE(run.judge().phase(), CrossingJudge::Phase::Resting);
    QVERIFY(run.judge().linkPaused());
    QVERIFY(!run.arm());
    QCOMPARE(StatusLineOf(run.status()).text,
             QStringLiteral("НЕТ СВЯЗИ С ИЗВЕЩАТЕЛЕМ с %1: отсчёт остановлен до возвращения связи")
                 .arg(run.judge().pauses()[0].from.toString(QStringLiteral("HH:mm:ss"))));
    detector.quiet(RestMs - Step);
    QCOMPARE(run.judge().phase(), CrossingJudge::Phase::Resting);
    detector.quiet(2 * Step);
    QCOMPARE(run.judge().phase(), CrossingJudge::Phase::Armed);
}

// Del during a crossing whose signal is still past the threshold: the record keeps the time
// past it up to the key, as the CSV and the protocol report it.
void CrossingRunTest::voidKeepsTheTimePastTheThreshold() {
    SessionRig rig;
    Detector detector(rig);
    detector.identify();
    CrossingRun run(*rig.session);
    QCOMPARE(run.start(planOf(1)), QString());
    detector.quiet(RestMs + Step);
    detector.step(ShortFall, false);
    for (int i = 0; i < 6; ++i)
        detector.step(DeepFall, false);
    rig.clock.advance(40);
    QVERIFY(run.voidCrossing());
    const CrossingRecord& r = run.records().last();
    QCOMPARE(r.voidReason, VoidReason::Engineer);
    QCOMPARE(r.aboveMs, 5 * Step + 40);
    QCOMPARE(run.judge().currentStep(), 0);
}

void CrossingRunTest::interruptedRunWritesWhatWasJudged_data() {
    QTest::addColumn<bool>("terminating");
    QTest::addColumn<bool>("armed"); // a crossing under way at the close
    QTest::newRow("closed while resting") << false << false;
    QTest::newRow("terminated during a crossing") << true << true;
}

// The program closes in the middle of a run: the crossings judged so far go into a protocol
// and a CSV marked as interrupted, in the run's recording folder; a crossing under way is
// listed as not finished and not counted.
void CrossingRunTest::interruptedRunWritesWhatWasJudged() {
    QFETCH(bool, terminating);
    QFETCH(bool, armed);
    SessionRig rig;
    Detector detector(rig);
    detector.identify();
    CrossingRun run(*rig.session);
    Written written;
    run.setProtocolWriter(written.writer());
    run.setEngineerRemarks({QStringLiteral("Проверку провёл инженер Петров")});
    QCOMPARE(run.start(planOf(5)), QString());
    for (int crossing = 0; crossing < 2; ++crossing) {
        detector.quiet(RestMs + Step);
        for (int i = 0; i < 5; ++i)
            detector.step(DeepFall, i >= 1);
        detector.quiet(300);
    }
    QCOMPARE(run.records().size(), 2);
    detector.quiet(armed ? RestMs + Step : Step);
    QCOMPARE(run.judge().phase(),
             armed ? CrossingJudge::Phase::Armed : CrossingJudge::Phase::Resting);

    QVERIFY(run.interrupt(terminating));
    QVERIFY(!run.running());
    QCOMPARE(written.protocols.size(), 1);
    const CrossingProtocolData& d = written.protocols[0];
    QCOMPARE(d.ending, terminating ? RunEnding::Terminated : RunEnding::ProgramClosed);
    QVERIFY(d.interrupted());
    QCOMPARE(d.records.size(), armed ? 3 : 2);
    QCOMPARE(d.statistics.whole.crossed, 2);
    QVERIFY(QFileInfo(d.pdfPath).fileName().endsWith(
        QStringLiteral(" (прервана) Протокол проверки участка.pdf")));
    QVERIFY(
        QFileInfo(d.csvPath).fileName().endsWith(QStringLiteral(" (прервана) Пересечения.csv")));
    QCOMPARE(readFile(d.csvPath).count('\n'), armed ? 4 : 3);
    QVERIFY2(d.remarks[0].startsWith(terminating
                                         ? QStringLiteral("Проверка прервана: программа завершена "
                                                          "системой")
                                         : QStringLiteral("Проверка прервана: программа закрыта")),
             qPrintable(d.remarks[0]));
    QVERIFY(d.remarks[0].endsWith(QStringLiteral("выполнено 2 из 5 пересечений по плану.")));
    QCOMPARE(d.remarks.filter(QStringLiteral("Не завершено к концу проверки")).size(),
             armed ? 1 : 0);
    QCOMPARE(d.remarks.last(), QStringLiteral("Проверку провёл инженер Петров"));
    QCOMPARE(d.digestAtEnd, d.digest); // the live link at the close: the end's settings read
    QVERIFY(!d.digestAtEnd.isEmpty());
    QVERIFY(!rig.session->recording().isRecording());
    // Written once: a second close has nothing more to write.
    QVERIFY(!run.interrupt(terminating));
    QCOMPARE(written.protocols.size(), 1);
}

// A protocol that cannot be written stays owed: the close tries once more, and the results
// are never dropped.
void CrossingRunTest::protocolThatFailsIsKeptForLater() {
    SessionRig rig;
    Detector detector(rig);
    detector.identify();
    CrossingRun run(*rig.session);
    Written written;
    written.fail = true;
    run.setProtocolWriter(written.writer());
    QSignalSpy problems(&run, &CrossingRun::problem);
    QCOMPARE(run.start(planOf(1)), QString());
    detector.quiet(RestMs + Step);
    for (int i = 0; i < 5; ++i)
        detector.step(DeepFall, i >= 1);
    detector.quiet(300);
    QVERIFY(!run.running());
    QVERIFY(run.protocolOwed());
    QCOMPARE(problems.count(), 1);
    QVERIFY(problems[0][0].toString().contains(QStringLiteral("нет места на диске")));
    QVERIFY(rig.session->recording().isRecording()); // kept for the protocol still owed
    // A new run would drop these results: it waits for their protocol.
    QVERIFY(run.start(planOf(1)).contains(QStringLiteral("протокол предыдущей проверки")));
    QCOMPARE(run.records().size(), 1);
    written.fail = false;
    QVERIFY(run.interrupt(false));
    QCOMPARE(written.protocols.size(), 1);
    QCOMPARE(written.protocols[0].ending, RunEnding::Completed);
    QVERIFY(!written.protocols[0].interrupted());
    QVERIFY(!run.protocolOwed());
}

QTEST_GUILESS_MAIN(CrossingRunTest)
#include "tst_crossingrun.moc"
