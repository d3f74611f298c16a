/*
 * Checks how EventLog writes its file, using a manual clock, a temporary directory and a Russian
 * default locale that init sets before every test. Each test builds an EventLog on the same path,
 * calls StartLog, then WriteLog, and reads the raw bytes back. Logging happens only when the file
 * already exists. The first line carries the date and version, and every later line carries only a
 * time-of-day stamp and two spaces. Failed writes return false and are reported later as a count
 * of lost lines with a reason.
 */
#include "common/Clock.h"
#include "log/EventLog.h"
#include "log/Version.h"

#include "ScopedUnprivileged.h"
#include "SmallFilesystem.h"
#include "TestFiles.h"
#include "common/Cp1251.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds the instant from local wall-clock fields, so the stamps the tests expect match these
// fields whatever the machine's time zone.
qint64 localMs(int year, int month, int day, int h, int m, int s, int ms) {
    return QDateTime(QDate(year, month, day), QTime(h, m, s, ms)).toMSecsSinceEpoch();
}

} // namespace

class TestEventLog : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath("VelmoraTuner.log");
        // Removing any file left by an earlier test makes "no file" the starting state; tests that
        // want logging create the file themselves.
        QFile::remove(m_path);
        // Gives 09:05:03.007 on 09.12.2025, which is the stamp and date expected in the first
        // line.
        m_clock = ManualClock(localMs(2025, 12, 9, 9, 5, 3, 7));
        // The expected output is checked under a non-C default locale; cleanup restores C so the
        // setting does not leak past each test.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // With no file, StartLog leaves logging off, yet WriteLog still returns true for both byte and
    // QString text and creates nothing.
    void withoutTheFileNothingIsLoggedOrCreated() {
        EventLog log(m_clock, m_path);
        log.StartLog();
        QVERIFY(!log.logEnabled());
        QVERIFY(log.WriteLog("Recv: 12"));
        QVERIFY(log.WriteLog(QString("Связь потеряна")));
        QVERIFY(!QFile::exists(m_path));
    }

    void startEmptiesTheOldFileAndWritesTheFirstLine() {
        writeFile(m_path, "old run\nmore lines\n");
        EventLog log(m_clock, m_path);
        log.StartLog();
        QVERIFY(log.logEnabled());
        // The old contents are gone, and the header is the time, two spaces, the date, the program
        // name and the version.
        QCOMPARE(readFile(m_path), QByteArray("09:05:03.007  09.12.2025 VelmoraTuner v1.56.0.0\n"));
    }

    void linesCarryTheTimeOfDay_data() {
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QByteArray>("stamp");
        QTest::newRow("morning") << localMs(2025, 12, 9, 9, 5, 3, 7) << QByteArray("09:05:03.007");
        // Midnight on the next day and 23:59:59.999 check zero padding and the full millisecond
        // field; the date never appears in these lines.
        QTest::newRow("midnight") << localMs(2025, 12, 10, 0, 0, 0, 0)
                                  << QByteArray("00:00:00.000");
        QTest::newRow("last millisecond")
            << localMs(2025, 12, 9, 23, 59, 59, 999) << QByteArray("23:59:59.999");
        QTest::newRow("afternoon")
            << localMs(2026, 7, 1, 13, 40, 10, 250) << QByteArray("13:40:10.250");
    }
    void linesCarryTheTimeOfDay() {
        QFETCH(qint64, at);
        QFETCH(QByteArray, stamp);
        writeFile(m_path, "");
        EventLog log(m_clock, m_path);
        log.StartLog();
        // The header's length marks where it ends, so only the lines written after StartLog are
        // compared.
        const qsizetype firstLine = readFile(m_path).size();

        // Moving the clock after StartLog shows that each line takes the clock's time at the
        // moment of writing.
        m_clock.advanceTo(at);
        QVERIFY(log.WriteLog("Recv: 12"));
        QVERIFY(log.WriteLog(QByteArray("Inp: 00 10 20 30")));
        QVERIFY(log.WriteLog(QString("Out:[01 02 03]")));
        QCOMPARE(readFile(m_path).mid(firstLine), stamp + "  Recv: 12\n" + stamp +
                                                      "  Inp: 00 10 20 30\n" + stamp +
                                                      "  Out:[01 02 03]\n");
    }

    void russianTextIsWrittenInWindows1251() {
        writeFile(m_path, "");
        EventLog log(m_clock, m_path);
        log.StartLog();
        const qsizetype firstLine = readFile(m_path).size();
        QVERIFY(log.WriteLog(QString("Нет связи №1")));
        // QString text is stored as Windows-1251 bytes rather than UTF-8.
        QCOMPARE(readFile(m_path).mid(firstLine),
                 QByteArray("09:05:03.007  \xcd\xe5\xf2 \xf1\xe2\xff\xe7\xe8 \xb9"
                            "1\n"));
    }

    void unwritableFileFailsAndIsRetried() {
        // A file that can be neither replaced nor written: logging is on, every line fails.
        writeFile(m_path, "old\n");
        const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const auto dirReadOnly = readOnly | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(m_path, readOnly));
        // The directory is also made read-only, so the file can be neither rewritten in place nor
        // replaced by a new one.
        QVERIFY(QFile::setPermissions(m_dir.path(), dirReadOnly));
        EventLog log(m_clock, m_path);
        {
            // Running unprivileged makes the permission bits apply; effective() is checked so a
            // privileged run cannot pass without testing anything.
            ScopedUnprivileged unprivileged;
            QVERIFY(unprivileged.effective());
            log.StartLog();
            // Logging is on because the file exists, even though its header could not be written.
            QVERIFY(log.logEnabled());
            QVERIFY(!log.WriteLog("Recv: 4"));
        }
        // Once the file is writable again the next line goes after the old contents, told
        // that two lines (the first and "Recv: 4") are missing before it.
        QVERIFY(QFile::setPermissions(m_path, readOnly | QFile::WriteOwner | QFile::WriteOther));
        {
            ScopedUnprivileged unprivileged;
            QVERIFY(log.WriteLog("Recv: 5"));
        }
        // Directory write permission is restored so the temporary directory can be removed
        // afterwards.
        QVERIFY(QFile::setPermissions(m_dir.path(), dirReadOnly | QFile::WriteOwner));
        QCOMPARE(readFile(m_path), "old\n09:05:03.007  Log: 2 line(s) not written: " +
                                       toCp1251(QStringLiteral("нет прав на запись")) +
                                       "\n09:05:03.007  Recv: 5\n");
    }

    // On a full disk a line is written whole or not at all: what a failing write left of it is
    // cut off again, so no line is cut mid-way and glued to the next. Once there is room the
    // log goes on on a line of its own, after one that says how many lines were lost and why.
    void fullDiskKeepsEveryLineWhole() {
        SmallFilesystem disk;
        // Skips the test, giving the reason, when the small filesystem cannot be mounted.
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString path = disk.filePath(QStringLiteral("VelmoraTuner.log"));
        writeFile(path, "");
        EventLog log(m_clock, path);
        log.StartLog();
        // The disk is filled after StartLog, so the header is already on disk and its text is
        // counted as an allowed line.
        QVERIFY(disk.fill());
        // Lines of every length until one does not fit; that one twice more.
        QSet<QByteArray> texts{"09.12.2025 VelmoraTuner v1.56.0.0"};
        QString refused;
        // Lengths cycle through 0 to 60 'x' characters until one line no longer fits; the 100000
        // cap bounds the loop.
        for (int i = 0; i < 100'000 && refused.isEmpty(); ++i) {
            const QString text = QStringLiteral("Запись тревог: не удалось записать %1")
                                     .arg(QString(i % 61, QLatin1Char('x')));
            // Each text is added before it is written, so any line that was accepted is in the
            // allowed set.
            texts << toCp1251(text);
            if (!log.WriteLog(text))
                refused = text;
        }
        QVERIFY(!refused.isEmpty());
        QVERIFY(!log.WriteLog(refused));
        // The refused line plus these two retries make the three lost lines reported at 158.
        QVERIFY(!log.WriteLog(refused));
        const auto checkLines = [&](const QByteArray& text) {
            QVERIFY(text.endsWith('\n'));
            // The 12-character time plus two spaces make the 14-character prefix taken by
            // left(14).
            const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  $"));
            // chopped(1) drops the final newline so split yields no empty last element; a fragment
            // of a line would fail both checks.
            for (const QByteArray& line : text.chopped(1).split('\n')) {
                QVERIFY2(stamp.match(QString::fromLatin1(line.left(14))).hasMatch(), line);
                QVERIFY2(texts.contains(line.mid(14)), line);
            }
        };
        checkLines(readFile(path));

        disk.free();
        texts << toCp1251(QStringLiteral("Log: 3 line(s) not written: нет места на диске"));
        texts << "Recv: 4";
        QVERIFY(log.WriteLog("Recv: 4"));
        const QByteArray text = readFile(path);
        checkLines(text);
        QVERIFY(text.endsWith("09:05:03.007  Log: 3 line(s) not written: " +
                              toCp1251(QStringLiteral("нет места на диске")) +
                              "\n09:05:03.007  Recv: 4\n"));
    }

    void versionString() {
        // VersionStringFrom gives "0.0" for empty or null input and passes other text through.
        QCOMPARE(VersionString(), QString("1.56.0.0"));
        QCOMPARE(VersionStringFrom(""), QString("0.0"));
        QCOMPARE(VersionStringFrom(nullptr), QString("0.0"));
        QCOMPARE(VersionStringFrom("2.0.1.3"), QString("2.0.1.3"));
    }

private:
    // One directory serves every test for the object's lifetime; init removes the file inside it.
    QTemporaryDir m_dir;
    QString m_path;
    // Time moves only through advanceTo.
    ManualClock m_clock;
};

QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_eventlog.moc"
