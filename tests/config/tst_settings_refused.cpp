// The program's settings file refused to a normal user, in every way a system refuses it: the
// write that remembers the port at identification is told to the engineer, naming the file,
// and written into the log; the file stays as it was.

#include "DetectorFrames.h"
#include "ScopedUnprivileged.h"
#include "TestFiles.h"
#include "common/Clock.h"
#include "common/Cp1251.h"
#include "connection/MemoryChannel.h"
#include "connection/PollCycle.h"
#include "session/DetectorSession.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Another user of the machine (daemon), who owns the shared settings file.
constexpr uid_t OtherUser = 1;
// The log file is given to this user so that the session, which runs as it, can add its line to
// the log while the settings file belongs to someone else.
constexpr uid_t Nobody = ScopedUnprivileged::Nobody;

} // namespace

class SettingsRefusedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedWriteIsToldAndLogged_data();
    void refusedWriteIsToldAndLogged();
};

// Each row sets the folder's mode, the settings file's owner and mode, and the text the message
// must contain. In a 01777 folder anyone may add files but only their owner may replace them. The
// 0666 row expects the same reason as the 0444 row, even though its file is writable by everyone.
// The unreadable 0400 row expects a different reason. The last row leaves the file with root and
// takes away the folder's write bit.
void SettingsRefusedTest::refusedWriteIsToldAndLogged_data() {
    QTest::addColumn<uint>("folderMode");
    QTest::addColumn<uint>("fileOwner");
    QTest::addColumn<uint>("fileMode");
    QTest::addColumn<QString>("reason");
    // A shared folder such as /tmp: anyone may add files, only their owner replace them.
    QTest::newRow("read-only file of another user in a shared folder")
        << 01777u << uint(OtherUser) << 0444u << QStringLiteral("нет прав на запись");
    QTest::newRow("writable file of another user in a shared folder")
        << 01777u << uint(OtherUser) << 0666u << QStringLiteral("нет прав на запись");
    QTest::newRow("unreadable file of another user in a shared folder")
        << 01777u << uint(OtherUser) << 0400u << QStringLiteral("нечитаемый файл");
    QTest::newRow("folder that takes no new files")
        << 0555u << 0u << 0644u << QStringLiteral("нет прав на запись");
}

// Handing files to other users needs privilege, so all setup runs before the privileges are
// dropped, and only the session runs unprivileged.
void SettingsRefusedTest::refusedWriteIsToldAndLogged() {
    QFETCH(uint, folderMode);
    QFETCH(uint, fileOwner);
    QFETCH(uint, fileMode);
    QFETCH(QString, reason);
    QTemporaryDir base;
    // QTemporaryDir creates its folder for its owner only, so it is opened up here for the
    // unprivileged user to get into.
    QVERIFY(::chmod(QFile::encodeName(base.path()).constData(), 0755) == 0);
    const QString folder = base.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkdir(folder));
    const QString ini = folder + QStringLiteral("/VelmoraTuner.ini");
    const QString log = folder + QStringLiteral("/VelmoraTuner.log");
    const QByteArray contents = "[Ports]\nCOM99=/dev/ttyS98\n";
    writeFile(ini, contents);
    writeFile(log, "");
    QVERIFY(::chown(QFile::encodeName(ini).constData(), fileOwner, fileOwner) == 0);
    QVERIFY(::chmod(QFile::encodeName(ini).constData(), fileMode) == 0);
    QVERIFY(::chown(QFile::encodeName(log).constData(), Nobody, Nobody) == 0);
    // The folder's mode is set last, because the steps before it create and change files inside
    // it.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), folderMode) == 0);

    const QString oldDir = QDir::currentPath();
    QStringList told;
    {
        ScopedUnprivileged unprivileged;
        QVERIFY(unprivileged.effective());
        // The session runs from inside the folder, so the settings and log files it uses are the
        // ones prepared here.
        QVERIFY(QDir::setCurrent(folder));
        ManualClock clock;
        MemoryChannel channel;
        DetectorSession::Setup setup;
        setup.clock = &clock;
        setup.channel = &channel;
        // These paths are never created, so the session finds no real ports on the machine.
        setup.portRoots.dev = base.filePath(QStringLiteral("dev"));
        setup.portRoots.sysClassTty = base.filePath(QStringLiteral("sys"));
        DetectorSession session(setup);
        QSignalSpy problems(&session, &DetectorSession::problem);
        session.choosePort(99);
        channel.push(telemetryCycle(DetectorReport{}));
        while (channel.bytesAvailable() > 0)
            session.pollCycle().Tick();
        QVERIFY(session.connected());
        // The first argument of each problem signal is the message text shown to the engineer.
        for (const QList<QVariant>& problem : problems)
            told << problem.at(0).toString();
    }
    // The scope has ended by here, so privileges are back before the working directory and the
    // folder's mode are restored.
    QVERIFY(QDir::setCurrent(oldDir));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);

    // Exactly one refusal is told, however the system refuses the write.
    QCOMPARE(told.size(), 1);
    const QString shown = QDir::toNativeSeparators(QFileInfo(ini).absoluteFilePath());
    QVERIFY2(told[0].contains(QLatin1Char('"') + shown + QLatin1Char('"')), qPrintable(told[0]));
    QVERIFY2(told[0].contains(reason), qPrintable(told[0]));
    // The log is compared as raw bytes, so the message is converted to CP1251 before it is looked
    // for after its prefix.
    QVERIFY2(readFile(log).contains("Settings file not written: " + toCp1251(told[0])),
             readFile(log).constData());
    // The refused write must leave the settings file byte for byte as it was.
    QCOMPARE(readFile(ini), contents);
}

QTEST_GUILESS_MAIN(SettingsRefusedTest)
#include "tst_settings_refused.moc"
