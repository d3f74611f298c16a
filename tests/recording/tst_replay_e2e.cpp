// A recording handed over and replayed: the program records a session with the simulator,
// then the simulator plays the recording's capture into a second run of the program, which
// records it again. Both recordings must tell the same story (the same events, the same
// counters), and each yields its capture, its signal CSV and a PDF report that names the
// detector.

#include "RecordingRig.h"
#include "WindowRecordingRig.h"

#include "protocol/DevicePanel.h"
#include "recording/PdfReport.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>

using window_recording::Rig;

namespace {

struct Outcome {
    QStringList labels;
    QStringList counters;
    RecordingReportData report;
};

// The summary's last eight lines.
QStringList counterLines(const QString& summaryPath) {
    const QStringList lines =
        decode1251(readBytes(summaryPath)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return lines.mid(lines.size() - 8);
}

bool waitForRangePage(Rig& rig) {
    TfmMain& w = *rig.window;
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == &w; }, 5000) &&
           QTest::qWaitFor([&] { return w.session().connected() && w.shortcuts().active(); },
                           10000) &&
           QTest::qWaitFor([&] { return w.pages().activePage() == DisplayPage::Range; }, 5000);
}

Outcome outcomeOf(Rig& rig) {
    Outcome o;
    o.labels = rig.labels();
    o.counters = counterLines(rig.recorder().summaryPath());
    o.report = rig.recorder().lastReport();
    return o;
}

} // namespace

class ReplayEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordedSessionReplaysToTheSameSummary();
};

void ReplayEndToEndTest::recordedSessionReplaysToTheSameSummary() {
    // Events start well after the recording does: the second run starts its recording as
    // soon as it has identified the replayed detector, a moment into the capture.
    constexpr int LeadInMs = 3000;
    Outcome first;
    {
        Rig rig;
        QVERIFY(rig.ready);
        TfmMain& w = rig.start();
        // The About page says where the diagnostic log would be: off, its file being absent.
        const auto* log = w.findChild<QLabel*>(QStringLiteral("lLogFile"));
        QVERIFY(log);
        QVERIFY2(
            log->text().contains(QStringLiteral("выключен")) &&
                log->text().contains(QDir::toNativeSeparators(
                    QDir(rig.dir.path()).absoluteFilePath(QStringLiteral("VelmoraTuner.log")))),
            qPrintable(log->text()));
        QVERIFY(waitForRangePage(rig));
        QTest::keyClick(&w, Qt::Key_F6);
        QVERIFY(rig.recorder().isRecording());
        QTest::qWait(LeadInMs);
        rig.passAlarmAndFault();
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(500);
        QTest::keyClick(&w, Qt::Key_F6);
        QVERIFY(!rig.recorder().isRecording());
        QVERIFY2(rig.problems.isEmpty(), qPrintable(rig.problems.join('\n')));
        first = outcomeOf(rig);
        // The files leave with the test's folder: keep them for the replay.
        for (QString* path :
             {&first.report.capturePath, &first.report.csvPath, &first.report.reportPath}) {
            const QString kept = QDir::temp().filePath(QStringLiteral("velmora-replay-") +
                                                       QFileInfo(*path).fileName());
            QFile::remove(kept);
            QVERIFY(QFile::copy(*path, kept));
            *path = kept;
        }
    }
    QVERIFY(first.report.frames > 0);
    const auto removeKept = qScopeGuard([&first] {
        for (const QString& path :
             {first.report.capturePath, first.report.csvPath, first.report.reportPath})
            QFile::remove(path);
    });

    Outcome second;
    {
        Rig rig;
        QVERIFY(rig.ready);
        QSignalSpy finished(rig.sim.get(), &DetectorSimulator::replayFinished);
        QString error;
        QVERIFY2(rig.sim->replayFile(first.report.capturePath, 1.0, false, &error),
                 qPrintable(error));
        TfmMain& w = rig.start(false);
        QVERIFY(waitForRangePage(rig));
        QTest::keyClick(&w, Qt::Key_F6);
        QVERIFY(rig.recorder().isRecording());
        QVERIFY(finished.wait(60000));
        QTest::keyClick(&w, Qt::Key_F6);
        QVERIFY2(rig.problems.isEmpty(), qPrintable(rig.problems.join('\n')));
        second = outcomeOf(rig);
        // The replay's outcome first: reading its PDF needs tools that may be missing.
        QCOMPARE(second.labels, first.labels);
        QCOMPARE(second.counters, first.counters);
        QCOMPARE(first.counters.first(), QStringLiteral("Тревог: 1"));
        // The replay carried every frame of the capture into the second run.
        QVERIFY2(second.report.frames >= first.report.frames * 9 / 10,
                 qPrintable(QStringLiteral("%1 of %2 frames")
                                .arg(second.report.frames)
                                .arg(first.report.frames)));

        // Its report: a valid PDF with a page of summary and the pages its events need,
        // naming the replayed detector.
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP(
                "pdfinfo/pdftotext (poppler-utils) not installed: scripts/setup.sh installs them");
        const QString info = runTool(QStringLiteral("pdfinfo"), {second.report.reportPath});
        const int pages = 1 + PdfReportWriter::EventPages(int(second.report.events.size()));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))),
                 qPrintable(info));
        const QString text =
            runTool(QStringLiteral("pdftotext"), {second.report.reportPath, QStringLiteral("-")});
        const SimSettings detector;
        QVERIFY2(text.contains(panel::modelName(unsigned(detector.dev), unsigned(detector.freq))),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Тревога 1")));
    }
}

QTEST_MAIN(ReplayEndToEndTest)
#include "tst_replay_e2e.moc"
