/*
 * Tests for the crossing-check code. Plans are built from a section length, validated, saved and
 * loaded. A judge is fed timed Signal messages: it arms after a quiet rest, watches a window for
 * an alarm, and yields detected, missed or voided records. The rest covers statistics, the CSV,
 * the settings digest, automatic remarks, the plan kept on opening, the points model and the
 * status line. Run owns a judge with a monotonic millisecond count and a wall time that advance
 * together, and every Change goes through take, so armings and finished records add up across
 * calls. Data-driven slots read the columns of their `_data` table with QFETCH.
 */
#include "crossing/CrossingCsv.h"
#include "crossing/CrossingJudge.h"
#include "crossing/CrossingPlan.h"
#include "crossing/CrossingProtocol.h"
#include "crossing/CrossingRun.h"
#include "crossing/CrossingStatistics.h"
#include "crossing/PlanFile.h"
#include "crossing/PlanPointsModel.h"

#include "ScopedUnprivileged.h"
#include "TestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// QTest columns and QFETCH need registered metatypes, so these types can be used in data tables.
Q_DECLARE_METATYPE(CrossingResult)
Q_DECLARE_METATYPE(VoidReason)
Q_DECLARE_METATYPE(RunStatus)

namespace {

// Every fed message and every record() uses this threshold, so peak 48 is twice it: +100 % and
// about +6.02 dB.
constexpr double Bp = 24; // the alarm threshold of the fixtures, percent
// Quiet time in ms the judge needs before it arms; passed to judge.start.
constexpr qint64 Rest = 3000;
// Length in ms of the detection window that follows arming.
constexpr qint64 Window = 5000;
constexpr qint64 Step = 100; // between two Signal messages

// Drives a judge with Signal messages 100 ms apart on a clock of its own.
struct Run {
    // Fed only through Run's helpers, so the clock values it sees only ever grow.
    CrossingJudge judge;
    qint64 ms = 1'591'775; // monotonic, far from zero
    // Moves by the same amounts as ms, so wall-clock stamps in records stay in step with the
    // monotonic times.
    QDateTime wall = QDateTime(QDate(2025, 12, 11), QTime(11, 0));
    // Records carried by any Change passed to take, in the order they closed.
    QList<CrossingRecord> finished;
    // Counts Changes whose armed flag was set; take adds the bool as 0 or 1.
    int armings = 0;

    // Starts a run of `steps` planned crossings with the fixture rest and window; default three.
    explicit Run(int steps = 3) { judge.start(steps, {Rest, Window}); }

    // Every Change from feed and tick must pass through here, or armings and finished miss it.
    void take(const CrossingJudge::Change& c) {
        armings += c.armed;
        if (c.finished)
            finished << *c.finished;
    }
    // `count` messages of this signal and alarm.
    void feed(int count, std::optional<double> signal, bool alarm = false) {
        // Each message first moves both clocks by 100 ms, so the first one lands 100 ms after the
        // current time.
        for (int i = 0; i < count; ++i) {
            ms += Step;
            wall = wall.addMSecs(Step);
            // Message fields in order: monotonic time, signal (nullopt for no level), threshold,
            // alarm flag.
            take(judge.feed({ms, signal, Bp, alarm}, wall));
        }
    }
    // A normal signal for `duration`, counted from its first message.
    void quiet(qint64 duration) { feed(int(duration / Step) + 1, 1.0); }
    // Models a gap with no messages: both clocks jump by the whole duration and the judge gets a
    // single tick at the end, so it only sees the final time.
    void silence(qint64 duration) {
        ms += duration;
        wall = wall.addMSecs(duration);
        take(judge.tick(ms));
    }
};

// Builds a finished record without running a judge. The margin comes from the peak against Bp:
// peak 36 gives +50 %, about +3.52 dB.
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

// Slots without a `_data` twin run once; those with one run once per row.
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
    void silentLinkNeverArms();
    void pauseInsideTheWindow_data();
    void pauseInsideTheWindow();
    void endOfRunVoidsTheCrossingUnderWay();
    void longCrossingKeepsABoundedTrace();
    void statisticsPerPointKindAndSection();
    void csvListsEveryCrossing();
    void digestFollowsSettingsNotConditions();
    void marginAsPrintedIsTheMarginCompared_data();
    void marginAsPrintedIsTheMarginCompared();
    void remarksSayWhatHappened();
    void planOnOpening_data();
    void planOnOpening();
    void pointsModelEditsWithinLimits();
    void statusLine_data();
    void statusLine();
};

// In the 100 m plan the points sit at 15, 50 and 85 m. The 20 m plan's single point is at 10 m,
// half the length.
void TestCrossing::defaultPlanFollowsTheSectionLength() {
    const CrossingPlan plan = DefaultPlan(100);
    QCOMPARE(plan.points.size(), 3);
    QCOMPARE(plan.points[0].distanceM, 15.0);
    QCOMPARE(plan.points[1].distanceM, 50.0);
    QCOMPARE(plan.points[2].distanceM, 85.0);
    // 30 crossings over 3 points; StepsOf makes one step per crossing, so both counts match.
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

// The number in each row picks the case of the switch in planProblems that breaks one thing in a
// valid plan.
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

// Starting from a valid 100 m plan, exactly one problem is present, so the message must name it;
// contains allows more text around it.
void TestCrossing::planProblems() {
    QFETCH(int, change);
    QFETCH(QString, expected);
    CrossingPlan plan = DefaultPlan(100);
    switch (change) {
    case 0:
        // 120 m lies beyond the 100 m section.
        plan.points[1].distanceM = 120;
        break;
    case 1:
        plan.points[0].kinds.clear();
        break;
    case 2:
        // A kind present at a point but with a count of zero is out of limits.
        plan.points[2].kinds[1].count = 0;
        break;
    case 3:
        // A 500 ms window is below the allowed range.
        plan.windowMs = 500;
        break;
    case 4:
        plan.points.clear();
        break;
    case 5:
        // A height of 40 cm is out of limits.
        plan.person.heightCm = 40;
        break;
    }
    const QString problem = PlanProblem(plan);
    QVERIFY2(problem.contains(expected), qPrintable(problem));
}

// Every field is changed from its default, including quotes and non-ASCII text in the site, a
// fractional distance and a non-ASCII file name. Equality after loading shows that none is lost or
// reformatted.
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
    // Save returns an empty string on success and a problem text otherwise.
    QVERIFY(planfile::Save(path, plan).isEmpty());
    const planfile::LoadResult loaded = planfile::Load(path);
    // Load gives either a plan or a problem text; the message shows the problem if loading fails.
    QVERIFY2(loaded.plan, qPrintable(loaded.problem));
    QCOMPARE(*loaded.plan, plan);
}

// Each damaged file is a serialised good plan with one text replacement. The patterns assume
// Serialise writes `"key": value` with one space; if a pattern did not match, the bytes would stay
// valid, loading would succeed and the row would fail.
void TestCrossing::damagedPlanFileIsRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray good = planfile::Serialise(DefaultPlan(100));
    // Half of the JSON text cannot be parsed.
    QTest::newRow("cut short") << good.left(good.size() / 2) << "файл повреждён";
    QTest::newRow("empty") << QByteArray() << "файл повреждён";
    // Valid JSON, but an array instead of a plan object.
    QTest::newRow("not a plan") << QByteArray("[1, 2]") << "не является планом";
    QTest::newRow("unknown kind") << QByteArray(good).replace("\"crawl\"", "\"fly\"")
                                  << "неизвестный вид пересечения «fly»";
    QTest::newRow("distance as text")
        << QByteArray(good).replace("\"distance_m\": 50", "\"distance_m\": \"50\"")
        << "точка 2: поле «distance_m» отсутствует или не число";
    QTest::newRow("beyond the section")
        << QByteArray(good).replace("\"distance_m\": 85", "\"distance_m\": 185")
        << "точка 3: расстояние 185 м вне участка";
    // A format number above the one the loader reads.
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
    // Every refusal names the file in the platform's native separators, so the user can find it.
    QVERIFY2(loaded.problem.contains(QDir::toNativeSeparators(path)), qPrintable(loaded.problem));
    // A missing file says so, with its name too.
    const planfile::LoadResult missing = planfile::Load(dir.filePath(QStringLiteral("нет.json")));
    QVERIFY(!missing.plan);
    QVERIFY2(missing.problem.contains(QStringLiteral("нет.json")), qPrintable(missing.problem));
}

// The directory is left readable and enterable but not writable, so no file in it can be created
// or replaced, and Save must fail.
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
        // The failing Save runs while this object exists; the block limits its lifetime to that
        // one call.
        ScopedUnprivileged unprivileged;
        problem = planfile::Save(path, changed);
    }
    // Write permission is restored before anything is asserted, so QTemporaryDir can still remove
    // the directory even if a check fails.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(problem.contains(QStringLiteral("Не удалось сохранить план проверки")),
             qPrintable(problem));
    QVERIFY2(problem.contains(QDir::toNativeSeparators(path)), qPrintable(problem));
    // The failed Save left the earlier plan in place, and it still loads.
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
    // With nothing detected, or nothing crossed, the bound is 0.
    QTest::newRow("none detected") << 0 << 10 << 0.0;
    QTest::newRow("nothing crossed") << 0 << 0 << 0.0;
}

void TestCrossing::lowerBound() {
    QFETCH(int, detected);
    QFETCH(int, crossed);
    QFETCH(double, bound);
    // Tolerance 1e-6; the failure message prints the computed bound to 8 decimals.
    QVERIFY2(std::abs(DetectionLowerBound(detected, crossed) - bound) < 1e-6,
             qPrintable(QString::number(DetectionLowerBound(detected, crossed), 'f', 8)));
}

void TestCrossing::margin_data() {
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("db");
    // percent = (peak/threshold − 1)·100 and dB = 20·log10(peak/threshold): 48/24 = 2 gives 100 %
    // and 6.0206 dB.
    QTest::newRow("twice the threshold") << 48.0 << 100.0 << 6.0206;
    QTest::newRow("just at it") << 24.0 << 0.0 << 0.0;
    QTest::newRow("half of it") << 12.0 << -50.0 << -6.0206;
    // A zero peak would give −∞ dB, so MarginFloorDb is expected.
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
    // quiet(Rest) feeds 31 messages of 1.0 spanning exactly 3000 ms, which is enough to arm.
    Run run;
    run.quiet(Rest);
    QCOMPARE(run.armings, 1);
    QCOMPARE(run.judge.phase(), CrossingJudge::Phase::Armed);
    // Saved so the record can be checked to keep the arming time.
    const qint64 armedMs = run.judge.current().armedMs;
    run.feed(3, -10.0);
    run.feed(2, -30.0);
    // These are messages 6 and 7 after arming, at +600 ms, so toAlarmMs is 600.
    run.feed(2, -36.0, true); // alarm at the 6th message after arming
    run.feed(3, -5.0, true);
    QVERIFY(run.finished.isEmpty()); // the alarm still goes on
    // A normal signal with no alarm closes the crossing.
    run.feed(1, 2.0);
    QCOMPARE(run.finished.size(), 1);
    const CrossingRecord& r = run.finished[0];
    QCOMPARE(r.step, 0);
    QCOMPARE(r.result, CrossingResult::Detected);
    QCOMPARE(r.armedMs, armedMs);
    // Time from arming to the first alarm message.
    QCOMPARE(*r.toAlarmMs, 6 * Step);
    // The signal falls as negative percents; the peak is the deepest fall, 36, and 36/24 gives the
    // +50 % margin.
    QCOMPARE(r.peakPercent, 36.0);
    QCOMPARE(r.margin.percent, 50.0);
    // The first −30 at +400 ms is past 24, and the −5 at +800 ms is back under it: 400 ms above.
    QCOMPARE(r.aboveMs, 4 * Step);
    // The trace holds all 11 messages since arming. x is seconds since arming, so the first
    // message is at 0.1 s.
    QCOMPARE(r.trace.size(), 11);
    QCOMPARE(r.trace.first(), QPointF(0.1, -10.0));
    // One record closed: the judge moves to the next planned step and rests again.
    QCOMPARE(run.judge.currentStep(), 1);
    QCOMPARE(run.judge.phase(), CrossingJudge::Phase::Resting);
}

void TestCrossing::quietSignalArmsOnlyAfterTheWholeRest() {
    // 30 quiet messages span only 2900 ms, 100 ms short of the rest.
    Run run;
    run.quiet(Rest - Step);
    run.feed(1, -25.0); // past the threshold: the rest starts again
    run.quiet(Rest - Step);
    QCOMPARE(run.armings, 0);
    // restLeftMs returns an optional; here it holds time still to wait.
    QVERIFY(run.judge.restLeftMs(run.ms).value() > 0);
    run.feed(1, std::nullopt); // no average level: not normal either
    // The full rest is counted again, and this time it arms.
    run.quiet(Rest);
    QCOMPARE(run.armings, 1);
    // The key arms at once while resting with the link alive; not while armed.
    Run keyed;
    // A fresh judge has had no message, so the key cannot arm it.
    QVERIFY(!keyed.judge.arm(keyed.ms, keyed.wall)); // nothing heard yet: nothing is watched
    keyed.feed(1, -30.0);
    // One message is enough for the key, even with a signal past the threshold.
    QVERIFY(keyed.judge.arm(keyed.ms, keyed.wall));
    // Already armed, so a second press does nothing and returns false.
    QVERIFY(!keyed.judge.arm(keyed.ms, keyed.wall));
}

// While the link is silent nothing arms, neither the rest's time nor the key; the rest counts
// again from the first quiet message after the link is back.
void TestCrossing::silentLinkNeverArms() {
    // 26 quiet messages span 2500 ms, so the rest has not yet passed.
    Run run;
    run.quiet(Rest - 500);
    run.silence(CrossingJudge::LinkPauseMs - 100); // not yet a pause: the key still arms
    // Alive after LinkPauseMs − 100 ms without messages.
    QVERIFY(run.judge.linkAlive(run.ms));
    run.silence(200);
    // 100 ms past LinkPauseMs since the last message: now a pause.
    QVERIFY(run.judge.linkPaused());
    // While paused no rest time is reported: the count is stopped.
    QVERIFY(!run.judge.restLeftMs(run.ms));
    run.silence(Rest); // the rest's time has long passed
    QCOMPARE(run.armings, 0);
    // Paused, so the key is refused too.
    QVERIFY(!run.judge.arm(run.ms, run.wall));
    QCOMPARE(run.judge.phase(), CrossingJudge::Phase::Resting);
    // 30 quiet messages, 2900 ms: the rest restarts from the first message after the link returns.
    run.quiet(Rest - Step);
    QCOMPARE(run.armings, 0);
    QVERIFY(!run.judge.linkPaused());
    run.feed(1, 1.0);
    // The 31st message completes 3000 ms of quiet and arms.
    QCOMPARE(run.armings, 1);
    QCOMPARE(run.judge.pauses().size(), 1);
    // A record index of −1: the pause fell in no crossing.
    QCOMPARE(run.judge.pauses()[0].record, -1);
}

void TestCrossing::windowEndingWithoutAlarmIsAMiss() {
    constexpr qint64 ShortGap = 2000;
    // A single planned crossing, so the judge is done after one verdict.
    Run run(1);
    run.quiet(Rest);
    run.feed(10, -20.0); // a fall short of the threshold, no alarm
    // Twenty quiet messages end at +3000 ms after arming: 1000 ms of −20, then 2000 ms of quiet.
    run.quiet(Window - 1000 - ShortGap - Step);
    // The clock jumps to +5100, past the 5000 ms window, but the 2100 ms gap is shorter than a
    // pause, so no verdict yet.
    run.silence(ShortGap + Step); // a short gap in the link over the window's end
    QVERIFY(run.finished.isEmpty());
    QVERIFY(run.judge.awaitingVerdict(run.ms)); // the next message says the link was alive
    // A message after the gap shows the link was alive at the window's end, so the window is
    // judged as a miss.
    run.feed(1, 1.0);
    QCOMPARE(run.finished.size(), 1);
    const CrossingRecord& r = run.finished[0];
    QCOMPARE(r.result, CrossingResult::Missed);
    QVERIFY(!r.toAlarmMs);
    QCOMPARE(r.peakPercent, 20.0);
    // A peak of 20 is under 24, so the margin in dB is negative.
    QVERIFY(r.margin.db < 0);
    QCOMPARE(r.aboveMs, 0);
    QCOMPARE(run.judge.phase(), CrossingJudge::Phase::Done);

    // A link silent at the window's end (a pause, a loss) judged nothing: voided, repeated.
    Run lost(1);
    lost.quiet(Rest);
    lost.feed(5, -20.0);
    // 5000 ms of silence runs over the window's end and is long enough to be a pause.
    lost.silence(Window);
    QCOMPARE(lost.finished.size(), 1);
    QCOMPARE(lost.finished[0].result, CrossingResult::Voided);
    QCOMPARE(lost.finished[0].voidReason, VoidReason::LinkSilent);
    // A voided crossing keeps the same step, so it is crossed again.
    QCOMPARE(lost.judge.currentStep(), 0);
    QCOMPARE(lost.judge.phase(), CrossingJudge::Phase::Resting);
}

void TestCrossing::alarmOnWhenArmedOrAfterTheWindowDoesNotCount() {
    // The first message already carries the alarm.
    Run run(2);
    run.feed(1, -50.0, true);
    QVERIFY(run.judge.arm(run.ms, run.wall)); // armed by key during an alarm
    // 50 messages to +5000 ms keep the alarm on, yet it was on at arming and the crossing is a
    // miss.
    run.feed(int(Window / Step), -50.0, true);
    QCOMPARE(run.finished.size(), 1);
    QCOMPARE(run.finished[0].result, CrossingResult::Missed);
    // An alarm that starts once the window is over is no detection either.
    run.quiet(Rest);
    run.feed(int(Window / Step) - 1, 1.0);
    // 49 quiet messages reach +4900; this alarm comes at exactly +5000, the window's end, and is
    // too late.
    run.feed(1, -40.0, true);
    QCOMPARE(run.finished.size(), 2);
    QCOMPARE(run.finished[1].result, CrossingResult::Missed);
}

// Voided by Del: kept whole (its time past the threshold up to the key) and repeated.
void TestCrossing::voidedCrossingIsRepeated() {
    // Two steps, so the void can be seen to repeat step 0 before step 1 is reached.
    Run run(2);
    run.quiet(Rest);
    run.feed(3, -30.0);
    // The key comes 50 ms after the last message, with no new message.
    run.ms += 50;
    const std::optional<CrossingRecord> voided = run.judge.voidCrossing(run.ms);
    QVERIFY(voided);
    QCOMPARE(voided->result, CrossingResult::Voided);
    QCOMPARE(voided->voidReason, VoidReason::Engineer);
    QCOMPARE(voided->peakPercent, 30.0);
    // Above the threshold from the first −30 at +100 ms to the key at +350 ms: 250 ms.
    QCOMPARE(voided->aboveMs, 2 * Step + 50);
    QCOMPARE(run.judge.currentStep(), 0);
    // Nothing is armed after a void, so a second press returns nothing.
    QVERIFY(!run.judge.voidCrossing(run.ms)); // nothing armed now
    run.quiet(Rest);
    run.feed(1, -40.0, true);
    run.feed(1, 0.0);
    // The repeated step 0 was detected, so step 1 is next.
    QCOMPARE(run.judge.currentStep(), 1);
    QCOMPARE(run.judge.phase(), CrossingJudge::Phase::Resting);
}

void TestCrossing::pauseInsideTheWindow_data() {
    // Times in these rows are ms after arming. The window is 5000 ms, and any silence over
    // LinkPauseMs is a pause.
    QTest::addColumn<qint64>("silentFrom"); // after arming
    QTest::addColumn<qint64>("silentFor");
    QTest::addColumn<qint64>("alarmAt"); // the detector alarms for AlarmMs; -1: never
    QTest::addColumn<bool>("ticks");     // time is looked at during the silence
    QTest::addColumn<CrossingResult>("result");
    QTest::addColumn<VoidReason>("reason");
    QTest::addColumn<bool>("incomplete");
    QTest::addColumn<int>("pauses");
    using R = CrossingResult;
    using V = VoidReason;
    // Silence from +500 to +3700 ms; the alarm at +1000 to +1600 ms falls wholly inside it.
    QTest::newRow("silent 0.5 s after arming for 3.2 s, the alarm unheard in it")
        << 500LL << 3200LL << 1000LL << true << R::Voided << V::LinkSilent << true << 1;
    QTest::newRow("the same, seen only by the message after it")
        << 500LL << 3200LL << 1000LL << false << R::Voided << V::LinkSilent << true << 1;
    // The alarm starts at +200 ms and is heard at +200, +300 and +400 ms before the silence at
    // +500 ms.
    QTest::newRow("the alarm before the pause: detected, peak incomplete")
        << 500LL << 3200LL << 200LL << true << R::Detected << V::None << true << 1;
    // Silence from +4000 to +7000 ms runs over the window's end at +5000 ms.
    QTest::newRow("silent from 1 s before the window's end, into a pause")
        << 4000LL << 3000LL << -1LL << true << R::Voided << V::LinkSilent << true << 1;
    // Silence from +500 to +2500 ms is too short for a pause, and no alarm ever comes.
    QTest::newRow("a 2-s gap is no pause: the window's end is a miss")
        << 500LL << 2000LL << -1LL << true << R::Missed << V::None << false << 0;
    QTest::newRow("a 2-s gap over the window's end: a miss once a message comes")
        << 4000LL << 2000LL << -1LL << true << R::Missed << V::None << false << 0;
}

// The link falls silent inside a crossing's window while the detector's own alarm, if any,
// never reaches the judge: the window saw nothing, so it judges nothing, unless the alarm came
// before the silence.
void TestCrossing::pauseInsideTheWindow() {
    // Each loop pass sets ms directly from the arming time rather than through feed, so silent
    // steps simply skip messages. When ticks is set, the judge sees time pass during the silence;
    // otherwise it learns of the gap only from the next message.
    QFETCH(qint64, silentFrom);
    QFETCH(qint64, silentFor);
    QFETCH(qint64, alarmAt);
    QFETCH(bool, ticks);
    QFETCH(CrossingResult, result);
    QFETCH(VoidReason, reason);
    QFETCH(bool, incomplete);
    QFETCH(int, pauses);
    constexpr qint64 AlarmMs = 600;
    constexpr double Fall = 40;
    Run run(2);
    run.quiet(Rest);
    QCOMPARE(run.judge.phase(), CrossingJudge::Phase::Armed);
    const qint64 armed = run.ms;
    // Runs to 3000 ms past the window, far enough for every row to reach one verdict.
    for (qint64 t = Step; t <= Window + 3000; t += Step) {
        run.ms = armed + t;
        run.wall = run.wall.addMSecs(Step);
        // An alarm message carries the fall of 40; every other message carries 1.0.
        const bool alarm = alarmAt >= 0 && t >= alarmAt && t < alarmAt + AlarmMs;
        if (t >= silentFrom && t < silentFrom + silentFor) {
            if (ticks)
                run.take(run.judge.tick(run.ms));
            continue;
        }
        run.take(run.judge.feed({run.ms, alarm ? -Fall : 1.0, Bp, alarm}, run.wall));
    }
    QCOMPARE(run.finished.size(), 1);
    const CrossingRecord& r = run.finished[0];
    QCOMPARE(r.result, result);
    QCOMPARE(r.voidReason, reason);
    QCOMPARE(r.peakIncomplete, incomplete);
    // A voided crossing stays on step 0; a judged one moves on to step 1.
    QCOMPARE(run.judge.currentStep(), result == CrossingResult::Voided ? 0 : 1);
    QCOMPARE(run.judge.pauses().size(), pauses);
    if (pauses == 1) {
        const LinkPause& pause = run.judge.pauses()[0];
        QCOMPARE(pause.record, 0);
        // The pause spans from the last message before the silence to the first message after it.
        QCOMPARE(pause.fromMs, armed + silentFrom - Step); // the last message before it
        QCOMPARE(*pause.toMs, armed + silentFrom + silentFor);
    }
    // Only what was heard before the pause counts, here the 40 of the early alarm messages.
    if (incomplete && result == CrossingResult::Detected)
        QCOMPARE(r.peakPercent, Fall);
}

void TestCrossing::endOfRunVoidsTheCrossingUnderWay() {
    Run run;
    run.quiet(Rest);
    run.feed(2, -30.0);
    // stop closes the crossing under way and returns it as a record.
    const std::optional<CrossingRecord> last = run.judge.stop(run.ms);
    QVERIFY(last);
    QCOMPARE(last->result, CrossingResult::Voided);
    QCOMPARE(last->voidReason, VoidReason::RunEnded);
    // Above from the first −30 at +100 ms to stop at +200 ms.
    QCOMPARE(last->aboveMs, Step);
    QCOMPARE(run.judge.phase(), CrossingJudge::Phase::Idle);
    // After stop, neither new messages nor alarms are judged.
    run.feed(5, -30.0, true); // nothing more is judged
    QVERIFY(run.finished.isEmpty());
}

void TestCrossing::longCrossingKeepsABoundedTrace() {
    Run run(1);
    // A five-minute window, so a long crossing stays open.
    run.judge.start(1, {Rest, 300'000});
    run.quiet(Rest);
    // 2900 messages span 290 s after arming.
    run.feed(2900, -3.0); // almost five minutes of a slow crossing, 10 messages a second
    const CrossingRecord& r = run.judge.current();
    // The trace is thinned rather than cut off: it stays below TraceLimit but keeps at least a
    // quarter of it.
    QVERIFY(r.trace.size() < CrossingJudge::TraceLimit);
    QVERIFY(r.trace.size() >= CrossingJudge::TraceLimit / 4);
    // x is in seconds, so the latest kept point is past 280 s.
    QVERIFY(r.trace.last().x() > 280); // the end is there, not only the start
}

void TestCrossing::statisticsPerPointKindAndSection() {
    CrossingPlan plan = DefaultPlan(100);
    // Steps: point 1 walk twice and crawl once, then point 2 walk twice, so five steps, 0 to 4.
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
    // The voided record is skipped, leaving 5 crossed and 4 detected.
    const CrossingStatistics stats = ComputeStatistics(plan, steps, records);
    QCOMPARE(stats.whole.crossed, 5);
    QCOMPARE(stats.whole.detected, 4);
    // weakestRecord indexes the records list, not the steps: entry 3 is the miss at peak 18.
    QCOMPARE(stats.whole.weakestRecord, 3);
    QCOMPARE(stats.whole.lowerBound, DetectionLowerBound(4, 5));
    QCOMPARE(stats.perPoint.size(), 2);
    QCOMPARE(stats.perPoint[0].tally.detected, 2);
    QCOMPARE(stats.perPoint[0].tally.crossed, 3);
    // The miss on point 1 at −2.5 dB is under the 3 dB reserve.
    QVERIFY(stats.perPoint[0].tally.underReserve);
    // Every crossing of point 2 detected, and still flagged: its weakest is under 3 dB.
    QCOMPARE(stats.perPoint[1].tally.detected, 2);
    QCOMPARE(stats.perPoint[1].tally.crossed, 2);
    // Entry 4, peak 28 (about +1.3 dB), is point 2's weakest.
    QCOMPARE(stats.perPoint[1].tally.weakestRecord, 4);
    QVERIFY(stats.perPoint[1].tally.underReserve);
    // Here the entries follow the plan's three point-and-kind pairs in step order: point 1 walk,
    // point 1 crawl, point 2 walk.
    QCOMPARE(stats.perKind.size(), 3);
    QCOMPARE(stats.perKind[0].tally.crossed, 2);
    QVERIFY(!stats.perKind[0].tally.underReserve);
    QCOMPARE(stats.perKind[1].kind, CrossingKind::Crawl);
    QCOMPARE(stats.perKind[1].tally.detected, 0);
    // Point 1 walk: 2 of 2 detected gives 0.05^(1/2) ≈ 0.2236, printed with a decimal comma to
    // three places.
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
    // The rows checked below show the step as pass/total (1/3, 2/3), the note quoted because it
    // contains a comma, and numbers with a decimal point to two places.
    const QList<QByteArray> lines =
        crossingcsv::Text(plan, steps, {detected, missed}, QStringLiteral("3F2A-91C0-77DE-0B14"))
            .split('\n');
    QVERIFY(lines[0].startsWith("\xEF\xBB\xBF№,Время,Точка"));
    QVERIFY(lines[0].endsWith(",Требуемый запас (дБ),Отпечаток настроек"));
    // The detection row: time to alarm 1250 ms is printed as 1.25 s, above 400 ms as 0.40 s, and
    // 20·log10(36/24) ≈ 3.52 dB.
    QCOMPARE(
        QString::fromUtf8(lines[1]),
        QStringLiteral("1,11:05:07,1,15.00,\"низина, у ручья\",\"в рост, шагом\",1/3,"
                       "обнаружено,1.25,36.00,24.00,50.00,3.52,0.40,3.00,3F2A-91C0-77DE-0B14"));
    // A miss leaves the time-to-alarm column empty; 12 against 24 gives −50 % and −6.02 dB.
    QCOMPARE(QString::fromUtf8(lines[2]),
             QStringLiteral("2,11:06:00,1,15.00,\"низина, у ручья\",\"в рост, шагом\",2/3,"
                            "пропуск,,12.00,24.00,-50.00,-6.02,0.00,3.00,3F2A-91C0-77DE-0B14"));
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
    // Four groups of four uppercase hex digits joined by hyphens.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{4}(-[0-9A-F]{4}){3}$"))
                .match(digest)
                .hasMatch());
    // Only fields that change while the detector runs (mode, signal level, supply) differ here, so
    // the digest must not change.
    DetectorDescription during = d;
    during.fields[1].second = QStringLiteral("Тревога");
    during.fields[2].second = QStringLiteral("4.102  мВ");
    during.fields[3].second = QStringLiteral("15.1  В");
    QCOMPARE(protocol::SettingsDigest(during), digest);
    // Both the threshold field text and settings.sensbp change here, so the test cannot tell which
    // one the digest reacts to.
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
    // Equal digests produce no remark about changed settings.
    QVERIFY(protocol::AutomaticRemarks(data).filter(QStringLiteral("изменились")).isEmpty());
    data.detector = d;
    data.detectorAtEnd = changed;
    data.digestAtEnd = protocol::SettingsDigest(changed);
    const QStringList remarks =
        protocol::AutomaticRemarks(data).filter(QStringLiteral("изменились"));
    QCOMPARE(remarks.size(), 1);
    // The remark names the field and shows its value at the start, then at the end.
    QVERIFY2(remarks[0].endsWith(QStringLiteral(": Порог БП: код 12, 42.2 % → код 13, 43.8 %.")),
             qPrintable(remarks[0]));
}

void TestCrossing::marginAsPrintedIsTheMarginCompared_data() {
    QTest::addColumn<double>("marginDb");
    QTest::addColumn<double>("reserveDb");
    QTest::addColumn<QString>("remark"); // empty: none
    // Margins are printed to one decimal, and the comparison with the reserve uses the printed
    // value: 2.97 is printed 3,0, which is not under 3,0.
    QTest::newRow("2.97 dB is printed 3,0: not under 3,0") << 2.97 << 3.0 << QString();
    QTest::newRow("2.94 dB is printed 2,9: under 3,0")
        << 2.94 << 3.0
        << QStringLiteral("Точка 1 · 50 м: наименьший запас 2,9 дБ меньше требуемых 3,0 дБ.");
    // −0.04 dB rounds to 0,0 with no minus sign and is not under a zero reserve.
    QTest::newRow("−0.04 dB is printed 0,0, never −0,0") << -0.04 << 0.0 << QString();
    QTest::newRow("−0.06 dB is under a reserve of none")
        << -0.06 << 0.0
        << QStringLiteral("Точка 1 · 50 м: наименьший запас -0,1 дБ меньше требуемых 0,0 дБ.");
}

// What the remark and the flag compare is what they print.
void TestCrossing::marginAsPrintedIsTheMarginCompared() {
    QFETCH(double, marginDb);
    QFETCH(double, reserveDb);
    QFETCH(QString, remark);
    CrossingProtocolData d;
    d.plan = DefaultPlan(100);
    d.plan.points = {PlanPoint{50, {}, {{CrossingKind::Walk, 1}}}};
    d.plan.reserveDb = reserveDb;
    d.steps = StepsOf(d.plan);
    // The peak is chosen to give exactly marginDb: 24·10^(dB/20), e.g. 2.97 dB gives about 33.78.
    d.records = {record(0, CrossingResult::Detected, Bp * std::pow(10.0, marginDb / 20))};
    d.statistics = ComputeStatistics(d.plan, d.steps, d.records);
    // The statistics flag must agree with whether a remark is expected.
    QCOMPARE(d.statistics.perPoint[0].tally.underReserve, !remark.isEmpty());
    const QStringList said = protocol::AutomaticRemarks(d).filter(QStringLiteral("запас"));
    QCOMPARE(said, remark.isEmpty() ? QStringList() : QStringList{remark});
    // DbText never prints a negative zero.
    QVERIFY(!DbText(marginDb).startsWith(QStringLiteral("-0,0")));
}

// Every remark says what happened and to which crossing: why each void, the detections a
// pause cut short, every pause with its times, how the run ended, the end's fingerprint.
void TestCrossing::remarksSayWhatHappened() {
    CrossingProtocolData d;
    d.plan = DefaultPlan(100);
    // One point with five walks: steps 0 to 4.
    d.plan.points = {PlanPoint{50, {}, {{CrossingKind::Walk, 5}}}};
    d.steps = StepsOf(d.plan);
    const QDateTime at(QDate(2025, 12, 11), QTime(11, 0));
    d.start = at;
    d.end = at.addSecs(600);
    d.endMs = 1'000'000;
    d.ending = RunEnding::ProgramClosed;
    CrossingRecord byKey = record(1, CrossingResult::Voided, 10);
    byKey.voidReason = VoidReason::Engineer;
    CrossingRecord bySilence = record(1, CrossingResult::Voided, 5);
    bySilence.voidReason = VoidReason::LinkSilent;
    CrossingRecord cutShort = record(2, CrossingResult::Detected, 40);
    cutShort.peakIncomplete = true;
    CrossingRecord unfinished = record(4, CrossingResult::Voided, 3);
    unfinished.voidReason = VoidReason::RunEnded;
    // Remarks number records by their position in this list, from 1, so byKey is № 2, bySilence №
    // 3, cutShort № 5, the miss № 6 and unfinished № 7.
    d.records = {record(0, CrossingResult::Detected, 48),
                 byKey,
                 bySilence,
                 record(1, CrossingResult::Detected, 48),
                 cutShort,
                 record(3, CrossingResult::Missed, 12),
                 unfinished};
    // The weakest counted crossing is the miss at 12 (−6.0 dB), which is under the reserve named
    // in the remark.
    d.statistics = ComputeStatistics(d.plan, d.steps, d.records);
    // A pause's last field is an index into records: 2 is № 3 and 4 is № 5. Durations: 905200 −
    // 900000 = 5.2 s and 913900 − 910000 = 3.9 s. The open pause runs to endMs: 1000000 − 980000 =
    // 20.0 s.
    d.pauses = {LinkPause{900'000, at.addSecs(100), 905'200, at.addSecs(105), 2},
                LinkPause{910'000, at.addSecs(200), 913'900, at.addSecs(204), 4},
                LinkPause{980'000, at.addSecs(580), std::nullopt, {}, -1}};
    d.digest = QStringLiteral("3F2A-91C0-77DE-0B14");
    d.digestAtEnd = d.digest;
    const QStringList remarks = protocol::AutomaticRemarks(d);
    // "4 of 5" counts steps 0 to 3 as done; step 4 closed only as voided at run end.
    const QStringList expected{
        QStringLiteral("Проверка прервана: программа закрыта в 11:10:00: выполнено 4 из 5 "
                       "пересечений по плану."),
        QStringLiteral("Пересечений меньше 10, рекомендуемых для участка 100 м."),
        QStringLiteral("Пропусков: 1 (№ 6)."),
        QStringLiteral("Точка 1 · 50 м: наименьший запас -6,0 дБ меньше требуемых 3,0 дБ."),
        QStringLiteral("Отменено инженером (клавиша Del) и повторено пересечений: 1 (№ 2)."),
        QStringLiteral("Отменено из-за паузы связи с извещателем и повторено пересечений: 1 "
                       "(№ 3)."),
        QStringLiteral("Не завершено к концу проверки и не засчитано: 1 (№ 7)."),
        QStringLiteral("Засчитано по тревоге, пришедшей до паузы связи; пик и время выше порога "
                       "неполные: № 5."),
        QStringLiteral("Связь с извещателем прерывалась (пауза дольше 2,5 с): 11:01:40–11:01:45 "
                       "(5,2 с; пересечение № 3 отменено и повторено); 11:03:20–11:03:24 "
                       "(3,9 с; пересечение № 5 засчитано по тревоге до паузы); "
                       "11:09:40–до конца проверки (20,0 с)."),
    };
    QCOMPARE(remarks, expected);
    // A run closed by the program's closing counts as interrupted.
    QVERIFY(d.interrupted());
    QCOMPARE(protocol::DigestAtEndText(d),
             QStringLiteral("3F2A-91C0-77DE-0B14 — совпадает с отпечатком в начале"));
    // With no digest at the end, the end text says so and the last remark says the detector was
    // not identified at the end.
    d.digestAtEnd.clear();
    QVERIFY(protocol::DigestAtEndText(d).startsWith(QStringLiteral("не получен")));
    QVERIFY(protocol::AutomaticRemarks(d).last().startsWith(
        QStringLiteral("В конце проверки извещатель не опознан")));
    // The ending kind alone changes the wording of the first remark.
    d.ending = RunEnding::Terminated;
    QVERIFY(protocol::AutomaticRemarks(d)[0].startsWith(
        QStringLiteral("Проверка прервана: программа завершена системой в 11:10:00")));
}

void TestCrossing::planOnOpening_data() {
    QTest::addColumn<int>("edit");
    QTest::addColumn<double>("detectorM"); // 0: no detector
    QTest::addColumn<bool>("follows");
    // Each edit the engineer can make; reopening keeps it. An untouched plan follows.
    QTest::newRow("untouched follows the detector") << 0 << 140.0 << true;
    QTest::newRow("the rest") << 1 << 140.0 << false;
    QTest::newRow("the window") << 2 << 140.0 << false;
    QTest::newRow("the reserve") << 3 << 140.0 << false;
    QTest::newRow("the height") << 4 << 140.0 << false;
    QTest::newRow("the weight") << 5 << 140.0 << false;
    QTest::newRow("the length") << 6 << 140.0 << false;
    QTest::newRow("a point's distance") << 7 << 140.0 << false;
    QTest::newRow("a point's note") << 8 << 140.0 << false;
    QTest::newRow("no detector") << 0 << 0.0 << false;
    QTest::newRow("a detector's length outside the plan's limits") << 0 << 5.0 << false;
    QTest::newRow("the same length: nothing to change") << 0 << 100.0 << false;
}

void TestCrossing::planOnOpening() {
    QFETCH(int, edit);
    QFETCH(double, detectorM);
    QFETCH(bool, follows);
    // made is the plan as created and shown the one on screen; only an unchanged shown plan may
    // follow the detector's length.
    CrossingPlan made = DefaultPlan(100);
    made.person = {180, 80};
    CrossingPlan shown = made;
    switch (edit) {
    case 1:
        shown.restMs = 12000;
        break;
    case 2:
        shown.windowMs = 9000;
        break;
    case 3:
        shown.reserveDb = 4.5;
        break;
    case 4:
        shown.person.heightCm = 190;
        break;
    case 5:
        shown.person.weightKg = 95;
        break;
    case 6:
        shown.sectionLengthM = 120;
        break;
    case 7:
        shown.points[1].distanceM = 47.5;
        break;
    case 8:
        shown.points[0].note = QStringLiteral("низина");
        break;
    }
    // A zero in a row means no detector length is known.
    const std::optional<double> detector =
        detectorM > 0 ? std::optional<double>(detectorM) : std::nullopt;
    // Returns a new plan only when the shown plan is untouched and a known length within limits
    // differs from the current 100 m; otherwise nothing.
    const std::optional<CrossingPlan> fresh = PlanOnOpening(shown, made, detector);
    QCOMPARE(bool(fresh), follows);
    if (follows) {
        // One rule with the button "По длине участка": everything but the points is kept.
        QCOMPARE(*fresh, PlanForSection(shown, detectorM));
        // Section length and points come from the detector's length, while person, rest and the
        // other settings stay as shown.
        QCOMPARE(fresh->sectionLengthM, detectorM);
        QCOMPARE(fresh->points, DefaultPlan(detectorM).points);
        QCOMPARE(fresh->person, shown.person);
        QCOMPARE(fresh->restMs, shown.restMs);
    }
}

void TestCrossing::pointsModelEditsWithinLimits() {
    PlanPointsModel model;
    const CrossingPlan plan = DefaultPlan(100);
    // The model reads points in and gives them back unchanged.
    model.setPoints(plan.points);
    QCOMPARE(model.points(), plan.points);
    QCOMPARE(model.crossingCount(), 30);
    const QModelIndex distance = model.index(1, PlanPointsModel::DistanceColumn);
    // The fourth kind column holds crawl.
    const QModelIndex crawl = model.index(1, PlanPointsModel::FirstKindColumn + 3);
    QCOMPARE(PlanPointsModel::kindOfColumn(crawl.column()), CrossingKind::Crawl);
    QVERIFY(model.setData(distance, 47.5));
    // A negative distance is refused, and the stored value is unchanged.
    QVERIFY(!model.setData(distance, -1.0));
    QVERIFY(!model.setData(distance, planlimits::MaxSectionM + 1));
    // A count of zero is accepted: the kind stays in the point's list, but no crossing is counted
    // for it.
    QVERIFY(model.setData(crawl, 0)); // the kind is not crossed there
    QVERIFY(!model.setData(crawl, planlimits::MaxCount + 1));
    QVERIFY(model.setData(model.index(0, PlanPointsModel::NoteColumn), QStringLiteral("овраг")));
    const QList<PlanPoint> points = model.points();
    QCOMPARE(points[1].distanceM, 47.5);
    QCOMPARE(points[1].kinds.size(), 4);
    QCOMPARE(points[0].note, QStringLiteral("овраг"));
    // The middle point's crawl count was 1, so 30 becomes 29.
    QCOMPARE(model.crossingCount(), 29);
    model.removePoint(0);
    // After removing one of three points and adding one, there are three rows; the new one is
    // last.
    model.addPoint(PlanPoint{10, {}, {{CrossingKind::Run, 2}}});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.points().last().kinds, (QList<KindCount>{{CrossingKind::Run, 2}}));
}

void TestCrossing::statusLine_data() {
    QTest::addColumn<RunStatus>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tone");
    using Tone = StatusLine::Tone;
    using Phase = CrossingJudge::Phase;
    // Most rows below copy an earlier status and change a few fields, so the order of the rows
    // matters.
    const QDateTime since(QDate(2025, 12, 11), QTime(11, 5, 7));
    RunStatus armed;
    armed.running = true;
    armed.phase = Phase::Armed;
    armed.linkAlive = true;
    armed.windowLeftMs = 3200;
    // 3200 ms of window left is shown as 4 s: the seconds are rounded up.
    QTest::newRow("armed") << armed << "ПЕРЕСЕКАЙТЕ: окно обнаружения ещё 4 с" << int(Tone::Go);
    RunStatus paused = armed;
    paused.phase = Phase::Resting;
    paused.linkAlive = false;
    paused.linkPaused = true;
    paused.pausedSince = since;
    // A pause that voided the crossing under way says the crossing will be repeated.
    paused.pauseCut = CrossingResult::Voided;
    QTest::newRow("paused in a window")
        << paused
        << "НЕТ СВЯЗИ С ИЗВЕЩАТЕЛЕМ с 11:05:07: пересечение отменено и будет повторено; отсчёт "
           "остановлен до возвращения связи"
        << int(Tone::Warning);
    // Without a cut crossing, the pause text during a rest only says the count is stopped.
    paused.pauseCut.reset();
    paused.restLeftMs = 1000; // a rest under way is held too
    QTest::newRow("paused while resting")
        << paused << "НЕТ СВЯЗИ С ИЗВЕЩАТЕЛЕМ с 11:05:07: отсчёт остановлен до возвращения связи"
        << int(Tone::Warning);
    RunStatus waiting = armed;
    waiting.awaitingVerdict = true;
    // Armed, but past the window and waiting for the message that decides it.
    QTest::newRow("window over, verdict awaited")
        << waiting << "Окно обнаружения закрыто: ждём сообщение извещателя" << int(Tone::Plain);
    RunStatus resting = armed;
    resting.phase = Phase::Resting;
    resting.restLeftMs = 12100;
    // 12100 ms is shown as 13 s: rounded up.
    QTest::newRow("resting") << resting << "Пауза: следующее пересечение через 13 с (или <Пробел>)"
                             << int(Tone::Plain);
    // No rest time: the signal is not yet back to normal.
    resting.restLeftMs.reset();
    QTest::newRow("signal not yet quiet")
        << resting << "Ждём, пока сигнал вернётся к норме" << int(Tone::Warning);
    // No live link while resting: no message has been heard yet.
    resting.linkAlive = false;
    QTest::newRow("nothing heard yet")
        << resting << "Ждём сообщений извещателя" << int(Tone::Warning);
    RunStatus owed;
    // A status with only protocolOwed set, from a default RunStatus.
    owed.protocolOwed = true;
    QTest::newRow("protocol owed")
        << owed << "Протокол не записан: нажмите «Завершить и составить протокол»"
        << int(Tone::Warning);
}

void TestCrossing::statusLine() {
    QFETCH(RunStatus, status);
    QFETCH(QString, text);
    QFETCH(int, tone);
    const StatusLine line = StatusLineOf(status);
    QCOMPARE(line.text, text);
    // The tone is compared as int because the column holds it as int.
    QCOMPARE(int(line.tone), tone);
}

// Runs every private slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCrossing)
#include "tst_crossing.moc"
