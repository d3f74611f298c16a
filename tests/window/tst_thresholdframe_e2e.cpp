// The red frame of mismatching thresholds on the Range page, in the real window against the
// detector simulator: it follows what the detector reports, also while the oscillogram plots
// nothing.

#include "SimulatorWindowRig.h"

#include "charts/RangeOscillogram.h"
#include "common/Clock.h"
#include "pages/RangeSettingsStrip.h"
#include "window/WindowPages.h"

#include <QtTest>

namespace {

// Generous limits for waits on the real event loop; a wait ends as soon as its condition holds.
constexpr int TimeoutMs = 30000;

// The simulator's "Ведрис-100" works in automatic regulation at 100 m, where the length table
// gives code 23 for the three thresholds; it reports `code` for them.
SimSettings reporting(SimSettings settings, int code) {
    settings.senspp = settings.sensmp = settings.sensbp = code;
    return settings;
}

} // namespace

class ThresholdFrameEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void frameFollowsTheDetectorWhileTheChartIsPaused();
};

void ThresholdFrameEndToEndTest::frameFollowsTheDetectorWhileTheChartIsPaused() {
    SimulatorRig rig;
    QVERIFY(rig.ready);
    TfmMain& w = rig.start(&SystemClock::instance(), true);
    auto* pages = w.findChild<WindowPages*>();
    QVERIFY(pages);
    auto* frame = w.findChild<QWidget*>(QStringLiteral("shWrongThresholds"));
    QVERIFY(frame);
    QTRY_VERIFY_WITH_TIMEOUT(w.session().connected() && w.shortcuts().active() &&
                                 w.pages().activePage() == TfmMain::Page::Range,
                             TimeoutMs);
    // The simulator reports code 10, the page shows the length table's 23.
    QTRY_VERIFY_WITH_TIMEOUT(frame->isVisible(), TimeoutMs);

    QTest::keyClick(&w, Qt::Key_F7); // show before alarm
    QTest::keyClick(&w, Qt::Key_F7); // pause
    const RangeChartModel& chart = pages->oscillogram().model();
    QCOMPARE(chart.playback(), PlaybackMode::Pause);
    const int points = chart.series(RangeSeries::Signal).count();

    rig.sim->changeAtDetector(reporting(rig.sim->settings(), 23));
    QTRY_VERIFY_WITH_TIMEOUT(!frame->isVisible(), TimeoutMs);
    rig.sim->changeAtDetector(reporting(rig.sim->settings(), 12));
    QTRY_VERIFY_WITH_TIMEOUT(frame->isVisible(), TimeoutMs);
    // Nothing was plotted meanwhile: the frame followed the messages, not the chart.
    QCOMPARE(chart.playback(), PlaybackMode::Pause);
    QCOMPARE(chart.series(RangeSeries::Signal).count(), points);
}

QTEST_MAIN(ThresholdFrameEndToEndTest)
#include "tst_thresholdframe_e2e.moc"
