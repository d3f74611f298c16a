// A crossing test run end to end: the real window with its pages against the detector
// simulator, whose test person crosses the section where and how the plan says; the run
// judges every crossing from the detector's own alarm and writes the protocol.

#include "../recording/WindowRecordingRig.h"
#include "DetectorFrames.h"
#include "PtyPair.h"
#include "ScopedUnprivileged.h"

#include "app/TerminationSignals.h"

#include "crossing/CrossingProtocol.h"
#include "crossing/CrossingStatistics.h"
#include "crossing/CrossingWindow.h"
#include "crossing/PlanFile.h"
#include "passport/PassportBox.h"
#include "recording/RecordingNames.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <csignal>
#include <functional>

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
// The second running crossing near the transmitter is voided with Del before it is crossed;
// the line falls silent during the second bent crossing in the middle.
constexpr int VoidedStep = 3;
constexpr int PausedStep = 16;
// Longer than the link's pause, shorter than its loss.
constexpr qint64 PauseMs = 3500;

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

// The real window on a real port (a pseudo-terminal) whose other end is a detector the test
// drives frame by frame: it knows what the detector measured and reported at every moment and
// whether its line was up, so the test states the truth of every crossing.
struct PortRig {
    static constexpr int Port = 7;
    static constexpr int FrameMs = 20;       // a Signal message every 20 ms
    static constexpr int FramesPerCycle = 5; // the rest of a cycle every 100 ms
    QTemporaryDir dir;
    QString oldDir = QDir::currentPath();
    PtyPair pty;
    std::unique_ptr<DetectorSession> session;
    std::unique_ptr<TfmMain> window;
    WindowPages* pages = nullptr;
    DetectorReport report;
    // What the detector does at each moment: set by the test, read at every frame.
    std::function<void(DetectorReport& report, bool& lineUp)> script;
    QTimer sender;
    int frames = 0;
    int alarmsSent = 0;
    int alarmsUnheard = 0; // alarm messages the silent line swallowed

    PortRig() {
        QDir::setCurrent(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("dev"));
        QDir(dir.path()).mkpath(QStringLiteral("sys"));
        QFile ini(dir.filePath(QStringLiteral("VelmoraTuner.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[Connection]\nComPort=%1\n[Ports]\nCOM%1=%2\n")
                      .arg(Port)
                      .arg(pty.slavePath())
                      .toUtf8());
        ini.close();
        report.aver = 341;
        sender.setInterval(FrameMs);
        QObject::connect(&sender, &QTimer::timeout, [this] { send(); });
    }
    ~PortRig() {
        sender.stop();
        window.reset();
        session.reset();
        QDir::setCurrent(oldDir);
    }
    TfmMain& start() {
        DetectorSession::Setup setup;
        setup.clock = &SystemClock::instance();
        setup.portRoots.dev = dir.filePath(QStringLiteral("dev"));
        setup.portRoots.sysClassTty = dir.filePath(QStringLiteral("sys"));
        session = std::make_unique<DetectorSession>(setup);
        window = std::make_unique<TfmMain>(*session);
        pages = new WindowPages(*window);
        window->show();
        sender.start();
        return *window;
    }
    void send() {
        bool lineUp = true;
        if (script)
            script(report, lineUp);
        const bool alarm = report.state == ModeAlarm;
        if (!lineUp) {
            alarmsUnheard += alarm;
            return;
        }
        alarmsSent += alarm;
        QByteArray bytes = frameOf(report, 1);
        if (++frames % FramesPerCycle == 0)
            bytes += telemetryCycle(report);
        pty.send(bytes);
    }
};

class CrossingE2eTest : public QObject {
    Q_OBJECT
private slots:
    void planOfThirtyCrossingsRunsToItsProtocol();
    void pauseInsideAWindowThroughTheRealPort();
    void closingMidRunWritesTheInterruptedProtocol_data();
    void closingMidRunWritesTheInterruptedProtocol();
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

    // A section passport is open: the protocol names it.
    const QString passportPath =
        rig.dir.filePath(QStringLiteral("Склад 3, участок 4.passport.ini"));
    QCOMPARE(rig.pages->passportBox()->savePassport(passportPath, QStringLiteral("Склад №3"),
                                                    QStringLiteral("Участок 4"), QString()),
             std::nullopt);

    test.findChild<QPushButton*>(QStringLiteral("btnStartRun"))->click();
    QVERIFY(test.running());
    QVERIFY(rig.recorder().isRecording()); // the run is a recording too
    QVERIFY(rig.box().saveBox()->isChecked());
    QSignalSpy written(&test, &CrossingWindow::protocolWritten);
    auto* voidButton = test.findChild<QPushButton*>(QStringLiteral("btnVoid"));
    int expectedMisses = 0;
    for (int i = 0; i < steps.size(); ++i) {
        // The test person crosses once the tool says so.
        QTRY_VERIFY_WITH_TIMEOUT(test.judge().phase() == CrossingJudge::Phase::Armed, WaitMs);
        QCOMPARE(test.judge().currentStep(), i);
        QCOMPARE(test.findChild<QLabel*>(QStringLiteral("lNextCrossing"))->text(),
                 StepTitle(plan, steps[i]));
        const double distance = plan.points[steps[i].point].distanceM;
        const int before = int(test.records().size());
        if (i == VoidedStep) {
            // Someone walks into the beam before the test person: Del, and the crossing again.
            voidButton->click();
            QCOMPARE(test.records().size(), before + 1);
            QCOMPARE(test.records().last().voidReason, VoidReason::Engineer);
            QTRY_VERIFY_WITH_TIMEOUT(test.judge().phase() == CrossingJudge::Phase::Armed, WaitMs);
            QCOMPARE(test.judge().currentStep(), i);
        } else if (i == PausedStep) {
            // The line falls silent while the person crosses: the detector's alarm, if any,
            // never reaches the program. The crossing is voided and crossed again.
            rig.sim->silenceFor(int(PauseMs));
            QVERIFY2(rig.sim->cross(distance, kindKey(steps[i].kind), {}, &error),
                     qPrintable(error));
            QTRY_COMPARE_WITH_TIMEOUT(test.records().size(), before + 1, WaitMs);
            QCOMPARE(test.records().last().voidReason, VoidReason::LinkSilent);
            QVERIFY(test.findChild<QLabel*>(QStringLiteral("lRunState"))
                        ->text()
                        .startsWith(QStringLiteral("НЕТ СВЯЗИ С ИЗВЕЩАТЕЛЕМ")));
            QTRY_VERIFY_WITH_TIMEOUT(test.judge().phase() == CrossingJudge::Phase::Armed, WaitMs);
            QCOMPARE(test.judge().currentStep(), i);
        }
        expectedMisses += missesAt100m(steps[i], distance);
        QVERIFY2(rig.sim->cross(distance, kindKey(steps[i].kind), {}, &error), qPrintable(error));
        if (i == SampleStep)
            keepWindowSample(test);
        const int index = int(test.records().size());
        QTRY_COMPARE_WITH_TIMEOUT(test.records().size(), index + 1, WaitMs);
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
    QVERIFY(!rig.box().saveBox()->isChecked());
    QCOMPARE(test.records().size(), 32);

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
            if (r.counted() && steps[r.step].point == point && steps[r.step].kind == kind) {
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
        if (!r.counted())
            continue;
        QCOMPARE(r.toAlarmMs.has_value(), r.result == CrossingResult::Detected);
        if (r.result == CrossingResult::Missed)
            QCOMPARE(r.aboveMs, 0);
        QVERIFY(!r.trace.isEmpty());
    }
    // The telemetry samples the signal: a fall deep past the threshold is seen past it for a
    // while (a short one may be sampled only near it, though the detector alarmed).
    for (const CrossingRecord& r : test.records())
        if (r.counted() && r.step >= 10 && r.step < 13) // the middle's upright walks
            QVERIFY(r.aboveMs > 0);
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
    QCOMPARE(csv.size(), 34); // header, 32 crossings (2 voided), the empty end
    QCOMPARE(QString::fromUtf8(readBytes(protocol.csvPath)).count(",пропуск,"), 9);
    QVERIFY(!rig.recorder().lastReport().reportPath.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(rig.recorder().lastReport().reportPath), WaitMs);

    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) not installed: scripts/setup.sh installs it");
    const QString text =
        runTool(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), protocol.pdfPath, QStringLiteral("-")});
    const QString bound = BoundText(stats.whole);
    QList<int> missed;
    for (int i = 0; i < test.records().size(); ++i)
        if (test.records()[i].result == CrossingResult::Missed)
            missed << i;
    QCOMPARE(missed.size(), 9);
    const ReportPassport passport = *rig.pages->passportBox()->reportPassport();
    for (const QString& expected :
         {QStringLiteral("Протокол проверки участка"),
          QStringLiteral("Объект: Склад №3"),
          QStringLiteral("Участок: Участок 4"),
          QStringLiteral("Отпечаток настроек в начале проверки: ") + protocol.digest,
          QStringLiteral("Отпечаток настроек в конце проверки: ") + protocol.digest +
              QStringLiteral(" — совпадает с отпечатком в начале"),
          QStringLiteral("Паспорт участка"),
          QStringLiteral("Файл: ") + passport.fileName,
          QStringLiteral("Отпечаток настроек: ") + passport.fingerprint,
          QStringLiteral("обнаружено 21 из 30"),
          QStringLiteral("при доверии 95 %: ") + bound,
          QStringLiteral("Наименьший запас по точкам участка"),
          QStringLiteral("Пропусков: 9 (") + protocol::CrossingNumbers(missed) + ").",
          QStringLiteral("Отменено инженером (клавиша Del) и повторено пересечений: 1 (№ 4)."),
          QStringLiteral("Отменено из-за паузы связи с извещателем и повторено пересечений: 1 "
                         "(№ 18)."),
          QStringLiteral("Связь с извещателем прерывалась (пауза дольше 2,5 с): "),
          QStringLiteral("пересечение № 18 отменено и повторено"),
          QStringLiteral("отменено (Del)"),
          QStringLiteral("отменено (нет связи)"),
          QStringLiteral("* пик и запас неполные: связь с извещателем прервалась во время прохода"),
          QStringLiteral("Стр. 1 из "),
          QStringLiteral("Представитель заказчика")})
        QVERIFY2(text.simplified().contains(expected), qPrintable(expected + "\n" + text));
    // Nothing but conditions changed during the run: the same fingerprint at its end.
    QCOMPARE(protocol.digestAtEnd, protocol.digest);
    QVERIFY2(!text.contains(QStringLiteral("изменились во время проверки")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("прервана")));
    QCOMPARE(protocol.pauses.size(), 1);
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

// The line falls silent 0.5 s after arming for 3.2 s inside a 5-s window; meanwhile the test
// person crosses, the signal falls 60 % and the detector alarms, none of which reaches the
// program. The window says so at once and holds its countdown; the crossing is voided and
// repeated, never a miss; the repetition is detected and the protocol gives 1 of 1.
void CrossingE2eTest::pauseInsideAWindowThroughTheRealPort() {
    PortRig rig;
    QVERIFY(rig.pty.isValid());
    TfmMain& window = rig.start();
    QTRY_VERIFY_WITH_TIMEOUT(window.session().telemetry().settingsReported(), WaitMs);
    CrossingWindow& test = *rig.pages->crossing();
    QStringList problems;
    test.setProblemReporter([&problems](const QString& message) { problems << message; });
    test.open();
    CrossingPlan plan = test.plan();
    plan.points = {PlanPoint{50, QStringLiteral("середина"), {{CrossingKind::Walk, 1}}}};
    plan.restMs = 500;
    plan.windowMs = 5000;
    test.setPlan(plan);
    QStringList statesSeen;
    QObject::connect(&test.run(), &CrossingRun::changed, &test, [&] {
        statesSeen << test.findChild<QLabel*>(QStringLiteral("lRunState"))->text();
    });
    test.startRun();
    QVERIFY2(test.running(), qPrintable(problems.join('\n')));

    // The first crossing: the person crosses in the silence.
    QTRY_VERIFY_WITH_TIMEOUT(test.judge().phase() == CrossingJudge::Phase::Armed, WaitMs);
    qint64 armedMs = test.judge().current().armedMs;
    const auto since = [&armedMs] { return SystemClock::instance().nowMs() - armedMs; };
    int alarmsBeforeSilence = -1;
    rig.script = [&](DetectorReport& report, bool& lineUp) {
        const qint64 t = since();
        lineUp = t < 500 || t >= 3700;
        if (!lineUp && alarmsBeforeSilence < 0)
            alarmsBeforeSilence = rig.alarmsSent;
        const bool crossing = t >= 1000 && t < 2000;
        report.sig = crossing ? 136 : 341; // 60 % down
        report.state = crossing ? ModeAlarm : ModeNormal;
    };
    QTRY_COMPARE_WITH_TIMEOUT(test.records().size(), 1, WaitMs);
    QCOMPARE(test.records()[0].result, CrossingResult::Voided);
    QCOMPARE(test.records()[0].voidReason, VoidReason::LinkSilent);
    QCOMPARE(test.judge().currentStep(), 0);
    const QString paused = test.findChild<QLabel*>(QStringLiteral("lRunState"))->text();
    QVERIFY2(paused.startsWith(QStringLiteral("НЕТ СВЯЗИ С ИЗВЕЩАТЕЛЕМ")) &&
                 paused.contains(QStringLiteral("отсчёт остановлен")),
             qPrintable(paused));
    QVERIFY(!test.findChild<QPushButton*>(QStringLiteral("btnArm"))->isEnabled());
    // The truth: the detector alarmed in the silence, and none of it went out.
    QTRY_VERIFY_WITH_TIMEOUT(since() >= 3700, WaitMs);
    QVERIFY(rig.alarmsUnheard > 0);
    QCOMPARE(rig.alarmsSent, 0);

    // The line is back: the same crossing again, heard this time.
    QTRY_VERIFY_WITH_TIMEOUT(test.judge().phase() == CrossingJudge::Phase::Armed, WaitMs);
    armedMs = test.judge().current().armedMs;
    rig.script = [&](DetectorReport& report, bool& lineUp) {
        const qint64 t = since();
        lineUp = true;
        const bool crossing = t >= 800 && t < 1800;
        report.sig = crossing ? 136 : 341;
        report.state = crossing ? ModeAlarm : ModeNormal;
    };
    QSignalSpy written(&test, &CrossingWindow::protocolWritten);
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, WaitMs);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    QCOMPARE(test.records().size(), 2);
    QCOMPARE(test.records()[1].result, CrossingResult::Detected);
    QVERIFY(rig.alarmsSent > 0);
    // The pause was on the run's status line before the crossing was repeated, and no state
    // said "ПЕРЕСЕКАЙТЕ" while the line was paused.
    qsizetype shown = 0;
    while (shown < statesSeen.size() &&
           !statesSeen[shown].startsWith(QStringLiteral("НЕТ СВЯЗИ С ИЗВЕЩАТЕЛЕМ")))
        ++shown;
    QVERIFY2(shown + 1 < statesSeen.size(), qPrintable(statesSeen.join('\n')));
    QVERIFY(!statesSeen.at(shown + 1).startsWith(QStringLiteral("ПЕРЕСЕКАЙТЕ")));

    const CrossingProtocolData& protocol = test.lastProtocol();
    QCOMPARE(protocol.statistics.whole.detected, 1);
    QCOMPARE(protocol.statistics.whole.crossed, 1);
    QCOMPARE(protocol.pauses.size(), 1);
    // From the last message before the silence to the first after it, as the program read
    // them: about the 3.2 s of the silence.
    QVERIFY(protocol.pauses[0].lengthMs(protocol.endMs) > CrossingJudge::LinkPauseMs);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) not installed: scripts/setup.sh installs it");
    const QString text =
        runTool(QStringLiteral("pdftotext"), {protocol.pdfPath, QStringLiteral("-")}).simplified();
    for (const QString& expected :
         {QStringLiteral("обнаружено 1 из 1"),
          QStringLiteral("Отменено из-за паузы связи с извещателем и повторено пересечений: 1 "
                         "(№ 1)."),
          QStringLiteral("пересечение № 1 отменено и повторено")})
        QVERIFY2(text.contains(expected), qPrintable(expected + "\n" + text));
    QVERIFY(!text.contains(QStringLiteral("Пропуск")));
}

void CrossingE2eTest::closingMidRunWritesTheInterruptedProtocol_data() {
    QTest::addColumn<int>("signalNumber"); // 0: the engineer closes the window
    QTest::newRow("window closed") << 0;
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

// The program is closed (by hand or by the system) after two crossings of five: the protocol
// and the CSV of those two are written, marked as interrupted, before the session ends.
void CrossingE2eTest::closingMidRunWritesTheInterruptedProtocol() {
    QFETCH(int, signalNumber);
    Rig rig;
    QVERIFY(rig.ready);
    rig.sim->setCrossingPace(CrossingPace);
    TfmMain& window = rig.start();
    QTRY_VERIFY_WITH_TIMEOUT(window.pages().activePage() == DisplayPage::Range, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(window.session().telemetry().settingsReported(), WaitMs);
    CrossingWindow& test = *rig.pages->crossing();
    test.setProblemReporter([&rig](const QString& message) { rig.problems << message; });
    CrossingPlan plan = DefaultPlan(100);
    plan.points = {PlanPoint{50, QStringLiteral("середина"), {{CrossingKind::Walk, 5}}}};
    plan.restMs = RestMs;
    plan.windowMs = WindowMs;
    test.setPlan(plan);
    test.startRun();
    QVERIFY2(test.running(), qPrintable(rig.problems.join('\n')));
    const QString folder = rig.box().folderPath();
    for (int i = 0; i < 2; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(test.judge().phase() == CrossingJudge::Phase::Armed, WaitMs);
        QVERIFY(rig.sim->cross(50, QStringLiteral("walk")));
        QTRY_COMPARE_WITH_TIMEOUT(test.records().size(), i + 1, WaitMs);
    }
    TerminationSignals terminations;
    QObject::connect(&terminations, &TerminationSignals::terminationRequested, &window,
                     &TfmMain::closeForTermination);
    if (signalNumber == 0) {
        QVERIFY(window.close());
    } else {
        QVERIFY(terminations.installed());
        QVERIFY(::kill(::getpid(), signalNumber) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(window.closing().done(), WaitMs);
    }
    QVERIFY(!test.running());
    QVERIFY(!rig.recorder().isRecording());
    QVERIFY2(rig.problems.isEmpty(), qPrintable(rig.problems.join('\n')));
    const CrossingProtocolData& protocol = test.lastProtocol();
    QCOMPARE(QFileInfo(protocol.pdfPath).absolutePath(), folder);
    QVERIFY(QFile::exists(protocol.pdfPath));
    QCOMPARE(QFileInfo(protocol.pdfPath).fileName(),
             recording::Stamp(protocol.end) + " (прервана) Протокол проверки участка.pdf");
    QCOMPARE(QFileInfo(protocol.csvPath).fileName(),
             recording::Stamp(protocol.end) + " (прервана) Пересечения.csv");
    QCOMPARE(protocol.statistics.whole.crossed, 2);
    const QString csv = QString::fromUtf8(readBytes(protocol.csvPath));
    QCOMPARE(csv.count(QStringLiteral(",обнаружено,")), 2);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) not installed: scripts/setup.sh installs it");
    const QString text =
        runTool(QStringLiteral("pdftotext"), {protocol.pdfPath, QStringLiteral("-")}).simplified();
    for (const QString& expected :
         {QStringLiteral("Проверка прервана: выполнено 2 из 5 пересечений по плану"),
          signalNumber == 0 ? QStringLiteral("Проверка прервана: программа закрыта в ")
                            : QStringLiteral("Проверка прервана: программа завершена системой"),
          QStringLiteral("обнаружено 2 из 2")})
        QVERIFY2(text.contains(expected), qPrintable(expected + "\n" + text));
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
    test.points().setPoints({});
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
    QVERIFY2(test.running(), qPrintable(rig.problems.join('\n')));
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
