// An observation driven frame by frame through a session on a memory link: what the detector
// did (a fall past МП, a rise past ПП, an alarm, a malfunction, silences, a sleep, a storm of
// alarms, a kill) is stated by the test, and the observation's files must say exactly that.
#include "DetectorFrames.h"
#include "ObservationDriver.h"
#include "SessionRig.h"
#include "SmallFilesystem.h"
#include "TestFiles.h"
#include "capture/ChunkSet.h"
#include "protocol/Scales.h"
#include "recording/DisturbanceLog.h"
#include "recording/ObservationJournal.h"
#include "recording/RecordingControl.h"
#include "recording/RecordingNames.h"
#include "recording/SecondCsv.h"

#include <QDir>
#include <QtTest>

#include <cmath>

class ObservationTest : public QObject {
    Q_OBJECT
private slots:
    void everyDisturbanceIsLoggedAsItHappened();
    void gapsCarryTheirReason_data();
    void gapsCarryTheirReason();
    void stormOfAlarmsIsBounded();
    void observationGoesOnAfterTheProgram_data();
    void observationGoesOnAfterTheProgram();
    void stopsByPlanAndBeforeTheDiskIsFull();
    void framesOfOneReadKeepTheirOwnMoments();
    void diskRateOfTheFirstMinutesLeavesPicturesOut_data();
    void diskRateOfTheFirstMinutesLeavesPicturesOut();
};

void ObservationTest::everyDisturbanceIsLoggedAsItHappened() {
    SessionRig rig;
    ObservedDetector d(rig);
    d.identify();
    d.startObservation();
    d.run(3000, 0);
    const auto mp = d.run(300, -(d.mp() + 3));
    d.run(3000, 0);
    const auto pp = d.run(200, d.pp() + 3);
    d.run(3000, 0);
    const auto alarm = d.run(2000, -(d.bp() + 5), ModeAlarm);
    d.run(3000, 0);
    const auto fault = d.run(4000, 0, ModeFault);
    const auto after = d.run(3000, 0);
    d.recording().stop();

    const QList<DisturbanceRow> rows = d.log();
    QCOMPARE(rows.size(), 4);
    const struct {
        DisturbanceKind kind;
        QPair<qint64, qint64> span;
        QString thresholds;
    } expected[] = {
        {DisturbanceKind::MpExcess, mp, QStringLiteral("МП")},
        {DisturbanceKind::PpExcess, pp, QStringLiteral("ПП")},
        {DisturbanceKind::Alarm, alarm, QStringLiteral("МП БП")},
        {DisturbanceKind::Fault, {fault.first, after.first}, QString()},
    };
    for (int i = 0; i < 4; ++i) {
        const Disturbance& got = rows[i].d;
        QCOMPARE(got.number, i + 1);
        QCOMPARE(got.kind, expected[i].kind);
        QCOMPARE(got.startMs, expected[i].span.first);
        QCOMPARE(got.endMs, expected[i].span.second);
        QCOMPARE(disturbancelog::ThresholdsText(got), expected[i].thresholds);
        QVERIFY(!got.cutByPause);
    }
    QCOMPARE(std::round(rows[0].d.deepestFall), std::round(d.mp() + 3));
    QCOMPARE(std::round(rows[1].d.highestRise), std::round(d.pp() + 3));
    // The clock times are the start's plus the time since.
    QCOMPARE(rows[2].start, rows[0].start.addMSecs(alarm.first - mp.first));
    // The alarm and the malfunction have their pictures; the excesses none, but they count.
    QVERIFY(rows[2].snapshot.contains(QStringLiteral("Тревога 1")));
    QVERIFY(rows[3].snapshot.contains(QStringLiteral("Неисправность")));
    QVERIFY(rows[0].snapshot.isEmpty() && rows[1].snapshot.isEmpty());
    const RecordingCounters& c = rig.session->recordingState().counters;
    QCOMPARE(c.AlarmCount, 1);
    QCOMPARE(c.MpExcessCount, 1);
    QCOMPARE(c.PpExcessCount, 1);
    QCOMPARE(c.FaultCount, 1);
    const QString summary = QString::fromUtf8(readFile(d.file(recording::SummarySuffix)));
    QVERIFY(!summary.contains(QStringLiteral("Превышение")));

    // The capture holds every frame sent, with its time.
    QString error;
    QCOMPARE(d.capture(&error), d.sent);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // One CSV row a second: lowest, highest and mean of its Signal messages.
    const QList<QByteArray> lines = readFile(d.file(secondcsv::FileSuffix)).split('\n');
    const qint64 seconds = d.sent.last().ms / 1000 + 1;
    QCOMPARE(lines.size() - 2, seconds); // the header, the last line's end
    QVERIFY(lines[1].startsWith("0,"));
    // The journal: started, one segment, the closed chunk with its digest, stopped.
    const ObservationState journal =
        ObservationJournal::Read(d.file(ObservationJournal::FileSuffix));
    QVERIFY2(journal.error.isEmpty(), qPrintable(journal.error));
    QCOMPARE(journal.segments, 1);
    QCOMPARE(journal.chunks.size(), 1);
    QVERIFY(journal.chunks[0].checked);
    QCOMPARE(journal.chunks[0].frames, d.sent.size());
    QVERIFY(journal.stopped);
    QVERIFY(journal.gaps.isEmpty());
}

void ObservationTest::gapsCarryTheirReason_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("clockStep");
    QTest::newRow("the line falls silent") << "silence"
                                           << "нет связи с извещателем" << false;
    QTest::newRow("the computer sleeps") << "sleep"
                                         << "компьютер спал" << false;
    QTest::newRow("the system's time is set") << "step"
                                              << "" << true;
}

void ObservationTest::gapsCarryTheirReason() {
    QFETCH(QString, what);
    QFETCH(QString, reason);
    QFETCH(bool, clockStep);
    SessionRig rig;
    ObservedDetector d(rig);
    d.identify();
    d.startObservation();
    d.run(2000, 0);
    const qint64 lastBefore = d.sent.last().ms;
    const qsizetype sentBefore = d.sent.size();
    if (what == QLatin1String("silence"))
        d.silence(6000);
    else if (what == QLatin1String("sleep"))
        rig.clock.sleep(3 * 3600 * 1000);
    else
        rig.clock.stepWall(3600 * 1000);
    d.run(2000, 0);
    const qint64 firstAfter = d.sent[sentBefore].ms;
    d.run(1500, -(d.mp() + 3));
    d.run(1500, 0);
    d.recording().stop();

    const ObservationState journal =
        ObservationJournal::Read(d.file(ObservationJournal::FileSuffix));
    if (clockStep) {
        QVERIFY(journal.gaps.isEmpty());
        QCOMPARE(journal.clockSteps.size(), 1);
        QCOMPARE(journal.clockSteps[0].stepMs, 3600 * 1000);
    } else {
        QCOMPARE(journal.gaps.size(), 1);
        QCOMPARE(journal.gaps[0].fromMs, lastBefore);
        QCOMPARE(journal.gaps[0].toMs, firstAfter);
        QCOMPARE(gapReasonText(journal.gaps[0].reason), reason);
    }
    // Times since the start keep pace with the wall clock across a sleep, not across a step.
    const QList<CapturedFrame> frames = d.capture();
    QCOMPARE(frames, d.sent);
    const QList<DisturbanceRow> rows = d.log();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].d.kind, DisturbanceKind::MpExcess);
}

void ObservationTest::stormOfAlarmsIsBounded() {
    SessionRig rig;
    ObservedDetector d(rig);
    d.identify();
    d.startObservation();
    constexpr int Alarms = SnapshotLimit::PerHour + 6;
    for (int i = 0; i < Alarms; ++i) {
        d.run(400, -(d.bp() + 5), ModeAlarm);
        d.run(1500, 0);
    }
    d.recording().stop();
    const QList<DisturbanceRow> rows = d.log();
    QCOMPARE(rows.size(), Alarms);
    int pictures = 0, refused = 0;
    for (const DisturbanceRow& r : rows) {
        QCOMPARE(r.d.kind, DisturbanceKind::Alarm);
        pictures += !r.snapshot.isEmpty();
        refused += r.snapshotNote.contains(QStringLiteral("больше 60 снимков в час"));
    }
    // Each alarm's end ("Норма") takes a picture too: the hour's 60 go to the first 30 alarms.
    QCOMPARE(pictures + refused, Alarms);
    QCOMPARE(pictures, (SnapshotLimit::PerHour - 1) / 2 + 1);
    const RecordingCounters& c = rig.session->recordingState().counters;
    QCOMPARE(c.AlarmCount, Alarms);
    QVERIFY(c.RefusedSnapshotCount > 0);
    int taken = 0;
    for (const QString& line : rig.session->recording().recorder().RecordingIndex())
        taken += line.contains(QStringLiteral(".png")) &&
                 !line.contains(QString::fromUtf8(AlarmRecorder::RefusedMark));
    QCOMPARE(taken, SnapshotLimit::PerHour + 2); // and the start and stop pictures
}

void ObservationTest::observationGoesOnAfterTheProgram_data() {
    QTest::addColumn<bool>("inOrder");
    QTest::newRow("killed") << false;
    QTest::newRow("closed in order (the window, a shutdown)") << true;
}

// The program ends mid-way, killed or closed in order (a week's observation must outlive a
// shutdown of the laptop); the next one goes on in the same folder: the capture reads as one
// (across the cut chunk of a kill), the time away is a gap, the counts and numbers go on.
void ObservationTest::observationGoesOnAfterTheProgram() {
    QFETCH(bool, inOrder);
    QString journalPath;
    QList<CapturedFrame> firstRun;
    qint64 startWall = 0;
    QTemporaryDir work;
    {
        SessionRig rig;
        QDir::setCurrent(work.path());
        ObservedDetector d(rig);
        d.identify();
        d.startObservation();
        startWall = rig.clock.wallMs();
        d.run(2000, 0);
        d.run(400, -(d.bp() + 5), ModeAlarm);
        d.run(2500, 0);
        journalPath = d.file(ObservationJournal::FileSuffix);
        // Everything up to the last second reached the disk; the rest is lost with the kill.
        d.recording().secondPassed();
        firstRun = d.sent;
        // Killed: the session goes without a stop, the chunk is left unfinished.
        if (inOrder) {
            rig.session->endSession();
            const ObservationState closed = ObservationJournal::Read(journalPath);
            QVERIFY(!closed.stopped);
            const QStringList unfinished = ObservationJournal::Unfinished(work.path());
            QCOMPARE(unfinished.size(), 1);
            QCOMPARE(QFileInfo(unfinished[0]).fileName(), QFileInfo(journalPath).fileName());
            for (const ClosedChunk& chunk : closed.chunks)
                QVERIFY2(chunk.checked, qPrintable(chunk.problem));
        }
    }
    SessionRig rig(ManualClock::DefaultWallMs + 3'600'000);
    QDir::setCurrent(work.path());
    ObservedDetector d(rig);
    d.identify();
    const qint64 resumedWall = rig.clock.wallMs();
    QVERIFY(d.recording().resumeObservation(journalPath));
    d.startMs = rig.clock.nowMs() + rig.clock.sleptMs() -
                d.recording().recorder().observation()->elapsedMs();
    d.run(2000, 0);
    d.run(400, -(d.bp() + 5), ModeAlarm);
    d.run(2000, 0);
    d.recording().stop();

    const ObservationState journal = ObservationJournal::Read(journalPath);
    QCOMPARE(journal.segments, 2);
    QCOMPARE(journal.gaps.size(), 1);
    QCOMPARE(journal.gaps[0].reason, GapReason::ProgramStopped);
    QCOMPARE(journal.gaps[0].fromMs, firstRun.last().ms);
    // As long as the wall clock says the program was away.
    QCOMPARE(journal.gaps[0].lengthMs(), resumedWall - (startWall + firstRun.last().ms));
    QString error;
    const QList<CapturedFrame> frames = d.capture(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(frames.mid(0, firstRun.size()), firstRun);
    QCOMPARE(frames.mid(firstRun.size()), d.sent);
    const QList<DisturbanceRow> rows = d.log();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].d.number, 2);
    QVERIFY(rows[1].snapshot.contains(QStringLiteral("Тревога 2")));
    QCOMPARE(rig.session->recordingState().counters.AlarmCount, 2);
}

void ObservationTest::stopsByPlanAndBeforeTheDiskIsFull() {
    {
        SessionRig rig;
        ObservedDetector d(rig);
        d.identify();
        QSignalSpy told(&d.recording(), &RecordingControl::problem);
        d.startObservation(ObservationPlan{5000});
        d.run(6500, 0);
        QVERIFY(!rig.session->recordingState().on());
        QVERIFY(!told.isEmpty());
        QVERIFY(told.last().first().toString().contains(QStringLiteral("по плану")));
        QVERIFY(ObservationJournal::Read(d.file(ObservationJournal::FileSuffix)).stopped);
    }
    SmallFilesystem disk(96 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.skipReason()));
    SessionRig rig;
    QDir::setCurrent(disk.path());
    ObservedDetector d(rig);
    d.identify();
    QSignalSpy told(&d.recording(), &RecordingControl::problem);
    d.startObservation();
    QVERIFY(rig.session->recordingState().on());
    // The disk fills from elsewhere; the observation stops with room for its last files.
    QFile hog(disk.filePath(QStringLiteral("hog")));
    QVERIFY(hog.open(QIODevice::WriteOnly));
    QVERIFY(hog.write(QByteArray(40 * 1024 * 1024, 'x')) > 0);
    hog.close();
    d.run(70'000, 0);
    QVERIFY(!rig.session->recordingState().on());
    QVERIFY(told.count() >= 1);
    QVERIFY2(told.last().first().toString().contains(QStringLiteral("на диске осталось")),
             qPrintable(told.last().first().toString()));
    const ObservationState journal =
        ObservationJournal::Read(d.file(ObservationJournal::FileSuffix));
    QVERIFY(journal.stopped);
    QVERIFY(journal.stopReason.contains(QStringLiteral("на диске осталось")));
    // Everything received until the stop is in the capture.
    const QList<CapturedFrame> kept = d.capture();
    QVERIFY(!kept.isEmpty());
    QCOMPARE(kept, d.sent.mid(0, kept.size()));
}

// A read brings what gathered since the last one: the capture keeps each frame at its own
// moment on the line (the last at the read, those before it earlier by the line's time for the
// bytes after them), and the alarm's row starts at its first Signal frame, not at the read.
void ObservationTest::framesOfOneReadKeepTheirOwnMoments() {
    SessionRig rig;
    ObservedDetector d(rig);
    d.identify();
    d.startObservation();
    d.run(1000, 0);
    DetectorReport alarm = d.report;
    alarm.state = ModeAlarm;
    alarm.sig = unsigned(std::lround(alarm.aver * (1 - (d.bp() + 5) / 100)));
    constexpr int Frames = 24;
    QByteArray batch = frameOf(alarm, 2);
    for (int i = 1; i < Frames; ++i)
        batch += frameOf(alarm, 1);
    rig.clock.advance(20); // the line's time for the batch (17 ms), and a little
    const qint64 readAt = d.now();
    rig.feed(batch);
    d.sent.clear();
    d.run(3000, 0);
    d.recording().stop();

    QString error;
    const QList<CapturedFrame> frames = d.capture(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const qsizetype last = frames.size() - 1 - d.sent.size();
    const QList<CapturedFrame> read = frames.mid(last - Frames + 1, Frames);
    QCOMPARE(read.last().ms, readAt);
    for (qsizetype i = 1; i < read.size(); ++i)
        QVERIFY(read[i].ms >= read[i - 1].ms);
    // The 23 frames after the first one took the line at least 16 ms.
    QVERIFY2(readAt - read.first().ms >= 16, qPrintable(QString::number(read.first().ms)));
    const QList<DisturbanceRow> rows = d.log();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].d.kind, DisturbanceKind::Alarm);
    QVERIFY2(rows[0].d.startMs < readAt - 10, qPrintable(QString::number(rows[0].d.startMs)));
}

void ObservationTest::diskRateOfTheFirstMinutesLeavesPicturesOut_data() {
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<double>("daysLeft");
    // 10 GB free (9.93 GB above the reserve); the start's pictures (600 KB) and 55 MB of data
    // a day. A minute in, the pictures taken as a minute's rate would say 10.8 days.
    QTest::newRow("a minute in: the data's rate") << qint64(60'000) << 180.6;
    QTest::newRow("an hour in: everything written") << qint64(3'600'000) << 143.1;
}

void ObservationTest::diskRateOfTheFirstMinutesLeavesPicturesOut() {
    QFETCH(qint64, elapsedMs);
    QFETCH(double, daysLeft);
    constexpr qint64 Free = 10'000'000'000;
    constexpr qint64 PerMinute = 55'000'000 / (24 * 60);
    const qint64 data = PerMinute * elapsedMs / 60'000;
    const diskbudget::Written written{data + 600'000, data};
    const double perDay = diskbudget::ObservationRatePerDay(written, elapsedMs);
    const double days = diskbudget::DaysLeft(Free, perDay).value_or(0);
    QVERIFY2(std::abs(days - daysLeft) < 0.5, qPrintable(QString::number(days)));
}

QTEST_GUILESS_MAIN(ObservationTest)
#include "tst_observation.moc"
