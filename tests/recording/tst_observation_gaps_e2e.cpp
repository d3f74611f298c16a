// What a week at a section brings to an observation, lived by the program as it runs: the real
// main window with its pages, its port and poll cycle against the detector simulator on a
// pseudo-terminal, while the USB adapter is pulled out and plugged back (also under another
// name), the machine sleeps, the system's time is set, the program is killed and started
// again, and the disk fills up. Each test says what really happened and reads it back from the
// observation's journal (" Журнал наблюдения.txt"), its disturbance log, its capture and the
// recording box.
//
// Seconds of silence pass at once on a ShiftedClock (the supervision acts as it would), so
// the tests wait only for the window and the simulator, never for a fixed time.

#include "PtyPair.h"
#include "ShiftedClock.h"
#include "SmallFilesystem.h"
#include "WindowRecordingRig.h"

#include "capture/ChunkSet.h"
#include "recording/DisturbanceLog.h"
#include "recording/ObservationJournal.h"
#include "recording/RecordingNames.h"
#include "serial/SerialGate.h"
#include "window/PortComboBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QStorageInfo>
#include <QtTest>

#include <csignal>

using window_recording::Rig;

namespace {

constexpr qint64 HourMs = 3600 * 1000;
// How far apart two readings of the wall and the monotonic clock may fall.
constexpr qint64 ClockReadSlackMs = 5;
// The child process that observes until it is killed.
constexpr char ObserverFlag[] = "--observe-until-killed";

// --- Driving the window ------------------------------------------------------------------

// Connected, on the Range page, observing with no planned end, in `baseFolder` (the working
// folder when empty). The dialogs the box would show are answered: the plan (none), and yes
// to stopping.
bool startObservation(Rig& rig, const QString& baseFolder = {}) {
    TfmMain& w = rig.start();
    if (!baseFolder.isEmpty())
        rig.recorder().setBaseDirectory(baseFolder);
    if (!QTest::qWaitFor([&] { return w.session().connected() && w.shortcuts().active(); },
                         10000) ||
        !QTest::qWaitFor([&] { return w.pages().activePage() == DisplayPage::Range; }, 5000))
        return false;
    rig.box().setPlanAsker([] { return std::optional<ObservationPlan>(ObservationPlan{}); });
    rig.box().setStopConfirmer([](const QString&) { return true; });
    rig.box().startObservation();
    return rig.recorder().isRecording() && rig.recorder().kind() == RecordingKind::Observation;
}

ObservationFiles& observation(Rig& rig) {
    return *rig.recorder().observation();
}

// The detector raises alarm `number` of the observation and ends it; returns once the
// observation has logged its row.
void passAlarm(Rig& rig, int number) {
    const qint64 rows = observation(rig).disturbances();
    rig.sim->setAlarm(true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorded(QStringLiteral("Тревога %1").arg(number)), 10000);
    rig.sim->setAlarm(false);
    QTRY_COMPARE_WITH_TIMEOUT(observation(rig).disturbances(), rows + 1, 10000);
}

// Nobody answered for 1.2 s: the port is listed and opened again.
void letPortBeTriedAgain(Rig& rig, ShiftedClock& clock) {
    DetectorSession& session = rig.window->session();
    QSignalSpy tried(&session, &DetectorSession::reselectPortNeeded);
    clock.advance(PollCycle::ReselectAfterMs + 1);
    session.supervisionChanged();
    QTRY_VERIFY_WITH_TIMEOUT(!tried.isEmpty(), 5000);
}

// The line stays silent: the clock moves past each limit of the supervision, and the link goes
// through its pause and its loss to a try of the port, as it would in seven seconds.
void letLinkBeLost(Rig& rig, ShiftedClock& clock) {
    DetectorSession& session = rig.window->session();
    clock.advance(PollCycle::PauseAfterMs + 1);
    session.supervisionChanged();
    QTRY_COMPARE_WITH_TIMEOUT(session.deviceState(), EDevPause, 5000);
    clock.advance(PollCycle::LossAfterMs + 1);
    session.supervisionChanged();
    QTRY_COMPARE_WITH_TIMEOUT(session.deviceState(), EDevNone, 5000);
    letPortBeTriedAgain(rig, clock);
}

// --- Reading the observation's files -----------------------------------------------------

QString journalPath(Rig& rig) {
    return rig.box().observationJournal();
}

QList<DisturbanceRow> disturbanceRows(const QString& path) {
    QList<DisturbanceRow> rows;
    for (const QByteArray& line : readBytes(path).split('\n'))
        if (const auto row = disturbancelog::ParseLine(line))
            rows << *row;
    return rows;
}

// The journal's lines of one entry ("пропуск", "часы"), as written.
QStringList journalLines(const QString& path, const char* entry) {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(readBytes(path)).split(QLatin1Char('\n')))
        if (line.section(QLatin1Char('\t'), 2, 2) == QString::fromUtf8(entry))
            lines << line;
    return lines;
}

// The window closes with the observation running: its journal, which must be left to be
// continued at the next start (one line "закрытие", no "остановка").
void closeWindowAndRead(Rig& rig, const QString& journal, ObservationState& state) {
    QVERIFY(rig.window->close());
    QCOMPARE(journalLines(journal, ObservationJournal::Closed).size(), 1);
    state = ObservationJournal::Read(journal);
    QVERIFY(!state.stopped);
}

// Every frame of the observation's chunks, read as one recording.
QList<CapturedFrame> captureOf(const QString& folder, QString* error) {
    const QStringList chunks = filesIn(folder, QStringLiteral("*.cap.gz"));
    ChunkSetReader reader;
    QList<CapturedFrame> frames;
    if (!chunks.isEmpty() && reader.open(QDir(folder).filePath(chunks.first())))
        while (reader.read(frames)) {
        }
    *error = chunks.isEmpty() ? QStringLiteral("no chunk") : reader.error();
    return frames;
}

// The stretches of the capture longer than a pause of the link between two frames.
QList<QPair<qint64, qint64>> silencesIn(const QList<CapturedFrame>& frames) {
    QList<QPair<qint64, qint64>> silences;
    for (qsizetype i = 1; i < frames.size(); ++i)
        if (frames[i].ms - frames[i - 1].ms > ObservationFiles::GapAfterMs)
            silences << qMakePair(frames[i - 1].ms, frames[i].ms);
    return silences;
}

// "2025-12-11 09'16'42.809 Тревога 2.png" -> its local time.
QDateTime snapshotTime(const QString& name) {
    return QDateTime::fromString(name.left(23).replace(QLatin1Char('\''), QLatin1Char(':')),
                                 QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The box's "Время: hh:mm:ss" in seconds.
qint64 boxSeconds(Rig& rig) {
    const QStringList parts = rig.box().elapsedLabel()->text().mid(7).split(QLatin1Char(':'));
    return parts.size() == 3
               ? parts[0].toLongLong() * 3600 + parts[1].toLongLong() * 60 + parts[2].toLongLong()
               : -1;
}

// --- The program that is killed ----------------------------------------------------------

// What the program entry builds, in the folder `folder` whose settings map COM7 to the
// simulator: it observes from the moment the detector is identified until it is killed, and
// says on its standard output when it observes. It never outlives a test that forgot it.
int observeUntilKilled(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QDir::setCurrent(folder);
    DetectorSession::Setup setup;
    setup.portRoots.dev = QDir(folder).filePath(QStringLiteral("dev"));
    setup.portRoots.sysClassTty = QDir(folder).filePath(QStringLiteral("sys"));
    DetectorSession session(setup);
    TfmMain window(session);
    auto* pages = new WindowPages(window);
    RecordingBox& box = *pages->recordingBox();
    box.setPlanAsker([] { return std::optional<ObservationPlan>(ObservationPlan{}); });
    box.setProblemReporter(
        [](const QString& message) { fprintf(stderr, "problem: %s\n", qPrintable(message)); });
    window.show();
    QTimer start;
    QObject::connect(&start, &QTimer::timeout, &window, [&] {
        if (box.IsRecording() || !session.connected() ||
            window.pages().activePage() != DisplayPage::Range)
            return;
        box.startObservation();
        fprintf(stdout, "observing %s\n", qPrintable(box.observationJournal()));
        fflush(stdout);
        start.stop();
    });
    start.start(50);
    constexpr int LongestMs = 120'000;
    QTimer::singleShot(LongestMs, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace

class ObservationGapsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void adapterPulledAndPluggedBack_data();
    void adapterPulledAndPluggedBack();
    void timeJumps_data();
    void timeJumps();
    void programKilledAndStartedAgain();
    void diskFillsUp();
    void replayAndObservationExcludeEachOther();
};

void ObservationGapsTest::adapterPulledAndPluggedBack_data() {
    QTest::addColumn<QString>("backAs");
    QTest::addColumn<int>("port");
    QTest::newRow("back under its name") << QStringLiteral("ttyUSB0") << 101;
    QTest::newRow("back as ttyUSB1") << QStringLiteral("ttyUSB1") << 102;
}

// The detector's USB adapter (serial number A10KXYZ1, /dev/ttyUSB0, COM101) is pulled out after
// the first alarm, the line stays silent while the link is lost and the port tried in vain,
// and the adapter comes back under its name or as /dev/ttyUSB1. Another adapter (a board on
// /dev/ttyACM0, COM201, which would answer an open) stays plugged in all along. The program
// waits for its adapter, never takes the other port, finds it again by its identity, and the
// observation goes on: one gap "адаптер порта отключён" from the last frame before to the
// first after, both alarms in the log, every frame in the capture.
void ObservationGapsTest::adapterPulledAndPluggedBack() {
    QFETCH(QString, backAs);
    QFETCH(int, port);
    Rig rig;
    QVERIFY(rig.ready);
    QVERIFY(rig.useUsbAdapter());
    PtyPair otherLine;
    QVERIFY(otherLine.isValid());
    FakeUsbAdapter other{rig.devRoot(), rig.sysRoot(), QStringLiteral("B77QWE02"),
                         QStringLiteral("usb-Acme_Board_B77QWE02-if00"),
                         QStringLiteral("pci-0000:00:14.0-usb-0:3:1.0")};
    QVERIFY(other.plugIn(QStringLiteral("ttyACM0"), [&](const QString& node) {
        return QFile::link(otherLine.slavePath(), node);
    }));
    rig.usbAdapters.push_back(&other);
    ShiftedClock clock;
    rig.clock = &clock;
    QVERIFY(startObservation(rig));
    DetectorSession& session = rig.window->session();
    auto* portList = rig.window->findChild<PortComboBox*>(QStringLiteral("cbComPort"));
    QVERIFY(portList);
    QCOMPARE(session.portNumber(), 101);
    passAlarm(rig, 1);
    if (QTest::currentTestFailed())
        return;

    rig.pullAdapter();
    QTRY_VERIFY_WITH_TIMEOUT(!session.serialGate().isOpen(), 5000);
    letLinkBeLost(rig, clock);
    letPortBeTriedAgain(rig, clock);
    if (QTest::currentTestFailed())
        return;
    // Waiting for its adapter: its port stays chosen, listed as absent; the other is not tried.
    QCOMPARE(session.portNumber(), 101);
    QCOMPARE(portList->currentText(), QStringLiteral("COM101"));
    QVERIFY2(rig.window->ports().problem().contains(QStringLiteral("порт отсутствует")),
             qPrintable(rig.window->ports().problem()));
    QVERIFY(!session.serialGate().isOpen());
    QVERIFY(rig.box().IsRecording());

    QVERIFY(rig.plugAdapterIn(backAs));
    letPortBeTriedAgain(rig, clock);
    QTRY_VERIFY_WITH_TIMEOUT(session.connected(), 10000);
    QCOMPARE(session.portNumber(), port);
    QCOMPARE(portList->currentText(), QStringLiteral("COM%1").arg(port));
    QCOMPARE(session.serialGate().devicePath(), rig.devRoot() + QLatin1Char('/') + backAs);
    passAlarm(rig, 2);
    if (QTest::currentTestFailed())
        return;
    // The port the detector answered on is the one remembered; [Ports] is left alone.
    const QByteArray settings = readBytes(rig.dir.filePath(QStringLiteral("VelmoraTuner.ini")));
    QVERIFY2(settings.contains("ComPort=" + QByteArray::number(port)), settings.constData());
    QVERIFY(!settings.contains("[Ports]"));
    const QString journal = journalPath(rig);
    const QString folder = QFileInfo(journal).absolutePath();
    const QString log = observation(rig).disturbanceLogPath();
    ObservationState state;
    closeWindowAndRead(rig, journal, state);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(state.gaps.size(), 1);
    QCOMPARE(state.gaps[0].reason, GapReason::PortVanished);
    qInfo("%s", qPrintable(journalLines(journal, ObservationJournal::Gap).join('\n')));
    // The silence lasted at least as long as the supervision's limits, passed on the clock.
    QVERIFY(state.gaps[0].lengthMs() >
            PollCycle::PauseAfterMs + PollCycle::LossAfterMs + 2 * PollCycle::ReselectAfterMs);
    QString error;
    const QList<CapturedFrame> frames = captureOf(folder, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(silencesIn(frames),
             (QList<QPair<qint64, qint64>>{qMakePair(state.gaps[0].fromMs, state.gaps[0].toMs)}));
    const QList<DisturbanceRow> rows = disturbanceRows(log);
    QCOMPARE(rows.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(rows[i].d.number, i + 1);
        QCOMPARE(rows[i].d.kind, DisturbanceKind::Alarm);
        QVERIFY(rows[i].snapshot.contains(QStringLiteral("Тревога %1").arg(i + 1)));
    }
    QVERIFY(rows[0].d.endMs < state.gaps[0].fromMs && state.gaps[0].toMs < rows[1].d.startMs);
}

void ObservationGapsTest::timeJumps_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<qint64>("shiftMs");
    QTest::newRow("the machine sleeps three hours") << QStringLiteral("sleep") << 3 * HourMs;
    QTest::newRow("the system's time is set an hour on") << QStringLiteral("step") << HourMs;
    QTest::newRow("the system's time is set an hour back") << QStringLiteral("step") << -HourMs;
}

// Between two alarms the machine sleeps (the wall clock moves on, the monotonic count stands
// still, no frame comes), or the system's time is set (NTP, by hand) while the line runs on.
// A sleep is a gap "компьютер спал" as long as the sleep; a setting of the time is no gap but a
// line "часы" in the journal. The names and clock times follow the wall clock (the second
// alarm's row and picture carry the time shown after the jump); durations and the times since
// the start follow what passed, and the box counts the observation's time as the journal does.
void ObservationGapsTest::timeJumps() {
    QFETCH(QString, what);
    QFETCH(qint64, shiftMs);
    const bool sleep = what == QLatin1String("sleep");
    Rig rig;
    QVERIFY(rig.ready);
    ShiftedClock clock;
    rig.clock = &clock;
    QVERIFY(startObservation(rig));
    passAlarm(rig, 1);
    if (QTest::currentTestFailed())
        return;
    const QString journal = journalPath(rig);
    const qint64 sinceStartBefore = observation(rig).elapsedMs();
    if (sleep)
        clock.sleep(shiftMs);
    else
        clock.stepWall(shiftMs);
    const QDateTime shownAfter = clock.nowLocal();
    if (!sleep)
        QTRY_COMPARE_WITH_TIMEOUT(ObservationJournal::Read(journal).clockSteps.size(), 1, 5000);
    passAlarm(rig, 2);
    if (QTest::currentTestFailed())
        return;
    const qint64 boxShows = boxSeconds(rig);
    const qint64 sinceStartAfter = observation(rig).elapsedMs();
    const QString log = observation(rig).disturbanceLogPath();
    ObservationState state;
    closeWindowAndRead(rig, journal, state);
    if (QTest::currentTestFailed())
        return;
    const qint64 passed = sleep ? shiftMs : 0; // what the observation's time counts of the jump
    if (sleep) {
        QCOMPARE(state.gaps.size(), 1);
        QCOMPARE(state.gaps[0].reason, GapReason::MachineSlept);
        QVERIFY(state.gaps[0].lengthMs() >= shiftMs);
        QVERIFY(state.gaps[0].lengthMs() < shiftMs + ObservationFiles::GapAfterMs);
        QVERIFY(state.clockSteps.isEmpty());
        qInfo("%s", qPrintable(journalLines(journal, ObservationJournal::Gap).join('\n')));
    } else {
        // The step is no gap. (A loaded machine may stall the line for seconds: such a gap is
        // the line's silence, never the hour the clock was set.)
        for (const ObservationGap& gap : state.gaps)
            QVERIFY2(gap.reason == GapReason::LinkSilent && gap.lengthMs() < 60'000,
                     qPrintable(journalLines(journal, ObservationJournal::Gap).join('\n')));
        QCOMPARE(state.clockSteps.size(), 1);
        QVERIFY(std::abs(state.clockSteps[0].stepMs - shiftMs) < ObservationFiles::ClockStepMs);
        qInfo("%s", qPrintable(journalLines(journal, ObservationJournal::Clock).join('\n')));
    }
    const QList<DisturbanceRow> rows = disturbanceRows(log);
    QCOMPARE(rows.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const DisturbanceRow& row = rows[i];
        QCOMPARE(row.d.number, i + 1);
        QCOMPARE(row.d.kind, DisturbanceKind::Alarm);
        // An alarm of seconds lasts seconds, whatever the clock on the wall did. (On a loaded
        // machine its start and end may come in one read and share a millisecond.)
        QVERIFY2(row.d.durationMs() >= 0 && row.d.durationMs() < 30'000,
                 qPrintable(QString::number(row.d.durationMs())));
        QCOMPARE(row.start.msecsTo(row.end), row.d.durationMs());
        // The row starts with its alarm's picture, both on the wall clock of the moment. A
        // step of the time is measured from two clocks read one after the other, so the row
        // may come a millisecond or two after the picture's name.
        const qint64 apart = row.start.msecsTo(snapshotTime(row.snapshot));
        QVERIFY2(apart > -ClockReadSlackMs && apart < 2000,
                 qPrintable(row.start.toString(Qt::ISODateWithMs) + " " + row.snapshot));
    }
    QVERIFY(rows[1].start >= shownAfter);
    QVERIFY(rows[1].start < shownAfter.addSecs(60));
    // The times since the start take in the sleep, not a setting of the time.
    const qint64 between = rows[1].d.startMs - rows[0].d.startMs;
    QVERIFY2(between >= passed && between < passed + 60'000, qPrintable(QString::number(between)));
    QVERIFY(sinceStartAfter - sinceStartBefore >= passed);
    QVERIFY(sinceStartAfter - sinceStartBefore < passed + 60'000);
    QVERIFY2(std::abs(boxShows * 1000 - sinceStartAfter) < 2000,
             qPrintable(rig.box().elapsedLabel()->text()));
}

// A program observes, an alarm is in its log, and it is killed (SIGKILL: nothing of it runs
// after). The machine is off for two hours; the program is started again in the same folder,
// offers to go on, and goes on: the journal has a second segment and one gap "программа не
// работала" from the last frame the killed program wrote to the start of the new one (two
// hours and the seconds the kill and start took), the cut chunk is marked and the capture
// reads as one across it, and the second alarm is row 2 and "Тревога 2": none lost, none
// counted twice.
void ObservationGapsTest::programKilledAndStartedAgain() {
    Rig rig;
    QVERIFY(rig.ready);
    rig.sim->start();
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    first.setProcessEnvironment(environment);
    first.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(ObserverFlag), rig.dir.path()});
    QVERIFY(first.waitForStarted(10000));
    QString journal;
    QTRY_VERIFY_WITH_TIMEOUT((journal += QString::fromLocal8Bit(first.readAllStandardOutput()))
                                 .contains(QLatin1Char('\n')),
                             30000);
    QVERIFY2(journal.startsWith(QStringLiteral("observing ")), qPrintable(journal));
    journal = QDir(rig.dir.path()).absoluteFilePath(journal.trimmed().mid(10));
    const QString folder = QFileInfo(journal).absolutePath();
    const QString log = QDir(folder).filePath(ObservationJournal::Read(journal).startStamp +
                                              QString::fromUtf8(disturbancelog::FileSuffix));
    const QString summaryPattern =
        QStringLiteral("*") + QString::fromUtf8(recording::SummarySuffix);
    auto summary = [&] {
        const QStringList names = filesIn(folder, summaryPattern);
        return names.isEmpty() ? QString() : decode1251(readBytes(QDir(folder).filePath(names[0])));
    };

    // An alarm while the first program observes; it is killed once the alarm is on disk.
    rig.sim->setAlarm(true);
    QTRY_VERIFY_WITH_TIMEOUT(summary().contains(QStringLiteral("Тревога 1")), 10000);
    rig.sim->setAlarm(false);
    QTRY_COMPARE_WITH_TIMEOUT(disturbanceRows(log).size(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(summary().contains(QStringLiteral("Тревог: 1")), 10000);
    QVERIFY(::kill(pid_t(first.processId()), SIGKILL) == 0);
    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.exitStatus(), QProcess::CrashExit);
    QVERIFY(!ObservationJournal::Read(journal).stopped);

    ShiftedClock clock;
    clock.stepWall(2 * HourMs); // started again two hours later
    rig.clock = &clock;
    rig.start(false);
    QString offered;
    rig.box().setResumeAsker([&offered](const QString& question) {
        offered = question;
        return true;
    });
    rig.box().setStopConfirmer([](const QString&) { return true; });
    // As the program entry does once its window is there.
    QVERIFY(rig.box().offerUnfinishedObservation(rig.dir.path()));
    QVERIFY2(offered.contains(QDir::toNativeSeparators(folder)), qPrintable(offered));
    QVERIFY(rig.box().saveBox()->isChecked());
    QCOMPARE(rig.box().numberLabel()->text(), QStringLiteral("1"));
    const QDateTime resumedAt = clock.nowLocal();
    QTRY_VERIFY_WITH_TIMEOUT(rig.window->session().connected(), 10000);
    passAlarm(rig, 2);
    if (QTest::currentTestFailed())
        return;
    // The box counts the observation from its start: the two hours away included.
    QVERIFY2(boxSeconds(rig) >= 2 * 3600, qPrintable(rig.box().elapsedLabel()->text()));
    ObservationState state;
    closeWindowAndRead(rig, journal, state);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(state.segments, 2);
    QCOMPARE(state.gaps.size(), 1);
    QCOMPARE(state.gaps[0].reason, GapReason::ProgramStopped);
    QVERIFY(state.gaps[0].lengthMs() >= 2 * HourMs);
    QVERIFY(state.gaps[0].lengthMs() < 2 * HourMs + 60'000);
    qInfo("%s", qPrintable(journalLines(journal, ObservationJournal::Gap).join('\n')));
    // The chunk the kill cut short is journalled as such; the others closed and checked.
    int cut = 0;
    for (const ClosedChunk& chunk : state.chunks) {
        cut += chunk.problem.contains(QStringLiteral("не закрыта"));
        QVERIFY(chunk.checked || chunk.problem.contains(QStringLiteral("не закрыта")));
    }
    QCOMPARE(cut, 1);
    QString error;
    const QList<CapturedFrame> frames = captureOf(folder, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QList<QPair<qint64, qint64>> silences = silencesIn(frames);
    QCOMPARE(silences.size(), 1);
    QCOMPARE(silences[0].first, state.gaps[0].fromMs);
    QVERIFY(silences[0].second >= state.gaps[0].toMs);
    QVERIFY(silences[0].second - state.gaps[0].toMs < ObservationFiles::GapAfterMs);

    const QList<DisturbanceRow> rows = disturbanceRows(log);
    QCOMPARE(rows.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(rows[i].d.number, i + 1);
        QCOMPARE(rows[i].d.kind, DisturbanceKind::Alarm);
        QVERIFY(rows[i].snapshot.contains(QStringLiteral("Тревога %1").arg(i + 1)));
    }
    QVERIFY(rows[1].start >= resumedAt);
    QVERIFY(summary().contains(QStringLiteral("Тревог: 2")));
}

// The disk fills from elsewhere while the observation runs, leaving less than the room the
// observation keeps for its last files: it stops by itself at the next look at the disk, says
// why in the box, and closes its files: the journal ends with the reason, the chunk is closed
// and checked, and the capture holds every frame up to the stop.
void ObservationGapsTest::diskFillsUp() {
    SmallFilesystem disk(96 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.skipReason()));
    Rig rig;
    QVERIFY(rig.ready);
    QVERIFY(startObservation(rig, disk.path()));
    const QString journal = journalPath(rig);
    QVERIFY2(journal.startsWith(disk.path()), qPrintable(journal));
    const QString folder = QFileInfo(journal).absolutePath();
    QTRY_VERIFY_WITH_TIMEOUT(rig.box().diskLabel()->isVisible(), 5000);
    QVERIFY(rig.box().diskLabel()->text().contains(QStringLiteral("МБ")));

    // Another program's files: 40 MB of the 96 leave less than the reserve.
    QFile hog(disk.filePath(QStringLiteral("hog")));
    QVERIFY(hog.open(QIODevice::WriteOnly));
    QCOMPARE(hog.write(QByteArray(40 * 1024 * 1024, 'x')), qint64(40 * 1024 * 1024));
    hog.close();
    // The disk is looked at every 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.recorder().isRecording(), 2 * ObservationFiles::DiskCheckMs);
    QVERIFY(!rig.box().saveBox()->isChecked());
    const QString said = rig.box().problemLabel()->text();
    QVERIFY2(said.startsWith(QStringLiteral("Наблюдение остановлено: на диске осталось ")) &&
                 said.contains(QStringLiteral("чтобы сохранить его итоги")),
             qPrintable(said));
    QVERIFY(rig.box().problemLabel()->isVisible());
    QCOMPARE(rig.problems, QStringList{said});
    qInfo("%s", qPrintable(said));

    const ObservationState state = ObservationJournal::Read(journal);
    QVERIFY(state.stopped);
    QVERIFY(said.contains(state.stopReason));
    qInfo("%s", qPrintable(journalLines(journal, ObservationJournal::Stopped).join('\n')));
    QVERIFY(state.gaps.isEmpty());
    QVERIFY(!state.chunks.isEmpty());
    qint64 journalled = 0;
    for (const ClosedChunk& chunk : state.chunks) {
        QVERIFY2(chunk.checked, qPrintable(chunk.problem));
        journalled += chunk.frames;
    }
    QString error;
    const QList<CapturedFrame> frames = captureOf(folder, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!frames.isEmpty());
    QCOMPARE(qint64(frames.size()), journalled);
    QVERIFY(silencesIn(frames).isEmpty());
    // Stopped with room to spare: the summary and the report were written.
    QVERIFY(QStorageInfo(disk.path()).bytesAvailable() > 0);
    QVERIFY(QFileInfo::exists(rig.recorder().diskPath(rig.recorder().summaryPath())));
}

// An observation watches the detector on the line. Playing a recording meanwhile (the review's
// "Воспроизвести", or a capture chosen by hand) would make its files count played frames as the
// section's and leave the line unwatched: it is refused and the observation goes on with the
// line's frames. While a recording plays, an observation is refused before its plan is asked.
void ObservationGapsTest::replayAndObservationExcludeEachOther() {
    Rig rig;
    QVERIFY(rig.ready);
    QVERIFY(startObservation(rig));
    passAlarm(rig, 1);
    if (QTest::currentTestFailed())
        return;
    const QDir folder(rig.recorder().RecordingFolder());
    const QStringList chunks =
        folder.entryList({QStringLiteral("*.cap.gz")}, QDir::Files, QDir::Name);
    QVERIFY(!chunks.isEmpty());
    const QString chunk = folder.absoluteFilePath(chunks.first());
    TfmMain& w = *rig.window;

    const QString refusal = w.ports().startReplay(chunk, 1.0, 0);
    QVERIFY2(refusal.contains(QStringLiteral("идёт наблюдение")), qPrintable(refusal));
    QVERIFY(!w.session().replaying());
    QVERIFY(rig.recorder().isRecording());
    passAlarm(rig, 2);
    if (QTest::currentTestFailed())
        return;

    rig.box().ToggleRecording(); // stopped, the confirmation answered yes
    QTRY_VERIFY_WITH_TIMEOUT(!rig.recorder().isRecording(), 5000);
    QCOMPARE(w.ports().startReplay(chunk, 1.0, 0), QString());
    QVERIFY(w.session().replaying());
    bool planAsked = false;
    rig.box().setPlanAsker([&planAsked] {
        planAsked = true;
        return std::optional<ObservationPlan>(ObservationPlan{});
    });
    rig.problems.clear();
    rig.box().startObservation();
    QVERIFY(!planAsked);
    QVERIFY(!rig.recorder().isRecording());
    QCOMPARE(rig.problems.size(), 1);
    QVERIFY2(rig.problems[0].contains(QStringLiteral("воспроизводится запись")),
             qPrintable(rig.problems[0]));
    QVERIFY(rig.window->close());
}

int main(int argc, char** argv) {
    if (argc >= 3 && qstrcmp(argv[1], ObserverFlag) == 0)
        return observeUntilKilled(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    ObservationGapsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_observation_gaps_e2e.moc"
