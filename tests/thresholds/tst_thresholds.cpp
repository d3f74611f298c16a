// The threshold proposal over crossings and nuisance falls, with values worked out by hand from
// the default threshold table (БП code c is (c + 15)·100/64 %, МП code c is (c + 7)·100/64 %),
// and the files it reads.
#include "crossing/CrossingCsv.h"
#include "crossing/CrossingStatistics.h"
#include "protocol/Scales.h"
#include "recording/ObservationJournal.h"
#include "recording/ProposedThresholds.h"
#include "recording/RecordingReport.h"
#include "review/ObservationRecord.h"
#include "thresholds/ThresholdEvidence.h"
#include "thresholds/ThresholdProposal.h"

#include <QtTest>

// Lets QTest data columns and QFETCH carry these enum types.
Q_DECLARE_METATYPE(ThresholdProposal::Verdict)
Q_DECLARE_METATYPE(ProposalState)

namespace {

// Point 1 lies at 15 m with no note, and any other point at 50 m with "низина", matching the
// distances and notes that repeatFirst expects.
CrossingFall crossing(int number, int point, CrossingKind kind, bool detected, double fall) {
    return CrossingFall{number,
                        point,
                        point == 1 ? 15.0 : 50.0,
                        point == 1 ? QString() : QStringLiteral("низина"),
                        kind,
                        detected,
                        fall};
}

// Each nuisance is a БП excess timed at minute number past 03:00 on one fixed day, so nuisance 3
// reads 03:03 in the overlap text.
NuisanceFall nuisance(int number, double fall, const QString& cause) {
    return NuisanceFall{number, QDateTime(QDate(2026, 3, 2), QTime(3, number)),
                        DisturbanceKind::BpExcess, fall, cause};
}

// Two points: upright 80 % and bent 70 % at point 1; a crawl of 64 % (detected) and one of 66 %
// (missed: too slow for the detector) at point 2. With a 3 dB reserve the weakest, 64 %, allows
// a БП up to 64 / 10^(3/20) = 45,31 %: code 14 (45,3125 %) gives 2,999 dB, printed 3,0 dB and
// kept; code 15 (46,875 %) gives 2,7 dB.
CrossingEvidence run() {
    CrossingEvidence e;
    e.reserveDb = 3.0;
    // Marks the 3 dB as read from a crossing file rather than as the plan default.
    e.reserveFromFile = true;
    e.crossings = {crossing(1, 1, CrossingKind::Walk, true, 80),
                   crossing(2, 1, CrossingKind::Bent, true, 70),
                   crossing(3, 2, CrossingKind::Crawl, true, 64),
                   crossing(4, 2, CrossingKind::Crawl, false, 66)};
    return e;
}

// Numbers nuisances from 1 in list order. Odd numbers get "ветер" and even ones "растительность",
// so in seen({30, 47, 52}) the 52 % fall is wind. days sets the per-day rates: 2 reaching
// nuisances over the default 2 days give 1,00 a day.
ObservationEvidence seen(const QList<double>& falls, double days = 2) {
    ObservationEvidence e;
    e.observedDays = days;
    int n = 0;
    for (double fall : falls) {
        ++n;
        e.nuisances << nuisance(n, fall,
                                n % 2 ? QStringLiteral("ветер") : QStringLiteral("растительность"));
    }
    return e;
}

} // namespace

class ThresholdsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void proposal_data();
    void proposal();
    void consequencesOfTheSeparatingProposal();
    void overlapNamesWhatOverlaps();
    void csvCarriesReserveAndFingerprint();
    void observationGivesNuisanceOnly();
    void fingerprintWarning_data();
    void fingerprintWarning();
    void proposalState_data();
    void proposalState();
    void pendingProposalIsOwedToEachDocumentOnce();
    void journalKeepsTheProposalLines();
};

// Each row runs Propose against today's codes ПП 10, МП 10, БП 10. bp and mp of -1 mean no code.
// reaching counts the nuisances at or above the proposed БП, and smallestDb is the smallest
// crossing margin.
void ThresholdsTest::proposal_data() {
    QTest::addColumn<CrossingEvidence>("crossings");
    QTest::addColumn<ObservationEvidence>("observation");
    QTest::addColumn<int>("codeCount");
    QTest::addColumn<ThresholdProposal::Verdict>("verdict");
    QTest::addColumn<int>("bp"); // -1: none
    QTest::addColumn<int>("mp"); // -1: no codes
    QTest::addColumn<int>("reaching");
    QTest::addColumn<double>("smallestDb");
    using V = ThresholdProposal::Verdict;
    // Today ПП 10, МП 10, БП 10 (39,06 %).
    QTest::newRow("wind stays under the proposal")
        << run() << seen({30, 40, 44}) << 32 << V::Separates << 14 << 14 << 0 << 3.0;
    // 47 and 52 are at or above 45,31 % and 30 is not, so reaching is 2.
    QTest::newRow("deeper wind overlaps the crawls")
        << run() << seen({30, 47, 52}) << 32 << V::Overlap << 14 << 14 << 2 << 3.0;
    // A nuisance exactly at the proposed БП reaches it.
    QTest::newRow("a fall at the threshold reaches it")
        << run() << seen({45.3125}) << 32 << V::Overlap << 14 << 14 << 1 << 3.0;
    // A fifth crossing, a missed 30 % fall, becomes the weakest and sets the limit.
    CrossingEvidence shallow = run();
    shallow.crossings << crossing(5, 2, CrossingKind::Slow, false, 30);
    // 30 / 1,4125 = 21,2 %: below code 0 (23,44 %).
    QTest::newRow("a shallow crossing leaves no threshold")
        << shallow << seen({40}) << 32 << V::NoReserve << -1 << -1 << 0 << 0.0;
    // Empty evidence gives no codes and a zero margin.
    QTest::newRow("no crossings") << CrossingEvidence{} << seen({40}) << 32 << V::NoCrossings << -1
                                  << -1 << 0 << 0.0;
    CrossingEvidence strong = run();
    for (CrossingFall& c : strong.crossings)
        c.fallPercent = 95;
    // 95 / 1,4125 = 67,3 %: code 28 (67,19 %) of 32, but the 19-code lists end at 18.
    QTest::newRow("strong falls, 32 codes")
        << strong << seen({}) << 32 << V::Separates << 28 << 28 << 0 << 3.0;
    // Code 18 is the top of the 19-code list, so the БП stops there and the margin grows to 5,3
    // dB.
    QTest::newRow("strong falls, 19 codes")
        << strong << seen({}) << 19 << V::Separates << 18 << 18 << 0 << 5.3;
}

// Runs each row twice, with and without today's codes, to show that the БП proposal does not
// depend on knowing the detector's settings.
void ThresholdsTest::proposal() {
    QFETCH(CrossingEvidence, crossings);
    QFETCH(ObservationEvidence, observation);
    QFETCH(int, codeCount);
    QFETCH(ThresholdProposal::Verdict, verdict);
    QFETCH(int, bp);
    QFETCH(int, mp);
    QFETCH(int, reaching);
    QFETCH(double, smallestDb);
    // Picks the threshold scale for the row's code count.
    const ThresholdScale scale = ScaleOf(ScaleTables(), codeCount);
    const ThresholdProposal p = Propose(crossings, observation, scale, ThresholdCodes{10, 10, 10});
    QCOMPARE(p.verdict, verdict);
    QCOMPARE(p.bpCode.value_or(-1), bp);
    QCOMPARE(p.codes ? p.codes->mp : -1, mp);
    if (p.codes)
        QCOMPARE(p.codes->pp, 10); // a rise threshold: the falls do not move it
    QCOMPARE(p.nuisancesReaching, reaching);
    QCOMPARE(p.smallestMarginDb, smallestDb);
    // Without the detector's codes the БП is still proposed, the settings are not.
    const ThresholdProposal alone = Propose(crossings, observation, scale, std::nullopt);
    QCOMPARE(alone.bpCode.value_or(-1), bp);
    QVERIFY(!alone.codes);
}

// Today's МП 12 sits two codes above БП 10, and the proposal keeps that spacing: БП 14, МП 16.
void ThresholdsTest::consequencesOfTheSeparatingProposal() {
    const CrossingEvidence crossings = run();
    const ObservationEvidence observation = seen({30, 40, 44});
    const ThresholdScale scale = ScaleOf(ScaleTables(), ThresholdCodeCount);
    const ThresholdProposal p = Propose(crossings, observation, scale, ThresholdCodes{10, 12, 10});
    QCOMPARE(p.codes, (ThresholdCodes{10, 16, 14})); // МП keeps its two codes above БП
    QCOMPARE(p.weakestCrossing, 2);
    // None of 30, 40 and 44 reaches 45,31 %, so the rate is zero.
    QCOMPARE(*p.nuisancesPerDay, 0.0);
    QCOMPARE(*p.nuisancesReachingToday, 2); // 40 and 44 reach 39,06 %
    // 2 nuisances over the 2 observed days.
    QCOMPARE(*p.nuisancesPerDayToday, 1.0);
    // Four crossings, all past the proposal with the reserve: 0,05^(1/4); the test itself saw
    // three of four: 4p³ − 3p⁴ = 0,05 at p = 0,2486.
    QCOMPARE(p.crossed, 4);
    QCOMPARE(p.detected, 3);
    QVERIFY(std::abs(p.boundIfFallsDecide - 0.4729) < 1e-4);
    QVERIFY(std::abs(p.boundTested - 0.2486) < 1e-3);
    // Point 2's crawl (3,0 dB) then point 1 bent (20·lg(70 / 45,3125) = 3,8 dB).
    QCOMPARE(p.repeatFirst,
             (QList<WeakPoint>{{2, 50, QStringLiteral("низина"), CrossingKind::Crawl, 3.0},
                               {1, 15, QString(), CrossingKind::Bent, 3.8}}));
    // Each code is printed with its percentage from the 32-code scale: МП code 16 is (16 +
    // 7)·100/64 = 35,9 %, and БП code 14 is (14 + 15)·100/64 = 45,3 %.
    QCOMPARE(proposaltext::Headline(p, scale, ThresholdCodes{10, 12, 10}),
             QStringLiteral("Предложение: БП 45,3 % (код 14), МП 35,9 % (код 16), ПП без "
                            "изменений (код 10)."));
    // Three lines: the weakest crossing against the required reserve, the nuisance counts under
    // the proposed and the current БП, and the two bounds.
    const QStringList lines = proposaltext::Consequences(p, crossings);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Наименьший запас пересечений: 3,0 дБ — № 3 (точка 2, "
                                      "ползком, обнаружено, падение 64,0 %); требуется 3,0 дБ."));
    QCOMPARE(lines[1], QStringLiteral("Ложных возмущений с падением до этого БП: 0 (0,00 в "
                                      "сутки); до нынешнего БП: 2 (1,00 в сутки)."));
    QVERIFY(lines[2].contains(QStringLiteral("0,473 (4 из 4 с запасом)")));
    QVERIFY(lines[2].contains(QStringLiteral("0,249 (обнаружено 3 из 4)")));
    // A separating proposal has no overlap lines.
    QVERIFY(proposaltext::Overlap(p, crossings, observation).isEmpty());
    QCOMPARE(proposaltext::RepeatFirst(p),
             QStringLiteral("Повторить прежде всего: точка 2 (50 м, низина) — ползком, запас "
                            "3,0 дБ; точка 1 (15 м) — пригнувшись, запас 3,8 дБ."));
}

// Nuisance falls of 47 and 52 % reach the proposed 45,3 %; a БП above 52 % would leave the
// crossings of 70 % (2,6 dB), 64 % (1,8 dB) and 66 % (2,1 dB) under the reserve, not the
// upright 80 % (3,7 dB).
void ThresholdsTest::overlapNamesWhatOverlaps() {
    const CrossingEvidence crossings = run();
    const ObservationEvidence observation = seen({30, 47, 52});
    const ThresholdProposal p =
        Propose(crossings, observation, ScaleOf(ScaleTables(), ThresholdCodeCount), std::nullopt);
    // Both lists hold zero-based indices: nuisances 2 and 3 (47 and 52 %) are 1 and 2, and
    // crossings 2 to 4 are 1 to 3, while the text uses the numbers.
    QCOMPARE(p.overlapNuisances, (QList<int>{1, 2}));
    QCOMPARE(p.overlapCrossings, (QList<int>{1, 2, 3}));
    const QStringList lines = proposaltext::Overlap(p, crossings, observation);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].contains(QStringLiteral("участку нужна работа, а не порог")));
    // Crossing 4 was missed, yet its 66 % fall is among those a higher БП would push under the
    // reserve; the upright crossing 1 is not.
    QVERIFY(lines[1].contains(QStringLiteral("№ 4 (точка 2, ползком, пропуск, падение 66,0 %)")));
    QVERIFY(!lines[1].contains(QStringLiteral("№ 1 ")));
    // Nuisance 3 has an odd number, so its cause is ветер, and its time 03:03 comes from that
    // number.
    QVERIFY(lines[2].contains(QStringLiteral("№ 3 (02.03 03:03, ветер, падение 52,0 %)")));
}

// Writes a crossing file from a plan and three records, reads it back and turns the rows into
// evidence. It then cuts the trailing fields to imitate an older file, and finally feeds in a file
// of another kind.
void ThresholdsTest::csvCarriesReserveAndFingerprint() {
    CrossingPlan plan = DefaultPlan(100);
    plan.reserveDb = 4.5;
    // The note holds a comma, so the CSV has to carry it in a way that reads back whole.
    plan.points[1].note = QStringLiteral("середина, у куста");
    const QList<CrossingStep> steps = StepsOf(plan);
    // Every record shares a 40 % threshold, which comes back as bpPercentAtTest; the armedAt
    // minute follows the step index.
    const auto record = [](int step, CrossingResult result, double peak) {
        CrossingRecord r;
        r.step = step;
        r.result = result;
        r.peakPercent = peak;
        r.thresholdPercent = 40;
        r.margin = MarginOf(peak, 40);
        r.armedAt = QDateTime(QDate(2026, 3, 1), QTime(10, step));
        return r;
    };
    CrossingRecord voided = record(2, CrossingResult::Voided, 20);
    voided.voidReason = VoidReason::Engineer;
    // Index of the crawl step at plan point 1, the point whose note was set; the parsed row
    // numbers this point 2.
    const int crawl = int(std::find_if(steps.begin(), steps.end(),
                                       [](const CrossingStep& s) {
                                           return s.point == 1 && s.kind == CrossingKind::Crawl;
                                       }) -
                          steps.begin());
    const QByteArray text = crossingcsv::Text(plan, steps,
                                              {record(0, CrossingResult::Detected, 61.5), voided,
                                               record(crawl, CrossingResult::Missed, 33)},
                                              QStringLiteral("3F2A-91C0-77DE-0B14"));
    QString problem;
    const QList<crossingcsv::Row> rows = crossingcsv::Parse(text, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The voided record is still a row; only the evidence leaves it out.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[2].point, 2);
    QCOMPARE(rows[2].note, QStringLiteral("середина, у куста"));
    QCOMPARE(rows[2].kind, CrossingKind::Crawl);
    QCOMPARE(rows[2].result, CrossingResult::Missed);
    QCOMPARE(rows[1].result, CrossingResult::Voided);
    const CrossingEvidence e = thresholdevidence::FromCrossingRows(rows);
    QCOMPARE(e.crossings.size(), 2); // the voided one is not a crossing
    QCOMPARE(e.crossings[0].fallPercent, 61.5);
    QVERIFY(e.crossings[0].detected);
    QCOMPARE(e.reserveDb, 4.5);
    QVERIFY(e.reserveFromFile);
    QCOMPARE(e.digest, QStringLiteral("3F2A-91C0-77DE-0B14"));
    QCOMPARE(*e.bpPercentAtTest, 40.0);

    // A file from before the reserve was carried: read, with the plan's default reserve.
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines)
        for (int tail = 0; tail < 2 && line.contains(','); ++tail) // the last two fields
            line.truncate(line.lastIndexOf(','));
    // Index 3 is the text's fourth line, which the parser's message numbers 4; the other two rows
    // still load.
    lines[3] = "3,10:00:00,x,15.00,,бегом,1/3,обнаружено,,50,40,1,1,0"; // point is not a number
    const QList<crossingcsv::Row> older = crossingcsv::Parse(lines.join('\n'), &problem);
    QCOMPARE(problem, QStringLiteral("строки 4 не прочитаны и не учтены"));
    QCOMPARE(older.size(), 2);
    // Without the cut fields a row has no reserve, so the evidence falls back to the plan default
    // and an empty digest.
    QVERIFY(!older[0].reserveDb);
    const CrossingEvidence old = thresholdevidence::FromCrossingRows(older);
    QVERIFY(!old.reserveFromFile);
    QCOMPARE(old.reserveDb, CrossingPlan::DefaultReserveDb);
    QVERIFY(old.digest.isEmpty());

    // A header of another kind yields no rows and its own message.
    QVERIFY(crossingcsv::Parse("Время,Тип\n1,2\n", &problem).isEmpty());
    QCOMPARE(problem, QStringLiteral("это не файл пересечений проверки участка"));
}

// A test person's row is no nuisance, a row without a cause is; a malfunction and a rise
// alone have no fall to show.
void ThresholdsTest::observationGivesNuisanceOnly() {
    // Five disturbances: 1 is marked as the test person, 3 has a cause of its own, 2 has none, 4
    // is a fault and 5 a ПП rise. Only 2 and 3 are expected as nuisances.
    ObservationRecord record;
    record.journalPath = QStringLiteral("Наблюдение Журнал наблюдения.txt");
    record.journal.fingerprintAtStart = QStringLiteral("AAAA-BBBB-CCCC-DDDD");
    const auto row = [](int number, DisturbanceKind kind, double fall, double rise) {
        DisturbanceRow r;
        r.d.number = number;
        r.d.kind = kind;
        r.d.deepestFall = fall;
        r.d.highestRise = rise;
        r.start = QDateTime(QDate(2026, 3, 2), QTime(1, number));
        r.end = r.start.addSecs(2);
        return r;
    };
    record.rows = {row(1, DisturbanceKind::Alarm, 58, 0), row(2, DisturbanceKind::Alarm, 61, 0),
                   row(3, DisturbanceKind::MpExcess, 31, 2), row(4, DisturbanceKind::Fault, 0, 0),
                   row(5, DisturbanceKind::PpExcess, 0, 25)};
    // causes is keyed by disturbance number; a row without an entry comes out as "без причины".
    record.causes.insert(1, {1, Cause::TestPerson, {}, {}});
    record.causes.insert(3, {3, Cause::Other, QStringLiteral("сорока на блоке"), {}});
    const ObservationEvidence e = thresholdevidence::FromObservation(record);
    QCOMPARE(e.testPersonRows, 1);
    QCOMPARE(e.nuisances.size(), 2);
    QCOMPARE(e.nuisances[0].number, 2);
    QCOMPARE(e.nuisances[0].cause, QStringLiteral("без причины"));
    QCOMPARE(e.nuisances[0].fallPercent, 61.0);
    QCOMPARE(e.nuisances[1].cause, QStringLiteral("сорока на блоке"));
    QCOMPARE(e.digestAtStart, QStringLiteral("AAAA-BBBB-CCCC-DDDD"));
}

// A warning is expected when the crossing's digest differs from the journal's at the start or at
// the end. An empty end is not compared, and an empty digest on either side gets a warning of its
// own.
void ThresholdsTest::fingerprintWarning_data() {
    QTest::addColumn<QString>("crossing");
    QTest::addColumn<QString>("atStart");
    QTest::addColumn<QString>("atEnd");
    QTest::addColumn<QString>("contains"); // empty: no warning
    const QString a = QStringLiteral("AAAA-0000-0000-0001");
    const QString b = QStringLiteral("BBBB-0000-0000-0002");
    QTest::newRow("same") << a << a << a << QString();
    QTest::newRow("still running") << a << a << QString() << QString();
    QTest::newRow("other settings")
        << a << b << b << QStringLiteral("при проверке %1, в начале наблюдения %2").arg(a, b);
    QTest::newRow("changed during the observation")
        << a << a << b << QStringLiteral("в конце наблюдения %1").arg(b);
    QTest::newRow("older crossing file")
        << QString() << a << a << QStringLiteral("Файл пересечений не называет");
    QTest::newRow("journal without one")
        << a << QString() << QString() << QStringLiteral("Журнал наблюдения не называет");
}

// An empty contains asserts that there is no warning; otherwise the warning must include that
// fragment.
void ThresholdsTest::fingerprintWarning() {
    QFETCH(QString, crossing);
    QFETCH(QString, atStart);
    QFETCH(QString, atEnd);
    QFETCH(QString, contains);
    CrossingEvidence c;
    c.digest = crossing;
    ObservationEvidence o;
    o.digestAtStart = atStart;
    o.digestAtEnd = atEnd;
    const QString warning = thresholdevidence::FingerprintWarning(c, o);
    if (contains.isEmpty())
        QVERIFY2(warning.isEmpty(), qPrintable(warning));
    else
        QVERIFY2(warning.contains(contains), qPrintable(warning));
}

// Proposed: ПП 10, МП 14, БП 14 in "Спец.1 ПП,МП,БП"; or БП 14 alone in "Спец.2 БП".
void ThresholdsTest::proposalState_data() {
    QTest::addColumn<bool>("bpOnly");
    QTest::addColumn<bool>("identified");
    QTest::addColumn<QList<unsigned>>("reported"); // reg, ctrl_pp_mp, senspp, sensmp, sensbp
    QTest::addColumn<ProposalState>("state");
    using S = ProposalState;
    using L = QList<unsigned>;
    // With ПП, МП and БП proposed, the state is Applied only with reg 1, ctrl_pp_mp 0 and all
    // three codes matching; reg 2 or ctrl_pp_mp 1 fails even with matching codes.
    QTest::newRow("all three as proposed") << false << true << L{1, 0, 10, 14, 14} << S::Applied;
    QTest::newRow("БП not sent (the edit cancelled)")
        << false << true << L{1, 0, 10, 10, 10} << S::NotApplied;
    QTest::newRow("БП as proposed, МП not")
        << false << true << L{1, 0, 10, 13, 14} << S::NotApplied;
    QTest::newRow("ПП other") << false << true << L{1, 0, 9, 14, 14} << S::NotApplied;
    QTest::newRow("codes as proposed, automatic regulation")
        << false << true << L{2, 0, 10, 14, 14} << S::NotApplied;
    QTest::newRow("codes as proposed, special 2")
        << false << true << L{1, 1, 10, 14, 14} << S::NotApplied;
    // In БП-only mode, ПП and МП are not compared, but ctrl_pp_mp must be 1.
    QTest::newRow("БП alone in special 2, МП left as it was")
        << true << true << L{1, 1, 3, 7, 14} << S::Applied;
    QTest::newRow("БП alone, other БП") << true << true << L{1, 1, 3, 7, 12} << S::NotApplied;
    QTest::newRow("БП alone, the detector moved to special 1")
        << true << true << L{1, 0, 10, 14, 14} << S::NotApplied;
    // Without identification the state is DetectorUnknown, whatever the values.
    QTest::newRow("no detector identified")
        << false << false << L{1, 0, 10, 14, 14} << S::DetectorUnknown;
}

// Builds the detector's state at the start from the row and checks that ProposalStateAt and the
// document's line agree.
void ThresholdsTest::proposalState() {
    QFETCH(bool, bpOnly);
    QFETCH(bool, identified);
    QFETCH(QList<unsigned>, reported);
    QFETCH(ProposalState, state);
    ProposedThresholds p;
    p.bpOnly = bpOnly;
    p.pp = 10;
    p.mp = 14;
    p.bp = 14;
    DetectorDescription atStart;
    atStart.identified = identified;
    atStart.settings.reg = reported[0];
    atStart.settings.ctrl_pp_mp = reported[1];
    atStart.settings.senspp = reported[2];
    atStart.settings.sensmp = reported[3];
    atStart.settings.sensbp = reported[4];
    QCOMPARE(ProposalStateAt(p, atStart), state);
    // The document says the same, never "Применено" of a detector with other values.
    const QString line = proposedthresholds::StateLine(p, atStart, QStringLiteral("проверки"));
    QCOMPARE(line.startsWith(QStringLiteral("Применено:")), state == ProposalState::Applied);
    QCOMPARE(line.startsWith(QStringLiteral("Не применено:")), state == ProposalState::NotApplied);
    // The reported codes are quoted only for an identified detector.
    if (identified)
        QVERIFY2(line.contains(QStringLiteral("в начале проверки извещатель сообщал ПП код %1, МП "
                                              "код %2, БП код %3")
                                   .arg(reported[2])
                                   .arg(reported[3])
                                   .arg(reported[4])),
                 qPrintable(line));
}

// Owed to the next protocol and the next recording until each writes it; a newer proposal is
// owed to both again, and a document of an older one written late leaves the newer owed.
void ThresholdsTest::pendingProposalIsOwedToEachDocumentOnce() {
    PendingProposal pending;
    QVERIFY(!pending.forProtocol() && !pending.forRecording());
    ProposedThresholds first;
    first.serial = pending.nextSerial();
    first.bp = 14;
    pending.put(first);
    QCOMPARE(pending.forProtocol()->bp, 14u);
    QCOMPARE(pending.forRecording()->bp, 14u);
    // Writing the proposal in the protocol clears only the protocol's debt.
    pending.writtenInProtocol(first.serial);
    QVERIFY(!pending.forProtocol());
    QVERIFY(pending.forRecording());

    ProposedThresholds second;
    second.serial = pending.nextSerial();
    QVERIFY(second.serial > first.serial);
    second.bp = 12;
    // put makes the newer proposal owed to both documents, the recording included.
    pending.put(second);
    QCOMPARE(pending.forProtocol()->bp, 12u);
    // A recording that took the first proposal at its start writes its report now.
    pending.writtenInRecording(first.serial);
    QCOMPARE(pending.forRecording()->bp, 12u);
    pending.writtenInRecording(second.serial);
    pending.writtenInProtocol(second.serial);
    QVERIFY(!pending.forProtocol() && !pending.forRecording());
}

// The observation's report is made from its journal, maybe after a restart: the section's lines
// come back whole, an "=" or a tab inside them included, and a later entry does not lose them.
void ThresholdsTest::journalKeepsTheProposalLines() {
    // Writes start, proposal and stop entries, closes the journal and rebuilds the state from the
    // file alone.
    QTemporaryDir dir;
    const QString path =
        dir.filePath(QStringLiteral("j") + QString::fromUtf8(ObservationJournal::FileSuffix));
    ObservationJournal journal;
    QVERIFY(journal.create(path));
    const QDateTime at(QDate(2026, 3, 2), QTime(22, 0));
    QVERIFY(journal.add(at, 0, QString::fromUtf8(ObservationJournal::Started)));
    // The second line holds an "=" and a tab; the expected list shows the tab coming back as a
    // space.
    const QStringList lines{QStringLiteral("Предложение: БП 45,3 % (код 14)."),
                            QStringLiteral("Запас 20·lg(a/b) = 3,0 дБ\tи ещё"),
                            QStringLiteral("Не применено: …")};
    ObservationJournal::Fields fields;
    // Each line becomes its own ProposalLine field, so one entry carries repeated keys and they
    // come back in order.
    for (const QString& line : lines)
        fields << qMakePair(QString::fromUtf8(ObservationJournal::ProposalLine), line);
    QVERIFY(journal.add(at, 0, QString::fromUtf8(ObservationJournal::Proposal), fields));
    QVERIFY(journal.add(at, 5, QString::fromUtf8(ObservationJournal::Stopped),
                        {{QStringLiteral("причина"), QStringLiteral("остановлено")}}));
    journal.close();
    const ObservationState state = ObservationJournal::Read(path);
    QVERIFY2(state.error.isEmpty(), qPrintable(state.error));
    QCOMPARE(state.proposalLines,
             (QStringList{lines[0], QStringLiteral("Запас 20·lg(a/b) = 3,0 дБ и ещё"), lines[2]}));
}

// Runs on a core application without a GUI.
QTEST_GUILESS_MAIN(ThresholdsTest)
#include "tst_thresholds.moc"
