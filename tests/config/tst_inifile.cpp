/*
 * Tests IniFile, which keeps an ini file's sections in memory. load or loadFromBytes fill it, the
 * read calls answer with a fallback, the write calls change it, and save or serialize turn it back
 * into bytes. An unusable file (binary, with control bytes, with no section, oversized, unreadable
 * or a directory) loads as empty, with a Russian loadError that names the path. A regular unusable
 * file is kept as .bad or the next free .bad.N on the first save rather than overwritten. Refused
 * or out-of-space saves must leave the old file intact with no stray files, and reals are read
 * with either separator but written with the locale's.
 */
#include "config/IniFile.h"

#include "ScopedUnprivileged.h"
#include "SmallFilesystem.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Encodes text with Qt's windows-1251 encoder to build file bytes that readString is expected to
// decode back into the same string.
QByteArray cp1251(const QString& text) {
    QStringEncoder encode("windows-1251");
    return encode(text);
}

const QLocale Russian(QLocale::Russian, QLocale::Russia);

// These are all read, write and execute bits, used to open the folder to every user around the
// tests that use ScopedUnprivileged.
const QFileDevice::Permissions AllAccess = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                           QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath("VelmoraTuner.ini");
    }
    // Permissions are restored on the folder and then on each entry, because some tests remove
    // write access and removal would otherwise fail. Everything is then deleted so each test
    // starts with an empty folder.
    void cleanup() {
        QLocale::setDefault(QLocale::c());
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString& name :
             QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString path = m_dir.filePath(name);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFileInfo(path).isDir() ? void(QDir(path).removeRecursively())
                                    : void(QFile::remove(path));
        }
    }

    // A missing file is not an error: load succeeds with an empty loadError, reads give their
    // fallback, and nothing is created until save.
    void missingFileReadsEmptyAndIsNotCreated() {
        IniFile ini(m_path);
        QVERIFY(ini.load());
        QVERIFY(ini.loadError().isEmpty());
        QCOMPARE(ini.readReal("Koef", "Kdc", 14.33), 14.33);
        QVERIFY(!QFile::exists(m_path));

        ini.writeInteger("Connection", "ComPort", 3);
        QVERIFY2(ini.save(), qPrintable(ini.saveError()));
        QCOMPARE(readFile(m_path), QByteArray("[Connection]\nComPort=3\n"));
    }

    void unusableFileReadsEmptyAndIsKept_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("reasonPart");

        // The explicit length 17 keeps the zero bytes, where a plain C string would stop.
        // "[Koef]\n" is 7 bytes and "Kdc=1" is 5, so the first zero is at offset 12, as the reason
        // text states.
        QTest::newRow("binary") << QByteArray("[Koef]\nKdc=1\0\0\0\x01\x02", 17)
                                << QString("не текстовый файл (байт 0x00 в позиции 12)");
        QTest::newRow("control byte")
            << QByteArray("[Koef]\nKdc=\x07") << QString("не текстовый файл (байт 0x07");
        QTest::newRow("words only")
            << QByteArray("this is not\nan ini file\n") << QString("нет ни одного раздела");
        // Repeats a short valid section until the buffer exceeds IniFile::MaxFileBytes, so the
        // size alone makes the file unusable.
        QByteArray huge;
        while (huge.size() <= IniFile::MaxFileBytes) {
            huge += "[Koef]\nKdc=1.5\n";
        }
        QTest::newRow("over 1 MiB") << huge << QString("больше допустимых");
    }
    // For each kind of unusable file, load fails with a reason naming the path, no key is visible,
    // and the bytes stay untouched until the first save.
    void unusableFileReadsEmptyAndIsKept() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, reasonPart);
        writeFile(m_path, contents);

        IniFile ini(m_path);
        QVERIFY(!ini.load());
        QVERIFY2(ini.loadError().contains(m_path), qPrintable(ini.loadError()));
        QVERIFY2(ini.loadError().contains(reasonPart), qPrintable(ini.loadError()));
        QVERIFY(!ini.hasKey("Koef", "Kdc"));
        QCOMPARE(ini.readReal("Koef", "Kdc", 14.33), 14.33);
        QCOMPARE(readFile(m_path), contents);

        // The first real write keeps the unusable contents under another name.
        ini.writeInteger("Connection", "ComPort", 5);
        QVERIFY2(ini.save(), qPrintable(ini.saveError()));
        QCOMPARE(readFile(m_path + ".bad"), contents);
        QCOMPARE(readFile(m_path), QByteArray("[Connection]\nComPort=5\n"));

        // Later saves just replace the (now good) file; older copies are never overwritten.
        ini.writeInteger("Connection", "ComPort", 6);
        QVERIFY(ini.save());
        QVERIFY(!QFile::exists(m_path + ".bad.1"));
        QCOMPARE(readFile(m_path + ".bad"), contents);
    }

    // With .bad already taken, the new unusable contents go to .bad.1 and the older copy is left
    // as it was.
    void secondUnusableFileGetsNextFreeName() {
        writeFile(m_path + ".bad", "older copy");
        writeFile(m_path, QByteArray("\0", 1));
        IniFile ini(m_path);
        QVERIFY(!ini.load());
        QVERIFY(ini.save());
        QCOMPARE(readFile(m_path + ".bad"), QByteArray("older copy"));
        QCOMPARE(readFile(m_path + ".bad.1"), QByteArray("\0", 1));
    }

    // The file has no permissions while the folder is open to all, so load fails inside the
    // ScopedUnprivileged scope. The save outside that scope can still keep the contents as .bad.
    void unreadableFileReadsEmptyAndIsKept() {
        writeFile(m_path, "[Koef]\nKdc=20\n");
        QVERIFY(QFile::setPermissions(m_path, QFileDevice::Permissions()));
        QVERIFY(QFile::setPermissions(m_dir.path(), AllAccess));
        IniFile ini(m_path);
        {
            ScopedUnprivileged unprivileged;
            QVERIFY(unprivileged.effective());
            QVERIFY(!ini.load());
        }
        QVERIFY2(ini.loadError().contains(m_path), qPrintable(ini.loadError()));
        QCOMPARE(ini.readReal("Koef", "Kdc", 14.33), 14.33);
        QVERIFY(ini.save());
        QCOMPARE(readFile(m_path + ".bad"), QByteArray("[Koef]\nKdc=20\n"));
    }

    // A directory at the file's path fails to load with its own reason. save refuses rather than
    // replace it, and the directory is still there afterwards.
    void directoryInPlaceOfTheFileIsNeitherReadNorReplaced() {
        QVERIFY(QDir(m_dir.path()).mkdir("VelmoraTuner.ini"));
        IniFile ini(m_path);
        QVERIFY(!ini.load());
        QVERIFY(ini.loadError().contains("не обычный файл"));
        ini.writeInteger("Connection", "ComPort", 1);
        QVERIFY(!ini.save());
        QVERIFY2(ini.saveError().contains(m_path), qPrintable(ini.saveError()));
        QVERIFY(QFileInfo(m_path).isDir());
    }

    void refusedSaveLeavesOldFileIntact() {
        const QByteArray old = "[Koef]\nKdc=14,33\n";
        writeFile(m_path, old);
        // The file itself stays writable: only a save that rewrote it in place could succeed,
        // and such a save is what leaves a torn file behind when it is cut short.
        QVERIFY(QFile::setPermissions(m_path, AllAccess & ~(QFile::ExeOwner | QFile::ExeUser |
                                                            QFile::ExeGroup | QFile::ExeOther)));
        // Without write access to the folder, the save must fail rather than rewrite the file in
        // place. The checks then expect the old bytes and no other file, hidden ones included, in
        // the folder.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                        QFile::ReadOther | QFile::ExeOther));

        IniFile ini(m_path);
        QVERIFY(ini.load());
        ini.writeReal("Koef", "Kdc", 10.0);
        {
            ScopedUnprivileged unprivileged;
            QVERIFY(unprivileged.effective());
            QVERIFY(!ini.save());
        }
        QVERIFY2(ini.saveError().contains(m_path), qPrintable(ini.saveError()));
        // The message must start with the Russian failure phrase, contain the path and end with
        // the reason given for missing permission.
        QVERIFY2(ini.saveError().startsWith("Не удалось записать файл настроек"),
                 qPrintable(ini.saveError()));
        QVERIFY2(ini.saveError().endsWith("нет прав на запись"), qPrintable(ini.saveError()));
        QCOMPARE(readFile(m_path), old);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"VelmoraTuner.ini"});
        // The value stays in memory; a later save that is allowed writes it.
        QCOMPARE(ini.readReal("Koef", "Kdc", 0), 10.0);
    }

    // On a full disk every write may succeed into the buffer and only the flush fails; the old
    // file must stay as it was (Qt 6.4 would commit an empty file after the failed flush), and
    // the failure says why, in Russian.
    void fullDiskLeavesOldFileIntact() {
        // The test needs a small file system it can fill; without one it is skipped rather than
        // failed.
        SmallFilesystem disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString path = disk.filePath("VelmoraTuner.ini");
        const QByteArray old = "[Koef]\nKdc=14,33\n[Connection]\nComPort=3\n";
        writeFile(path, old);
        IniFile ini(path);
        QVERIFY(ini.load());
        ini.writeString("Connection", "ComPort", "5");
        // The disk is filled only after load and the in-memory change, so only the save meets the
        // full disk.
        QVERIFY(disk.fill());
        QVERIFY(!ini.save());
        QVERIFY2(ini.saveError().contains(path) && ini.saveError().endsWith("нет места на диске"),
                 qPrintable(ini.saveError()));
        QCOMPARE(readFile(path), old);
        // No partly written file may be left on the full disk beside the old one.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{"VelmoraTuner.ini"});
        // With room again the same save goes through.
        disk.free();
        QVERIFY2(ini.save(), qPrintable(ini.saveError()));
        QVERIFY(readFile(path).contains("ComPort=5"));
    }

    // readInteger falls back to -7 for anything that isn't a whole decimal number that fits in
    // int, with optional sign and surrounding spaces. readBool gives false for 0, true for any
    // other accepted integer such as -3, and its fallback otherwise.
    void integerAndBooleanValues_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("integer"); // with fallback -7
        QTest::addColumn<int>("boolean"); // 0, 1, or -1 for "fallback" (asked with true and false)

        QTest::newRow("digits") << QByteArray("12") << 12 << 1;
        QTest::newRow("zero") << QByteArray("0") << 0 << 0;
        QTest::newRow("negative") << QByteArray("-3") << -3 << 1;
        QTest::newRow("plus sign") << QByteArray("+4") << 4 << 1;
        QTest::newRow("spaces") << QByteArray("  21  ") << 21 << 1;
        QTest::newRow("trailing letters") << QByteArray("12abc") << -7 << -1;
        QTest::newRow("hex") << QByteArray("0x10") << -7 << -1;
        QTest::newRow("real") << QByteArray("1.5") << -7 << -1;
        QTest::newRow("too large") << QByteArray("99999999999") << -7 << -1;
        QTest::newRow("empty") << QByteArray("") << -7 << -1;
        QTest::newRow("word") << QByteArray("true") << -7 << -1;
    }
    void integerAndBooleanValues() {
        QFETCH(QByteArray, text);
        QFETCH(int, integer);
        QFETCH(int, boolean);
        IniFile ini(m_path);
        QVERIFY(ini.loadFromBytes("[S]\nK=" + text + "\n"));
        QCOMPARE(ini.readInteger("S", "K", -7), integer);
        // Asking with both fallbacks tells a parsed value from a fallback: a parsed value gives
        // the same answer both times.
        QCOMPARE(ini.readBool("S", "K", true), boolean == -1 ? true : boolean == 1);
        QCOMPARE(ini.readBool("S", "K", false), boolean == -1 ? false : boolean == 1);
    }

    // Every case runs under both the C and Russian locales with the same expected result. Either
    // comma or point is taken as the decimal separator, but mixed separators, two commas, group
    // spaces, nan, inf and overflow all give the fallback.
    void realValuesReadWithEitherSeparator_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("expected"); // fallback is -99

        const struct {
            const char* name;
            const char* text;
            double expected;
        } cases[] = {
            {"comma", "14,33", 14.33},
            {"point", "14.33", 14.33},
            {"spaces", "  1,5 ", 1.5},
            {"integer", "20", 20.0},
            {"negative", "-0,25", -0.25},
            {"exponent", "1,5e2", 150.0},
            {"both separators", "1,234.5", -99},
            {"two commas", "1,2,3", -99},
            {"group space", "1 234,5", -99},
            {"letters", "abc", -99},
            {"empty", "", -99},
            {"not a number", "nan", -99},
            {"infinite", "inf", -99},
            {"overflow", "1e999", -99},
        };
        for (const QLocale& locale : {QLocale::c(), Russian}) {
            for (const auto& c : cases) {
                QTest::addRow("%s %s", qPrintable(locale.name()), c.name)
                    << locale << QByteArray(c.text) << c.expected;
            }
        }
    }
    void realValuesReadWithEitherSeparator() {
        QFETCH(QLocale, locale);
        QFETCH(QByteArray, text);
        QFETCH(double, expected);
        QLocale::setDefault(locale);
        IniFile ini(m_path);
        QVERIFY(ini.loadFromBytes("[Koef]\nKdc=" + text + "\n"));
        QCOMPARE(ini.readReal("Koef", "Kdc", -99), expected);
    }

    // Reals are written with the default locale's separator, no group separators and 15
    // significant digits. So 0.1 + 0.2, which is 0.30000000000000004 as a double, becomes 0.3, and
    // it reads back equal because QCOMPARE compares doubles fuzzily.
    void realValuesWrittenWithLocaleSeparator_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("inC");
        QTest::addColumn<QByteArray>("inRussian");

        QTest::newRow("Kdc") << 14.33 << QByteArray("14.33") << QByteArray("14,33");
        QTest::newRow("table step") << 10.9375 << QByteArray("10.9375") << QByteArray("10,9375");
        QTest::newRow("whole") << 1.0 << QByteArray("1") << QByteArray("1");
        QTest::newRow("15 digits") << 0.1 + 0.2 << QByteArray("0.3") << QByteArray("0,3");
        QTest::newRow("no groups") << 12345.5 << QByteArray("12345.5") << QByteArray("12345,5");
        QTest::newRow("negative") << -1.5 << QByteArray("-1.5") << QByteArray("-1,5");
        QTest::newRow("large") << 1e20 << QByteArray("1e+20") << QByteArray("1e+20");
    }
    void realValuesWrittenWithLocaleSeparator() {
        QFETCH(double, value);
        QFETCH(QByteArray, inC);
        QFETCH(QByteArray, inRussian);
        // Both locales run in one row, each with fresh IniFile objects, so text written under one
        // locale isn't carried into the other.
        for (const auto& [locale, expected] :
             {std::pair{QLocale::c(), inC}, std::pair{Russian, inRussian}}) {
            QLocale::setDefault(locale);
            IniFile ini(m_path);
            ini.writeReal("Koef", "Kdc", value);
            QCOMPARE(ini.serialize(), "[Koef]\nKdc=" + expected + "\n");
            IniFile reread(m_path);
            QVERIFY(reread.loadFromBytes(ini.serialize()));
            QCOMPARE(reread.readReal("Koef", "Kdc", -99), value);
        }
    }

    // [KOEF] and kdc match Koef and Kdc regardless of case.
    void sectionsAndKeysIgnoreCase() {
        IniFile ini(m_path);
        QVERIFY(ini.loadFromBytes("[KOEF]\nkdc=3,5\n[connection]\nCOMPORT=4\n"));
        QCOMPARE(ini.readReal("Koef", "Kdc", 0), 3.5);
        QCOMPARE(ini.readInteger("Connection", "ComPort", 0), 4);
        // A write updates the existing entry and keeps the file's spelling.
        ini.writeInteger("Connection", "ComPort", 9);
        // Besides the value, the only change is the blank lines put before the second section.
        QCOMPARE(ini.serialize(), QByteArray("[KOEF]\nkdc=3,5\n\n\n[connection]\nCOMPORT=9\n"));
    }

    // A load, two writes and a save must keep the comment lines, the unknown Extra key, the other
    // section and the raw bytes of b. Only the written values and the blank-line layout may
    // change.
    void unknownEntriesCommentsAndBytesSurviveAWrite() {
        const QByteArray original = "; " + cp1251("Настройки программы") +
                                    "\n"
                                    "\n"
                                    "[Koef]\n"
                                    "Kdc=14,33\n"
                                    "Extra=" +
                                    cp1251("значение") +
                                    "\n"
                                    "\n"
                                    "; " +
                                    cp1251("раздел другой программы") +
                                    "\n"
                                    "[Other]\n"
                                    "a=1\n"
                                    "stray line\n"
                                    "b=\xff\x98\x80\n";
        writeFile(m_path, original);
        IniFile ini(m_path);
        QVERIFY2(ini.load(), qPrintable(ini.loadError()));
        // readString decodes the windows-1251 bytes of Extra into the string they were built from.
        QCOMPARE(ini.readString("Koef", "Extra"), QString("значение"));
        ini.writeReal("Koef", "Kdc", 10.5);
        ini.writeInteger("Connection", "ComPort", 2);
        QVERIFY(ini.save());

        // SimpleIni puts two blank lines before every section and drops the stray line.
        const QByteArray expected = "; " + cp1251("Настройки программы") +
                                    "\n"
                                    "\n"
                                    "\n"
                                    "[Koef]\n"
                                    "Kdc=10.5\n"
                                    "Extra=" +
                                    cp1251("значение") +
                                    "\n"
                                    "\n"
                                    "\n"
                                    "; " +
                                    cp1251("раздел другой программы") +
                                    "\n"
                                    "[Other]\n"
                                    "a=1\n"
                                    "b=\xff\x98\x80\n"
                                    "\n"
                                    "\n"
                                    "[Connection]\n"
                                    "ComPort=2\n";
        QCOMPARE(readFile(m_path), expected);
    }

    // A line that opens a section but never closes it starts no section, so its keys belong to the
    // preceding [Koef]. Save writes that line back behind a ';' so the file reloads the same way.
    void unclosedSectionLineBecomesAComment() {
        IniFile ini(m_path);
        QVERIFY(ini.loadFromBytes("[Koef]\nKdc=2\n[Ports\nCOM7=/dev/ttyUSB0\n"));
        QCOMPARE(ini.readBytes("Koef", "COM7"), QByteArray("/dev/ttyUSB0"));
        ini.writeInteger("Connection", "ComPort", 7);
        const QByteArray saved = ini.serialize();
        QCOMPARE(saved, QByteArray("[Koef]\nKdc=2\n\n;[Ports\nCOM7=/dev/ttyUSB0\n\n\n"
                                   "[Connection]\nComPort=7\n"));
        IniFile again(m_path);
        QVERIFY(again.loadFromBytes(saved));
        // Serializing again after a reload gives the saved bytes, so repeated saves keep the
        // layout stable.
        QCOMPARE(again.serialize(), saved);
    }

    // keys takes the section name in any case and lists its keys in file order and file spelling,
    // skipping the line without '='. A missing section gives an empty list, and sections lists
    // names in file order.
    void keysOfASectionInFileOrder() {
        IniFile ini(m_path);
        QVERIFY(ini.loadFromBytes("[Ports]\nCOM7=/dev/ttyUSB0\ncom3=/dev/pts/4\nJunk\n"
                                  "COM2=/dev/pts/5\n[Other]\nCOM1=x\n"));
        QCOMPARE(ini.keys("ports"), (QList<QByteArray>{"COM7", "com3", "COM2"}));
        QCOMPARE(ini.readBytes("Ports", "COM2"), QByteArray("/dev/pts/5"));
        QCOMPARE(ini.keys("Missing"), QList<QByteArray>());
        QCOMPARE(ini.sections(), (QList<QByteArray>{"Ports", "Other"}));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
