// Long scenarios and their truth: the scenario file, the day template, the simulator's
// reading of the disturbance log's rules, and the truth of a written observation checked
// against a second reading of its frames.

#include "SimDayTemplate.h"
#include "SimDisturbanceJudge.h"
#include "SimObservationWriter.h"
#include "SimScenario.h"
#include "SimSignalModel.h"
#include "SimTelemetry.h"
#include "SimTruthCheck.h"

#include "protocol/Scales.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using simscenario::Event;
using simscenario::EventType;
using simscenario::Scenario;

namespace {

// The section length in metres given to the parser and the day template. Person distances must lie
// within it (see "off the section").
constexpr double SectionM = 100;

// One event of each kind the log has, each chosen to stay clear of the next kind: its
// threshold is passed (or not) by several times the noise.
const char* const kEveryKind = R"(# an event of each kind
start 12:00
length 0:04:00
at 0:00:10 wind length=6 fall=15 rise=15 freq=1.5   # below every threshold
at 0:00:25 wind length=6 fall=12 rise=33 freq=1.5   # past ПП
at 0:00:40 wind length=6 fall=33 rise=15 freq=1.5   # past МП
at 0:00:55 wind length=2 fall=46 rise=10 freq=3     # past БП, each time too briefly for an alarm
at 0:01:10 animal length=4 fall=50
at 0:01:25 lorry length=10 rise=32 fall=10
at 0:01:45 supply length=20
at 0:02:15 person distance=50 kind=walk
at 0:02:30 person distance=50 kind=crawl
at 0:02:45 rain length=60 fall=5 noise=1
at 0:03:00 grass length=3 fall=26                   # in the rain: with its fall, past МП
)";

// One expected log kind per event of kEveryKind, in event order; "—" is an event that leaves no
// row in the log.
const QStringList kEveryKindExpected{
    "—",
    "Превышение ПП",
    "Превышение МП",
    "Превышение БП",
    "Тревога",
    "Превышение ПП",
    "Неисправность",
    "Тревога",
    "Превышение МП",
    "—",
    "Превышение МП",
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// On a parse error this returns an empty scenario after logging the reason, so the test fails on
// its checks instead of stopping at a missing value.
Scenario parsed(const QString& text) {
    QString error;
    const auto s = simscenario::parse(text, SectionM, QTime(0, 0), &error);
    if (!s)
        qWarning("%s", qPrintable(error));
    return s.value_or(Scenario{});
}

SimSettings settings(quint32 seed, bool saturate) {
    SimSettings s;
    s.seed = seed;
    s.saturate = saturate;
    return s;
}

// Writes the observation of `scenario` into `folder`; the result, or a failed check.
SimObservationResult write(const QString& folder, const Scenario& scenario, const SimSettings& s) {
    SimObservationJob job;
    job.folder = folder;
    // The file names of the observation begin with this start, with the scenario's own start time
    // as its time of day.
    job.start = QDateTime(QDate(2026, 12, 13), scenario.startTime);
    job.scenario = scenario;
    job.settings = s;
    SimObservationResult result;
    QString error;
    // A failed write is only logged. The caller gets the result as filled so far, and its own
    // checks report the failure.
    if (!writeObservation(job, &result, &error))
        qWarning("%s", qPrintable(error));
    return result;
}

// Frames for the judge's table: a quiet detector at level 341 with codes 10 (ПП and МП
// 26.56 %, БП 39.06 %).
struct Line {
    // Each entry keeps a time and bytes 1 and 2 of a telemetry frame: the parts the judge is fed.
    QList<simcapture::Frame> frames;
    Line& add(qint64 t, const SimTelemetry::Frame& f) {
        frames << simcapture::Frame{t, f[1], f[2]};
        return *this;
    }
    // Three messages at the same time set the level, the threshold codes and the section. ctrl
    // goes into the sensitivity message, and the "not watched" row below gives it 1.
    Line& settings(qint64 t, int senspp = 10, int ctrl = 0) {
        add(t, SimTelemetry::average(341, 0));
        add(t, SimTelemetry::sensitivity(senspp, 10, ctrl));
        return add(t, SimTelemetry::section(10, 2, 11));
    }
    // A Signal message `percent` from the level, with the detector's flags as given.
    Line& signal(qint64 t, double percent, bool pp = false, bool mp = false, bool bp = false) {
        return add(t,
                   SimTelemetry::signal(int(std::lround(341 * (1 + percent / 100))), pp, mp, bp));
    }
    // A Average message at the same level carrying the detector's state; the rows below use 1 for
    // an alarm and 3 for a malfunction.
    Line& mode(qint64 t, int state) { return add(t, SimTelemetry::average(341, state)); }
};

QStringList judged(const QList<simcapture::Frame>& frames) {
    QStringList rows;
    SimDisturbanceJudge judge([&rows](const SimDisturbance& d) {
        // One row per disturbance: kind, thresholds, start, end and alarm onset (empty when there
        // is none), plus "|пауза" when a pause in the link cut it.
        rows << QStringLiteral("%1|%2|%3|%4|%5%6")
                    .arg(d.kindText(), d.thresholdsText())
                    .arg(d.startMs)
                    .arg(d.endMs)
                    .arg(d.alarmOnsetMs >= 0 ? QString::number(d.alarmOnsetMs) : QString())
                    .arg(d.cutByPause ? "|пауза" : "");
    });
    for (const simcapture::Frame& f : frames)
        judge.feed(f.timeMs, f.b, f.a);
    // finish() closes the disturbance still open when the frames run out.
    judge.finish();
    return rows;
}

// Joins the truth's "Вид в журнале" cells by their 1-based event number, using "+" when one event
// gives several rows. Events with no rows stay as empty strings, up to the highest number seen.
QStringList kindsByEvent(const QList<QHash<QString, QString>>& truth) {
    QStringList kinds;
    for (const auto& row : truth) {
        const int n = row["Событие"].toInt();
        while (kinds.size() < n)
            kinds << QString();
        kinds[n - 1] += (kinds[n - 1].isEmpty() ? "" : "+") + row["Вид в журнале"];
    }
    return kinds;
}

} // namespace

class SimScenarioTest : public QObject {
    Q_OBJECT
private slots:
    void aScenarioFileReadsAndPrintsBack();
    void badScenarioFilesAreRefusedNamingTheLine_data();
    void badScenarioFilesAreRefusedNamingTheLine();
    void theDayIsDrawnFromItsSeedAndFillsItsWindows();
    void thresholdsAreTheProgramsDefaultTable();
    void theJudgeFollowsTheLogsRules_data();
    void theJudgeFollowsTheLogsRules();
    void eachEventGivesTheKindItWasMadeFor();
    void aDayAtTheSectionAgreesWithItsFrames();
    void noiseAloneIsAnEventOfItsOwn();
    void theSameSeedWritesTheSameBytes();
};

void SimScenarioTest::aScenarioFileReadsAndPrintsBack() {
    const Scenario s = parsed(kEveryKind);
    // 11 events: the time goes from the "start" line, and 240000 ms from "length 0:04:00".
    QCOMPARE(s.events.size(), 11);
    QCOMPARE(s.startTime, QTime(12, 0));
    QCOMPARE(s.lengthMs, 240000);
    // The rain comes before what happens in it; the test person's fall and time in the beam
    // are the crossing model's: upright in the middle 80 %, 2 m at 1.5 m/s.
    QCOMPARE(s.events[9].type, EventType::Rain);
    QCOMPARE(s.events[7].fall, 80.0);
    // 2 m at 1.5 m/s is 1.333 s, and lround gives 1333 ms.
    QCOMPARE(s.events[7].lengthMs, 1333);
    QCOMPARE(s.events[7].cause(), QString("проход человека"));
    QCOMPARE(s.events[6].cause(), QString("—"));
    QCOMPARE(s.events[10].cause(), QString("растительность"));

    const QString printed = simscenario::print(s);
    // Printing, parsing and printing again gives the same text, so the printed form holds every
    // value. Defaults come out written, such as speed=1.5 for a walk.
    QCOMPARE(simscenario::print(parsed(printed)), printed);
    QVERIFY2(printed.contains("\nat 0:02:15 person distance=50 kind=walk speed=1.5\n"),
             qPrintable(printed));
}

void SimScenarioTest::badScenarioFilesAreRefusedNamingTheLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("unknown event") << "at 0:00:10 tornado length=5"
                                   << "line 1: unknown event 'tornado' (wind rain grass animal "
                                      "car lorry person supply)";
    QTest::newRow("missing length") << "\n\nat 0:00:10 wind fall=10"
                                    << "line 3: wind needs length=";
    QTest::newRow("out of range") << "at 0:00:10 wind length=5 fall=150"
                                  << "line 1: fall must be a number 0..100, not '150'";
    QTest::newRow("foreign parameter") << "at 0:00:10 car length=5 depth=3"
                                       << "line 1: car takes no 'depth'";
    QTest::newRow("bad time") << "at 0:0:10 wind length=5"
                              << "line 1: '0:0:10' is not a time H:MM:SS[.mmm]";
    QTest::newRow("off the section") << "at 0:00:10 person distance=150 kind=walk"
                                     << "line 1: distance 150 m is outside the section of 100 m";
    QTest::newRow("unknown crossing") << "at 0:00:10 person distance=50 kind=hop"
                                      << "line 1: unknown crossing kind 'hop'";
    // The first wind ends at 0:00:15, so a car at 0:00:17 starts only 2 s later, under the 5 s
    // gap.
    QTest::newRow("too close") << "at 0:00:10 wind length=5\nat 0:00:17 car length=5"
                               << "event 2 (car at 0:00:17) starts less than 5 s after event 1 "
                                  "ends";
    QTest::newRow("too early") << "at 0:00:02 wind length=1"
                               << "event 1 (wind at 0:00:02) starts before 5 s into the scenario";
    // The wind ends at 0:00:10. That is only 2 s before the 0:00:12 end, where 5 s are needed.
    QTest::newRow("too long") << "length 0:00:12\nat 0:00:05 wind length=5"
                              << "event 1 (wind at 0:00:05) ends later than 5 s before the "
                                 "scenario's end (0:00:12)";
    QTest::newRow("no events") << "# nothing\nstart 22:00\n"
                               << "the scenario has no events";
}

void SimScenarioTest::badScenarioFilesAreRefusedNamingTheLine() {
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    QString error;
    QVERIFY(!simscenario::parse(text, SectionM, QTime(0, 0), &error));
    // startsWith because the refusal may go on past the checked part, as the list of event words
    // does.
    QVERIFY2(error.startsWith(refusal), qPrintable(error));
}

void SimScenarioTest::theDayIsDrawnFromItsSeedAndFillsItsWindows() {
    const QDateTime evening(QDate(2026, 12, 13), QTime(22, 0));
    // Arguments: seed, start, length and section.
    const Scenario day = simscenario::dayScenario(7, evening, simscenario::DayLengthMs, SectionM);
    QCOMPARE(simscenario::print(
                 simscenario::dayScenario(7, evening, simscenario::DayLengthMs, SectionM)),
             simscenario::print(day));
    QVERIFY(simscenario::print(simscenario::dayScenario(8, evening, simscenario::DayLengthMs,
                                                        SectionM)) != simscenario::print(day));
    QString error;
    QVERIFY2(simscenario::validate(day, &error), qPrintable(error));

    // Where in the day each kind of event happens.
    QHash<EventType, int> count;
    int alarmGusts = 0;
    const Event* rain = nullptr;
    // A window with from after to wraps round midnight. For example, 22:00–05:00 holds 23:30 (t >=
    // from) and 01:00 (t < to), but not 12:00.
    const auto within = [](QTime t, QTime from, QTime to) {
        return from < to ? t >= from && t < to : t >= from || t < to;
    };
    for (const Event& e : day.events) {
        ++count[e.type];
        // Event times are offsets from the scenario's start. They are wrapped to one day and added
        // to the start time, and QTime::addMSecs also wraps past midnight.
        const QTime at = day.startTime.addMSecs(int(e.startMs % simscenario::DayLengthMs));
        switch (e.type) {
        case EventType::Wind:
            QVERIFY2(within(at, QTime(22, 0), QTime(5, 0)) || within(at, QTime(9, 0), QTime(19, 0)),
                     qPrintable(at.toString()));
            // Counts gusts whose fall is at least 50, the count bounded to 2–4 below.
            alarmGusts += e.fall >= 50;
            break;
        case EventType::Rain:
            QVERIFY(within(at, QTime(1, 30), QTime(3, 0)));
            rain = &e;
            break;
        case EventType::Grass:
            // Grass must lie wholly inside the rain. This relies on the rain coming before it in
            // the event list.
            QVERIFY(rain && e.startMs > rain->startMs && e.endMs() < rain->endMs());
            break;
        case EventType::Animal:
            QVERIFY(within(at, QTime(23, 0), QTime(5, 0)));
            break;
        case EventType::Car:
        case EventType::Lorry:
            QVERIFY(within(at, QTime(6, 30), QTime(21, 0)));
            break;
        case EventType::Person:
            QVERIFY(within(at, QTime(10, 0), QTime(16, 0)));
            break;
        case EventType::Supply:
            QVERIFY(within(at, QTime(12, 0), QTime(17, 0)));
            QVERIFY(e.lengthMs >= 3LL * 60000 && e.lengthMs <= 8LL * 60000);
            break;
        }
    }
    QVERIFY(count[EventType::Wind] >= 70);
    QVERIFY(alarmGusts >= 2 && alarmGusts <= 4);
    QCOMPARE(count[EventType::Rain], 1);
    QVERIFY(count[EventType::Grass] >= 1);
    QVERIFY(count[EventType::Animal] >= 1 && count[EventType::Animal] <= 2);
    QVERIFY(count[EventType::Car] + count[EventType::Lorry] >= 8);
    QCOMPARE(count[EventType::Person], 4);
    QCOMPARE(count[EventType::Supply], 1);

    // A scenario started in the morning has the same day as the one started the evening before.
    const QDateTime morning(QDate(2026, 12, 14), QTime(10, 0));
    // From 22:00 to 10:00 the next day is 12 h, that is 43 200 000 ms.
    const qint64 offset = evening.msecsTo(morning);
    const Scenario later = simscenario::dayScenario(7, morning, 6LL * 3600 * 1000, SectionM);
    QStringList inLater, inDay;
    for (const Event& e : later.events)
        inLater << QStringLiteral("%1 %2 %3").arg(e.startMs + offset).arg(e.keyword()).arg(e.fall);
    // Only the evening day's events lying at least QuietLeadMs inside both ends of the morning's 6
    // h window are compared. The later scenario must hold exactly these, moved by the offset and
    // with the same fall.
    for (const Event& e : day.events)
        if (e.startMs >= offset + simscenario::QuietLeadMs &&
            e.endMs() <= offset + 6LL * 3600 * 1000 - simscenario::QuietLeadMs)
            inDay << QStringLiteral("%1 %2 %3").arg(e.startMs).arg(e.keyword()).arg(e.fall);
    QVERIFY(!inLater.isEmpty());
    QCOMPARE(inLater, inDay);
}

// The simulator's flags, its judge's reading and the program's default table agree for
// every threshold code.
void SimScenarioTest::thresholdsAreTheProgramsDefaultTable() {
    const ScaleTables tables;
    // All 32 codes, 0..31, the same range the program's --senspp accepts.
    for (int code = 0; code < 32; ++code) {
        QCOMPARE(SimSignalModel::upperPercent(code),
                 tables.ThresholdPercent(ThresholdKind::PP, code));
        QCOMPARE(SimSignalModel::lowerPercent(code),
                 tables.ThresholdPercent(ThresholdKind::MP, code));
        QCOMPARE(SimSignalModel::deepPercent(code),
                 tables.ThresholdPercent(ThresholdKind::BP, code));
        // The judge is checked against the default table on its own, apart from the signal model.
        QCOMPARE(SimDisturbanceJudge::upperPercent(code),
                 DefaultThresholdPercent(ThresholdKind::PP, code));
        QCOMPARE(SimDisturbanceJudge::lowerPercent(code),
                 DefaultThresholdPercent(ThresholdKind::MP, code));
        QCOMPARE(SimDisturbanceJudge::deepPercent(code),
                 DefaultThresholdPercent(ThresholdKind::BP, code));
    }
}

void SimScenarioTest::theJudgeFollowsTheLogsRules_data() {
    QTest::addColumn<QList<simcapture::Frame>>("frames");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("quiet, noise only")
        << Line().settings(0).signal(10, 3).signal(20, -20).signal(30, 25).frames << QStringList();
    QTest::newRow("nothing judged before the level is known")
        << Line().signal(10, 60).signal(20, -60).frames << QStringList();
    QTest::newRow("the level alone")
        << Line().settings(0).signal(1000, 30).frames << QStringList{"Превышение ПП|ПП|1000|1000|"};
    QTest::newRow("the flag alone") << Line().settings(0).signal(1000, 0, false, true).frames
                                    << QStringList{"Превышение МП|МП|1000|1000|"};
    QTest::newRow("999 ms apart: one row")
        << Line().settings(0).signal(1000, 30).signal(1999, -30).signal(2500, 0).frames
        << QStringList{"Превышение МП|ПП МП|1000|1999|"};
    QTest::newRow("1000 ms apart: two rows")
        << Line().settings(0).signal(1000, 30).signal(2000, -30).frames
        << QStringList{"Превышение ПП|ПП|1000|1000|", "Превышение МП|МП|2000|2000|"};
    QTest::newRow("an alarm") << Line()
                                     .settings(0)
                                     .mode(1000, 1)
                                     .signal(1050, -45)
                                     .mode(1100, 1)
                                     .mode(1500, 1)
                                     .signal(1550, 0)
                                     .mode(1600, 0)
                                     .frames
                              << QStringList{"Тревога|МП БП|1000|1500|1000"};
    QTest::newRow("a second onset splits the row")
        << Line()
               .settings(0)
               .mode(1000, 1)
               .mode(1100, 0)
               .signal(1300, -30)
               .mode(1600, 1)
               .signal(1650, -30)
               .mode(1700, 0)
               .frames
        << QStringList{"Тревога|МП|1000|1600|1000", "Тревога|МП|1600|1650|1600"};
    QTest::newRow("ПП and МП not watched")
        << Line().settings(0, 10, 1).signal(1000, 30).signal(1100, -30).signal(3000, -45).frames
        << QStringList{"Превышение БП|БП|3000|3000|"};
    QTest::newRow("the thresholds the detector reports")
        << Line().settings(0, 20).signal(1000, 30).signal(3000, 45).frames
        << QStringList{"Превышение ПП|ПП|3000|3000|"};
    QTest::newRow("a malfunction")
        << Line().settings(0).mode(1000, 3).signal(1050, -5).mode(1500, 3).mode(1600, 0).frames
        << QStringList{"Неисправность||1000|1600|"};
    QTest::newRow("the link pauses before the hold ends")
        << Line().settings(0).signal(1000, 30).signal(1500, 0).signal(4000, 0).frames
        << QStringList{"Превышение ПП|ПП|1000|1000||пауза"};
    QTest::newRow("the link pauses after the hold ended")
        << Line().settings(0).signal(1000, 30).signal(2000, 0).signal(5000, 0).frames
        << QStringList{"Превышение ПП|ПП|1000|1000|"};
}

void SimScenarioTest::theJudgeFollowsTheLogsRules() {
    QFETCH(QList<simcapture::Frame>, frames);
    QFETCH(QStringList, rows);
    QCOMPARE(judged(frames), rows);
    // The test's own reading of the rules agrees (it knows no pauses).
    if (!QString(QTest::currentDataTag()).contains("pauses")) {
        QStringList again;
        for (const ExpectedRow& r : rejudge(listSource(frames)))
            again << QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(r.kind, r.thresholds)
                         .arg(r.startMs)
                         .arg(r.endMs)
                         .arg(r.alarmMs >= 0 ? QString::number(r.alarmMs) : QString());
        QCOMPARE(again, rows);
    }
}

// At the full line rate, each event gives the row it was made for, and the truth's rows are
// what the rules make of the frames in the capture.
void SimScenarioTest::eachEventGivesTheKindItWasMadeFor() {
    QTemporaryDir dir;
    const Scenario s = parsed(kEveryKind);
    // Seed 7 with saturate set; theSameSeedWritesTheSameBytes writes the same scenario without it.
    const SimObservationResult result = write(dir.path(), s, settings(7, true));
    QCOMPARE(result.chunks.size(), 1);
    // The 240 s scenario at 1440 frames per second of its length, less one frame, all in a single
    // chunk.
    QCOMPARE(result.frames, 240 * 1440 - 1);
    QCOMPARE(QFileInfo(result.truthPath).fileName(),
             QString("2026-12-13 12'00'00.000 Сценарий.csv"));
    bool bom = false;
    const auto truth = readTruth(result.truthPath, &bom);
    QVERIFY(bom);
    // With no "+" in the expected kinds, each event gives exactly one row, so truth[4] is the
    // fifth event, the animal.
    QCOMPARE(kindsByEvent(truth), kEveryKindExpected);
    QCOMPARE(truth[4]["Причина"], QString("животное"));
    // 12:00 start plus "at 0:01:10".
    QCOMPARE(truth[4]["Время сценария"], QString("12:01:10.000"));
    QCOMPARE(truth[4]["Начало"], QString("2026-12-13 12:01:10.000"));
    // A 50 % fall passes both МП (26.56 %) and БП (39.06 %).
    QCOMPARE(truth[4]["Пороги"], QString("МП БП"));
    QCOMPARE(truth[4]["Падение (%)"], QString("50.0"));

    QString error;
    // The capture is read back from disk and judged by the test's own rules, independently of the
    // writer's judge.
    const QList<ExpectedRow> rows = rejudge(captureSource(result.chunks.first(), &error));
    QCOMPARE(error, QString());
    const QString difference = compareWithTruth(rows, truth);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A whole day of the template at the usual rate: every event in the truth, nothing the
// events do not explain, and the log's rows exactly those its frames give.
void SimScenarioTest::aDayAtTheSectionAgreesWithItsFrames() {
    QTemporaryDir dir;
    const QDateTime evening(QDate(2026, 12, 13), QTime(22, 0));
    const Scenario day = simscenario::dayScenario(7, evening, simscenario::DayLengthMs, SectionM);
    const SimObservationResult result = write(dir.path(), day, settings(7, false));
    // 24 chunks for the 24 h day. Only the first one is judged again below.
    QCOMPARE(result.chunks.size(), 24);
    const auto truth = readTruth(result.truthPath);

    QSet<int> events;
    QHash<QString, int> causes, kinds;
    for (const auto& row : truth) {
        events << row["Событие"].toInt();
        ++causes[row["Причина"]];
        ++kinds[row["Вид в журнале"]];
    }
    // Every scenario event appears in the truth, and no row has the cause "неизвестно".
    QCOMPARE(events.size(), day.events.size());
    QCOMPARE(causes["неизвестно"], 0);
    QCOMPARE(causes["проход человека"] >= 4, true);
    QCOMPARE(kinds["Неисправность"], 1);
    QVERIFY(kinds["Тревога"] >= 3);
    QVERIFY(kinds["Превышение МП"] >= 3);
    QVERIFY(kinds["Превышение ПП"] >= 3);
    // Most rows are "—", events that leave no row in the log, as most of the day's gusts stay
    // below every threshold.
    QVERIFY(kinds["—"] > truth.size() / 2);

    QString error;
    const QList<ExpectedRow> rows = rejudge(captureSource(result.chunks.first(), &error));
    QCOMPARE(error, QString());
    const QString difference = compareWithTruth(rows, truth);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// With noise far above the scenario's default, the quiet stretches cross ПП and МП by
// themselves: each such disturbance is an event of its own, "неизвестно", and the animal keeps
// its rows.
void SimScenarioTest::noiseAloneIsAnEventOfItsOwn() {
    QTemporaryDir dir;
    SimSettings noisy = settings(7, false);
    // 9 % noise is well above the scenario's default. ПП and МП sit at 26.56 %, so the noise alone
    // crosses them on some frames.
    noisy.noisePercent = 9;
    const SimObservationResult result =
        write(dir.path(),
              parsed("start 12:00\nlength 0:01:00\nat 0:00:30 animal length=4 fall=60\n"), noisy);
    const auto truth = readTruth(result.truthPath);
    int unknown = 0;
    for (const auto& row : truth) {
        // The animal is event 1, the only event in this scenario. Each other row is a disturbance
        // caused by noise alone, numbered after it.
        const bool animal = row["Событие"] == "1";
        QCOMPARE(row["Причина"], QString(animal ? "животное" : "неизвестно"));
        if (animal)
            continue;
        ++unknown;
        QVERIFY(row["Вид в журнале"].startsWith("Превышение"));
        // A noise event starts exactly where its log row starts, since the row is all there is of
        // it.
        QCOMPARE(row["Начало (мс)"], row["Начало строки (мс)"]);
        QVERIFY(row["Событие"].toInt() > 1);
    }
    QVERIFY2(unknown >= 5, qPrintable(QString::number(unknown)));
    QString error;
    const QString difference =
        compareWithTruth(rejudge(captureSource(result.chunks.first(), &error)), truth);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void SimScenarioTest::theSameSeedWritesTheSameBytes() {
    QTemporaryDir dir;
    const Scenario s = parsed(kEveryKind);
    // Three folders: two runs with seed 7 must match byte for byte, and seed 8 must give a
    // different capture.
    const SimObservationResult first = write(dir.filePath("a"), s, settings(7, false));
    const SimObservationResult again = write(dir.filePath("b"), s, settings(7, false));
    const SimObservationResult other = write(dir.filePath("c"), s, settings(8, false));
    QCOMPARE(readAll(again.chunks.first()), readAll(first.chunks.first()));
    QCOMPARE(readAll(again.truthPath), readAll(first.truthPath));
    QVERIFY(readAll(other.chunks.first()) != readAll(first.chunks.first()));
    // The events were made to give their kinds whatever the noise.
    QCOMPARE(kindsByEvent(readTruth(other.truthPath)), kEveryKindExpected);
}

QTEST_GUILESS_MAIN(SimScenarioTest)
#include "tst_sim_scenario.moc"
