// The signal displays in the real main window with the program's pages: frames through the
// session's poll cycle, shortcuts through the window's action list, page changes through its
// page control.
#include "DetectorFrames.h"
#include "WindowRig.h"
#include "charts/OscillogramControls.h"
#include "charts/RangeChartView.h"
#include "charts/RangeOscillogram.h"
#include "pages/TuneUpPage.h"
#include "window/WindowPages.h"

#include <QGroupBox>
#include <QToolButton>
#include <QtTest>

namespace {

// The window with the program's own pages, fed from memory.
struct ChartWindowRig : WindowRig {
    WindowPages* pages = nullptr;
    DetectorReport report;

    ChartWindowRig() {
        TfmMain& w = start();
        pages = new WindowPages(w); // the window owns its pages
        w.resize(820, 455);
    }

    RangeOscillogram& range() { return pages->oscillogram(); }
    const RangeChartModel& model() { return range().model(); }
    OscillogramControls* controls() { return range().oscillogramControls(); }

    void identify() {
        clock.advance(1000);
        feed(telemetryCycle(report) + frameOf(report, 1));
        QVERIFY(window->shortcuts().active());
    }
    void sendSignals(int count, unsigned sig) {
        report.sig = sig;
        for (int i = 0; i < count; ++i) {
            clock.advance(60);
            feed(frameOf(report, 1));
        }
    }
    void mode(unsigned state) {
        report.state = state;
        feed(frameOf(report, 2));
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.get(), Qt::Key(key), modifiers);
    }
    QString yRange() {
        return QStringLiteral("[%1, %2]")
            .arg(model().scale().OscYMin())
            .arg(model().scale().OscYMax());
    }
};

} // namespace

class ChartsInWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oscillogramOnTheRangePage();
    void shortcutsReachTheOscillogram();
    void showBeforeAlarmStopsAtTheAlarm();
    void alignmentPage();
};

void ChartsInWindowTest::oscillogramOnTheRangePage() {
    ChartWindowRig rig;
    QVERIFY(rig.showActive());
    rig.identify();
    QCOMPARE(rig.window->pages().activePage(), DisplayPage::Range);
    QVERIFY(rig.widget("gbOscillogram")->isVisible());
    QVERIFY(rig.controls()->isVisible());
    QCOMPARE(rig.model().scale().MaxPointsPerPage(), 304);
    // Fitted to the reported thresholds by the page's show: ПП 26.6 %, МП 28.1 %, БП 42.2 %.
    QCOMPARE(rig.yRange(), QStringLiteral("[-47, 30]"));

    rig.sendSignals(8, 451); // 32.3 %: ПП reached, the Y range grows
    RangeChartView* chart = rig.range().chRange();
    chart->flush();
    QCOMPARE(chart->dataOf(RangeSeries::Signal)->size(), 8);
    QCOMPARE(chart->dataOf(RangeSeries::PPMax)->size(), 8);
    QCOMPARE(chart->yAxis->range().upper, 34.0);
    QCOMPARE(rig.window->hintLine().index(), 14);

    // On another page the oscillogram takes no points; back on the Range page its X axis goes
    // on without a gap.
    rig.key(Qt::Key_F1);
    rig.sendSignals(3, 451);
    QCOMPARE(rig.model().series(RangeSeries::Signal).count(), 8);
    QVERIFY(!rig.widget("gbOscillogram")->isVisible());
    rig.key(Qt::Key_F3);
    rig.sendSignals(1, 451);
    QCOMPARE(rig.model().series(RangeSeries::Signal).newest().x, 8.0);
}

void ChartsInWindowTest::shortcutsReachTheOscillogram() {
    ChartWindowRig rig;
    QVERIFY(rig.showActive());
    rig.identify();
    rig.key(Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(rig.yRange(), QStringLiteral("[-94, 60]"));
    rig.key(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(rig.yRange(), QStringLiteral("[-47, 30]"));
    rig.key(Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(rig.model().scale().OscPeriod(), 32);
    rig.key(Qt::Key_W, Qt::ControlModifier);
    rig.key(Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(rig.model().scale().OscPeriod(), 8);

    // F7 three times from play: show before alarm, pause, play.
    OscillogramControls* c = rig.controls();
    rig.key(Qt::Key_F7);
    QVERIFY(c->sbOscAlarm->isChecked());
    rig.key(Qt::Key_F7);
    QVERIFY(c->sbOscPause->isChecked());
    rig.key(Qt::Key_F7);
    QVERIFY(c->sbOscPlay->isChecked());
    QCOMPARE(rig.model().playback(), PlaybackMode::Play);

    // Ctrl+Z: off keeps the limits, on fits them to the thresholds again.
    rig.key(Qt::Key_A, Qt::ControlModifier);
    rig.key(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!c->chbAutoYScale->isChecked());
    QCOMPARE(rig.yRange(), QStringLiteral("[-94, 60]"));
    rig.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(rig.yRange(), QStringLiteral("[-47, 30]"));

    // On the alignment page the box is hidden and Ctrl+A still changes the Y range.
    rig.key(Qt::Key_F2);
    QCOMPARE(rig.window->pages().activePage(), DisplayPage::TuneUp);
    QVERIFY(!rig.widget("gbOscillogram")->isVisible());
    rig.key(Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(rig.yRange(), QStringLiteral("[-94, 60]"));
}

void ChartsInWindowTest::showBeforeAlarmStopsAtTheAlarm() {
    ChartWindowRig rig;
    QVERIFY(rig.showActive());
    rig.identify();
    rig.sendSignals(3, 400);
    rig.key(Qt::Key_F7);
    QCOMPARE(rig.model().playback(), PlaybackMode::BeforeAlarm);
    rig.sendSignals(2, 400);
    const int points = rig.model().series(RangeSeries::Signal).count();
    QCOMPARE(points, 5);

    rig.mode(ModeAlarm);
    QVERIFY(rig.controls()->sbOscPause->isChecked());
    rig.sendSignals(3, 600);
    QCOMPARE(rig.model().series(RangeSeries::Signal).count(), points);
    QCOMPARE(rig.model().series(RangeSeries::Alarm).count(), 0);
    // Frozen, the chart draws nothing; the alarm is judged all the same.
    QCOMPARE(rig.window->session().recordingState().counters.AlarmCount, 1);

    // F7 from pause resumes play: the alarm is drawn now.
    rig.key(Qt::Key_F7);
    rig.sendSignals(1, 600);
    QCOMPARE(rig.model().series(RangeSeries::Alarm).count(), 1);
}

void ChartsInWindowTest::alignmentPage() {
    ChartWindowRig rig;
    QVERIFY(rig.showActive());
    rig.identify();
    rig.key(Qt::Key_F2);
    TuneUpPage* page = rig.pages->tuneUp();
    QVERIFY(page->isVisible());
    QVERIFY(rig.window->session().commands().slot(CommandCode::Mode).pending);
    QCOMPARE(rig.window->session().commands().slot(CommandCode::Mode).o_state(), 1u);
    QCOMPARE(rig.window->hintLine().index(), 7);

    // Until the detector answers in alignment mode its signal does not reach the page.
    const QString opened = page->lSignal()->text();
    rig.sendSignals(1, 341);
    QCOMPARE(page->lSignal()->text(), opened);

    // The detector answers in alignment mode; its signal moves the bar.
    rig.mode(ModeAlignment);
    rig.sendSignals(1, 341); // ref 0, amplif 1: 4.444 mV
    QTRY_COMPARE(page->lSignal()->text(), QLocale().toString(4.444, 'f', 3));
    // The maximum is still the 5.213 mV read when the page opened; F8 drops it to the signal.
    QCOMPARE(page->readings().axisMaximum(), 10.0);
    rig.key(Qt::Key_F8);
    QTRY_COMPARE(page->lTuneUpMax()->text(), QLocale().toString(4.444, 'f', 3));
    QCOMPARE(page->readings().axisMaximum(), 5.0);

    // Leaving alignment for normal guarding while the page is shown: the readings are "---".
    rig.mode(ModeNormal);
    QCOMPARE(page->lSignal()->text(), QStringLiteral("---"));
    QCOMPARE(page->lTuneUpMax()->text(), QStringLiteral("---"));
}

QTEST_MAIN(ChartsInWindowTest)
#include "tst_chartsinwindow.moc"
