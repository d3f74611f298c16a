// The session driven through a MemoryChannel: what it publishes, in which order, and what it
// publishes nothing for.
#include "DetectorFrames.h"
#include "SessionRig.h"
#include "common/Hints.h"
#include "connection/PollCycle.h"
#include "recording/RecordingControl.h"

#include <QSignalSpy>
#include <QtTest>

class SessionTest : public QObject {
    Q_OBJECT
private slots:
    void identificationPublishesListsThenDetector_data();
    void identificationPublishesListsThenDetector();
    void messageIsDrawnBeforeItsEventsAreRecorded();
    void pageChangeIsPublishedOnce();
    void leavingAlignmentOnItsPage();
    void linkEventsOnlyWhileRecording_data();
    void linkEventsOnlyWhileRecording();
    void panelValuesFollowTheDetector();
    void recordsWithoutAWindow();
    void hintsOfABatchReachTheLineAsOne();
};

void SessionTest::identificationPublishesListsThenDetector_data() {
    QTest::addColumn<unsigned>("cs");
    QTest::addColumn<int>("codes");
    QTest::newRow("cs 0: 19 codes") << 0u << 19;
    QTest::newRow("cs 1: 32 codes") << 1u << 32;
}

// The lists come before the detector is announced, so a page that shows itself on
// identification already has them; they are the detector's range.
void SessionTest::identificationPublishesListsThenDetector() {
    QFETCH(unsigned, cs);
    QFETCH(int, codes);
    SessionRig rig;
    QSignalSpy lists(rig.session.get(), &DetectorSession::thresholdListsChanged);
    DetectorReport report;
    report.cs = cs;
    rig.heard.clear();
    rig.feed(telemetryCycle(report));
    QCOMPARE(rig.session->deviceState(), EDevDetect);
    const qsizetype listed = rig.heard.indexOf(QStringLiteral("thresholdListsChanged"));
    QVERIFY(listed >= 0);
    QVERIFY(listed < rig.heard.indexOf(QStringLiteral("detectorIdentified")));
    QCOMPARE(lists.count(), 1);
    const auto built = lists.first().first().value<panel::IdentificationLists>();
    QCOMPARE(built.bp.size(), codes);
    QCOMPARE(built.sensitivity.last(), QStringLiteral("---"));
}

// Judged, drawn, then recorded, then handed to the crossing test: a snapshot shows the point
// that caused its event.
void SessionTest::messageIsDrawnBeforeItsEventsAreRecorded() {
    SessionRig rig;
    DetectorReport report;
    rig.feed(telemetryCycle(report));
    rig.session->showPage(DisplayPage::Range);
    rig.session->recordingState().Start();
    report.state = ModeAlarm;
    rig.heard.clear();
    rig.feed(frameOf(report, 2));
    QCOMPARE(rig.heard,
             (QStringList{"averageJudged", "hintSuggested", "eventsFound", "messageJudged"}));
    rig.heard.clear();
    report.sig = 900;
    rig.feed(frameOf(report, 1));
    QCOMPARE(rig.heard.first(), QStringLiteral("signalJudged"));
    QCOMPARE(rig.heard.last(), QStringLiteral("messageJudged"));
}

void SessionTest::pageChangeIsPublishedOnce() {
    SessionRig rig;
    QSignalSpy panel(rig.session.get(), &DetectorSession::panelChanged);
    rig.heard.clear();
    rig.session->showPage(DisplayPage::TuneUp);
    QCOMPARE(rig.heard, (QStringList{"pageLeft", "pageEntered"}));
    // The alignment page shows the signal instead of the averaged level.
    QCOMPARE(panel.count(), 1);
    QCOMPARE(panel.first().first().value<PanelValues>().averageLevel, QStringLiteral("---"));
    rig.heard.clear();
    rig.session->showPage(DisplayPage::TuneUp);
    QVERIFY(rig.heard.isEmpty());
    QCOMPARE(rig.session->page(), DisplayPage::TuneUp);
}

void SessionTest::leavingAlignmentOnItsPage() {
    SessionRig rig;
    DetectorReport report;
    report.state = ModeAlignment;
    rig.feed(telemetryCycle(report));
    rig.session->showPage(DisplayPage::TuneUp);
    report.state = ModeNormal;
    rig.heard.clear();
    rig.feed(frameOf(report, 2));
    QCOMPARE(rig.heard.first(), QStringLiteral("alignmentLeft"));
    // Elsewhere the same change is only judged.
    rig.session->showPage(DisplayPage::Range);
    report.state = ModeAlignment;
    rig.feed(frameOf(report, 2));
    report.state = ModeNormal;
    rig.heard.clear();
    rig.feed(frameOf(report, 2));
    QVERIFY(!rig.heard.contains(QStringLiteral("alignmentLeft")));
}

void SessionTest::linkEventsOnlyWhileRecording_data() {
    QTest::addColumn<bool>("recording");
    QTest::newRow("recording") << true;
    QTest::newRow("not recording") << false;
}

// Pause, then loss: each once, and only while a recording is on.
void SessionTest::linkEventsOnlyWhileRecording() {
    QFETCH(bool, recording);
    SessionRig rig;
    QSignalSpy events(rig.session.get(), &DetectorSession::linkEventHappened);
    QSignalSpy resets(rig.session.get(), &DetectorSession::linkReset);
    rig.feed(telemetryCycle(DetectorReport{}));
    if (recording)
        rig.session->recordingState().Start();
    rig.silence(PollCycle::PauseAfterMs + 1);
    rig.silence(PollCycle::LossAfterMs + 1);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(events.count(), recording ? 2 : 0);
    if (recording) {
        QCOMPARE(events.at(0).first().value<LinkEvent>(), LinkEvent::Pause);
        QCOMPARE(events.at(1).first().value<LinkEvent>(), LinkEvent::LinkLoss);
    }
}

// Each message sets only its own values; the model and address come with the second cycle;
// a link reset sets every value to "---" and says so.
void SessionTest::panelValuesFollowTheDetector() {
    SessionRig rig;
    QSignalSpy panel(rig.session.get(), &DetectorSession::panelChanged);
    DetectorReport report;
    report.dev = 2; // shows its address
    rig.feed(telemetryCycle(report));
    const auto last = [&] { return panel.last().first().value<PanelValues>(); };
    QVERIFY(!last().model);
    QVERIFY(last().supply);
    rig.feed(telemetryCycle(report));
    QVERIFY(last().model);
    QCOMPARE(last().addressShown, true);
    QVERIFY(!last().speed);
    rig.silence(PollCycle::PauseAfterMs + 1);
    rig.silence(PollCycle::LossAfterMs + 1);
    QVERIFY(last().linkReset);
    QCOMPARE(last().model, QStringLiteral("---"));
    QCOMPARE(last().speed, QStringLiteral("---"));
}

// The session records by itself: the events and the link's conditions are counted and named,
// the capture gets every frame; with no window to picture, a snapshot is marked as not saved.
void SessionTest::recordsWithoutAWindow() {
    SessionRig rig;
    RecordingControl& recording = rig.session->recording();
    QSignalSpy changed(&recording, &RecordingControl::changed);
    DetectorReport report;
    rig.feed(telemetryCycle(report));
    recording.start();
    report.state = ModeAlarm;
    rig.feed(frameOf(report, 2));
    rig.silence(PollCycle::PauseAfterMs + 1);
    rig.session->endSession();
    QVERIFY(!recording.isRecording());
    QVERIFY(changed.count() >= 4); // start, alarm, pause, stop
    const AlarmRecorder& recorder = recording.recorder();
    QCOMPARE(recorder.counters().AlarmCount, 1);
    QCOMPARE(recorder.counters().PauseCount, 1);
    QVERIFY(
        recorder.RecordingIndex().join('\n').contains(QString::fromUtf8(AlarmRecorder::LostMark)));
    QVERIFY(QFileInfo(recorder.diskPath(recorder.lastReport().capturePath)).size() > 0);
}

// Trying the port again chooses three hints in one go; a batch hands on only the last, when
// the outermost batch ends, and nothing when none was chosen. Outside a batch each goes at once.
void SessionTest::hintsOfABatchReachTheLineAsOne() {
    SessionRig rig;
    DetectorSession& session = *rig.session;
    QSignalSpy hints(&session, &DetectorSession::hintChosen);
    const auto shown = [&hints] {
        QList<int> indexes;
        for (const QList<QVariant>& call : std::as_const(hints))
            indexes << call.first().toInt();
        hints.clear();
        return indexes;
    };

    session.chooseHint(hint::ChooseMode);
    session.chooseHint(hint::Empty);
    QCOMPARE(shown(), (QList<int>{hint::ChooseMode, hint::Empty}));

    {
        const DetectorSession::HintBatch retry(session);
        session.resetLink();
        session.listPorts();
        QVERIFY(!session.openPort(5).isEmpty()); // no such device in the rig
        QVERIFY(hints.isEmpty());
    }
    QCOMPARE(shown(), QList<int>{hint::PortNotOpened});

    {
        const DetectorSession::HintBatch outer(session);
        {
            const DetectorSession::HintBatch inner(session);
            session.chooseHint(hint::ChoosePort);
        }
        QVERIFY(hints.isEmpty());
        session.chooseHint(hint::WaitingForDetector);
    }
    QCOMPARE(shown(), QList<int>{hint::WaitingForDetector});

    { const DetectorSession::HintBatch quiet(session); }
    QVERIFY(hints.isEmpty());
    session.chooseHint(hint::Alarm);
    QCOMPARE(shown(), QList<int>{hint::Alarm});
}

QTEST_GUILESS_MAIN(SessionTest)
#include "tst_session.moc"
