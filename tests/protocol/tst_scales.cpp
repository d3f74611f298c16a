/*
 * Qt Test checks of the protocol scales: default threshold and length tables, plain code-to-value
 * scales, millivolt and supply-voltage conversions, locale-dependent formatting and parsing, and
 * ScaleTables cells that override defaults. Each `_data` slot fills named rows that its twin slot
 * reads back with QFETCH, so every row runs and reports on its own.
 */
#include "protocol/Scales.h"

#include <QLocale>
#include <QtTest>

class ScalesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Formatting and parsing tests change the process-wide default locale; restoring C after every
    // test function keeps one test's locale from leaking into the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void thresholdDefaults();
    void lengthDefaults_data();
    void lengthDefaults();
    void simpleScales();
    void millivolts_data();
    void millivolts();
    void supplyVolts();
    void thresholdLevels();
    void formats_data();
    void formats();
    void tablesFallBackToDefaults();
    void outOfRangeCellsTakeTheDefaultAndAreLoggedOnce_data();
    void outOfRangeCellsTakeTheDefaultAndAreLoggedOnce();
    void parseEitherSeparator_data();
    void parseEitherSeparator();
};

void ScalesTest::thresholdDefaults() {
    // The expected values agree with a step of 1.5625 per code: PP from 10.9375 reaches 10.9375 +
    // 31 × 1.5625 = 59.375 (the MP value at 31), and BP spans 71.875 − 23.4375 = 48.4375 = 31 ×
    // 1.5625.
    QCOMPARE(DefaultThresholdPercent(ThresholdKind::PP, 0), 10.9375);
    QCOMPARE(DefaultThresholdPercent(ThresholdKind::MP, 31), 59.375);
    QCOMPARE(DefaultThresholdPercent(ThresholdKind::BP, 0), 23.4375);
    QCOMPARE(DefaultThresholdPercent(ThresholdKind::BP, 31), 71.875);
    QCOMPARE(DefaultThresholdPercent(ThresholdKind::PP, 1) -
                 DefaultThresholdPercent(ThresholdKind::PP, 0),
             1.5625);
}

void ScalesTest::lengthDefaults_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("band0");
    QTest::addColumn<int>("band1");
    // Each row is code, expected band-0 code, expected band-1 code; code 32 lies past 0..31, and
    // band 1 is expected to give 31 there rather than continue falling.
    const int rows[][3] = {
        {0, 15, 31}, {1, 15, 31}, {2, 15, 30}, {4, 15, 29}, {6, 15, 28}, {7, 10, 27}, {10, 10, 25},
        {11, 7, 23}, {14, 7, 20}, {16, 7, 17}, {17, 6, 15}, {19, 6, 15}, {20, 6, 13}, {21, 5, 13},
        {22, 5, 13}, {25, 5, 11}, {26, 3, 10}, {28, 3, 10}, {29, 3, 9},  {31, 3, 9},  {32, 3, 31}};
    for (const auto& r : rows)
        QTest::addRow("code %d", r[0]) << r[0] << r[1] << r[2];
}

void ScalesTest::lengthDefaults() {
    QFETCH(int, code);
    QFETCH(int, band0);
    QFETCH(int, band1);
    QCOMPARE(DefaultLengthThresholdCode(0, code), band0);
    QCOMPARE(DefaultLengthThresholdCode(1, code), band1);
}

void ScalesTest::simpleScales() {
    // Sensitivity runs from 100 % at code 0 down to 38 % at code 31; of the states tried, only 2
    // maps to command state 1.
    QCOMPARE(SensitivityPercent(0), 100);
    QCOMPARE(SensitivityPercent(31), 38);
    QCOMPARE(SectionLengthMetres(1), 0);
    QCOMPARE(SectionLengthMetres(2), 10);
    QCOMPARE(SectionLengthMetres(31), 300);
    QCOMPARE(MinSpeed(0), 0.1);
    QCOMPARE(MinSpeed(3), 0.4);
    QCOMPARE(MaxSpeed(0), 4);
    QCOMPARE(MaxSpeed(3), 10);
    QCOMPARE(CommandStateOf(2), 1u);
    for (unsigned s : {0u, 1u, 3u, 4u, 7u})
        QCOMPARE(CommandStateOf(s), 0u);
}

void ScalesTest::millivolts_data() {
    QTest::addColumn<unsigned>("ref");
    QTest::addColumn<unsigned>("value");
    QTest::addColumn<unsigned>("amplif");
    QTest::addColumn<double>("mv");
    QTest::newRow("full scale gain 0") << 0u << 1023u << 0u << 2.1858;
    QTest::newRow("full scale gain 1") << 0u << 1023u << 1u << 13.333;
    QTest::newRow("full scale gain 2") << 0u << 1023u << 2u << 81.967;
    QTest::newRow("full scale gain 3") << 0u << 1023u << 3u << 500.0;
    QTest::newRow("ref 1 halves") << 1u << 1023u << 3u << 250.0;
    // A third of full scale at gain 1: 341 / 1023 × 13.333 ≈ 4.444 mV.
    QTest::newRow("average 341") << 0u << 341u << 1u << 4.444;
    QTest::newRow("zero") << 1u << 0u << 2u << 0.0;
}

void ScalesTest::millivolts() {
    QFETCH(unsigned, ref);
    QFETCH(unsigned, value);
    QFETCH(unsigned, amplif);
    QFETCH(double, mv);
    // An absolute tolerance of 0.001 mV absorbs rounding in the expected values; on failure the
    // message shows the actual result.
    QVERIFY2(qAbs(SignalMillivolts(ref, value, amplif) - mv) < 0.001,
             qPrintable(QString::number(SignalMillivolts(ref, value, amplif))));
}

void ScalesTest::supplyVolts() {
    SupplyScale scale;
    // Zero maps to the 1.5 V offset; with Kdc at 10 the full-scale reading 1023 gives 26.5, a span
    // of 25 V above it, while the default span is 37.325 − 1.5 = 35.825.
    QCOMPARE(scale.SupplyVolts(0), 1.5);
    QVERIFY(qAbs(scale.SupplyVolts(400) - 15.508) < 0.001);
    QVERIFY(qAbs(scale.SupplyVolts(1023) - 37.325) < 0.001);
    scale.Kdc = 10.0;
    QCOMPARE(scale.SupplyVolts(1023), 26.5);
}

void ScalesTest::thresholdLevels() {
    // Worked case: 4 raised by 25 % gives 5, and 4 lowered by 50 % gives 2.
    const auto [upper, lower] = ThresholdLevels(4.0, 25.0, 50.0);
    QCOMPARE(upper, 5.0);
    QCOMPARE(lower, 2.0);
}

void ScalesTest::formats_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("four");
    QTest::addColumn<QString>("rounded");
    QTest::newRow("C 10.9375") << "C" << 10.9375 << "10.9375"
                               << "11";
    QTest::newRow("ru 10.9375") << "ru_RU" << 10.9375 << "10,9375"
                                << "11";
    QTest::newRow("half up 12.5") << "C" << 12.5 << "12.5"
                                  << "13";
    QTest::newRow("half up 37.5") << "ru_RU" << 37.5 << "37,5"
                                  << "38";
    QTest::newRow("whole") << "ru_RU" << 25.0 << "25"
                           << "25";
    QTest::newRow("14.0625") << "C" << 14.0625 << "14.0625"
                             << "14";
    // The four-decimal form keeps no leading zero (",5") and no trailing zeros; rounding goes half
    // up, so 0.5 gives "1".
    QTest::newRow("one half") << "ru_RU" << 0.5 << ",5"
                              << "1";
    QTest::newRow("negative quarter") << "ru_RU" << -0.25 << "-,25"
                                      << "";
    QTest::newRow("zero") << "C" << 0.0 << ""
                          << "";
}

void ScalesTest::formats() {
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, four);
    QFETCH(QString, rounded);
    QLocale l(locale);
    // Group separators are turned off so the expected strings match whatever the locale would
    // otherwise insert.
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(l);
    QCOMPARE(FormatFourDecimals(value), four);
    QCOMPARE(FormatRounded(value), rounded);
}

void ScalesTest::tablesFallBackToDefaults() {
    ScaleTables tables;
    QCOMPARE(tables.ThresholdPercent(ThresholdKind::BP, 0), 23.4375);
    // An unparsable cell reads as the default, while the strict accessor reports it as absent.
    tables.setThresholdCell(ThresholdKind::PP, 3, QStringLiteral("abc"));
    QCOMPARE(tables.ThresholdPercent(ThresholdKind::PP, 3),
             DefaultThresholdPercent(ThresholdKind::PP, 3));
    QVERIFY(!tables.ThresholdPercentStrict(ThresholdKind::PP, 3).has_value());
    // A comma decimal separator is accepted whatever the default locale.
    tables.setThresholdCell(ThresholdKind::MP, 4, QStringLiteral("20,5"));
    QCOMPARE(tables.ThresholdPercent(ThresholdKind::MP, 4), 20.5);

    QCOMPARE(tables.LengthThresholdCode(0, 2), 15);
    tables.setLengthCell(0, 2, QStringLiteral("7"));
    QCOMPARE(tables.LengthThresholdCode(0, 2), 7);
    // An empty cell falls back to the default, 9 for band 1 at code 31.
    tables.setLengthCell(1, 31, QString());
    QCOMPARE(tables.LengthThresholdCode(1, 31), 9);
}

void ScalesTest::outOfRangeCellsTakeTheDefaultAndAreLoggedOnce_data() {
    QTest::addColumn<bool>("lengthTable");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("valid");
    // Percentages must lie in 0..100 inclusive and length codes in 0..31; "2e9" parses but is out
    // of range.
    QTest::newRow("percent 100") << false << "100" << true;
    QTest::newRow("percent 0") << false << "0" << true;
    QTest::newRow("percent above 100") << false << "100,5" << false;
    QTest::newRow("negative percent") << false << "-3" << false;
    QTest::newRow("huge percent") << false << "2e9" << false;
    QTest::newRow("code 31") << true << "31" << true;
    QTest::newRow("code 32") << true << "32" << false;
    QTest::newRow("negative code") << true << "-1" << false;
    QTest::newRow("code near int max") << true << "2000000000" << false;
}

void ScalesTest::outOfRangeCellsTakeTheDefaultAndAreLoggedOnce() {
    QFETCH(bool, lengthTable);
    QFETCH(QString, cell);
    QFETCH(bool, valid);
    ScaleTables tables;
    QStringList logged;
    tables.setProblemLog([&](const QString& line) { logged << line; });
    // Code 11's band-1 default is 23, the value expected when the cell is rejected.
    constexpr int code = 11;
    // The cell is set only on the first pass; the later reads show that a rejected cell is not
    // reported again.
    for (int read = 0; read < 3; ++read) {
        if (lengthTable) {
            if (read == 0)
                tables.setLengthCell(1, code, cell);
            const int value = tables.LengthThresholdCode(1, code);
            // A valid length cell reads back as its integer text.
            QCOMPARE(value, valid ? cell.toInt() : DefaultLengthThresholdCode(1, code));
            // The sensitivity shown for it stays within 100..38 %.
            QVERIFY(SensitivityPercent(value) >= 38 && SensitivityPercent(value) <= 100);
        } else {
            if (read == 0)
                tables.setThresholdCell(ThresholdKind::PP, code, cell);
            QCOMPARE(tables.ThresholdPercent(ThresholdKind::PP, code),
                     valid ? *ParseReal(cell) : DefaultThresholdPercent(ThresholdKind::PP, code));
        }
    }
    // Read three times, reported once (a cell set again is reported again).
    QCOMPARE(logged.size(), valid ? 0 : 1);
    // The single log line quotes the rejected text so the engineer can find the cell.
    if (!valid)
        QVERIFY2(logged.first().contains(cell), qPrintable(logged.first()));
}

void ScalesTest::parseEitherSeparator_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    // Either decimal separator parses, surrounding spaces are trimmed, and mixed separators or
    // "inf" are rejected.
    QTest::newRow("comma") << "14,33" << true << 14.33;
    QTest::newRow("point") << "14.33" << true << 14.33;
    QTest::newRow("spaces") << " 1,5 " << true << 1.5;
    QTest::newRow("negative") << "-2" << true << -2.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("two separators") << "1,2.3" << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
}

void ScalesTest::parseEitherSeparator() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    // Each row is checked under three default locales, so the result must not depend on the
    // locale's own separator.
    for (const char* name : {"C", "ru_RU", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        const auto parsed = ParseReal(text);
        QCOMPARE(parsed.has_value(), ok);
        if (ok)
            QCOMPARE(*parsed, value);
    }
}

// The test runs without a GUI; the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_GUILESS_MAIN(ScalesTest)
#include "tst_scales.moc"
