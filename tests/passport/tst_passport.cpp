/*
 * Unit tests for the section passport: writing and reading its Windows-1251 INI-style text, its
 * settings digest and fingerprint, refusal of damaged files, comparison with a live detector
 * report, restore planning, where a baseline is kept, and the status and title texts. Nearly every
 * test starts from the one passport built by commissioned() out of liveReport(), so its values
 * recur across the expected results. The bad-file tests write that passport, damage the bytes with
 * an Edit function, and check both the refusal reason and the line it names. The helpers convert
 * between QString and Windows-1251 so Cyrillic patterns can be matched against the raw bytes.
 */
#include "common/Cp1251.h"
#include "pages/RangeSettingsLogic.h"
#include "passport/PassportCompare.h"
#include "passport/PassportFile.h"
#include "passport/PassportRules.h"
#include "protocol/Telemetry.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// A special-1 detector of the 300 m model with an address, every value inside the lists.
RangeReport liveReport() {
    // Fields not set here keep RangeReport's defaults; the values below are the reference that
    // every comparison, plan and file-text check in this file expects.
    RangeReport r;
    r.dev = 5;
    r.prog = 3;
    r.cs = 1;
    r.freq = 0;
    r.out = 1;
    r.reg = 1;
    r.ctrl_pp_mp = 0;
    // This is what the written file carries as "Dist=15"; the bad-file rows swap that exact line.
    r.dist = 15;
    // The three thresholds are distinct, so a plan that mixes them up or drops one shows up in the
    // expected plan arguments (11 and 12 in the threshold plan).
    r.senspp = 10;
    r.sensmp = 11;
    r.sensbp = 12;
    r.vel_min = 1;
    r.vel_max = 2;
    // The "repeated key" and "unknown key" rows anchor their insertions after "Adr=3", so this
    // value must match them.
    r.adr = 3;
    // The comparison rows show this letter as "2" and a live letter of 3 as "4", so the expected
    // texts are one above the stored codes.
    r.letter = 1;
    r.symbol = 2;
    // Together with symbol 2, these are the values the restore plan's position group must carry.
    r.number = 15;
    return r;
}

// Starts from the live report with default tables, then adds the text fields, a fixed saved time
// and a baseline, so every part of the file format is filled.
SectionPassport commissioned() {
    SectionPassport p = passport::FromReport(liveReport(), ScaleTables());
    p.saved = QDateTime(QDate(2026, 12, 12), QTime(10, 15, 30));
    p.site = QStringLiteral("Склад №2");
    p.section = QStringLiteral("Участок 3 (север)");
    // The note holds a CR LF, a semicolon and a trailing backslash, so the round-trip test shows
    // that characters able to break a line-based file survive a write and a read.
    p.note = QStringLiteral("Ворота рядом;\r\nдерево в 40 м\\");
    PassportBaseline b;
    b.recorded = QDateTime(QDate(2026, 12, 12), QTime(10, 20, 0));
    // A brace list in member order; 4.444 is the LevelMv value that the decimal-comma check
    // rewrites.
    b.figures = {120000, 12000, 0.02, 1.5, 4.75, -4.5, 14.2, 9.1, 15.3, 4.444, 15.5};
    p.baseline = b;
    return p;
}

QString text(const QByteArray& bytes) {
    // Decodes the file bytes so the lines can be compared with Cyrillic QString prefixes.
    return fromCp1251(bytes);
}

// 1-based line of the first line that starts with `start`.
int lineOf(const QByteArray& bytes, const QString& start) {
    // Splits on CR LF only, the file's line ending; after a trailing CR LF the last element is
    // empty and matches no prefix.
    const QStringList lines = text(bytes).split(QStringLiteral("\r\n"));
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(start))
            return i + 1;
    // -1 means no match; the bad-file test then fails its expected > 0 check, so a mistyped
    // lineStart cannot pass.
    return -1;
}

QByteArray replaced(QByteArray bytes, const QString& from, const QString& to) {
    // Both patterns are encoded to Windows-1251 first, so Cyrillic text matches the bytes as
    // written; QByteArray::replace changes every occurrence in this by-value copy.
    return bytes.replace(toCp1251(from), toCp1251(to));
}

passport::ReadError refusal(const QByteArray& bytes) {
    // Returns a default ReadError when the bytes were accepted; writtenPassportReadsBackTheSame
    // uses it only to supply a failure message.
    const auto result = passport::Read(bytes);
    if (!std::holds_alternative<passport::ReadError>(result))
        return {};
    return std::get<passport::ReadError>(result);
}

} // namespace

using Edit = std::function<QByteArray(const QByteArray&)>;
// Lets a std::function be stored in a QTest data column, so each bad-file row carries its own edit
// of a fresh file.
Q_DECLARE_METATYPE(Edit)

class PassportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writtenPassportReadsBackTheSame();
    void digestCoversSettingsOnly();
    void fileOfTheFirstFormatStillOpens();
    void badFilesAreRefusedWithTheirLine_data();
    void badFilesAreRefusedWithTheirLine();
    void fileRefusalNamesFileAndLine();
    void saveIntoMissingFolderFailsWithThePath();
    void comparisonMarksEveryDifference();
    void restoreRefusesAnotherModel_data();
    void restoreRefusesAnotherModel();
    void restoredPassportAppliesOnlyTheDifferences();
    void restoreUsesThePassportsLengthTable();
    void restoreNamesWhatItLeavesUnchanged();
    void baselineGoesWhereItsSettingsAre_data();
    void baselineGoesWhereItsSettingsAre();
    void onlyNormalGuardingIsQuiet();
    void restoreStatusSaysWhatApplyDoes_data();
    void restoreStatusSaysWhatApplyDoes();
    void titleNamesDateAndFingerprint();
};

void PassportTest::writtenPassportReadsBackTheSame() {
    const SectionPassport p = commissioned();
    // The whole round trip goes through bytes, with no file on disk.
    const QByteArray bytes = passport::Write(p);
    // Windows-1251, CR LF, readable keys.
    QVERIFY(bytes.contains(toCp1251(u"Site=Склад №2\r\n")));
    // The CR LF on both sides shows that Dist is a key on its own line with the report's value.
    QVERIFY(bytes.contains("\r\nDist=15\r\n"));
    QVERIFY(bytes.endsWith("[End]\r\n"));
    const auto result = passport::Read(bytes);
    QVERIFY2(std::holds_alternative<SectionPassport>(result), qPrintable(refusal(bytes).reason));
    // Equality covers text fields, times and baseline as well as settings, so any field lost in
    // the format fails here.
    QCOMPARE(std::get<SectionPassport>(result), p);

    SectionPassport withoutBaseline = p;
    withoutBaseline.baseline.reset();
    // A passport with no baseline must also round-trip unchanged.
    QCOMPARE(std::get<SectionPassport>(passport::Read(passport::Write(withoutBaseline))),
             withoutBaseline);
    // A file saved on a machine that writes a decimal comma reads the same.
    const QByteArray comma =
        replaced(bytes, QStringLiteral("LevelMv=4.444"), QStringLiteral("LevelMv=4,444"));
    // Only the separator in one figure is rewritten; the read value must still be 4.444.
    QCOMPARE(std::get<SectionPassport>(passport::Read(comma)).baseline->figures.levelMv, 4.444);
}

void PassportTest::digestCoversSettingsOnly() {
    const SectionPassport p = commissioned();
    const QString digest = passport::DigestOf(p);
    // The digest length is fixed by DigestDigits.
    QCOMPARE(digest.size(), passport::DigestDigits);

    SectionPassport other = p;
    other.note = QStringLiteral("другая заметка");
    other.site.clear();
    other.baseline.reset();
    other.saved = other.saved.addDays(3);
    // Note, site, baseline and saved time all differ, yet the digest is the same: it covers none
    // of them.
    QCOMPARE(passport::DigestOf(other), digest);

    // Each change touches a single field in the settings, identity or tables, so each part of the
    // digest's input is tried separately.
    const std::function<void(SectionPassport&)> changes[] = {
        [](SectionPassport& x) { x.settings.senspp += 1; },
        [](SectionPassport& x) { x.settings.adr = 4; },
        [](SectionPassport& x) { x.identity.prog = 4; },
        [](SectionPassport& x) { x.tables.percent[2][5] += 0.5; },
        [](SectionPassport& x) { x.tables.lengthCode[0] = 3; },
    };
    for (const auto& change : changes) {
        // Each change gets a fresh copy of p, so changes never accumulate and each one alone must
        // move the digest.
        SectionPassport changed = p;
        change(changed);
        QVERIFY(passport::DigestOf(changed) != digest);
    }
}

// A passport saved before the fingerprint was written (format 1, by the program as it was)
// opens as it did, its fingerprint computed from its values; saved again it is format 2.
void PassportTest::fileOfTheFirstFormatStillOpens() {
    const QString path = QFINDTESTDATA("data/format-1.passport.ini");
    // QFINDTESTDATA returns an empty path when the data file cannot be found, so this stops with a
    // plain failure.
    QVERIFY(!path.isEmpty());
    const auto loaded = passport::Load(path);
    // Load reports failure as a QString message, which becomes the failure text.
    if (const auto* refusal = std::get_if<QString>(&loaded))
        QFAIL(qPrintable(*refusal));
    const SectionPassport p = std::get<SectionPassport>(loaded);
    QCOMPARE(p.site, QStringLiteral("Склад №2"));
    // These values differ from liveReport (dist 9, letter 2, 12001 messages), so they can only
    // have come from the file.
    QCOMPARE(p.settings.dist, 9u);
    QCOMPARE(p.settings.letter, 2u);
    QVERIFY(p.baseline);
    QCOMPARE(p.baseline->figures.messages, 12001);
    QCOMPARE(passport::FingerprintOf(p), QStringLiteral("A416-131B-C5C9-E101"));

    const QByteArray again = passport::Write(p);
    // Writing it again upgrades the file to version 2 and adds the fingerprint line that the older
    // file lacked.
    QVERIFY(again.contains("\r\nVersion=2\r\n"));
    QVERIFY(again.contains("\r\nFingerprint=A416-131B-C5C9-E101\r\n"));
    QCOMPARE(std::get<SectionPassport>(passport::Read(again)), p);
}

void PassportTest::badFilesAreRefusedWithTheirLine_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("lineStart"); // the line the refusal must name; empty: line 1
    QTest::addColumn<QString>("reason");

    // Captures string literals by pointer; the UTF-8 texts are turned into Windows-1251 inside
    // replaced().
    const auto swap = [](const char* from, const char* to) -> Edit {
        return [from, to](const QByteArray& b) {
            return replaced(b, QString::fromUtf8(from), QString::fromUtf8(to));
        };
    };
    QTest::newRow("empty") << Edit([](const QByteArray&) { return QByteArray(); }) << QString()
                           << "пуст";
    QTest::newRow("settings file of the program")
        << Edit([](const QByteArray&) { return QByteArray("[Koef]\r\nKdc=14,33\r\n"); })
        << QString() << "не паспорт участка";
    QTest::newRow("another format name")
        << swap("Format=VelmoraTuner section passport", "Format=OtherTool export") << "Format="
        << "файл другой программы";
    QTest::newRow("newer version") << swap("Version=2", "Version=3") << "Version="
                                   << "более новой версией";
    QTest::newRow("length beyond the model")
        << swap("\r\nDist=15\r\n", "\r\nDist=40\r\n") << "Dist=40"
        << "Dist=40 вне";
    // Built by reading, editing and writing again, so the digest is recomputed and only the range
    // check can refuse the file.
    QTest::newRow("threshold code beyond cs 0 lists") << Edit([](const QByteArray& b) {
        // A detector without the checksum has codes 0..18 only; the digest is right.
        SectionPassport p = std::get<SectionPassport>(passport::Read(b));
        p.identity.cs = 0;
        p.settings.senspp = 25;
        return passport::Write(p);
    }) << "Senspp="
                                                      << "Senspp=25 вне допустимого диапазона 0…18";
    // Read, edited and written again like the row above, so only the rule allowing this value only
    // with cs 1 can refuse it.
    QTest::newRow("special 2 without cs") << Edit([](const QByteArray& b) {
        SectionPassport p = std::get<SectionPassport>(passport::Read(b));
        p.identity.cs = 0;
        p.settings.ctrl_pp_mp = 1;
        return passport::Write(p);
    }) << "CtrlPpMp="
                                          << "CtrlPpMp=1 вне";
    // Inserts 150 in front of the value already there.
    QTest::newRow("threshold percent") << swap("PP3=", "PP3=150") << "PP3="
                                       << "вне";
    // Patterns that start with CR LF match a key only at the start of a line, never the same text
    // inside another line.
    QTest::newRow("not a number") << swap("\r\nVelMin=1", "\r\nVelMin=один") << "VelMin="
                                  << "не целое число";
    // The value changes but the stored digest does not, so the refusal names the Digest line, not
    // the edited setting.
    QTest::newRow("setting edited, digest kept")
        << swap("\r\nSenspp=10", "\r\nSenspp=11") << "Digest="
        << "контрольная сумма";
    // Computed from the fixture so the row knows the exact line text to replace.
    const QString fingerprint =
        QStringLiteral("Fingerprint=") + passport::FingerprintOf(commissioned());
    QTest::newRow("fingerprint edited") << Edit([fingerprint](const QByteArray& b) {
        return replaced(b, fingerprint, QStringLiteral("Fingerprint=0000-0000-0000-0000"));
    }) << "Fingerprint="
                                        << "отпечаток настроек 0000-0000-0000-0000 не сходится";
    QTest::newRow("format 2 without a fingerprint") << Edit([fingerprint](const QByteArray& b) {
        // The line and its CR LF are removed together; a missing key is reported at its section
        // header.
        return replaced(b, fingerprint + QStringLiteral("\r\n"), QString());
    }) << "[Passport]"
                                                    << "нет ключа «Fingerprint»";
    QTest::newRow("truncated") << Edit([](const QByteArray& b) {
        // Cuts the file just before MP7=, so the last complete line is MP6 and the [End] section
        // is gone.
        return b.left(b.indexOf("MP7="));
    }) << "MP6="
                               << "нет завершающего раздела [End]";
    // A missing key is reported at the header of its section.
    QTest::newRow("key missing") << swap("\r\nNumber=15", "") << "[Settings]"
                                 << "нет ключа «Number»";
    QTest::newRow("unknown key") << swap("\r\nAdr=3", "\r\nAdr=3\r\nGain=7") << "Gain="
                                 << "неизвестный ключ «Gain»";
    // A repeated key is reported at its second occurrence.
    QTest::newRow("repeated key") << swap("\r\nAdr=3", "\r\nAdr=3\r\nAdr=4") << "Adr=4"
                                  << "повторён";
    QTest::newRow("binary") << Edit([](QByteArray b) {
        // The explicit length 7 keeps the NUL byte, which a C-string constructor would treat as
        // the end.
        return b.replace("Note=", QByteArray("Note=\0x", 7));
    }) << "Note="
                            << "двоичные данные";
    QTest::newRow("text after the end")
        << Edit([](const QByteArray& b) { return b + "Adr=5\r\n"; }) << "Adr=5"
        << "после завершающего";
    QTest::newRow("bad date") << swap("Saved=2026-12-12 10:15:30", "Saved=вчера") << "Saved="
                              << "дата";
    QTest::newRow("day that does not exist")
        << swap("Saved=2026-12-12 10:15:30", "Saved=2026-02-30 10:15:30") << "Saved="
        << "дата";
}

void PassportTest::badFilesAreRefusedWithTheirLine() {
    QFETCH(Edit, edit);
    QFETCH(QString, lineStart);
    QFETCH(QString, reason);
    // Each row edits its own fresh write of the fixture, so the rows do not affect one another.
    const QByteArray bytes = edit(passport::Write(commissioned()));
    const passport::ReadError error = refusal(bytes);
    QVERIFY2(error.reason.contains(reason), qPrintable(error.reason));
    // The expected line is looked up in the edited bytes, so lines the edit inserts or removes are
    // counted.
    const int expected = lineStart.isEmpty() ? 1 : lineOf(bytes, lineStart);
    QVERIFY(expected > 0);
    QCOMPARE(error.line, expected);
}

void PassportTest::fileRefusalNamesFileAndLine() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Участок 3.passport.ini"));
    // Save returns an empty optional on success and a message on failure.
    QVERIFY(!passport::Save(path, commissioned()));
    QVERIFY(std::holds_alternative<SectionPassport>(passport::Load(path)));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    bytes.replace("Version=2", "Version=7");
    // Truncating before writing is needed because the file was opened ReadWrite and read to its
    // end.
    QVERIFY(file.resize(0) && file.write(bytes) == bytes.size());
    file.close();
    const auto result = passport::Load(path);
    QVERIFY(std::holds_alternative<QString>(result));
    const QString message = std::get<QString>(result);
    // The message must give the path in the platform's own separator form.
    QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
    // The line number is looked up in the edited bytes, not taken as a constant.
    QVERIFY2(message.contains(QStringLiteral("строка %1:").arg(lineOf(bytes, "Version="))),
             qPrintable(message));
    QVERIFY(message.contains(QStringLiteral("Ничего не изменено")));

    const auto missing = passport::Load(dir.filePath(QStringLiteral("нет.passport.ini")));
    // A file that does not exist is refused with its name too.
    QVERIFY(std::get<QString>(missing).contains(QStringLiteral("нет.passport.ini")));
}

void PassportTest::saveIntoMissingFolderFailsWithThePath() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("нет папки/p.passport.ini"));
    const auto problem = passport::Save(path, commissioned());
    QVERIFY(problem);
    QVERIFY2(problem->contains(QStringLiteral("Не удалось сохранить паспорт")),
             qPrintable(*problem));
    QVERIFY(problem->contains(QStringLiteral("p.passport.ini")));
    // A failed save must leave no file behind.
    QVERIFY(!QFile::exists(path));
}

void PassportTest::comparisonMarksEveryDifference() {
    const SectionPassport p = commissioned();
    const ScaleTables tables;
    // A passport compared with the report it was built from has no differences.
    QCOMPARE(passport::DifferenceCount(passport::Compare(p, liveReport(), tables)), 0);

    RangeReport changed = liveReport();
    changed.senspp = 14;
    changed.dist = 20;
    changed.prog = 5;
    ScaleTables otherTables;
    // Only the length table changes, so the fourth difference can come only from the tables.
    otherTables.setLengthCell(0, 10, QStringLiteral("9"));
    const QList<passport::ComparisonRow> rows = passport::Compare(p, changed, otherTables);
    QStringList differing;
    for (const auto& row : rows)
        if (row.differs)
            differing << row.name;
    // The list order is the row order of Compare, so it is checked as well.
    QCOMPARE(differing,
             QStringList({QStringLiteral("Версия"), QStringLiteral("Длина участка"),
                          QStringLiteral("Порог ПП"), QStringLiteral("Таблица длина → порог")}));
    const auto pp = std::find_if(rows.begin(), rows.end(), [](const auto& row) {
        return row.name == QStringLiteral("Порог ПП");
    });
    // Thresholds show the code with its percentage from the tables.
    QCOMPARE(pp->inFile, QStringLiteral("10 (27 %)"));
    QCOMPARE(pp->live, QStringLiteral("14 (33 %)"));

    changed.dev = 3;
    // The model row comes first.
    const auto model = passport::Compare(p, changed, tables).first();
    QCOMPARE(model.name, QStringLiteral("Извещатель"));
    QVERIFY(model.differs);
}

void PassportTest::restoreRefusesAnotherModel_data() {
    QTest::addColumn<unsigned>("dev");
    QTest::addColumn<unsigned>("freq");
    QTest::addColumn<unsigned>("cs");
    QTest::addColumn<unsigned>("prog");
    QTest::addColumn<QString>("reason"); // empty: loaded
    // A change of firmware (prog) alone is accepted, while a different model (dev) or band (freq)
    // is refused; a detector without the checksum gets its own reason.
    QTest::newRow("same unit") << 5u << 0u << 1u << 3u << QString();
    QTest::newRow("replacement with another firmware") << 5u << 0u << 1u << 6u << QString();
    QTest::newRow("another model") << 3u << 0u << 1u << 3u << "другой модели";
    QTest::newRow("another band") << 5u << 1u << 1u << 3u << "другой модели";
    QTest::newRow("without checksum") << 5u << 0u << 0u << 3u << "разное число кодов";
}

void PassportTest::restoreRefusesAnotherModel() {
    QFETCH(unsigned, dev);
    QFETCH(unsigned, freq);
    QFETCH(unsigned, cs);
    QFETCH(unsigned, prog);
    QFETCH(QString, reason);
    RangeReport live = liveReport();
    live.dev = dev;
    live.freq = freq;
    live.cs = cs;
    live.prog = prog;
    const auto refusal = passport::RestoreRefusal(commissioned(), live);
    // A refusal is expected exactly when the row gives a reason.
    QCOMPARE(bool(refusal), !reason.isEmpty());
    if (refusal)
        QVERIFY2(refusal->contains(reason), qPrintable(*refusal));
}

// The passport loaded as an edit: Apply plans exactly the groups whose values differ from the
// detector's report, with the passport's values; a passport equal to the detector plans nothing.
void PassportTest::restoredPassportAppliesOnlyTheDifferences() {
    const ScaleTables tables;
    const SectionPassport p = commissioned();
    // Builds the page state from the wanted report and marks it edited, so PlanApply treats the
    // loaded passport as the user's edit; the position lists are made visible so they take part.
    const auto selectorsFor = [&tables](const RangeReport& shown) {
        RangeSelectors s = InitialRangeSelectors();
        SetThresholdLists(s, ThresholdListsFor(1, ScaleTables()));
        s.symbol.visible = s.tens.visible = s.units.visible = true;
        LoadFromReport(s, shown, tables);
        s.edited = true;
        return s;
    };

    const RangeReport same = liveReport();
    // When passport and unit agree, the plan is empty and nothing would be sent.
    QVERIFY(PlanApply(selectorsFor(passport::WantedReport(p, same)), same).empty());

    // A replacement unit straight from the box: other thresholds, address and position.
    RangeReport fresh = liveReport();
    fresh.reg = 2;
    fresh.senspp = fresh.sensmp = fresh.sensbp = 7;
    fresh.adr = 1;
    fresh.symbol = 0;
    fresh.number = 1;
    const RangeApplyPlan plan = PlanApply(selectorsFor(passport::WantedReport(p, fresh)), fresh);
    QVERIFY(plan.section);
    // Each planned group carries the passport's values, not the fresh unit's.
    QCOMPARE(*plan.section, (SectionArgs{1, 2, 15, 1}));
    QVERIFY(plan.mode);
    QCOMPARE(*plan.mode, (ModeArgs{3, 10, 0, 0}));
    QVERIFY(plan.threshold);
    QCOMPARE(*plan.threshold, (ThresholdArgs{11, 12, 1}));
    QVERIFY(plan.position);
    QCOMPARE(*plan.position, (PositionArgs{2, 15}));

    // Only the speeds differ: only the section command goes out.
    RangeReport speeds = liveReport();
    speeds.vel_max = 0;
    const RangeApplyPlan only = PlanApply(selectorsFor(passport::WantedReport(p, speeds)), speeds);
    QVERIFY(only.section && !only.mode && !only.threshold && !only.position);
    // Only vel_max differs, so only the section group is planned, with the passport's value.
    QCOMPARE(only.section->vel_max, 2u);
}

// In automatic regulation the thresholds come from the length table: the passport's own, so a
// PC with other tables still restores what was commissioned.
void PassportTest::restoreUsesThePassportsLengthTable() {
    RangeReport commissionedUnit = liveReport();
    // reg 2 means automatic regulation, where the thresholds come from the length table.
    commissionedUnit.reg = 2;
    ScaleTables atCommissioning;
    atCommissioning.setLengthCell(0, 15, QStringLiteral("9"));
    commissionedUnit.senspp = commissionedUnit.sensmp = commissionedUnit.sensbp = 9;
    const SectionPassport p = passport::FromReport(commissionedUnit, atCommissioning);

    const ScaleTables here; // default table: another code for 140 m
    // Precondition: this PC's default table gives a different code for that cell, otherwise the
    // test would prove nothing.
    QVERIFY(here.LengthThresholdCode(0, 15) != 9);
    RangeReport fresh = commissionedUnit;
    fresh.senspp = fresh.sensmp = fresh.sensbp = 3;
    RangeSelectors s = InitialRangeSelectors();
    SetThresholdLists(s, ThresholdListsFor(1, ScaleTables()));
    // AppliedTo combines the passport's tables with this PC's, so the passport's code 9 is what
    // the page shows.
    LoadFromReport(s, passport::WantedReport(p, fresh), p.tables.AppliedTo(here, fresh.freq));
    QCOMPARE(s.pp.position, 9);
    const RangeApplyPlan plan = PlanApply(s, fresh);
    QVERIFY(plan.mode && plan.threshold);
    QCOMPARE(plan.mode->senspp, 9u);
    QCOMPARE(plan.threshold->sensbp, 9u);
}

// After a restore's Apply a unit may still lack some of the passport: what the page does not
// send it. Each such setting is named with the passport's value and the one that stays.
void PassportTest::restoreNamesWhatItLeavesUnchanged() {
    const SectionPassport p = commissioned();
    // Nothing is unreached when the unit matches the passport.
    QVERIFY(passport::Unreached(p, liveReport()).isEmpty());
    RangeReport after = liveReport();
    after.letter = 3; // a model that does not take the letter keeps its own
    after.symbol = 0; // a designation the unit never reported
    after.number = 0;
    const QList<passport::ComparisonRow> rows = passport::Unreached(p, after);
    // Letter and designation remain; the other settings match.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], (passport::ComparisonRow{QStringLiteral("Unit ID"), QStringLiteral("2"),
                                               QStringLiteral("4"), true}));
    QCOMPARE(rows[1].name, QStringLiteral("Позиционное обозначение"));
    QCOMPARE(rows[1].live, QStringLiteral("A00"));
    // A unit without an address keeps whatever it reports there: that is no difference.
    after = liveReport();
    after.out = 0;
    after.adr = 9;
    // With out at 0 the address is not compared, so any reported adr is no difference.
    QVERIFY(passport::Unreached(p, after).isEmpty());
}

void PassportTest::baselineGoesWhereItsSettingsAre_data() {
    QTest::addColumn<bool>("unsaved");      // a baseline recorded in this run, not yet in a file
    QTest::addColumn<bool>("open");         // a passport is open
    QTest::addColumn<bool>("fromFile");     // ... opened from or saved to a file
    QTest::addColumn<bool>("identified");   // the detector's settings are known
    QTest::addColumn<bool>("same");         // the open passport holds them
    QTest::addColumn<QString>("saveTakes"); // the baseline a save writes: unsaved, open, none
    QTest::addColumn<bool>("intoFile");     // a finished baseline goes into the open file
    QTest::newRow("nothing open") << false << false << false << true << false << "none" << false;
    QTest::newRow("recorded, nothing open")
        << true << false << false << true << false << "unsaved" << false;
    QTest::newRow("open, same settings") << false << true << true << true << true << "open" << true;
    QTest::newRow("open, other settings")
        << false << true << true << true << false << "none" << false;
    QTest::newRow("recorded, open, same")
        << true << true << true << true << true << "unsaved" << true;
    QTest::newRow("detector gone") << false << true << true << false << true << "open" << false;
}

// Which baseline a save keeps and where a finished one goes: a baseline belongs to the
// settings and tables it was recorded with.
void PassportTest::baselineGoesWhereItsSettingsAre() {
    QFETCH(bool, unsaved);
    QFETCH(bool, open);
    QFETCH(bool, fromFile);
    QFETCH(bool, identified);
    QFETCH(bool, same);
    QFETCH(QString, saveTakes);
    QFETCH(bool, intoFile);
    // The detector's passport uses default tables and liveReport, so its settings equal
    // commissioned()'s.
    const SectionPassport detector = passport::FromReport(liveReport(), ScaleTables());
    PassportBaseline recorded;
    recorded.recorded = QDateTime(QDate(2026, 12, 13), QTime(9, 0));
    recorded.figures.messages = 7;
    std::optional<SectionPassport> opened;
    if (open) {
        opened = commissioned();
        if (!same)
            opened->settings.sensbp += 1;
    }
    const auto unsavedBaseline = unsaved ? std::optional(recorded) : std::nullopt;
    const auto saved = passport::BaselineToSave(unsavedBaseline, opened, detector);
    // Maps the column to its baseline; the rows with "open" all have a passport open, so
    // dereferencing opened is valid.
    const auto expected = saveTakes == QLatin1String("unsaved") ? unsavedBaseline
                          : saveTakes == QLatin1String("open")  ? opened->baseline
                                                                : std::nullopt;
    QCOMPARE(saved, expected);
    const auto now = identified ? std::optional(detector) : std::nullopt;
    QCOMPARE(passport::PlaceOfBaseline(opened, fromFile, now) == passport::BaselinePlace::OpenFile,
             intoFile);
    if (open && same) // the same settings read through other tables: another baseline
        opened->tables.percent[0][3] += 1;
    if (open && same)
        QCOMPARE(passport::PlaceOfBaseline(opened, fromFile, now),
                 passport::BaselinePlace::NextSave);
}

void PassportTest::onlyNormalGuardingIsQuiet() {
    // Each of the eight state values is checked, and only ModeNormal may be quiet.
    for (unsigned state = 0; state < 8; ++state)
        QCOMPARE(passport::QuietMode(state), state == ModeNormal);
}

void PassportTest::restoreStatusSaysWhatApplyDoes_data() {
    QTest::addColumn<int>("marked");
    QTest::addColumn<bool>("sends");
    QTest::addColumn<bool>("unreached");
    QTest::addColumn<QString>("brief");
    QTest::addColumn<bool>("problem");
    // The letter row stays different, so the status names it, marks a problem and never says
    // "Совпадает".
    QTest::newRow("two lists") << 2 << true << false << "В полях: 2 → Примен.<F5>" << false;
    QTest::newRow("two lists, the letter stays")
        << 2 << true << true << "В полях: 2 → Примен.<F5>; не изменятся: Unit ID" << true;
    QTest::newRow("only the letter differs, not sent")
        << 0 << false << true << "Не изменятся: Unit ID" << true;
    QTest::newRow("the same") << 0 << false << false << "Совпадает" << false;
}

// The status after a restore: never "Совпадает" while something the passport holds stays
// different on the unit.
void PassportTest::restoreStatusSaysWhatApplyDoes() {
    QFETCH(int, marked);
    QFETCH(bool, sends);
    QFETCH(bool, unreached);
    QFETCH(QString, brief);
    QFETCH(bool, problem);
    QList<passport::ComparisonRow> rows;
    // One unreached row when the row asks for it, with passport value 1 and unit value 3.
    if (unreached)
        rows << passport::ComparisonRow{QStringLiteral("Unit ID"), QStringLiteral("1"),
                                        QStringLiteral("3"), true};
    const passport::BoxStatus status = passport::RestoreStatus(marked, sends, rows);
    QCOMPARE(status.brief, brief);
    QCOMPARE(status.problem, problem);
    // The detail must name the setting with both values exactly when something stays unreached.
    QCOMPARE(status.detail.contains(QStringLiteral("Unit ID: в паспорте 1, у извещателя "
                                                   "останется 3")),
             unreached);
}

void PassportTest::titleNamesDateAndFingerprint() {
    const SectionPassport p = commissioned();
    const passport::BoxTitle title =
        passport::TitleOf(p, QStringLiteral("/d/2026-12-12 Склад №2.passport.ini"));
    // The title is the file name without folder and extension, the saved date in day.month.year
    // form, and the fingerprint, one per line.
    QCOMPARE(title.text,
             QStringLiteral("2026-12-12 Склад №2\nот 12.12.2026\n") + passport::FingerprintOf(p));
    QVERIFY(title.toolTip.contains(QStringLiteral("сохранён 12.12.2026 10:15")));
    QVERIFY(title.toolTip.contains(QStringLiteral("Склад №2 Участок 3 (север)")));
    // With no passport open the title says it is not open.
    QCOMPARE(passport::TitleOf(std::nullopt, {}).text, QStringLiteral("Не открыт"));
}

// Runs with a non-GUI application object; none of these tests creates widgets.
QTEST_GUILESS_MAIN(PassportTest)
#include "tst_passport.moc"
