// An alarm recording made by the program as it runs: the real main window with the pages the
// program installs into it (the Range page with its settings strip, oscillogram and recording
// box), its port and poll cycle, against the detector simulator on a pseudo-terminal.

#include "RecordingRig.h"
#include "WindowRecordingRig.h"

#include "app/TerminationSignals.h"
#include "protocol/Telemetry.h"
#include "serial/SerialGate.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <csignal>

#include <unistd.h>

using window_recording::Rig;

class RecordingEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordingThroughEveryKindOfEvent();
    void alarmsRecordedWhateverTheChartShows();
    void flappingAlarmEveryOnsetRecorded();
    void namesAndTimesAreTodaysLocalTime();
    // Last: it ends the application's event loop as the program's close does.
    void terminationSignalClosesInOrder();
};

void RecordingEndToEndTest::recordingThroughEveryKindOfEvent() {
    Rig rig;
    QVERIFY(rig.ready);
    TfmMain& w = rig.start();
    QVERIFY(!rig.box().isVisible()); // hidden until the Range page shows
    QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &w; }, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(w.session().connected() && w.shortcuts().active(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(w.pages().activePage(), DisplayPage::Range, 5000);
    QVERIFY(rig.box().isVisible());
    QVERIFY(w.isAncestorOf(&rig.box()));

    // F6 on the Range page switches the recording on.
    QTest::keyClick(&w, Qt::Key_F6);
    QVERIFY(rig.box().IsRecording());
    QVERIFY(rig.recorder().isRecording());
    const QString folder = rig.recorder().RecordingFolder();
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(rig.labels(), QStringList{QStringLiteral("Начало записи")});

    // An alarm and its end, a fault and its end.
    rig.passAlarmAndFault();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rig.box().numberLabel()->text(), QStringLiteral("1"));

    // The level jumps by 40 %: until the detector's next Average message reports the new level
    // the signal is far above ПП; when it does, the excess ends and is counted. The way back
    // down goes in two steps that stay inside МП.
    for (int attempt = 0; attempt < 6 && rig.conditions().PpExcessCount == 0; ++attempt) {
        for (int aver : {480, 400, 341}) {
            QVERIFY(rig.sim->setField(QStringLiteral("aver"), aver));
            QTRY_COMPARE_WITH_TIMEOUT(w.session().pollCycle().telemetry().aver(), unsigned(aver),
                                      5000);
            QTest::qWait(200);
        }
    }
    QVERIFY(rig.conditions().PpExcessCount > 0);
    QVERIFY(rig.recorded("Превышение ПП 1"));

    // Apply on the Range page leaves commands to send: a settings change of the page. (It also
    // sends the page's thresholds, those of automatic regulation, which the excess above must
    // not have yet.)
    QTRY_VERIFY_WITH_TIMEOUT(!w.session().commands().HasPendingCommands(), 5000);
    QVERIFY(rig.choose("cbNewMaxSpeed", QStringLiteral("10")));
    QTest::keyClick(&w, Qt::Key_F5);
    QVERIFY(rig.recorded("Настройки изменены"));
    QTRY_VERIFY_WITH_TIMEOUT(!w.session().commands().HasPendingCommands(), 5000);

    // Settings changed with the detector's own controls.
    SimSettings changed = rig.sim->settings();
    changed.senspp = 12;
    rig.sim->changeAtDetector(changed, 1000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorded("Изменились настройки"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.reportedState(), unsigned(ModeNormal), 5000);

    // A pause: the detector is silent for 3 s and comes back.
    rig.sim->silenceFor(3000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorded("Pause"), 6000);
    QTRY_COMPARE_WITH_TIMEOUT(w.session().deviceState(), EDevWork, 6000);

    // A loss: silent until the link is given up, then back and identified again.
    rig.sim->setSilent(true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorded("Потеря связи"), 12000);
    QCOMPARE(w.pages().activePage(), DisplayPage::About);
    QVERIFY(!rig.box().isVisible());  // the box goes with its page ...
    QVERIFY(rig.box().IsRecording()); // ... the recording goes on without the link
    rig.sim->setSilent(false);
    QTRY_COMPARE_WITH_TIMEOUT(w.pages().activePage(), DisplayPage::Range, 10000);
    QVERIFY(rig.box().isVisible());
    // The identified detector's condition is announced again: "Норма" at the next point of the
    // oscillogram, or "Юстировка" if an Average message comes first.
    QTRY_VERIFY2_WITH_TIMEOUT(rig.labels().last() == QStringLiteral("Норма") ||
                                  rig.labels().last() == QStringLiteral("Юстировка"),
                              qPrintable(rig.labels().join(QLatin1Char(','))), 5000);

    // Closing the window stops the recording with its summary; the box stays ticked.
    const int snapshotsBeforeClose = int(rig.labels().size());
    QVERIFY(w.close());
    QVERIFY(!rig.recorder().isRecording());
    QVERIFY(rig.box().saveBox()->isChecked());
    QCOMPARE(rig.recorder().pendingSnapshots(), 0);
    QVERIFY2(rig.problems.isEmpty(), qPrintable(rig.problems.join('\n')));

    // Every file of the summary is in the folder, and nothing else is.
    const QStringList summary = decode1251(readBytes(rig.recorder().summaryPath()))
                                    .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY(summary.size() > 8);
    const QStringList files = summary.mid(0, summary.size() - 8);
    QCOMPARE(files.size(), snapshotsBeforeClose + 1);
    QVERIFY(files.first().endsWith(QStringLiteral(" Начало записи.png")));
    QVERIFY(files.last().endsWith(QStringLiteral(" Остановка записи.png")));
    QStringList onDisk = filesIn(folder, QStringLiteral("*.png"));
    QStringList listed = files;
    onDisk.sort();
    listed.sort();
    QCOMPARE(onDisk, listed);
    // Beside them the summary, the capture, the signal CSV and the report, and nothing else.
    const RecordingReportData& report = rig.recorder().lastReport();
    QStringList others{QFileInfo(rig.recorder().summaryPath()).fileName(),
                       QFileInfo(report.capturePath).fileName(),
                       QFileInfo(report.csvPath).fileName(),
                       QFileInfo(report.reportPath).fileName()};
    others.sort();
    QStringList notPng = filesIn(folder);
    notPng.removeIf([](const QString& name) { return name.endsWith(QStringLiteral(".png")); });
    QCOMPARE(notPng, others);

    // Each is a PNG of the whole window.
    const QSize windowPixels = w.size() * w.devicePixelRatioF();
    for (const QString& name : files) {
        QImageReader reader(folder + QLatin1Char('/') + name);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(name + ": " + reader.errorString()));
        QCOMPARE(image.size(), windowPixels);
    }

    // The counts agree with the snapshots.
    const QStringList labels = rig.labels();
    auto countOf = [&](const QString& prefix) {
        return int(std::count_if(labels.cbegin(), labels.cend(),
                                 [&](const QString& l) { return l.startsWith(prefix); }));
    };
    const QStringList counters = summary.mid(files.size());
    QCOMPARE(counters, (QStringList{
                           QStringLiteral("Тревог: 1"),
                           QStringLiteral("Превышений ПП: %1").arg(countOf("Превышение ПП ")),
                           QStringLiteral("Превышений МП: %1").arg(countOf("Превышение МП ")),
                           QStringLiteral("Смен настроек с датчика: 2"),
                           QStringLiteral("Юстировок: %1").arg(countOf("Юстировка")),
                           QStringLiteral("Пауз: 2"),
                           QStringLiteral("Разрывов связи: 1"),
                           QStringLiteral("Неисправностей: 1"),
                       }));
    QCOMPARE(countOf("Тревога "), 1);
    QCOMPARE(countOf("Неисправность"), 1);
    QCOMPARE(countOf("Pause"), 2);
    QCOMPARE(countOf("Изменились настройки"), 1);
    QCOMPARE(countOf("Настройки изменены"), 1);
}

// The alarm is judged from the link: on another page, with the chart paused, and with the chart
// frozen by "show before alarm", each alarm gets its snapshot and its count.
void RecordingEndToEndTest::alarmsRecordedWhateverTheChartShows() {
    Rig rig;
    QVERIFY(rig.ready);
    QVERIFY(rig.startRecording());
    TfmMain& w = *rig.window;
    const auto alarm = [&](int number) {
        rig.sim->setAlarm(true);
        if (!QTest::qWaitFor([&] { return rig.recorded(QStringLiteral("Тревога %1").arg(number)); },
                             5000))
            return false;
        rig.sim->setAlarm(false);
        return QTest::qWaitFor([&] { return rig.labels().last() == QStringLiteral("Норма"); },
                               5000);
    };

    w.pages().setActivePage(DisplayPage::About);
    QVERIFY(alarm(1));

    w.pages().setActivePage(DisplayPage::Range);
    QTest::keyClick(&w, Qt::Key_F7);
    QTest::keyClick(&w, Qt::Key_F7);
    QCOMPARE(rig.chart().playback(), PlaybackMode::Pause);
    const int frozen = rig.chartPoints();
    QVERIFY(alarm(2));
    QCOMPARE(rig.chartPoints(), frozen);

    QTest::keyClick(&w, Qt::Key_F7); // play
    QTest::keyClick(&w, Qt::Key_F7); // show before alarm
    QCOMPARE(rig.chart().playback(), PlaybackMode::BeforeAlarm);
    QVERIFY(alarm(3));
    QCOMPARE(rig.chart().playback(), PlaybackMode::Pause); // frozen before the alarm

    QCOMPARE(rig.alarmsRecorded(), 3);
    QCOMPARE(rig.box().numberLabel()->text(), QStringLiteral("3"));
    QTest::keyClick(&w, Qt::Key_F6);
    QVERIFY(!rig.recorder().isRecording());
    QVERIFY(rig.summaryLines().contains(QStringLiteral("Тревог: 3")));
    QVERIFY2(rig.problems.isEmpty(), qPrintable(rig.problems.join('\n')));
}

// An alarm flapping 20 times a second for 10 s at the full line rate, with the Range page at its
// default plotting rate: every onset on the line has its "Тревога n" and its count.
void RecordingEndToEndTest::flappingAlarmEveryOnsetRecorded() {
    Rig rig;
    QVERIFY(rig.ready);
    QVERIFY(rig.startRecording());
    // 18 frames per cycle at 1440 frames a second: 80 Average messages a second, four of them
    // per alarm and normal phase.
    rig.sim->setSignalsPerCycleFrame(2);
    rig.sim->setSaturate(true);
    rig.sim->setAlarmFlapping(2);
    // 200 onsets: 10 s at 20 a second on an unloaded machine, longer on a busy one.
    constexpr int Onsets = 200;
    QElapsedTimer flapping;
    flapping.start();
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim->flappingOnsetsSent() >= Onsets, 60000);
    const int sent = rig.sim->flappingOnsetsSent();
    rig.sim->setAlarmFlapping(0);
    qInfo("%d alarm onsets in %lld ms", sent, flapping.elapsed());
    QTRY_COMPARE_WITH_TIMEOUT(rig.window->session().recordingState().counters.AlarmCount, sent,
                              20000);
    QCOMPARE(rig.alarmsRecorded(), sent);
    // The last alarm's end is judged at the detector's next message after its last onset.
    QTRY_COMPARE_WITH_TIMEOUT(rig.labels().last(), QStringLiteral("Норма"), 5000);

    // The stop after the burst waits for the pending snapshots, a bounded number of them.
    QVERIFY(rig.recorder().pendingSnapshots() <= AlarmRecorder::PendingSnapshotLimit + 1);
    QElapsedTimer stop;
    stop.start();
    QTest::keyClick(rig.window.get(), Qt::Key_F6);
    qInfo("stop after the burst: %lld ms, snapshots lost: %d", stop.elapsed(),
          rig.recorder().counters().LostSnapshotCount);
    const QStringList summary = rig.summaryLines();
    QVERIFY(summary.contains(QStringLiteral("Тревог: %1").arg(sent)));
    QCOMPARE(summary.filter(QRegularExpression("Тревога \\d+\\.png")).size(), sent);
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM"))
                qInfo("peak memory after the burst: %s", line.constData());
}

// Read as a person reads them, on the system clock: every name and time of a recording made
// between F6 and the close falls between the moments taken before and after, in local time,
// the snapshots never go back, and the report's duration is shorter than that window.
void RecordingEndToEndTest::namesAndTimesAreTodaysLocalTime() {
    Rig rig;
    QVERIFY(rig.ready);
    // Names carry whole seconds (the folder) or milliseconds: the window starts at a whole second.
    const QDateTime before =
        QDateTime::currentDateTime().addMSecs(-QDateTime::currentDateTime().time().msec() - 1000);
    QVERIFY(rig.startRecording());
    const QDateTime pressed = QDateTime::currentDateTime();
    rig.sim->setAlarm(true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorded(QStringLiteral("Тревога 1")), 5000);
    rig.sim->setAlarm(false);
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorded(QStringLiteral("Норма")), 5000);
    QVERIFY(rig.window->close());
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    const RecordingReportData& report = rig.recorder().lastReport();

    auto within = [&](const QDateTime& t, const QString& what) {
        QVERIFY2(t.isValid() && before <= t && t <= after,
                 qPrintable(QStringLiteral("%1: %2 not within %3 .. %4")
                                .arg(what, t.toString(Qt::ISODateWithMs),
                                     before.toString(Qt::ISODateWithMs),
                                     after.toString(Qt::ISODateWithMs))));
    };
    // "2026-12-13 09'16'42.809": apostrophes where a clock shows colons.
    auto stampTime = [](const QString& text) {
        return QDateTime::fromString(QString(text).replace('\'', ':'),
                                     QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    };
    const QString folder = QFileInfo(rig.recorder().RecordingFolder()).fileName();
    within(stampTime(folder + ".000"), "folder");
    QDateTime last = before;
    for (const QString& name : rig.summaryLines().filter(QStringLiteral(".png"))) {
        const QDateTime t = stampTime(name.left(23));
        within(t, name);
        QVERIFY2(t >= last, qPrintable(name + " goes back"));
        last = t;
    }
    const QString summary = QFileInfo(rig.recorder().summaryPath()).fileName();
    within(stampTime(summary.left(23)), summary);

    const QStringList capture =
        QString::fromUtf8(readBytes(report.capturePath)).split('\n', Qt::SkipEmptyParts);
    QVERIFY(capture.value(1).startsWith(QStringLiteral("# start ")));
    within(stampTime(capture.value(1).mid(8)), "capture start");
    const QStringList csv =
        QString::fromUtf8(readBytes(report.csvPath)).split('\n', Qt::SkipEmptyParts);
    const QTime firstRow = QTime::fromString(csv.value(1).section(',', 1, 1), "HH:mm:ss.zzz");
    within(QDateTime(pressed.date(), firstRow), "CSV first clock time");

    // The report as printed.
    const QString text = runTool(QStringLiteral("pdftotext"), {report.reportPath, "-"});
    if (text.isEmpty())
        QSKIP("pdftotext (poppler-utils) not installed: scripts/setup.sh installs it");
    // pdftotext may break the line between the three.
    auto field = [&text](const char* name, const char* value) {
        return QRegularExpression(QString::fromUtf8(name) + QStringLiteral(": ") +
                                  QString::fromUtf8(value))
            .match(text)
            .captured(1);
    };
    const QString dateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");
    const QDateTime start = QDateTime::fromString(field("Начало", "(\\S+ \\S+)"), dateTimeFormat);
    const QDateTime stop = QDateTime::fromString(field("Окончание", "(\\S+ \\S+)"), dateTimeFormat);
    const QString duration = field("Длительность", "([^\\n]+)");
    QVERIFY2(!duration.isEmpty(), qPrintable(text));
    within(start, "report start");
    within(stop, "report stop");
    QVERIFY(start <= stop);
    // "12 с", "1 мин 05 с"
    const QRegularExpression parts(QStringLiteral("(\\d+) (ч|мин|с)"));
    qint64 seconds = 0;
    for (const QRegularExpressionMatch& p : parts.globalMatch(duration))
        seconds += p.captured(1).toLongLong() * (p.captured(2) == "ч"     ? 3600
                                                 : p.captured(2) == "мин" ? 60
                                                                          : 1);
    QVERIFY2(seconds <= before.secsTo(after), qPrintable(duration));
}

// SIGTERM while recording runs the window's own close: the stop snapshot and the summary are
// written and the port is closed, as when the engineer closes the window.
void RecordingEndToEndTest::terminationSignalClosesInOrder() {
    Rig rig;
    QVERIFY(rig.ready);
    QVERIFY(rig.startRecording());
    rig.sim->setAlarm(true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorded(QStringLiteral("Тревога 1")), 5000);

    TerminationSignals terminations;
    QVERIFY(terminations.installed());
    QObject::connect(&terminations, &TerminationSignals::terminationRequested, rig.window.get(),
                     &TfmMain::closeForTermination);
    QVERIFY(::kill(::getpid(), SIGTERM) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.recorder().isRecording(), 10000);
    QVERIFY(!rig.window->isVisible());
    QVERIFY(!rig.window->session().serialGate().isOpen());
    const QStringList summary = rig.summaryLines();
    QVERIFY(summary.filter(QStringLiteral("Остановка записи.png")).size() == 1);
    QVERIFY(summary.contains(QStringLiteral("Тревог: 1")));
}

QTEST_MAIN(RecordingEndToEndTest)
#include "tst_recording_e2e.moc"
