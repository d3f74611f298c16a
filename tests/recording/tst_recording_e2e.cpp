// An alarm recording made by the program as it runs: the real main window with the pages the
// program installs into it (the Range page with its settings strip, oscillogram and recording
// box), its port and poll cycle, against the detector simulator on a pseudo-terminal.

#include "RecordingRig.h"
#include "WindowRecordingRig.h"

#include "protocol/Telemetry.h"

#include <QApplication>
#include <QCheckBox>
#include <QImageReader>
#include <QLabel>
#include <QtTest>

#include <algorithm>

using window_recording::Rig;

class RecordingEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordingThroughEveryKindOfEvent();
};

void RecordingEndToEndTest::recordingThroughEveryKindOfEvent() {
    Rig rig;
    QVERIFY(rig.ready);
    TfmMain& w = rig.start();
    QVERIFY(!rig.box().isVisible()); // hidden until the Range page shows
    QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &w; }, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(w.connected() && w.shortcutsActive(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(w.activePage(), DisplayPage::Range, 5000);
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
            QTRY_COMPARE_WITH_TIMEOUT(w.pollCycle().telemetry().aver(), unsigned(aver), 5000);
            QTest::qWait(200);
        }
    }
    QVERIFY(rig.conditions().PpExcessCount > 0);
    QVERIFY(rig.recorded("Превышение ПП 1"));

    // Apply on the Range page leaves commands to send: a settings change of the page. (It also
    // sends the page's thresholds, those of automatic regulation, which the excess above must
    // not have yet.)
    QTRY_VERIFY_WITH_TIMEOUT(!w.commands().HasPendingCommands(), 5000);
    QVERIFY(rig.choose("cbNewMaxSpeed", QStringLiteral("10")));
    QTest::keyClick(&w, Qt::Key_F5);
    QVERIFY(rig.recorded("Настройки изменены"));
    QTRY_VERIFY_WITH_TIMEOUT(!w.commands().HasPendingCommands(), 5000);

    // Settings changed with the detector's own controls.
    SimSettings changed = rig.sim->settings();
    changed.senspp = 12;
    rig.sim->changeAtDetector(changed, 1000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorded("Изменились настройки"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.reportedState(), unsigned(ModeNormal), 5000);

    // A pause: the detector is silent for 3 s and comes back.
    rig.sim->silenceFor(3000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorded("Pause"), 6000);
    QTRY_COMPARE_WITH_TIMEOUT(w.deviceState(), EDevWork, 6000);

    // A loss: silent until the link is given up, then back and identified again.
    rig.sim->setSilent(true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorded("Потеря связи"), 12000);
    QCOMPARE(w.activePage(), DisplayPage::About);
    QVERIFY(!rig.box().isVisible());  // the box goes with its page ...
    QVERIFY(rig.box().IsRecording()); // ... the recording goes on without the link
    rig.sim->setSilent(false);
    QTRY_COMPARE_WITH_TIMEOUT(w.activePage(), DisplayPage::Range, 10000);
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

QTEST_MAIN(RecordingEndToEndTest)
#include "tst_recording_e2e.moc"
