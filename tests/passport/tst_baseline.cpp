/*
 * Tests the baseline statistics GUI-less. FiguresOf reduces a sample deque to mean, spread, peaks,
 * margins, level and supply, and MarginDb turns a threshold over a peak into decibels. Recorder
 * collects samples for a chosen length, measured on a ManualClock, and ends Done or Spoiled.
 * LiveWindow keeps only recent samples, and DriftText and DriftRows compare a passport baseline
 * with current figures.
 */
#include "common/Clock.h"
#include "passport/Baseline.h"

#include <QtTest>

#include <cmath>

namespace {

// Only time and signal vary between samples; the thresholds, level and supply are fixed so that
// margins and means are predictable.
baseline::Sample sample(qint64 ms, double percent) {
    baseline::Sample s;
    s.ms = ms;
    s.signalPercent = percent;
    s.ppPercent = 20;
    s.mpPercent = 4;
    s.bpPercent = 20;
    s.levelMv = 4.0;
    s.supplyV = 15.0;
    return s;
}

} // namespace

class BaselineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void figuresOfQuietSignal();
    void marginEdges_data();
    void marginEdges();
    void recordingLastsItsLengthOnTheMonotonicClock();
    void recordingIsSpoiledByAnythingButQuiet();
    void liveFiguresCoverTheLastSecondsOnly();
    void driftText_data();
    void driftText();
    void driftRowsMarkWhatGotWorse();
};

// The signals 1, -1, 2 and -2 give mean 0, and their squares sum to 10 over 4 samples, so the
// spread is √2.5. The duration is 1030 - 1000 = 30 ms.
void BaselineTest::figuresOfQuietSignal() {
    std::deque<baseline::Sample> samples;
    const double values[] = {1, -1, 2, -2};
    for (int i = 0; i < 4; ++i) {
        baseline::Sample s = sample(1000 + 10 * i, values[i]);
        s.levelMv = 4.0 + i;  // 4, 5, 6, 7
        s.supplyV = 14.0 + i; // 14 .. 17
        samples.push_back(s);
    }
    const BaselineFigures f = baseline::FiguresOf(samples);
    QCOMPARE(f.messages, 4);
    QCOMPARE(f.durationMs, 30);
    QCOMPARE(f.meanPercent, 0.0);
    QVERIFY(std::abs(f.spreadPercent - std::sqrt(2.5)) <= 5e-4); // kept to three decimals
    QCOMPARE(f.peakUpPercent, 2.0);
    QCOMPARE(f.peakDownPercent, -2.0);
    // 20 × log10(20 / 2) = 20 dB; the МП margin uses the downward peak's magnitude, 20 × log10(4 /
    // 2) ≈ 6.02 dB.
    QVERIFY(std::abs(f.marginPpDb - 20.0) < 1e-9);                  // 20 % over a 2 % peak
    QVERIFY(std::abs(f.marginMpDb - 20 * std::log10(2.0)) <= 5e-4); // 4 % over -2 %
    QVERIFY(std::abs(f.marginBpDb - 20.0) < 1e-9);
    // The level is the mean of 4, 5, 6 and 7, which is 5.5; the supply is the mean of 14 to 17,
    // which is 15.5.
    QCOMPARE(f.levelMv, 5.5);
    QCOMPARE(f.supplyV, 15.5);
}

void BaselineTest::marginEdges_data() {
    QTest::addColumn<double>("threshold");
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("db");
    // A peak at or below zero, or one so small that the ratio explodes, yields MaxMarginDb. A peak
    // twice the threshold gives 20 × log10(10 / 20) ≈ -6.02 dB.
    QTest::newRow("peak never above zero") << 20.0 << -0.5 << baseline::MaxMarginDb;
    QTest::newRow("peak on the threshold") << 20.0 << 20.0 << 0.0;
    QTest::newRow("noise beyond the threshold") << 10.0 << 20.0 << -20 * std::log10(2.0);
    QTest::newRow("tiny peak capped") << 20.0 << 1e-5 << baseline::MaxMarginDb;
}

void BaselineTest::marginEdges() {
    QFETCH(double, threshold);
    QFETCH(double, peak);
    QFETCH(double, db);
    QVERIFY(std::abs(baseline::MarginDb(threshold, peak) - db) < 1e-9);
}

// 100 messages a second; the wall clock is stepped back an hour half-way (a time correction):
// the baseline still ends after its two minutes of monotonic time, not earlier or later.
void BaselineTest::recordingLastsItsLengthOnTheMonotonicClock() {
    // Samples arrive every 10 ms; after 6000 of them the wall clock jumps back an hour while the
    // monotonic time keeps going.
    ManualClock clock;
    baseline::Recorder recorder;
    recorder.start(baseline::DefaultDurationMs);
    constexpr qint64 StepMs = 10;
    qint64 sent = 0;
    while (recorder.status() == baseline::Recorder::Status::Running) {
        recorder.add(sample(clock.nowMs(), sent % 2 ? 1.0 : -1.0), true);
        ++sent;
        clock.advance(StepMs);
        if (sent == 6000)
            clock.stepWall(-3600 * 1000);
        // The bound stops the loop if the recorder never finishes.
        QVERIFY(sent <= 20000);
    }
    QCOMPARE(recorder.status(), baseline::Recorder::Status::Done);
    // Both the sample at 0 and the one at exactly the full length are counted, hence the extra
    // one.
    QCOMPARE(sent, baseline::DefaultDurationMs / StepMs + 1);
    const auto figures = recorder.result();
    QVERIFY(figures);
    QCOMPARE(figures->durationMs, baseline::DefaultDurationMs);
    // Alternating ±1 has spread 1.
    QVERIFY(std::abs(figures->spreadPercent - 1.0) < 1e-6);

    // A length outside what the engineer may choose is brought inside it.
    recorder.start(1000);
    // 1000 ms is below the minimum, so it is raised to MinDurationMs.
    QCOMPARE(recorder.durationMs(), baseline::MinDurationMs);
}

void BaselineTest::recordingIsSpoiledByAnythingButQuiet() {
    baseline::Recorder recorder;
    recorder.start(baseline::MinDurationMs);
    recorder.add(sample(0, 0.5), true);
    // A sample passed as not quiet (false) spoils the recording at once, with a reason naming the
    // exit from guard mode.
    QCOMPARE(recorder.add(sample(10, 30), false), baseline::Recorder::Status::Spoiled);
    QVERIFY(recorder.spoiledReason().contains(QStringLiteral("вышел из режима охраны")));
    QVERIFY(!recorder.result());
    // Nothing more is taken after the spoil, even quiet messages past the length.
    QCOMPARE(recorder.add(sample(baseline::MinDurationMs + 10, 0.1), true),
             baseline::Recorder::Status::Spoiled);

    recorder.start(baseline::MinDurationMs);
    recorder.add(sample(0, 0.5), true);
    // A gap of exactly MaxGapMs is accepted; the next gap is MaxGapMs + 1 and spoils the recording
    // with a reason about the link.
    recorder.add(sample(baseline::MaxGapMs, 0.5), true);
    QCOMPARE(recorder.status(), baseline::Recorder::Status::Running);
    recorder.add(sample(2 * baseline::MaxGapMs + 1, 0.5), true);
    QCOMPARE(recorder.status(), baseline::Recorder::Status::Spoiled);
    QVERIFY(recorder.spoiledReason().contains(QStringLiteral("связь")));
}

void BaselineTest::liveFiguresCoverTheLastSecondsOnly() {
    baseline::LiveWindow live;
    // An empty window has no figures.
    QVERIFY(!live.figures());
    // A loud first minute, then a quiet half minute: only the quiet one is live.
    for (qint64 ms = 0; ms < 60000; ms += 10)
        live.add(sample(ms, (ms / 10) % 2 ? 8.0 : -8.0));
    for (qint64 ms = 60000; ms <= 60000 + baseline::LiveWindowMs; ms += 10)
        live.add(sample(ms, (ms / 10) % 2 ? 1.0 : -1.0));
    const auto f = live.figures();
    QVERIFY(f);
    // After a loud ±8 minute, a ±1 stretch lasting exactly LiveWindowMs remains, so the peak is 1
    // and the duration is the window length.
    QCOMPARE(f->peakUpPercent, 1.0);
    QCOMPARE(f->durationMs, baseline::LiveWindowMs);
}

void BaselineTest::driftText_data() {
    QTest::addColumn<double>("nowSpread");
    QTest::addColumn<QString>("text");
    // With base spread 1.5: 1.5 × 10^(4/20) is +4 dB; 0.75 is 20 × log10(0.5) ≈ -6 dB; 1.6 is
    // about +0.56 dB, which counts as unchanged.
    QTest::newRow("up 4 dB") << 1.5 * std::pow(10.0, 4.0 / 20) << "шум вырос на 4 дБ с 12.12.2026";
    QTest::newRow("halved") << 0.75 << "шум снизился на 6 дБ с 12.12.2026";
    QTest::newRow("within a decibel") << 1.6 << "шум не изменился с 12.12.2026";
}

void BaselineTest::driftText() {
    QFETCH(double, nowSpread);
    QFETCH(QString, text);
    PassportBaseline base;
    // Late evening local time: the date a person reads is the local one, not UTC's.
    base.recorded = QDateTime(QDate(2026, 12, 12), QTime(23, 40));
    base.figures.spreadPercent = 1.5;
    BaselineFigures now;
    now.spreadPercent = nowSpread;
    QCOMPARE(baseline::DriftText(base, now), text);
}

// The noise doubles and the ПП margin drops from 12 to 6 dB, which is worse. A 0.2 V rise in
// supply is not marked, and an upward peak further from ПП is not worse. The expected list also
// fixes the row order.
void BaselineTest::driftRowsMarkWhatGotWorse() {
    BaselineFigures base;
    base.spreadPercent = 1.0;
    base.marginPpDb = 12.0;
    base.marginMpDb = 10.0;
    base.marginBpDb = 14.0;
    base.supplyV = 15.0;
    BaselineFigures now = base;
    now.spreadPercent = 2.0;
    now.marginPpDb = 6.0;
    now.supplyV = 15.2;
    now.peakDownPercent = -3.0; // deeper toward МП and БП
    now.peakUpPercent = -0.5;   // further from ПП: not worse
    QStringList worse;
    for (const auto& row : baseline::DriftRows(base, now))
        if (row.worse)
            worse << row.name;
    QCOMPARE(worse, QStringList({QStringLiteral("Шум (разброс), %"), QStringLiteral("Пик вниз, %"),
                                 QStringLiteral("Запас до ПП, дБ")}));
}

QTEST_GUILESS_MAIN(BaselineTest)
#include "tst_baseline.moc"
