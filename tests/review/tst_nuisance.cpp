// The nuisance-alarm rate with its bound, the causes file, and the figures of an observation
// folder made by hand.
#include "TestFiles.h"
#include "recording/DisturbanceLog.h"
#include "recording/ObservationJournal.h"
#include "review/Causes.h"
#include "review/NuisanceRate.h"
#include "review/ObservationRecord.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class NuisanceTest : public QObject {
    Q_OBJECT
private slots:
    void boundFollowsPoisson_data();
    void boundFollowsPoisson();
    void causesSurviveTheirFile();
    void figuresOfAFolder();
};

// Upper means from the chi-square table (χ²(0.95; 2k+2) / 2): 2.996, 4.744, 6.296, 7.754.
void NuisanceTest::boundFollowsPoisson_data() {
    QTest::addColumn<int>("alarms");
    QTest::addColumn<double>("days");
    QTest::addColumn<double>("upper30");
    QTest::addColumn<bool>("meets");
    QTest::addColumn<double>("quietDaysMore");
    // Zero alarms in 7 days bound the rate at 2.9957 / 7 * 30 ≈ 12.84 per 30 days. The expected
    // quiet days, 2.9957 * 30 ≈ 89.87, are those at which that bound falls to 1, less the 7 days
    // already watched.
    QTest::newRow("a quiet week") << 0 << 7.0 << 2.9957 / 7 * 30 << false << 89.87 - 7;
    // 2.9957 / 90 * 30 ≈ 0.999, so a quiet quarter meets the target and needs no more quiet days.
    QTest::newRow("a quiet quarter") << 0 << 90.0 << 2.9957 / 90 * 30 << true << 0.0;
    QTest::newRow("one in a month") << 1 << 30.0 << 4.7439 << false << 142.32 - 30;
    // 6.2958 / 365 * 30 ≈ 0.517 per 30 days, which also meets the target.
    QTest::newRow("two in a year") << 2 << 365.0 << 6.2958 / 365 * 30 << true << 0.0;
    QTest::newRow("three in four days") << 3 << 4.0 << 7.7537 / 4 * 30 << false << 232.61 - 4;
}

void NuisanceTest::boundFollowsPoisson() {
    QFETCH(int, alarms);
    QFETCH(double, days);
    QFETCH(double, upper30);
    QFETCH(bool, meets);
    QFETCH(double, quietDaysMore);
    // RateOf takes the alarm count and the days watched.
    const nuisance::Rate r = nuisance::RateOf(alarms, days);
    QVERIFY(r.upperPer30Days);
    // The bound is compared within 0.1 % of the expected value.
    QVERIFY2(std::abs(*r.upperPer30Days - upper30) < 1e-3 * upper30,
             qPrintable(QString::number(*r.upperPer30Days)));
    QCOMPARE(r.meetsTarget, meets);
    QVERIFY2(std::abs(r.quietDaysMore() - quietDaysMore) < 0.05,
             qPrintable(QString::number(r.quietDaysMore())));
    // The plain rate, with no bound: three alarms in four days give 3 / 4 * 30 = 22.5.
    QCOMPARE(r.per30Days, alarms / days * 30);
    // No time watched: no bound at all, never "met".
    QVERIFY(!nuisance::RateOf(0, 0).upperPer30Days);
    QVERIFY(!nuisance::RateOf(0, 0).meetsTarget);
}

void NuisanceTest::causesSurviveTheirFile() {
    QMap<int, CauseEntry> causes;
    causes.insert(3, {3, Cause::Wind, {}, QStringLiteral("порыв, сетка забора")});
    causes.insert(7, {7, Cause::Other, QStringLiteral("лиса, \"рыжая\""), {}});
    causes.insert(9, {9, Cause::TestPerson, {}, QStringLiteral("проход 2, ползком")});
    // Text gets the causes together with a second map keyed by the number 3.
    const QByteArray text = causesfile::Text(causes, {{3, QStringLiteral("2026-12-13 23:10:00")}});
    QString problem;
    // The notes hold commas and quotes, so the text must carry them back unchanged.
    QCOMPARE(causesfile::Parse(text, &problem), causes);
    QVERIFY(problem.isEmpty());
    // A line broken by hand is named and left out; the others stay.
    QCOMPARE(causesfile::Parse(text + "x,y\n", &problem).size(), 3);
    QVERIFY(problem.contains(QStringLiteral("строка 5")));
    // Of the causes checked, only a test person is not counted as a nuisance.
    QVERIFY(!IsNuisance(Cause::TestPerson));
    QVERIFY(IsNuisance(Cause::Unset) && IsNuisance(Cause::Unknown) && IsNuisance(Cause::Other));
}

// Three days, a six-hour gap, alarms at night by wind and one by a test person.
void NuisanceTest::figuresOfAFolder() {
    QTemporaryDir dir;
    const QString stamp = QStringLiteral("2026-12-13 22'00'00.000");
    const QDateTime start(QDate(2026, 12, 13), QTime(22, 0));
    ObservationJournal journal;
    QVERIFY(
        journal.create(dir.filePath(stamp + QString::fromUtf8(ObservationJournal::FileSuffix))));
    journal.add(start, 0, QString::fromUtf8(ObservationJournal::Started),
                {{QStringLiteral("метка"), stamp}});
    constexpr qint64 Hour = 3'600'000;
    // Gap from 24 h to 30 h, so the watch totals 54 − 6 = 48 h.
    journal.add(start.addMSecs(30 * Hour), 30 * Hour, QString::fromUtf8(ObservationJournal::Gap),
                {{QStringLiteral("с_мс"), QString::number(24 * Hour)},
                 {QStringLiteral("по_мс"), QString::number(30 * Hour)},
                 {QStringLiteral("причина"), gapReasonText(GapReason::MachineSlept)}});
    journal.add(start.addMSecs(54 * Hour), 54 * Hour,
                QString::fromUtf8(ObservationJournal::Stopped),
                {{QStringLiteral("причина"), QStringLiteral("остановлено")}});
    QByteArray log = disturbancelog::Head();
    // Writes one 1.5 s disturbance at atMs after the start.
    const auto row = [&](int number, qint64 atMs, DisturbanceKind kind) {
        DisturbanceRow r;
        r.d.number = number;
        r.d.kind = kind;
        r.d.startMs = atMs;
        r.d.endMs = atMs + 1500;
        r.start = start.addMSecs(atMs);
        r.end = start.addMSecs(atMs + 1500);
        disturbancelog::AppendLine(log, r);
    };
    row(1, 1 * Hour, DisturbanceKind::Alarm);    // 23:00 wind
    row(2, 3 * Hour, DisturbanceKind::MpExcess); // 01:00
    row(3, 4 * Hour, DisturbanceKind::Alarm);    // 02:00 not explained
    row(4, 13 * Hour, DisturbanceKind::Alarm);   // 11:00 test person
    row(5, 14 * Hour, DisturbanceKind::Fault);
    row(6, 50 * Hour, DisturbanceKind::PpExcess); // 00:00 two days on
    writeFile(dir.filePath(stamp + QString::fromUtf8(disturbancelog::FileSuffix)), log);

    ObservationRecord record = ObservationRecord::Load(
        dir.filePath(stamp + QString::fromUtf8(ObservationJournal::FileSuffix)));
    QVERIFY2(record.error.isEmpty(), qPrintable(record.error));
    // Causes are saved and the record loaded again, so the figures below come from the causes
    // file.
    record.causes.insert(1, {1, Cause::Wind, {}, {}});
    record.causes.insert(4, {4, Cause::TestPerson, {}, {}});
    QVERIFY(record.saveCauses().isEmpty());
    record = ObservationRecord::Load(record.journalPath);
    QCOMPARE(record.causeOf(4).cause, Cause::TestPerson);

    const ObservationFigures f = FiguresOf(record);
    QCOMPARE(record.observedMs(), 48 * Hour);
    // Rows 1, 3 and 4 are alarms, and the five rows other than the fault count as disturbances.
    QCOMPARE(f.alarms, 3);
    QCOMPARE(f.disturbances, 5);
    QCOMPARE(f.faults, 1);
    QCOMPARE(f.testAlarms, 1);
    // Row 3 has no cause; the nuisance alarms are row 1 (wind) and row 3.
    QCOMPARE(f.unexplained, 1);
    QCOMPARE(f.nuisanceAlarms, 2);
    // Hours counted from 22:00: 1 h gives 23:00, 4 h gives 02:00 and 13 h gives 11:00.
    QCOMPARE(f.alarmsByHour[23], 1);
    QCOMPARE(f.alarmsByHour[2], 1);
    QCOMPARE(f.alarmsByHour[11], 1);
    // 50 h after 22:00 on the 13th is midnight on the 16th, so four days are listed.
    QCOMPARE(f.days, (QList<QDate>{QDate(2026, 12, 13), QDate(2026, 12, 14), QDate(2026, 12, 15),
                                   QDate(2026, 12, 16)}));
    QCOMPARE(f.alarmsByDay, (QList<int>{1, 2, 0, 0}));
    // On the 14th the fault at 12:00 is left out, leaving rows 2, 3 and 4.
    QCOMPARE(f.disturbancesByDay, (QList<int>{1, 3, 0, 1}));
    QCOMPARE(f.alarmsByCause.value(QStringLiteral("ветер")), 1);
    QCOMPARE(f.alarmsByCause.value(QString::fromUtf8(NoCauseText)), 1);
    // Only the two nuisance alarms count, over 48 h = 2.0 days.
    QCOMPARE(f.rate.alarms, 2);
    QCOMPARE(f.rate.observedDays, 2.0);
}

QTEST_GUILESS_MAIN(NuisanceTest)
#include "tst_nuisance.moc"
