#include "analysis/ThresholdAnalysis.h"
#include "protocol/Telemetry.h"

#include <QtTest>

namespace {

// Writes down marker points and events in the order they happen.
struct Journal : ConditionEvents {
    QStringList entries;

    void RecordEvent(const QString& label) override { entries << QStringLiteral("event ") + label; }

    ThresholdAnalysis::AddMarker marker() {
        return [this](RangeSeries row, double y) {
            entries << QStringLiteral("%1 %2").arg(RangeSeriesLooks[int(row)].title).arg(y);
        };
    }
    QStringList events() const { return entries.filter(QStringLiteral("event ")); }
};

// ПП 25 %, МП 20 %, БП 50 %, recording on, state normal.
ThresholdReading reading(double signal, bool pp = false, bool mp = false, bool bp = false) {
    ThresholdReading r;
    r.signalPercent = signal;
    r.pp = pp;
    r.mp = mp;
    r.bp = bp;
    r.ppPercent = 25;
    r.mpPercent = 20;
    r.bpPercent = 50;
    return r;
}

// The analysis over a recording state of its own, recording unless told otherwise.
struct Analysis {
    RecordingState rec;
    ThresholdAnalysis analysis{rec};
    Journal journal;

    explicit Analysis(bool recording = true) {
        if (recording)
            rec.Start();
    }
    void classify(const ThresholdReading& r) {
        analysis.ClassifyThresholds(r, journal.marker(), journal);
    }
    void latches(unsigned state, bool answerReannounce = true) {
        analysis.UpdateConditionLatches(state, journal, answerReannounce);
    }
    const ConditionLatches& l() const { return rec.latches; }
    const RecordingCounters& c() const { return rec.counters; }
};

} // namespace

class ThresholdAnalysisTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void judgingModes_data();
    void judgingModes();
    void noModeSelected();
    void controlOffWatchesOnlyBp();
    void excessesCountedWhileRecording();
    void excessClosedWithOtherFlagIsNotCounted();
    void excessThroughAlarmIsNotCounted();
    void excessWithoutRecordingWaits();
    void alarmAndFaultLatches();
    void reannouncement_data();
    void reannouncement();
};

void ThresholdAnalysisTest::judgingModes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<double>("signal");
    QTest::addColumn<QString>("ppRow");
    QTest::addColumn<bool>("latched");
    const double at = 25, below = 10, above = 60;
    QTest::newRow("0: level exactly at the threshold")
        << 0 << false << at << "serRangePPMax" << true;
    QTest::newRow("0: flag only") << 0 << true << below << "serRangePPMax" << true;
    QTest::newRow("0: neither") << 0 << false << below << "serRangePP" << false;
    QTest::newRow("1: level only") << 1 << false << above << "serRangePPUp" << true;
    QTest::newRow("1: flag") << 1 << true << above << "serRangePPMax" << true;
    QTest::newRow("1: neither") << 1 << false << below << "serRangePP" << false;
    QTest::newRow("2: level far above, no flag") << 2 << false << above << "serRangePP" << false;
    QTest::newRow("2: flag") << 2 << true << below << "serRangePPMax" << true;
    QTest::newRow("3: flag below the level") << 3 << true << below << "serRangePP" << false;
    QTest::newRow("3: level") << 3 << false << at << "serRangePPMax" << true;
}

void ThresholdAnalysisTest::judgingModes() {
    QFETCH(int, mode);
    QFETCH(bool, flag);
    QFETCH(double, signal);
    QFETCH(QString, ppRow);
    QFETCH(bool, latched);
    Analysis a;
    ThresholdReading r = reading(signal, flag);
    r.mode = thresholdExcessModeOf(mode);
    a.classify(r);
    QCOMPARE(a.journal.entries.size(), 3);
    QCOMPARE(a.journal.entries[0], ppRow + QStringLiteral(" 25"));
    QCOMPARE(a.l().PpExcessLatch, latched);
}

void ThresholdAnalysisTest::noModeSelected() {
    for (int index : {-1, 4}) {
        Analysis a;
        ThresholdReading r = reading(80, true, true, true);
        r.mode = thresholdExcessModeOf(index);
        a.classify(r);
        QVERIFY(a.journal.entries.isEmpty());
        QVERIFY(!a.l().PpExcessLatch && !a.l().MpExcessLatch);
    }
}

void ThresholdAnalysisTest::controlOffWatchesOnlyBp() {
    Analysis a;
    a.classify(reading(60, true));
    QVERIFY(a.l().PpExcessLatch);
    a.journal.entries.clear();
    ThresholdReading r = reading(-60, false, true, false);
    r.thresholdControlOff = true;
    a.classify(r);
    // МП/БП levels: -60 is below both lines; only БП is judged.
    QCOMPARE(a.journal.entries, QStringList{QStringLiteral("serRangeBPMin -50")});
    QVERIFY(a.l().PpExcessLatch);
    QVERIFY(!a.l().MpExcessLatch);
}

void ThresholdAnalysisTest::excessesCountedWhileRecording() {
    Analysis a;
    for (int excess = 1; excess <= 2; ++excess) {
        for (int i = 0; i < 3; ++i)
            a.classify(reading(30, true));
        a.journal.entries.clear();
        a.classify(reading(0));
        // The message's points come before its event.
        QCOMPARE(a.journal.entries,
                 (QStringList{QStringLiteral("serRangePP 25"), QStringLiteral("serRangeMP -20"),
                              QStringLiteral("serRangeBP -50"),
                              QStringLiteral("event Превышение ПП %1").arg(excess)}));
        QCOMPARE(a.c().PpExcessCount, excess);
        QVERIFY(!a.l().PpExcessLatch);
    }
    // МП the same way, with its own count.
    a.classify(reading(-20));
    a.journal.entries.clear();
    a.classify(reading(0));
    QCOMPARE(a.journal.events(), QStringList{QStringLiteral("event Превышение МП 1")});
    QCOMPARE(a.c().MpExcessCount, 1);
    QCOMPARE(a.c().PpExcessCount, 2);
}

void ThresholdAnalysisTest::excessClosedWithOtherFlagIsNotCounted() {
    Analysis a;
    a.classify(reading(30, true));
    ThresholdReading closing = reading(0, false, true);
    closing.mode = ThresholdExcessMode::SignalOnly; // the МП flag does not make МП exceeded
    a.classify(closing);
    QVERIFY(!a.l().PpExcessLatch);
    QCOMPARE(a.c().PpExcessCount, 0);
    QVERIFY(a.journal.events().isEmpty());
}

void ThresholdAnalysisTest::excessThroughAlarmIsNotCounted() {
    Analysis a;
    a.classify(reading(30, true));
    ThresholdReading inAlarm = reading(30, true);
    inAlarm.state = ModeAlarm;
    a.classify(inAlarm);
    QVERIFY(a.l().PpExcessInAlarm);
    a.classify(reading(0)); // the alarm is over, so is the excess
    QVERIFY(!a.l().PpExcessLatch);
    QVERIFY(!a.l().PpExcessInAlarm);
    QCOMPARE(a.c().PpExcessCount, 0);

    // Closing during the alarm is not counted either.
    a.classify(reading(30, true));
    ThresholdReading closingInAlarm = reading(0);
    closingInAlarm.state = ModeAlarm;
    a.classify(closingInAlarm);
    QCOMPARE(a.c().PpExcessCount, 0);
    QVERIFY(a.journal.events().isEmpty());
}

void ThresholdAnalysisTest::excessWithoutRecordingWaits() {
    Analysis a(false);
    a.classify(reading(30, true));
    a.classify(reading(0));
    QVERIFY(a.l().PpExcessLatch); // held until a recording
    a.rec.Start();
    a.classify(reading(0));
    QCOMPARE(a.c().PpExcessCount, 0);
    QVERIFY(a.journal.events().isEmpty());
}

void ThresholdAnalysisTest::alarmAndFaultLatches() {
    Analysis a;
    a.latches(ModeAlarm);
    QCOMPARE(a.journal.events(), QStringList{QStringLiteral("event Тревога 1")});
    QCOMPARE(a.rec.alarmNumber, 1);
    a.latches(ModeAlarm);
    QCOMPARE(a.c().AlarmCount, 1);
    a.latches(ModeNormal);
    QCOMPARE(a.journal.events().last(), QStringLiteral("event Норма"));
    QVERIFY(!a.l().AlarmLatch);

    // Alarm straight into a fault: no "Норма", the fault is recorded in the same message.
    a.latches(ModeAlarm);
    a.journal.entries.clear();
    a.latches(ModeFault);
    QCOMPARE(a.journal.events(), QStringList{QStringLiteral("event Неисправность")});
    QVERIFY(!a.l().AlarmLatch);
    QVERIFY(a.l().FaultLatch);
    a.latches(ModeFault);
    QCOMPARE(a.c().FaultCount, 1);
    // A fault that ends is not an event (the mode is the pause's 7 here).
    a.journal.entries.clear();
    a.latches(ModePause);
    QVERIFY(!a.l().FaultLatch);
    QVERIFY(a.journal.events().isEmpty());
    QCOMPARE(a.c().AlarmCount, 2);

    // Without a recording the counts rise but nothing is recorded or numbered.
    Analysis quiet(false);
    quiet.latches(ModeAlarm);
    quiet.latches(ModeNormal);
    quiet.latches(ModeFault);
    QCOMPARE(quiet.c().AlarmCount, 1);
    QCOMPARE(quiet.c().FaultCount, 1);
    QCOMPARE(quiet.rec.alarmNumber, 0);
    QVERIFY(quiet.journal.entries.isEmpty());

    // A new recording starts from nothing latched: an alarm in progress is alarm 1 again.
    a.rec.Start();
    a.journal.entries.clear();
    a.latches(ModeAlarm);
    QCOMPARE(a.journal.events(), QStringList{QStringLiteral("event Тревога 1")});
    QCOMPARE(a.c().AlarmCount, 1);
}

void ThresholdAnalysisTest::reannouncement_data() {
    QTest::addColumn<unsigned>("state");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("left");
    // After an identification in normal mode: "Норма" though no alarm was latched.
    QTest::newRow("normal") << unsigned(ModeNormal) << true << true << QStringList{"event Норма"}
                            << false;
    // The first point after a pause still reads mode 7: consumed silently.
    QTest::newRow("after pause") << unsigned(ModePause) << true << true << QStringList{} << false;
    // Identified again after a link reset, before any Average message: the mode is not known.
    QTest::newRow("no mode yet") << unsigned(ModeNoLink) << true << true << QStringList{} << true;
    QTest::newRow("not recording")
        << unsigned(ModeNormal) << false << true << QStringList{} << false;
    // At an Average message the request is left for its alignment snapshot.
    QTest::newRow("left to the Average message")
        << unsigned(ModeNormal) << true << false << QStringList{} << true;
}

void ThresholdAnalysisTest::reannouncement() {
    QFETCH(unsigned, state);
    QFETCH(bool, recording);
    QFETCH(bool, answer);
    QFETCH(QStringList, events);
    Analysis a(recording);
    a.rec.ReannounceRequest = true;
    a.latches(state, answer);
    QTEST(a.rec.ReannounceRequest, "left");
    QCOMPARE(a.journal.events(), events);
}

QTEST_GUILESS_MAIN(ThresholdAnalysisTest)
#include "tst_thresholdanalysis.moc"
