// The alignment page on a session fed from memory: what showing and leaving it asks of the
// detector, and what it draws from the judged messages it is handed.
#include "DetectorFrames.h"
#include "SessionRig.h"
#include "charts/TuneUpChartView.h"
#include "common/Hints.h"
#include "pages/TuneUpPage.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

struct PageRig : SessionRig {
    DetectorReport report; // ref 0, amplif 1: 341 counts are 4.444 mV
    TuneUpPage page{*session};
    QSignalSpy hints{session.get(), &DetectorSession::hintChosen};

    explicit PageRig(unsigned state = ModeNormal) {
        report.state = state;
        feed(telemetryCycle(report));
        signal(0);
        page.resize(600, 300);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }
    void signal(unsigned sig) {
        report.sig = sig;
        feed(frameOf(report, 1));
    }
    void mode(unsigned state) {
        report.state = state;
        feed(frameOf(report, 2));
    }
    int lastHint() const { return hints.isEmpty() ? -1 : hints.last().first().toInt(); }
    QString signalText() const { return page.lSignal()->text(); }
    QString maximumText() const { return page.lTuneUpMax()->text(); }
    const CommandSlot& modeSlot() const { return session->commands().slot(CommandCode::Mode); }
};

} // namespace

class TuneUpPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheDetectorInAlignment();
    void leavingThePageAsksForNormalMode();
    void shownInAlignmentAsksForNothing();
    void detectorLeavingAlignmentShowsNoReadings();
};

void TuneUpPageTest::followsTheDetectorInAlignment() {
    PageRig rig;
    rig.session->showPage(DisplayPage::TuneUp);
    // A silent receiver when the page opens: maximum 0 mV, the bar green.
    rig.page.chTuneUp()->flush();
    QCOMPARE(rig.maximumText(), QStringLiteral("0.000"));
    QCOMPARE(rig.page.chTuneUp()->serTuneUp()->brush().color(), QColor(0, 0xFF, 0));
    QCOMPARE(rig.page.chTuneUp()->xAxis->range().upper, 0.1);
    QVERIFY(rig.modeSlot().pending);
    QCOMPARE(rig.modeSlot().o_state(), 1u);
    QCOMPARE(rig.lastHint(), hint::DoAlignment);

    // Until the detector answers in alignment mode its signal does not reach the page.
    rig.signal(341);
    QCOMPARE(rig.page.readings().TuneUpSignal(), 0.0);

    // In alignment every judged Signal message moves the bar; the labels are written when the
    // chart draws, not at every message.
    rig.mode(ModeAlignment);
    rig.signal(341);
    rig.page.chTuneUp()->flush();
    QCOMPARE(rig.signalText(), QStringLiteral("4.444"));
    QCOMPARE(rig.maximumText(), QStringLiteral("4.444"));
    rig.signal(300); // 3.910 mV, 88 % of the maximum
    QCOMPARE(rig.signalText(), QStringLiteral("4.444"));
    QTRY_COMPARE(rig.signalText(), QStringLiteral("3.910"));
    QCOMPARE(rig.maximumText(), QStringLiteral("4.444"));
    rig.page.chTuneUp()->flush();
    QCOMPARE(rig.page.chTuneUp()->serTuneUp()->brush().color(), QColor(0xFF, 0, 0));
    QCOMPARE(rig.page.chTuneUp()->xAxis->range().upper, 5.0);
    QCOMPARE(rig.page.chTuneUp()->serMax()->data()->begin()->key, rig.page.readings().TuneUpMax());

    // The reset takes the current signal as the maximum.
    QTest::mouseClick(rig.page.btnTuneUpClear(), Qt::LeftButton);
    rig.page.chTuneUp()->flush();
    QCOMPARE(rig.maximumText(), QStringLiteral("3.910"));
    QCOMPARE(rig.page.chTuneUp()->serTuneUp()->brush().color(), QColor(0, 0xFF, 0));
    QCOMPARE(rig.lastHint(), hint::DoAlignment);

    // A signal too high is told while aligning.
    rig.report.dis = 2;
    rig.feed(frameOf(rig.report, 5));
    rig.signal(300);
    QCOMPARE(rig.lastHint(), hint::SignalTooHigh);

    // Another page takes the messages: the bar stays.
    const double shown = rig.page.readings().TuneUpSignal();
    rig.session->showPage(DisplayPage::Range);
    rig.signal(100);
    QCOMPARE(rig.page.readings().TuneUpSignal(), shown);
}

// The alignment command is confirmed by the detector's alignment; leaving the page then asks
// for normal guarding with the detector's own settings.
void TuneUpPageTest::leavingThePageAsksForNormalMode() {
    PageRig rig;
    rig.session->showPage(DisplayPage::TuneUp);
    rig.feed(frameOf(rig.report, 1)); // lets the command out
    rig.mode(ModeAlignment);
    QVERIFY(!rig.modeSlot().awaiting);
    rig.session->showPage(DisplayPage::About);
    QVERIFY(rig.modeSlot().pending);
    QCOMPARE(rig.modeSlot().o_state(), 0u);
    QCOMPARE(rig.modeSlot().o_adr(), rig.report.adr);
    QCOMPARE(rig.modeSlot().o_senspp(), rig.report.senspp);
}

void TuneUpPageTest::shownInAlignmentAsksForNothing() {
    PageRig rig(ModeAlignment);
    rig.session->showPage(DisplayPage::TuneUp);
    QVERIFY(!rig.session->commands().HasPendingCommands());
    // It draws at once what the detector reports.
    rig.page.chTuneUp()->flush();
    QCOMPARE(rig.signalText(), QStringLiteral("0.000"));
    rig.signal(341);
    rig.page.chTuneUp()->flush();
    QCOMPARE(rig.signalText(), QStringLiteral("4.444"));
}

// Shown at once, without waiting for the chart: the page may be left before it draws again.
void TuneUpPageTest::detectorLeavingAlignmentShowsNoReadings() {
    PageRig rig(ModeAlignment);
    rig.session->showPage(DisplayPage::TuneUp);
    rig.signal(341);
    rig.page.chTuneUp()->flush();
    rig.mode(ModeNormal);
    QCOMPARE(rig.signalText(), QStringLiteral("---"));
    QCOMPARE(rig.maximumText(), QStringLiteral("---"));
    QCOMPARE(rig.page.readings().TuneUpMax(), -1.0);
}

QTEST_MAIN(TuneUpPageTest)
#include "tst_tuneuppage.moc"
