// A crossing test run end to end: the real window with its pages against the detector
// simulator, whose test person crosses the section where and how the plan says; the run
// judges every crossing from the detector's own alarm and writes the protocol.

#include "../recording/WindowRecordingRig.h"
#include "ScopedUnprivileged.h"

#include "crossing/CrossingStatistics.h"
#include "crossing/CrossingWindow.h"
#include "crossing/PlanFile.h"
#include "recording/RecordingNames.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

using window_recording::Rig;

namespace {

// БП code 12: 42.2 % of the level. At 100 m the simulator's falls are 80 % upright in the
// middle, 57 % upright 15 m from a unit, 40 % bent there: a bent crossing near a unit misses,
// and so does every crawl.
constexpr int BpCode = 12;
constexpr double BpPercent = (BpCode + 15) * 100.0 / 64.0;
// Quiet enough that a crossing just short of the threshold never reaches it by noise.
constexpr double NoisePercent = 0.3;
// Crossings four times faster than a person, and Signal messages often enough that even a
// running crossing (90 ms then) is sampled through its deepest point.
constexpr double CrossingPace = 4;
constexpr double SignalRate = 300;
constexpr qint64 RestMs = 400;
// The slow crossing 15 m from a unit reaches БП half-way through its 5 s.
constexpr qint64 WindowMs = 4000;
constexpr int WaitMs = 30000;
// The crossing whose run the documentation's picture shows (a slow one in the middle).
constexpr int SampleStep = 19;

bool missesAt100m(const CrossingStep& step, double distanceM) {
    const bool nearUnit = distanceM < 30 || distanceM > 70;
    return step.kind == CrossingKind::Crawl || (nearUnit && step.kind == CrossingKind::Bent);
}

// scripts/sample-protocol.sh asks for the window (during the run) and the protocol of this run
// as samples for the documentation, in a folder of its choosing.
QString sampleFolder() {
    return qEnvironmentVariable("VELMORA_PROTOCOL_SAMPLE");
}

// Once the signal of the crossing under way has fallen well.
void keepWindowSample(CrossingWindow& test) {
    constexpr double ShownFall = 30;
    if (sampleFolder().isEmpty())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(test.judge().current().peakPercent > ShownFall, WaitMs);
    QDir().mkpath(sampleFolder());
    test.grab().save(QDir(sampleFolder()).filePath(QStringLiteral("crossing-window.png")));
}

void keepProtocolSample(CrossingWindow& test) {
    if (sampleFolder().isEmpty())
        return;
    const QString copy = QDir(sampleFolder()).filePath(QStringLiteral("protocol.pdf"));
    QFile::remove(copy);
    QFile::copy(test.lastProtocol().pdfPath, copy);
}

} // namespace

class CrossingE2eTest : public QObject {
    Q_OBJECT
private slots:
    void planOfThirtyCrossingsRunsToItsProtocol();
    void damagedPlanChangesNothing();
    void protocolThatCannotBeWrittenIsKeptAndWrittenLater();
};

void CrossingE2eTest::planOfThirtyCrossingsRunsToItsProtocol() {
    Rig rig;
    QVERIFY(rig.ready);
    QString error;
    QVERIFY(rig.sim->setField(QStringLiteral("sensbp"), BpCode, &error));
    rig.sim->setCrossingPace(CrossingPace);
    rig.sim->setSignalNoise(NoisePercent);
    rig.sim->setSignalRate(SignalRate);
    TfmMain& window = rig.start();
    QTRY_VERIFY_WITH_TIMEOUT(window.session().connected() && window.shortcuts().active(), WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(window.pages().activePage() == DisplayPage::Range, WaitMs);
    // A run starts once the detector has reported every setting, its designation too.
    QTRY_VERIFY_WITH_TIMEOUT(window.session().telemetry().settingsReported(), WaitMs);

    // F11 on the Range page opens the test with the plan drawn from the detector's 100 m.
    QTest::keyClick(&window, Qt::Key_F11);
    CrossingWindow& test = *rig.pages->crossing();
    QTRY_VERIFY_WITH_TIMEOUT(test.isVisible(), WaitMs);
    test.setProblemReporter([&rig](const QString& message) { rig.problems << message; });
    CrossingPlan plan = test.plan();
    QCOMPARE(plan.sectionLengthM, 100.0);
    QCOMPARE(plan.points.size(), 3);
    QCOMPARE(CrossingCount(plan), 30);
    test.findChild<QLineEdit*>(QStringLiteral("eSite"))->setText(QStringLiteral("Склад №3"));
    test.findChild<QLineEdit*>(QStringLiteral("eSection"))->setText(QStringLiteral("Участок 4"));
    test.findChild<QDoubleSpinBox*>(QStringLiteral("sbRest"))->setValue(RestMs / 1000.0);
    test.findChild<QDoubleSpinBox*>(QStringLiteral("sbWindow"))->setValue(WindowMs / 1000.0);
    plan = test.plan();
    const QList<CrossingStep> steps = StepsOf(plan);

    test.findChild<QPushButton*>(QStringLiteral("btnStartRun"))->click();
    QVERIFY(test.running());
    QVERIFY(rig.recorder().isRecording()); // the run is a recording too
    QSignalSpy written(&test, &CrossingWindow::protocolWritten);
    int expectedMisses = 0;
    for (int i = 0; i < steps.size(); ++i) {
        // The test person crosses once the tool says so.
        QTRY_VERIFY_WITH_TIMEOUT(test.judge().phase() == CrossingJudge::Phase::Armed, WaitMs);
        QCOMPARE(test.judge().currentStep(), i);
        QCOMPARE(test.findChild<QLabel*>(QStringLiteral("lNextCrossing"))->text(),
                 StepTitle(plan, steps[i]));
        const double distance = plan.points[steps[i].point].distanceM;
        expectedMisses += missesAt100m(steps[i], distance);
        QVERIFY2(rig.sim->cross(distance, kindKey(steps[i].kind), {}, &error), qPrintable(error));
        if (i == SampleStep)
            keepWindowSample(test);
        QTRY_COMPARE_WITH_TIMEOUT(test.records().size(), i + 1, WaitMs);
        const CrossingRecord& r = test.records().last();
        QVERIFY2(r.result == (missesAt100m(steps[i], distance) ? CrossingResult::Missed
                                                               : CrossingResult::Detected),
                 qPrintable(QStringLiteral("%1: %2, peak %3 %, %4")
                                .arg(StepTitle(plan, steps[i]), resultText(r.result))
                                .arg(r.peakPercent)
                                .arg(rig.sim->eventLog().join(QStringLiteral(" | ")).right(600))));
        QCOMPARE(r.thresholdPercent, BpPercent);
    }
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, WaitMs);
    keepProtocolSample(test);
    QVERIFY2(rig.problems.isEmpty(), qPrintable(rig.problems.join('\n')));
    QCOMPARE(expectedMisses, 9);
    QVERIFY(!rig.recorder().isRecording()); // switched off again by the run that switched it on

    // Margins: the simulator's falls against 42.2 %, within the noise and the sampling (a busy
    // machine may sample a crossing a little short of its deepest point).
    const CrossingStatistics stats = ComputeStatistics(plan, steps, test.records());
    QCOMPARE(stats.whole.crossed, 30);
    QCOMPARE(stats.whole.detected, 21);
    // Sampling only ever lowers a peak: the best of a kind's crossings shows its fall.
    const auto bestMargin = [&](int point, CrossingKind kind, double* worst) {
        double best = MarginFloorDb;
        *worst = 1e9;
        for (const CrossingRecord& r : test.records())
            if (steps[r.step].point == point && steps[r.step].kind == kind) {
                best = std::max(best, r.margin.db);
                *worst = std::min(*worst, r.margin.db);
            }
        return best;
    };
    double worst = 0;
    const double middleWalk = bestMargin(1, CrossingKind::Walk, &worst); // 80 %: +5.6 dB
    QVERIFY2(std::abs(middleWalk - 20 * std::log10(80 / BpPercent)) < 0.5,
             qPrintable(QString::number(middleWalk)));
    const double bentNearUnit = bestMargin(0, CrossingKind::Bent, &worst); // 40 %: −0.5 dB
    QVERIFY2(bentNearUnit < 0 && bentNearUnit > -1, qPrintable(QString::number(bentNearUnit)));
    for (const CrossingRecord& r : test.records()) {
        QCOMPARE(r.toAlarmMs.has_value(), r.result == CrossingResult::Detected);
        if (r.result == CrossingResult::Missed)
            QCOMPARE(r.aboveMs, 0);
        QVERIFY(!r.trace.isEmpty());
    }
    // The telemetry samples the signal: a fall deep past the threshold is seen past it for a
    // while (a short one may be sampled only near it, though the detector alarmed).
    for (int walk = 10; walk < 13; ++walk)
        QVERIFY(test.records()[walk].aboveMs > 0);
    QVERIFY(stats.perPoint[0].tally.underReserve);
    QCOMPARE(stats.whole.lowerBound, DetectionLowerBound(21, 30));

    // The protocol and the CSV lie in the recording's folder, named after the end.
    const CrossingProtocolData& protocol = test.lastProtocol();
    const QString folder = rig.box().folderPath();
    QCOMPARE(QFileInfo(protocol.pdfPath).absolutePath(), folder);
    QCOMPARE(QFileInfo(protocol.pdfPath).fileName(),
             recording::Stamp(protocol.end) + " Протокол проверки участка.pdf");
    QCOMPARE(protocol.end.timeSpec(), Qt::LocalTime);
    const QList<QByteArray> csv = readBytes(protocol.csvPath).split('\n');
    QCOMPARE(csv.size(), 32); // header, 30 crossings, the empty end
    QCOMPARE(QString::fromUtf8(readBytes(protocol.csvPath)).count(",пропуск,"), 9);
    QVERIFY(!rig.recorder().lastReport().reportPath.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(rig.recorder().lastReport().reportPath), WaitMs);

    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) not installed: scripts/setup.sh installs it");
    const QString text =
        runTool(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), protocol.pdfPath, QStringLiteral("-")});
    const QString bound = BoundText(stats.whole);
    for (const QString& expected :
         {QStringLiteral("Протокол проверки участка"), QStringLiteral("Объект: Склад №3"),
          QStringLiteral("Участок: Участок 4"),
          QStringLiteral("Отпечаток настроек: ") + protocol.digest,
          QStringLiteral("обнаружено 21 из 30"), QStringLiteral("при доверии 95 %: ") + bound,
          QStringLiteral("Наименьший запас по точкам участка"), QStringLiteral("Пропусков: 9."),
          QStringLiteral("Представитель заказчика")})
        QVERIFY2(text.simplified().contains(expected), qPrintable(expected + "\n" + text));
    // Nothing but conditions changed during the run: the same fingerprint at its end.
    QCOMPARE(protocol.digestAtEnd, protocol.digest);
    QVERIFY2(!text.contains(QStringLiteral("изменились во время проверки")), qPrintable(text));
    // Every crossing has its row in the table: its number, the time it was armed, its point.
    for (int i = 0; i < test.records().size(); ++i) {
        const CrossingRecord& r = test.records()[i];
        const QString row = QStringLiteral("%1 %2 %3 · ")
                                .arg(i + 1)
                                .arg(r.armedAt.toString(QStringLiteral("HH:mm:ss")))
                                .arg(steps[r.step].point + 1);
        QVERIFY2(text.simplified().contains(row), qPrintable(row));
    }
}

void CrossingE2eTest::damagedPlanChangesNothing() {
    Rig rig;
    QVERIFY(rig.ready);
    TfmMain& window = rig.start();
    QTRY_VERIFY_WITH_TIMEOUT(window.pages().activePage() == DisplayPage::Range, WaitMs);
    // A run starts once the detector has reported every setting, its designation too.
    QTRY_VERIFY_WITH_TIMEOUT(window.session().telemetry().settingsReported(), WaitMs);
    CrossingWindow& test = *rig.pages->crossing();
    QStringList problems;
    test.setProblemReporter([&problems](const QString& message) { problems << message; });
    window.findChild<QPushButton*>(QStringLiteral("btnCrossingTest"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(test.isVisible(), WaitMs);
    const CrossingPlan before = test.plan();

    const QString path = rig.dir.filePath(QStringLiteral("План участка.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(planfile::Serialise(DefaultPlan(100)).replace("\"walk\"", "\"swim\""));
    file.close();
    QVERIFY(!test.loadPlan(path));
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems[0].contains(QStringLiteral("неизвестный вид пересечения «swim»")) &&
                 problems[0].contains(QStringLiteral("План участка.json")) &&
                 problems[0].contains(QStringLiteral("План на странице не изменён")),
             qPrintable(problems[0]));
    QCOMPARE(test.plan(), before);

    // A plan that cannot be run is refused at the start, and nothing is recorded.
    test.findChild<QSpinBox*>(QStringLiteral("sbHeight"))->setValue(300); // clamped to 230
    auto* rows = test.findChild<QTableWidget*>(QStringLiteral("sgPoints"));
    while (rows->rowCount() > 0)
        rows->removeRow(0);
    test.startRun();
    QVERIFY(!test.running());
    QCOMPARE(problems.size(), 2);
    QCOMPARE(problems[1], QStringLiteral("Проверку начать нельзя: в плане нет ни одной точки "
                                         "пересечения."));
    QVERIFY(!rig.recorder().isRecording());
}

// The recording's folder refuses the protocol: the engineer is told which file and why, the
// crossings stay in the window, and the protocol is written once the folder takes it.
void CrossingE2eTest::protocolThatCannotBeWrittenIsKeptAndWrittenLater() {
    Rig rig;
    QVERIFY(rig.ready);
    rig.sim->setCrossingPace(CrossingPace);
    TfmMain& window = rig.start();
    QTRY_VERIFY_WITH_TIMEOUT(window.pages().activePage() == DisplayPage::Range, WaitMs);
    // A run starts once the detector has reported every setting, its designation too.
    QTRY_VERIFY_WITH_TIMEOUT(window.session().telemetry().settingsReported(), WaitMs);
    CrossingWindow& test = *rig.pages->crossing();
    QStringList problems;
    test.setProblemReporter([&problems](const QString& message) { problems << message; });
    CrossingPlan plan = DefaultPlan(100);
    plan.points = {PlanPoint{50, QStringLiteral("середина"), {{CrossingKind::Walk, 1}}}};
    plan.restMs = RestMs;
    plan.windowMs = WindowMs;
    test.setPlan(plan);
    test.findChild<QPlainTextEdit*>(QStringLiteral("memoRemarks"))
        ->setPlainText(QStringLiteral("Проверку провёл инженер Петров"));
    test.startRun();
    QVERIFY(test.running());
    const QString folder = rig.box().folderPath();
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                              QFile::ExeOther));
    QSignalSpy written(&test, &CrossingWindow::protocolWritten);
    {
        ScopedUnprivileged unprivileged;
        QTRY_VERIFY_WITH_TIMEOUT(test.judge().phase() == CrossingJudge::Phase::Armed, WaitMs);
        QVERIFY(rig.sim->cross(50, QStringLiteral("walk")));
        QTRY_COMPARE_WITH_TIMEOUT(test.records().size(), 1, WaitMs);
    }
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(written.size(), 0);
    QVERIFY(!test.running());
    QCOMPARE(problems.size(), 2);
    QVERIFY2(problems[0].startsWith(QStringLiteral("Не удалось сохранить таблицу пересечений")) &&
                 problems[0].contains(QStringLiteral(" Пересечения.csv")),
             qPrintable(problems[0]));
    QVERIFY2(problems[1].startsWith(QStringLiteral("Не удалось сохранить протокол проверки")) &&
                 problems[1].contains(QStringLiteral(" Протокол проверки участка.pdf")) &&
                 problems[1].contains(QStringLiteral("ещё раз")),
             qPrintable(problems[1]));
    QCOMPARE(test.records().size(), 1);
    QCOMPARE(test.records()[0].result, CrossingResult::Detected);
    QVERIFY(rig.recorder().isRecording()); // the run's recording waits for its protocol

    auto* finish = test.findChild<QPushButton*>(QStringLiteral("btnFinishRun"));
    QVERIFY(finish->isEnabled());
    finish->click();
    QCOMPARE(written.size(), 1);
    QCOMPARE(problems.size(), 2);
    const CrossingProtocolData& protocol = test.lastProtocol();
    QVERIFY(QFile::exists(protocol.pdfPath));
    QCOMPARE(readBytes(protocol.csvPath).count('\n'), 2);
    QVERIFY(!rig.recorder().isRecording());
    QVERIFY(!finish->isEnabled());
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) not installed: scripts/setup.sh installs it");
    const QString text =
        runTool(QStringLiteral("pdftotext"), {protocol.pdfPath, QStringLiteral("-")}).simplified();
    for (const QString& expected :
         {QStringLiteral("Проверку провёл инженер Петров"), QStringLiteral("обнаружено 1 из 1"),
          QStringLiteral("Пересечений меньше 10, рекомендуемых для участка 100 м.")})
        QVERIFY2(text.contains(expected), qPrintable(expected + "\n" + text));
}

QTEST_MAIN(CrossingE2eTest)
#include "tst_crossing_e2e.moc"
