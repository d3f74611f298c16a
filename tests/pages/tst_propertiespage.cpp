/*
 * Tests for the Properties page: a Fixture builds the page on shared scale tables, a supply scale
 * and an ini file in a temporary directory, together with the telemetry, command slots and Range
 * strip the page feeds. Each test calls start() to put optional contents into the file and load
 * them into the page. It then edits grid cells or combo boxes through the helpers, presses Apply
 * through btnApplayParamsClick and compares the cells, the strip's threshold lists, the shared
 * tables and scale, and the stored file. initTestCase sets a Russian default locale, so every
 * expected number is written with a decimal comma.
 */
#include "ReportFrames.h"
#include "config/IniFile.h"
#include "pages/PropertiesPage.h"
#include "pages/RangeSettingsStrip.h"
#include "protocol/CommandSlots.h"
#include "protocol/DevicePanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Members are built in declaration order, and that order is needed: dir before file, whose path
// lies in it; tables, scale and file before page; telemetry before commands, commands before door,
// and all three before strip. The temporary directory and the file go away with the Fixture, so
// every test starts from a missing ini file.
struct Fixture {
    QTemporaryDir dir;
    IniFile file{dir.filePath(QStringLiteral("VelmoraTuner.ini"))};
    ScaleTables tables;
    SupplyScale scale;
    PropertiesPage page{tables, scale, file};
    TelemetryTable telemetry;
    CommandSlots commands{telemetry};
    DetectorCommands door{commands, telemetry};
    RangeSettingsStrip strip{telemetry, door, tables};

    // As the window connects them.
    Fixture() {
        // Without this link Apply would change the tables, but lists() would go on returning the
        // lists the strip had before.
        QObject::connect(&page, &PropertiesPage::thresholdTablesChanged, &strip,
                         &RangeSettingsStrip::rebuildThresholdLists);
    }
    // The Range page's threshold lists as they stand.
    ThresholdLists lists() const {
        // The braces fill ThresholdLists in the order sensitivity, ПП, МП, БП, taking each
        // selector's whole item list, including the sensitivity list's trailing "---".
        const RangeSelectors& s = strip.selectors();
        return {s.sens.items, s.pp.items, s.mp.items, s.bp.items};
    }
    // What identification gives the strip for the detector the telemetry reports now.
    void identify() {
        // Reads cs from the telemetry, so storeReport must come first; the lists are built from
        // the current tables, which Apply or cell edits may have changed.
        const panel::IdentificationLists built =
            panel::buildIdentificationLists(telemetry.cs(), tables);
        strip.setThresholdLists({built.sensitivity, built.pp, built.mp, built.bp});
        // Loading after the lists are set lets the selectors' positions index the new items.
        strip.loadOnShow();
    }
    // Start-up with whatever the file holds.
    void start(const QByteArray& contents = {}) {
        // With no contents the file is never created, so the page loads from an absent file and
        // shows its defaults.
        if (!contents.isEmpty()) {
            // The scope closes and flushes the QFile before file.load() reads the same path.
            QFile f(file.path());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }
        file.load();
        // readAppSettings turns the loaded file into the settings the page starts from; the file
        // must be loaded first.
        page.loadSettings(readAppSettings(file));
    }
    // Grids and combo boxes are found by object name each time, so the helpers reach the page's
    // own widgets.
    QTableWidget* grid(const char* name) { return page.findChild<QTableWidget*>(name); }
    QString cell(const char* name, int row, int column) {
        return grid(name)->item(row, column)->text();
    }
    // Typing into a cell: the grid commits the text as the editor would.
    void type(const char* name, int row, int column, const QString& text) {
        // Setting the item's text is enough for the page to react:
        // editedLengthCellIsLiveBeforeApply sees the shared tables change at once.
        grid(name)->item(row, column)->setText(text);
    }
    QComboBox* box(const char* name) { return page.findChild<QComboBox*>(name); }
    QByteArray fileBytes() {
        QFile f(file.path());
        // An empty result also means the file does not exist yet, which
        // editedLengthCellIsLiveBeforeApply relies on.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList row(const char* name, int row) {
        QStringList texts;
        // Column 0 holds the row label (such as "  БП"), so the values start at column 1; in
        // sgSense the value for code c sits in column c + 1.
        for (int column = 1; column < grid(name)->columnCount(); ++column)
            texts << cell(name, row, column);
        return texts;
    }
};

} // namespace

class PropertiesPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void startsFromEmptySettingsFile();
    void startsFromStoredChoices();
    void applyNormalisesAndStoresTables();
    void applyTwiceWritesTheSameFile();
    void applyKeepsTheDetectorsRange_data();
    void applyKeepsTheDetectorsRange();
    void coefficientsIgnoreWhatIsNoNumber();
    void editedLengthCellIsLiveBeforeApply();
    void writeFailureIsReported();
};

void PropertiesPageTest::initTestCase() {
    // Every expected text depends on this: "10,9375" has a comma, and OmitGroupSeparator keeps
    // "100" and "300" free of grouping characters. It is set once for all tests in this file.
    QLocale russian(QLocale::Russian, QLocale::Russia);
    russian.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(russian);
}

void PropertiesPageTest::startsFromEmptySettingsFile() {
    Fixture f;
    f.start();
    QCOMPARE(f.row("sgSense", 0).mid(0, 3), (QStringList{"100", "98", "96"}));
    QCOMPARE(f.row("sgSense", 1).mid(0, 3), (QStringList{"10,9375", "12,5", "14,0625"}));
    QCOMPARE(f.row("sgSense", 2).mid(0, 3), (QStringList{"10,9375", "12,5", "14,0625"}));
    QCOMPARE(f.row("sgSense", 3).mid(0, 3), (QStringList{"23,4375", "25", "26,5625"}));
    QCOMPARE(f.cell("sgSense", 3, 0), QStringLiteral("  БП"));
    // The ПП list shows the ПП row rounded to whole percent: 10,9375 → "11", 12,5 → "13", 14,0625
    // → "14".
    QCOMPARE(f.lists().pp.mid(0, 3), (QStringList{"11", "13", "14"}));
    // The sensitivity list holds one item more than the threshold lists, the "---" entry.
    QCOMPARE(f.lists().sens.last(), QStringLiteral("---"));

    QStringList band0;
    // Expected default codes of sgDist's first band row for the 30 lengths 10…300 m; for example
    // 40 m → 15, 100 m → 7 and 250 m → 3.
    for (int metres = 10; metres <= 300; metres += 10)
        band0 << QString::number(metres <= 50    ? 15
                                 : metres <= 90  ? 10
                                 : metres <= 150 ? 7
                                 : metres <= 190 ? 6
                                 : metres <= 240 ? 5
                                                 : 3);
    QCOMPARE(f.row("sgDist", 1), band0);
    QCOMPARE(f.row("sgDist", 0).last(), QStringLiteral("300"));
    QCOMPARE(f.cell("sgDist", 2, 0), QStringLiteral("Част24:Чув."));

    QCOMPARE(f.box("cbKdc")->currentText(), QStringLiteral("14,33"));
    QCOMPARE(f.box("cbNewUrd")->currentText(), QStringLiteral("1,5"));
    QCOMPARE(f.page.pointsPerSecond(), 1);
    QCOMPARE(f.page.thresholdExcessMode(), 0);
    QVERIFY(!f.page.signalDuringAlarm());
}

void PropertiesPageTest::startsFromStoredChoices() {
    Fixture f;
    // Select=21 gives 116 points per second. MaxTenPercent=40 has no entry in the list, so the box
    // is left unselected and discardedJumps reads 0. ThresholdExcess=9 is clamped to the last
    // choice, 3. PP0 lands in sgSense row 1, column 1, and the ПП list rounds 20,5 up to "21".
    f.start("[Filter]\nSelect=21\nMaxTenPercent=40\n[Display]\nThresholdExcess=9\n"
            "SignalDuringAlarm=1\n[Koef]\nKdc=10\n[PP]\nPP0=20,5\n");
    QCOMPARE(f.page.pointsPerSecond(), 116);
    QCOMPARE(f.box("cbTenPercentFilter")->currentIndex(), -1); // beyond the list
    QCOMPARE(f.page.discardedJumps(), 0);
    QCOMPARE(f.page.thresholdExcessMode(), 3); // above the last choice: the last one
    QVERIFY(f.page.signalDuringAlarm());
    QCOMPARE(f.scale.Kdc, 10.0);
    QCOMPARE(f.cell("sgSense", 1, 1), QStringLiteral("20,5"));
    QCOMPARE(f.lists().pp.first(), QStringLiteral("21"));
}

void PropertiesPageTest::applyNormalisesAndStoresTables() {
    Fixture f;
    f.start();
    f.type("sgSense", 1, 1, QString());                // empty: back to the default
    f.type("sgSense", 2, 3, QStringLiteral("0,5"));    // one half
    f.type("sgSense", 3, 4, QStringLiteral("abc"));    // no number: the default
    f.type("sgSense", 1, 32, QStringLiteral("-3.25")); // out of 0..100: the default
    f.type("sgSense", 3, 10, QStringLiteral("100"));
    f.type("sgDist", 2, 1, QStringLiteral("x"));
    f.type("sgDist", 1, 30, QStringLiteral("44")); // no threshold code: the default
    f.type("sgDist", 1, 29, QStringLiteral("31"));
    f.box("cbSelectFilter")->setCurrentIndex(21);

    // Apply normalises every cell, writes the file and reports the outcome; result.error carries
    // the message printed when the write fails.
    const SettingsWriteResult result = f.page.btnApplayParamsClick();
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(f.cell("sgSense", 1, 1), QStringLiteral("10,9375"));
    // The file keeps "0,5" (checked below), but the cell shows the page's own formatting, ",5";
    // the МП list rounds it to "1".
    QCOMPARE(f.cell("sgSense", 2, 3), QStringLiteral(",5"));
    // "abc" and "-3.25" are both replaced by their column's default: 28,125 for the БП of code 3
    // and 59,375 for the ПП of code 31.
    QCOMPARE(f.cell("sgSense", 3, 4), QStringLiteral("28,125"));
    QCOMPARE(f.cell("sgSense", 1, 32), QStringLiteral("59,375"));
    QCOMPARE(f.cell("sgSense", 3, 10), QStringLiteral("100"));
    // sgDist row 2 is the second band, whose 10 m default is 30; 44 is rejected while 31 is kept,
    // so 31 is the highest code a length cell takes here.
    QCOMPARE(f.cell("sgDist", 2, 1), QStringLiteral("30"));
    QCOMPARE(f.cell("sgDist", 1, 30), QStringLiteral("3"));
    QCOMPARE(f.cell("sgDist", 1, 29), QStringLiteral("31"));
    QCOMPARE(f.page.pointsPerSecond(), 116);

    QCOMPARE(f.lists().mp.at(2), QStringLiteral("1"));

    IniFile stored(f.file.path());
    QVERIFY(stored.load());
    // Keys follow the grids: MP2 is row МП, column 3 (code 2). FreqNDistK takes K = column + 1, so
    // column 1 (10 m) is Dist2 and column 30 (300 m) is Dist31.
    QCOMPARE(stored.readString("MP", "MP2"), QStringLiteral("0,5"));
    QCOMPARE(stored.readString("PP", "PP0"), QStringLiteral("10,9375"));
    QCOMPARE(stored.readInteger("Sens", "Freq1Dist2", -1), 30);
    QCOMPARE(stored.readInteger("Sens", "Freq0Dist31", -1), 3);
    QCOMPARE(stored.readInteger("Filter", "Select", -1), 21);
    // Kdc was not edited, yet Apply writes it with the locale's comma.
    QCOMPARE(stored.readString("Koef", "Kdc"), QStringLiteral("14,33"));
}

void PropertiesPageTest::applyTwiceWritesTheSameFile() {
    Fixture f;
    f.start();
    // A value with more digits than the page keeps: the first Apply shortens it to "33,3333", and
    // a second Apply must then leave the cells and the file byte for byte unchanged.
    f.type("sgSense", 1, 5, QStringLiteral("33,33333"));
    f.page.btnApplayParamsClick();
    const QByteArray first = f.fileBytes();
    const QStringList cells = f.row("sgSense", 1) + f.row("sgDist", 1);
    f.page.btnApplayParamsClick();
    QCOMPARE(f.fileBytes(), first);
    QCOMPARE(f.row("sgSense", 1) + f.row("sgDist", 1), cells);
    QCOMPARE(f.cell("sgSense", 1, 5), QStringLiteral("33,3333"));
}

void PropertiesPageTest::applyKeepsTheDetectorsRange_data() {
    QTest::addColumn<unsigned>("cs");
    QTest::addColumn<unsigned>("reg");
    QTest::addColumn<int>("codes");
    QTest::addColumn<int>("sensAfterLoad");
    // cs 0 gives 19 codes and cs 1 gives 32. With the manual method the sensitivity selector loads
    // at position 10. With the special method it loads on the last item, "---", whose index equals
    // the number of codes.
    QTest::newRow("cs 0, manual") << 0u << 0u << 19 << 10;
    QTest::newRow("cs 1, manual") << 1u << 0u << 32 << 10;
    QTest::newRow("cs 0, special: no single sensitivity") << 0u << 1u << 19 << 19;
    QTest::newRow("cs 1, special: no single sensitivity") << 1u << 1u << 32 << 32;
}

// After Apply the Range page offers the codes the connected detector takes, with the new
// percentages: the lists identification would build for it from the new tables.
void PropertiesPageTest::applyKeepsTheDetectorsRange() {
    QFETCH(unsigned, cs);
    QFETCH(unsigned, reg);
    QFETCH(int, codes);
    QFETCH(int, sensAfterLoad);
    Fixture f;
    f.start();
    // plainReport and storeReport come from ReportFrames; the report must be in the telemetry
    // before identify() reads its cs.
    RangeReport r = plainReport();
    r.cs = cs;
    r.reg = reg;
    storeReport(f.telemetry, r);
    f.identify();
    QCOMPARE(f.lists().pp.size(), codes);

    f.type("sgSense", 1, 4, QStringLiteral("50"));     // ПП of code 3
    // The detector's last code is codes − 1, so its column is codes.
    f.type("sgSense", 3, codes, QStringLiteral("80")); // БП of the detector's last code
    QVERIFY(f.page.btnApplayParamsClick().ok);
    const ThresholdLists applied = f.lists();
    QCOMPARE(applied.pp.size(), codes);
    QCOMPARE(applied.sens.size(), codes + 1);
    QCOMPARE(applied.sens.last(), QStringLiteral("---"));
    QCOMPARE(applied.pp.at(3), QStringLiteral("50"));
    QCOMPARE(applied.bp.last(), QStringLiteral("80"));
    // The strip's БП combo box is refilled as well, not only the selector model.
    QCOMPARE(f.strip.findChild<QComboBox*>("cbRangeBP")->count(), codes);
    // A load after Apply finds the special method's "---" as after identification.
    f.strip.btnCancelRangeClick();
    // Cancel reloads the selectors from the stored report using the rebuilt lists.
    QCOMPARE(f.strip.selectors().sens.position, sensAfterLoad);

    f.identify();
    // Identifying again from the changed tables must give exactly what Apply's rebuild produced.
    QCOMPARE(f.lists(), applied);
}

void PropertiesPageTest::coefficientsIgnoreWhatIsNoNumber() {
    Fixture f;
    f.start();
    // "abc" is no number and "0" is refused for Urd, so Apply keeps Kdc 14,33 and Urd 1,5 and
    // writes 14,33 again. The editor keeps the rejected text.
    f.box("cbNewKdc")->setEditText(QStringLiteral("abc"));
    f.box("cbNewUrd")->setEditText(QStringLiteral("0"));
    f.page.btnApplayParamsClick();
    QCOMPARE(f.scale.Kdc, 14.33);
    QCOMPARE(f.scale.Urd, 1.5);
    QCOMPARE(f.box("cbNewKdc")->currentText(), QStringLiteral("abc"));
    QVERIFY(f.fileBytes().contains("Kdc=14,33"));

    // A point is accepted under the Russian locale too, and the value in effect is then shown with
    // a comma.
    f.box("cbNewKdc")->setEditText(QStringLiteral("10.5"));
    f.page.btnApplayParamsClick();
    QCOMPARE(f.scale.Kdc, 10.5);
    QCOMPARE(f.box("cbKdc")->currentText(), QStringLiteral("10,5"));
    f.box("cbNewKdc")->setEditText(QStringLiteral("7"));
    f.page.tsParamsShow(); // showing the page again starts from the values in effect
    QCOMPARE(f.box("cbNewKdc")->currentText(), QStringLiteral("10,5"));
}

void PropertiesPageTest::editedLengthCellIsLiveBeforeApply() {
    Fixture f;
    f.start();
    RangeReport r = plainReport();
    r.reg = 2;
    // With the automatic method (reg 2) the load takes all thresholds from the length table: band
    // 0, column 1.
    r.dist = 2; // 10 m, band 0
    storeReport(f.telemetry, r);

    f.type("sgDist", 1, 1, QStringLiteral("7"));
    f.type("sgSense", 1, 8, QStringLiteral("50"));
    // The edited cells are already in the shared tables, so loadOnShow puts ПП and sensitivity at
    // code 7. The ПП of code 7 is column 8, where 50 was typed.
    QCOMPARE(f.tables.LengthThresholdCode(0, 2), 7);
    QCOMPARE(f.tables.ThresholdPercent(ThresholdKind::PP, 7), 50.0);
    f.strip.loadOnShow();
    QCOMPARE(f.strip.selectors().pp.position, 7);
    QCOMPARE(f.strip.selectors().sens.position, 7);
    QVERIFY(f.fileBytes().isEmpty()); // nothing is stored before Apply
}

void PropertiesPageTest::writeFailureIsReported() {
    QTemporaryDir dir;
    // The file lies in a subdirectory that is never created, so the write fails. The page is built
    // without a Fixture and without loading any settings.
    IniFile file(dir.filePath(QStringLiteral("missing/VelmoraTuner.ini")));
    ScaleTables tables;
    SupplyScale scale;
    PropertiesPage page(tables, scale, file);
    QSignalSpy failed(&page, &PropertiesPage::settingsWriteFailed);
    QSignalSpy lists(&page, &PropertiesPage::thresholdTablesChanged);
    page.findChild<QTableWidget*>("sgSense")->item(1, 1)->setText(QStringLiteral("9"));
    QVERIFY(!page.btnApplayParamsClick().ok);
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.at(0).at(0).toString().contains(QStringLiteral("VelmoraTuner.ini")));
    // A failed write still emits thresholdTablesChanged once, and the typed 9 is in the tables, as
    // the next line checks.
    QCOMPARE(lists.count(), 1); // the values are in effect all the same
    QCOMPARE(tables.ThresholdPercent(ThresholdKind::PP, 0), 9.0);
}

QTEST_MAIN(PropertiesPageTest)
#include "tst_propertiespage.moc"
