/*
 * Checks the alignment page's arithmetic and the hint choice. NiceAxisMaximum rounds a value up to
 * an axis limit. TuneUpReadings keeps a maximum against the current signal and derives the axis
 * and the bar colour from them. The 90 % test compares codes when the ranges agree and millivolts
 * when they do not. UpdateHint maps page, mode state, dis and reg to a hint index, or to none.
 */
#include "charts/AlignmentMath.h"
#include "analysis/HintChoice.h"
#include "protocol/Scales.h"

#include <QtTest>

Q_DECLARE_METATYPE(DisplayPage)

class AlignmentHintTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void niceAxisMaximum_data();
    void niceAxisMaximum();
    void readingsFollowTheMaximum();
    void exactlyNinetyPercentIsGreen();
    void resetLetsTheScaleShrink();
    void zeroMaximumIsGreen();
    void hint_data();
    void hint();
};

void AlignmentHintTest::niceAxisMaximum_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("maximum");
    // Limits step through 0.1, 0.5, 1, 5, 10, 50 and so on, and a value equal to a step moves on
    // to the next: 0.1 gives 0.5, 5 gives 10, and 0 gives the smallest, 0.1.
    const double rows[][2] = {{0, 0.1}, {0.05, 0.1}, {0.1, 0.5}, {0.3, 0.5}, {0.5, 1},
                              {0.7, 1}, {4.99, 5},   {5, 10},    {9.9, 10},  {10, 50},
                              {49, 50}, {50, 100},   {123, 500}, {500, 1000}};
    for (const auto& r : rows)
        QTest::addRow("%g", r[0]) << r[0] << r[1];
}

void AlignmentHintTest::niceAxisMaximum() {
    QFETCH(double, value);
    QFETCH(double, maximum);
    QCOMPARE(NiceAxisMaximum(value), maximum);
}

void AlignmentHintTest::readingsFollowTheMaximum() {
    TuneUpReadings r;
    // Update returns true when a reading reaches or passes the kept maximum. Ties count, as the
    // 0.40 after the reset below shows.
    QVERIFY(r.Update(0.30));
    QCOMPARE(r.TuneUpMax(), 0.30);
    QCOMPARE(r.axisMaximum(), 0.5);
    // The step is a fifth of the axis maximum here: 0.1 of 0.5, then 0.2 of 1.0.
    QCOMPARE(r.axisStep(), 0.1);
    QVERIFY(r.Update(0.70));
    QCOMPARE(r.axisMaximum(), 1.0);
    QCOMPARE(r.axisStep(), 0.2);
    QVERIFY(r.barGreen());
    QVERIFY(!r.Update(0.60)); // 0.60 / 0.70 < 0.9
    QVERIFY(!r.barGreen());
    QCOMPARE(r.TuneUpSignal(), 0.60);
    QCOMPARE(r.TuneUpMax(), 0.70);
    // A lower reading never shrinks the axis; only the maximum sets it.
    QCOMPARE(r.axisMaximum(), 1.0);
}

// Exactly 90 % is decided on the codes: at reference 0, gain 0 the millivolts of codes 81
// and 90 divide to 0.8999999..., which once turned the bar red.
void AlignmentHintTest::exactlyNinetyPercentIsGreen() {
    const struct {
        unsigned ref, amplif, maximum, ninety;
    } cases[] = {{0, 0, 90, 81}, {0, 0, 270, 243}, {0, 1, 100, 90}, {1, 3, 1020, 918}};
    for (const auto& c : cases) {
        const auto reading = [&c](unsigned code) {
            // Each code yields its millivolts and its code triple. Update gets both, so readings
            // of one range can be compared on codes.
            return std::pair{SignalMillivolts(c.ref, code, c.amplif),
                             SignalCode{code, c.ref, c.amplif}};
        };
        TuneUpReadings r;
        const auto [maxMv, maxCode] = reading(c.maximum);
        r.Update(maxMv, maxCode);
        const auto [ninetyMv, ninetyCode] = reading(c.ninety);
        r.Update(ninetyMv, ninetyCode);
        QVERIFY2(r.barGreen(), qPrintable(QStringLiteral("%1 of %2").arg(c.ninety).arg(c.maximum)));
        // One code below 90 % must turn the bar red.
        const auto [belowMv, belowCode] = reading(c.ninety - 1);
        r.Update(belowMv, belowCode);
        QVERIFY(!r.barGreen());
    }
    // Readings of different ranges compare in millivolts.
    QVERIFY(TuneUpBarGreen(0.95, 1.0, SignalCode{10, 0, 0}, SignalCode{500, 1, 3}));
    QVERIFY(!TuneUpBarGreen(0.85, 1.0, SignalCode{500, 0, 0}, SignalCode{10, 1, 3}));
}

void AlignmentHintTest::resetLetsTheScaleShrink() {
    TuneUpReadings r;
    r.Update(0.70);
    r.Update(0.40);
    QVERIFY(!r.barGreen());
    // The reset takes the current 0.40 as the maximum, so the bar is green again.
    r.ResetMaximum();
    QVERIFY(r.barGreen());
    QCOMPARE(r.TuneUpMax(), 0.40);
    // The reset's own update reads the same signal again: the scale follows it down.
    QVERIFY(r.Update(0.40));
    QCOMPARE(r.axisMaximum(), 0.5);
    QVERIFY(!r.Update(0.38));
    QVERIFY(r.barGreen()); // 0.38 / 0.40 = 0.95
    QCOMPARE(r.axisMaximum(), 0.5);

    // After the detector left alignment the first reading is the new maximum.
    r.MarkAlignmentLeft();
    // -1 marks that no maximum is kept.
    QCOMPARE(r.TuneUpMax(), -1.0);
    QVERIFY(r.Update(0.20));
    QCOMPARE(r.TuneUpMax(), 0.20);
    QCOMPARE(r.axisMaximum(), 0.5);
}

void AlignmentHintTest::zeroMaximumIsGreen() {
    TuneUpReadings r;
    r.Restart();
    // With a zero maximum the bar is green, and the axis takes its smallest limit, 0.1.
    QVERIFY(r.Update(0));
    QVERIFY(r.barGreen());
    QCOMPARE(r.axisMaximum(), 0.1);
    QVERIFY(TuneUpBarGreen(0, 0));
}

void AlignmentHintTest::hint_data() {
    QTest::addColumn<DisplayPage>("page");
    QTest::addColumn<unsigned>("state");
    QTest::addColumn<unsigned>("dis");
    QTest::addColumn<unsigned>("reg");
    QTest::addColumn<int>("hint"); // -1: none
    using P = DisplayPage;
    QTest::newRow("about, normal") << P::About << 0u << 2u << 0u << 6;
    QTest::newRow("about, alarm, signal too high") << P::About << 1u << 2u << 0u << 10;
    // With the same alarm state, dis 2 gives 10 and dis 0 gives 17, so dis is checked before the
    // alarm.
    QTest::newRow("about, alarm") << P::About << 1u << 0u << 0u << 17;
    QTest::newRow("range, signal too low") << P::Range << 3u << 1u << 0u << 16;
    QTest::newRow("range, signal too high") << P::Range << 0u << 2u << 3u << 10;
    QTest::newRow("params, low supply") << P::Params << 0u << 3u << 0u << 11;
    QTest::newRow("alignment, alarm") << P::TuneUp << 1u << 0u << 0u << 8;
    // In alarm, reg does not matter: reg 2 still gives 17, not the automatic 12.
    QTest::newRow("range, alarm") << P::Range << 1u << 0u << 2u << 17;
    QTest::newRow("range, manual") << P::Range << 0u << 0u << 0u << 14;
    QTest::newRow("range, special") << P::Range << 0u << 0u << 1u << 14;
    QTest::newRow("range, automatic") << P::Range << 0u << 0u << 2u << 12;
    // reg 3 with normal state and dis 0 gives no hint, yet with dis 2 (the fifth row) it gives 10.
    QTest::newRow("range, reg 3 keeps the line") << P::Range << 0u << 0u << 3u << -1;
    QTest::newRow("alignment page in alignment") << P::TuneUp << 2u << 0u << 0u << 7;
    QTest::newRow("alignment page, normal") << P::TuneUp << 0u << 0u << 0u << -1;
    QTest::newRow("range in alignment") << P::Range << 2u << 0u << 0u << -1;
    QTest::newRow("params, normal") << P::Params << 0u << 0u << 0u << -1;
    // State 3 with dis 1 gives 16, while with dis 0 there is no hint.
    QTest::newRow("range, fault") << P::Range << 3u << 0u << 0u << -1;
}

void AlignmentHintTest::hint() {
    QFETCH(DisplayPage, page);
    QFETCH(unsigned, state);
    QFETCH(unsigned, dis);
    QFETCH(unsigned, reg);
    QFETCH(int, hint);
    // value_or turns the no-hint case into the table's -1.
    QCOMPARE(UpdateHint(page, state, dis, reg).value_or(-1), hint);
}

QTEST_GUILESS_MAIN(AlignmentHintTest)
#include "tst_alignmenthint.moc"
