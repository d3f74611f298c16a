#include "crossing/CrossingCsv.h"
#include "crossing/CrossingJudge.h"
#include "crossing/CrossingPlan.h"
#include "crossing/CrossingProtocol.h"
#include "crossing/CrossingStatistics.h"
#include "crossing/PlanFile.h"

#include "ScopedUnprivileged.h"
#include "TestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr double Bp = 24; // the alarm threshold of the fixtures, percent
constexpr qint64 Rest = 3000;
constexpr qint64 Window = 5000;
constexpr qint64 Step = 100; // between two Signal messages

// Drives a judge with Signal messages 100 ms apart on a clock of its own.
struct Run {
    CrossingJudge judge;
    qint64 ms = 1'591'775; // monotonic, far from zero
    QDateTime wall = QDateTime(QDate(2025, 12, 11), QTime(11, 0));
    QList<CrossingRecord> finished;
    int armings = 0;

    explicit Run(int steps = 3) { judge.start(steps, {Rest, Window}, ms); }

    void take(const CrossingJudge::Change& c) {
        armings += c.armed;
        if (c.finished)
            finished << *c.finished;
    }
    // `count` messages of this signal and alarm.
    void feed(int count, std::optional<double> signal, bool alarm = false) {
        for (int i = 0; i < count; ++i) {
            ms += Step;
            wall = wall.addMSecs(Step);
            take(judge.feed({ms, signal, Bp, alarm}, wall));
        }
    }
    // A normal signal for `duration`, counted from its first message.
    void quiet(qint64 duration) { feed(int(duration / Step) + 1, 1.0); }
    void silence(qint64 duration) {
        ms += duration;
        wall = wall.addMSecs(duration);
        take(judge.tick(ms, wall));
    }
};

CrossingRecord record(int step, CrossingResult result, double peak) {
    CrossingRecord r;
    r.step = step;
    r.result = result;
    r.peakPercent = peak;
    r.thresholdPercent = Bp;
    r.margin = MarginOf(peak, Bp);
    return r;
}

} // namespace

class TestCrossing : public QObject {
    Q_OBJECT
private slots:
    void defaultPlanFollowsTheSectionLength();
    void planProblems_data();
    void planProblems();
    void planFileRoundTrip();
    void damagedPlanFileIsRefused_data();
    void damagedPlanFileIsRefused();
    void planSaveFailureKeepsTheOldFile();
    void lowerBound_data();
    void lowerBound();
    void margin_data();
    void margin();
    void detectionMeasuresTheCrossing();
    void quietSignalArmsOnlyAfterTheWholeRest();
    void windowEndingWithoutAlarmIsAMiss();
    void alarmOnWhenArmedOrAfterTheWindowDoesNotCount();
    void voidedCrossingIsRepeated();
    void longCrossingKeepsABoundedTrace();
    void statisticsPerPointKindAndSection();
    void csvListsEveryCrossing();
    void digestFollowsSettingsNotConditions();
};

void TestCrossing::defaultPlanFollowsTheSectionLength() {
    const CrossingPlan plan = DefaultPlan(100);
    QCOMPARE(plan.points.size(), 3);
    QCOMPARE(plan.points[0].distanceM, 15.0);
    QCOMPARE(plan.points[1].distanceM, 50.0);
    QCOMPARE(plan.points[2].distanceM, 85.0);
    QCOMPARE(CrossingCount(plan), 30);
    QVERIFY(PlanProblem(plan).isEmpty());
    const QList<CrossingStep> steps = StepsOf(plan);
    QCOMPARE(steps.size(), 30);
    // The steps go point by point, kind by kind; the second bent crossing of the middle point:
    const auto bent =
        std::find(steps.begin(), steps.end(), CrossingStep{1, CrossingKind::Bent, 2, 3});
    QVERIFY(bent != steps.end());
    QCOMPARE(StepTitle(plan, *bent),
             QStringLiteral("Точка 2 · середина, 50 м · пригнувшись · проход 2 из 3"));
    // Too short for three points: the middle only.
    const CrossingPlan shortPlan = DefaultPlan(20);
    QCOMPARE(shortPlan.points.size(), 1);
    QCOMPARE(shortPlan.points[0].distanceM, 10.0);
}

void TestCrossing::planProblems_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("expected");
    QTest::newRow("point beyond the section") << 0 << "точка 2: расстояние 120 м вне участка";
    QTest::newRow("no kind") << 1 << "точка 1: не выбран ни один вид";
    QTest::newRow("zero crossings") << 2 << "число проходов 0 вне пределов";
    QTest::newRow("window too short") << 3 << "окно пересечения вне пределов";
    QTest::newRow("no points") << 4 << "нет ни одной точки";
    QTest::newRow("height") << 5 << "рост 40 см вне пределов";
}

void TestCrossing::planProblems() {
    QFETCH(int, change);
    QFETCH(QString, expected);
    CrossingPlan plan = DefaultPlan(100);
    switch (change) {
    case 0:
        plan.points[1].distanceM = 120;
        break;
    case 1:
        plan.points[0].kinds.clear();
        break;
    case 2:
        plan.points[2].kinds[1].count = 0;
        break;
    case 3:
        plan.windowMs = 500;
        break;
    case 4:
        plan.points.clear();
        break;
    case 5:
        plan.person.heightCm = 40;
        break;
    }
    const QString problem = PlanProblem(plan);
    QVERIFY2(problem.contains(expected), qPrintable(problem));
}

void TestCrossing::planFileRoundTrip() {
    QTemporaryDir dir;
    CrossingPlan plan = DefaultPlan(140);
    plan.site = QStringLiteral("Склад №3, \"северный\"");
    plan.section = QStringLiteral("Участок 4");
    plan.weather = QStringLiteral("+5 °C, дождь");
    plan.person = {182, 90};
    plan.points[1].note = QStringLiteral("низина");
    plan.points[1].distanceM = 62.5;
    plan.restMs = 12500;
    plan.windowMs = 15000;
    plan.reserveDb = 4.5;
    const QString path = dir.filePath(QStringLiteral("План.json"));
    QVERIFY(planfile::Save(path, plan).isEmpty());
    const planfile::LoadResult loaded = planfile::Load(path);
    QVERIFY2(loaded.plan, qPrintable(loaded.problem));
    QCOMPARE(*loaded.plan, plan);
}

void TestCrossing::damagedPlanFileIsRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray good = planfile::Serialise(DefaultPlan(100));
    QTest::newRow("cut short") << good.left(good.size() / 2) << "файл повреждён";
    QTest::newRow("empty") << QByteArray() << "файл повреждён";
    QTest::newRow("not a plan") << QByteArray("[1, 2]") << "не является планом";
    QTest::newRow("unknown kind") << QByteArray(good).replace("\"crawl\"", "\"fly\"")
                                  << "неизвестный вид пересечения «fly»";
    QTest::newRow("distance as text")
        << QByteArray(good).replace("\"distance_m\": 50", "\"distance_m\": \"50\"")
        << "точка 2: поле «distance_m» отсутствует или не число";
    QTest::newRow("beyond the section")
        << QByteArray(good).replace("\"distance_m\": 85", "\"distance_m\": 185")
        << "точка 3: расстояние 185 м вне участка";
    QTest::newRow("newer format") << QByteArray(good).replace("\"format\": 1", "\"format\": 7")
                                  << "версия формата 7 не поддерживается";
}

void TestCrossing::damagedPlanFileIsRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.json"));
    writeFile(path, bytes);
    const planfile::LoadResult loaded = planfile::Load(path);
    QVERIFY(!loaded.plan);
    QVERIFY2(loaded.problem.contains(reason), qPrintable(loaded.problem));
    QVERIFY2(loaded.problem.contains(QDir::toNativeSeparators(path)), qPrintable(loaded.problem));
    // A missing file says so, with its name too.
    const planfile::LoadResult missing = planfile::Load(dir.filePath(QStringLiteral("нет.json")));
    QVERIFY(!missing.plan);
    QVERIFY2(missing.problem.contains(QStringLiteral("нет.json")), qPrintable(missing.problem));
}

void TestCrossing::planSaveFailureKeepsTheOldFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.json"));
    const CrossingPlan old = DefaultPlan(100);
    QVERIFY(planfile::Save(path, old).isEmpty());
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    CrossingPlan changed = old;
    changed.site = QStringLiteral("другой объект");
    QString problem;
    {
        ScopedUnprivileged unprivileged;
        problem = planfile::Save(path, changed);
    }
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(problem.contains(QStringLiteral("Не удалось сохранить план проверки")),
             qPrintable(problem));
    QVERIFY2(problem.contains(QDir::toNativeSeparators(path)), qPrintable(problem));
    QCOMPARE(*planfile::Load(path).plan, old);
}

void TestCrossing::lowerBound_data() {
    QTest::addColumn<int>("detected");
    QTest::addColumn<int>("crossed");
    QTest::addColumn<double>("bound");
    // Exact one-sided 95 % bounds: x = n gives 0.05^(1/n); the others are Beta(0.05; x, n−x+1).
    QTest::newRow("30 of 30") << 30 << 30 << 0.904966;
    QTest::newRow("49 of 50") << 49 << 50 << 0.908602;
    QTest::newRow("98 of 100") << 98 << 100 << 0.938381;
    QTest::newRow("3 of 3 is not 100 %") << 3 << 3 << 0.368403;
    QTest::newRow("27 of 30") << 27 << 30 << 0.761402;
    QTest::newRow("5 of 10") << 5 << 10 << 0.222441;
    QTest::newRow("1 of 10") << 1 << 10 << 0.005116;
    QTest::newRow("none detected") << 0 << 10 << 0.0;
    QTest::newRow("nothing crossed") << 0 << 0 << 0.0;
}

void TestCrossing::lowerBound() {
    QFETCH(int, detected);
    QFETCH(int, crossed);
    QFETCH(double, bound);
    QVERIFY2(std::abs(DetectionLowerBound(detected, crossed) - bound) < 1e-6,
             qPrintable(QString::number(DetectionLowerBound(detected, crossed), 'f', 8)));
}

void TestCrossing::margin_data() {
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("db");
    QTest::newRow("twice the threshold") << 48.0 << 100.0 << 6.0206;
    QTest::newRow("just at it") << 24.0 << 0.0 << 0.0;
    QTest::newRow("half of it") << 12.0 << -50.0 << -6.0206;
    QTest::newRow("no fall at all") << 0.0 << -100.0 << MarginFloorDb;
}

void TestCrossing::margin() {
    QFETCH(double, peak);
    QFETCH(double, percent);
    QFETCH(double, db);
    const Margin m = MarginOf(peak, Bp);
    QVERIFY2(std::abs(m.percent - percent) < 1e-9, qPrintable(QString::number(m.percent)));
    QVERIFY2(std::abs(m.db - db) < 1e-4, qPrintable(QString::number(m.db)));
}

// Arming after the rest, the alarm 700 ms after arming, the peak of 36 % against 24 %, 300 ms
// past the threshold; the crossing closes when the alarm is over and the signal is back.
void TestCrossing::detectionMeasuresTheCrossing() {
    Run run;
    run.quiet(Rest);
    QCOMPARE(run.armings, 1);
    QCOMPARE(run.judge.phase(), CrossingJudge::Phase::Armed);
    const qint64 armedMs = run.judge.current().armedMs;
    run.feed(3, -10.0);
    run.feed(2, -30.0);
    run.feed(2, -36.0, true); // alarm at the 6th message after arming
    run.feed(3, -5.0, true);
    QVERIFY(run.finished.isEmpty()); // the alarm still goes on
    run.feed(1, 2.0);
    QCOMPARE(run.finished.size(), 1);
    const CrossingRecord& r = run.finished[0];
    QCOMPARE(r.step, 0);
    QCOMPARE(r.result, CrossingResult::Detected);
    QCOMPARE(r.armedMs, armedMs);
    QCOMPARE(*r.toAlarmMs, 6 * Step);
    QCOMPARE(r.peakPercent, 36.0);
    QCOMPARE(r.margin.percent, 50.0);
    QCOMPARE(r.aboveMs, 4 * Step);
    QCOMPARE(r.trace.size(), 11);
    QCOMPARE(r.trace.first(), QPointF(0.1, -10.0));
    QCOMPARE(run.judge.currentStep(), 1);
    QCOMPARE(run.judge.phase(), CrossingJudge::Phase::Resting);
}

void TestCrossing::quietSignalArmsOnlyAfterTheWholeRest() {
    Run run;
    run.quiet(Rest - Step);
    run.feed(1, -25.0); // past the threshold: the rest starts again
    run.quiet(Rest - Step);
    QCOMPARE(run.armings, 0);
    QVERIFY(run.judge.restLeftMs(run.ms).value() > 0);
    run.feed(1, std::nullopt); // no average level: not normal either
    run.quiet(Rest);
    QCOMPARE(run.armings, 1);
    // The key arms at once, resting or not; not while armed.
    Run keyed;
    QVERIFY(keyed.judge.arm(keyed.ms, keyed.wall));
    QVERIFY(!keyed.judge.arm(keyed.ms, keyed.wall));
}

void TestCrossing::windowEndingWithoutAlarmIsAMiss() {
    constexpr qint64 ShortGap = 2000;
    Run run(1);
    run.quiet(Rest);
    run.feed(10, -20.0); // a fall short of the threshold, no alarm
    run.quiet(Window - 1000 - ShortGap - Step);
    run.silence(ShortGap + Step); // a short gap in the link: time alone ends the window
    QCOMPARE(run.finished.size(), 1);
    const CrossingRecord& r = run.finished[0];
    QCOMPARE(r.result, CrossingResult::Missed);
    QVERIFY(!r.toAlarmMs);
    QCOMPARE(r.peakPercent, 20.0);
    QVERIFY(r.margin.db < 0);
    QCOMPARE(r.aboveMs, 0);
    QCOMPARE(run.judge.phase(), CrossingJudge::Phase::Done);

    // A link silent at the window's end (a pause, a loss) judged nothing: voided, repeated.
    Run lost(1);
    lost.quiet(Rest);
    lost.feed(5, -20.0);
    lost.silence(Window);
    QCOMPARE(lost.finished.size(), 1);
    QCOMPARE(lost.finished[0].result, CrossingResult::Voided);
    QCOMPARE(lost.judge.currentStep(), 0);
    QCOMPARE(lost.judge.phase(), CrossingJudge::Phase::Resting);
}

void TestCrossing::alarmOnWhenArmedOrAfterTheWindowDoesNotCount() {
    Run run(2);
    run.feed(1, -50.0, true);
    QVERIFY(run.judge.arm(run.ms, run.wall)); // armed by key during an alarm
    run.feed(int(Window / Step), -50.0, true);
    QCOMPARE(run.finished.size(), 1);
    QCOMPARE(run.finished[0].result, CrossingResult::Missed);
    // An alarm that starts once the window is over is no detection either.
    run.quiet(Rest);
    run.feed(int(Window / Step) - 1, 1.0);
    run.feed(1, -40.0, true);
    QCOMPARE(run.finished.size(), 2);
    QCOMPARE(run.finished[1].result, CrossingResult::Missed);
}

void TestCrossing::voidedCrossingIsRepeated() {
    Run run(2);
    run.quiet(Rest);
    run.feed(2, -30.0);
    QVERIFY(run.judge.voidCrossing(run.ms));
    QCOMPARE(run.judge.currentStep(), 0);
    QVERIFY(!run.judge.voidCrossing(run.ms)); // nothing armed now
    run.quiet(Rest);
    run.feed(1, -40.0, true);
    run.feed(1, 0.0);
    QCOMPARE(run.judge.currentStep(), 1);
    QCOMPARE(run.judge.phase(), CrossingJudge::Phase::Resting);
}

void TestCrossing::longCrossingKeepsABoundedTrace() {
    Run run(1);
    run.judge.start(1, {Rest, 300'000}, run.ms);
    run.quiet(Rest);
    run.feed(2900, -3.0); // almost five minutes of a slow crossing, 10 messages a second
    const CrossingRecord& r = run.judge.current();
    QVERIFY(r.trace.size() < CrossingJudge::TraceLimit);
    QVERIFY(r.trace.size() >= CrossingJudge::TraceLimit / 4);
    QVERIFY(r.trace.last().x() > 280); // the end is there, not only the start
}

void TestCrossing::statisticsPerPointKindAndSection() {
    CrossingPlan plan = DefaultPlan(100);
    plan.points = {PlanPoint{15, {}, {{CrossingKind::Walk, 2}, {CrossingKind::Crawl, 1}}},
                   PlanPoint{50, QStringLiteral("низина"), {{CrossingKind::Walk, 2}}}};
    plan.reserveDb = 3;
    const QList<CrossingStep> steps = StepsOf(plan);
    const QList<CrossingRecord> records{
        record(0, CrossingResult::Detected, 60), // point 1 walk, +8 dB
        record(1, CrossingResult::Voided, 0),    // not counted
        record(1, CrossingResult::Detected, 50), // point 1 walk, +6.4 dB
        record(2, CrossingResult::Missed, 18),   // point 1 crawl, −2.5 dB
        record(3, CrossingResult::Detected, 28), // point 2 walk, +1.3 dB: under the reserve
        record(4, CrossingResult::Detected, 40), // point 2 walk, +4.4 dB
    };
    const CrossingStatistics stats = ComputeStatistics(plan, steps, records);
    QCOMPARE(stats.whole.crossed, 5);
    QCOMPARE(stats.whole.detected, 4);
    QCOMPARE(stats.whole.weakestRecord, 3);
    QCOMPARE(stats.whole.lowerBound, DetectionLowerBound(4, 5));
    QCOMPARE(stats.perPoint.size(), 2);
    QCOMPARE(stats.perPoint[0].tally.detected, 2);
    QCOMPARE(stats.perPoint[0].tally.crossed, 3);
    QVERIFY(stats.perPoint[0].tally.underReserve);
    // Every crossing of point 2 detected, and still flagged: its weakest is under 3 dB.
    QCOMPARE(stats.perPoint[1].tally.detected, 2);
    QCOMPARE(stats.perPoint[1].tally.crossed, 2);
    QCOMPARE(stats.perPoint[1].tally.weakestRecord, 4);
    QVERIFY(stats.perPoint[1].tally.underReserve);
    QCOMPARE(stats.perKind.size(), 3);
    QCOMPARE(stats.perKind[0].tally.crossed, 2);
    QVERIFY(!stats.perKind[0].tally.underReserve);
    QCOMPARE(stats.perKind[1].kind, CrossingKind::Crawl);
    QCOMPARE(stats.perKind[1].tally.detected, 0);
    QCOMPARE(BoundText(stats.perKind[0].tally), QStringLiteral("0,224"));
}

void TestCrossing::csvListsEveryCrossing() {
    CrossingPlan plan = DefaultPlan(100);
    plan.points[0].note = QStringLiteral("низина, у ручья");
    const QList<CrossingStep> steps = StepsOf(plan);
    CrossingRecord detected = record(0, CrossingResult::Detected, 36);
    detected.armedAt = QDateTime(QDate(2025, 12, 11), QTime(11, 5, 7));
    detected.toAlarmMs = 1250;
    detected.aboveMs = 400;
    CrossingRecord missed = record(1, CrossingResult::Missed, 12);
    missed.armedAt = QDateTime(QDate(2025, 12, 11), QTime(11, 6, 0));
    const QList<QByteArray> lines = crossingcsv::Text(plan, steps, {detected, missed}).split('\n');
    QVERIFY(lines[0].startsWith("\xEF\xBB\xBF№,Время,Точка"));
    QCOMPARE(QString::fromUtf8(lines[1]),
             QStringLiteral("1,11:05:07,1,15.00,\"низина, у ручья\",\"в рост, шагом\",1/3,"
                            "обнаружено,1.25,36.00,24.00,50.00,3.52,0.40"));
    QCOMPARE(QString::fromUtf8(lines[2]),
             QStringLiteral("2,11:06:00,1,15.00,\"низина, у ручья\",\"в рост, шагом\",2/3,"
                            "пропуск,,12.00,24.00,-50.00,-6.02,0.00"));
}

void TestCrossing::digestFollowsSettingsNotConditions() {
    DetectorDescription d;
    d.identified = true;
    d.model = QStringLiteral("Ведрис-100");
    d.fields = {{QStringLiteral("Порог БП"), QStringLiteral("код 12, 42.2 %")},
                {QStringLiteral("Режим"), QStringLiteral("Норма")},
                {QStringLiteral("Ур.сигнала"), QStringLiteral("4.444  мВ")},
                {QStringLiteral("Питание"), QStringLiteral("15.5  В")}};
    const QString digest = protocol::SettingsDigest(d);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{4}(-[0-9A-F]{4}){3}$"))
                .match(digest)
                .hasMatch());
    DetectorDescription during = d;
    during.fields[1].second = QStringLiteral("Тревога");
    during.fields[2].second = QStringLiteral("4.102  мВ");
    during.fields[3].second = QStringLiteral("15.1  В");
    QCOMPARE(protocol::SettingsDigest(during), digest);
    DetectorDescription changed = d;
    changed.fields[0].second = QStringLiteral("код 13, 43.8 %");
    changed.settings.sensbp = 13;
    QVERIFY(protocol::SettingsDigest(changed) != digest);

    // The remarks say so only for a change of settings.
    CrossingProtocolData data;
    data.plan = DefaultPlan(100);
    data.steps = StepsOf(data.plan);
    data.digest = digest;
    data.digestAtEnd = protocol::SettingsDigest(during);
    QVERIFY(protocol::AutomaticRemarks(data).filter(QStringLiteral("изменились")).isEmpty());
    data.detector = d;
    data.detectorAtEnd = changed;
    data.digestAtEnd = protocol::SettingsDigest(changed);
    const QStringList remarks =
        protocol::AutomaticRemarks(data).filter(QStringLiteral("изменились"));
    QCOMPARE(remarks.size(), 1);
    QVERIFY2(remarks[0].endsWith(QStringLiteral(": Порог БП: код 12, 42.2 % → код 13, 43.8 %.")),
             qPrintable(remarks[0]));
}

QTEST_GUILESS_MAIN(TestCrossing)
#include "tst_crossing.moc"
