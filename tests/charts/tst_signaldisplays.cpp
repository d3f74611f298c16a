#include "ChartRig.h"
#include "TelemetryFrames.h"
#include "analysis/SignalAnalysis.h"
#include "charts/OscillogramControls.h"
#include "charts/RangeChartView.h"
#include "charts/RangeOscillogram.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

QByteArray signalFrame(unsigned sig, bool pp = false, bool mp = false, bool bp = false) {
    return telemetryFrame(1, sig & 0xFF, (sig >> 8) | (pp ? 4 : 0) | (mp ? 8 : 0) | (bp ? 16 : 0));
}

QByteArray averageFrame(unsigned aver, unsigned state) {
    return telemetryFrame(2, aver & 0xFF, (aver >> 8) | (state << 2));
}

// One complete cycle of a detector with cs = 1: average 400, ПП 25 %, МП 25 %, БП 50 %,
// manual regulation, no malfunction flags.
QByteArray cycle(unsigned state) {
    return averageFrame(400, state) + telemetryFrame(3, MP25, PP25) + telemetryFrame(4, 5, BP50) +
           telemetryFrame(5, 0, 1) + telemetryFrame(6, 0, 0x11) + telemetryFrame(7, 0x90, 0x01);
}

// The main window's part in this test: every Signal message is judged, then goes to the
// oscillogram while the test shows the Range page; the chart is brought up to date before the
// events are taken. The window's own routing runs in tst_chartsinwindow, the alignment page in
// tst_tuneuppage.
class RoutingView : public LinkView {
public:
    RangeOscillogram* range = nullptr;
    FakeDisplayHost* host = nullptr;
    SignalAnalysis* analysis = nullptr;
    const TelemetryTable* telemetry = nullptr;
    QStringList events;
    std::function<void()> onEvents; // sees the chart as the snapshot would

    void ShowSignal(const LineMoment& at) override {
        analysis->setPage(host->page);
        const SignalVerdict v = analysis->JudgeSignal(*telemetry, at);
        if (host->page == DisplayPage::Range) {
            range->UpdateRangeChart(v);
            if (v.hint)
                host->SetNote(*v.hint);
        }
        if (v.events.isEmpty())
            return;
        range->flush();
        if (onEvents)
            onEvents();
        events += v.events;
    }
};

struct WindowRig {
    ManualClock clock{1'000'000'000};
    MemoryChannel channel;
    RoutingView view;
    PollCycle link{channel, clock, view};
    ScaleTables tables;
    FakeDisplayHost host;
    RecordingState rec;
    SignalAnalysis analysis{rec, tables};
    RangeOscillogram oscillogram{link.telemetry(), tables, clock, nullptr};
    QWidget window;

    WindowRig() {
        link.useReannounceRequest(rec.ReannounceRequest);
        view.range = &oscillogram;
        view.host = &host;
        view.analysis = &analysis;
        view.telemetry = &link.telemetry();
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(range().oscillogramControls());
        layout->addWidget(range().chRange(), 1);
        window.resize(643, 700);
        window.show();
        range().chRange()->setFixedWidth(643);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }
    RangeOscillogram& range() { return oscillogram; }
    RangeChartView* chart() { return range().chRange(); }
    const RangeChartModel& model() { return range().model(); }

    void feed(const QByteArray& bytes) {
        channel.push(bytes);
        while (channel.bytesAvailable() > 0)
            link.Tick();
    }
    void identify(unsigned state = ModeNormal) {
        clock.advance(1000);
        feed(cycle(state) + signalFrame(400));
        QCOMPARE(link.state(), EDevWork);
    }
    // One Signal frame per 60 ms: every one passes the thinning at 19 points per second.
    void sendSignals(int count, unsigned sig = 400, bool pp = false) {
        for (int i = 0; i < count; ++i) {
            clock.advance(60);
            feed(signalFrame(sig, pp));
        }
    }
};

QList<double> keys(const QSharedPointer<QCPGraphDataContainer>& data) {
    QList<double> k;
    for (const auto& d : *data)
        k << d.key;
    return k;
}

QList<double> keys(const ChartSeries& series) {
    QList<double> k;
    for (int i = 0; i < series.count(); ++i)
        k << series.at(i).x;
    return k;
}

QList<double> barKeys(QCPBars* bars) {
    QList<double> k;
    for (const auto& d : *bars->data())
        k << d.key;
    return k;
}

} // namespace

class SignalDisplaysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signalFramesReachTheChart();
    void chartMirrorsTrimmingAndBars();
    void replotsAreCoalesced();
    void redrawsFollowThePagesPace();
    void aLoneMessageShowsOnTheLongestPage();
    void nothingIsDrawnOffScreen_data();
    void nothingIsDrawnOffScreen();
    void snapshotShowsTheEventsPoint();
    void controlsFollowTheModel();
};

void SignalDisplaysTest::signalFramesReachTheChart() {
    WindowRig rig;
    QCOMPARE(rig.model().scale().MaxPointsPerPage(), 304);
    rig.identify();
    rig.sendSignals(5, 500, true); // 25 %: ПП reached
    rig.chart()->flush();

    QCPGraph* signal = rig.chart()->signalGraph();
    QCOMPARE(keys(signal->data()), keys(rig.model().series(RangeSeries::Signal)));
    QCOMPARE(signal->data()->size(), 6);
    QCOMPARE((signal->data()->constEnd() - 1)->value, 25.0);
    QCOMPARE(keys(rig.chart()->dataOf(RangeSeries::PPMax)), (QList<double>{1, 2, 3, 4, 5}));
    QCOMPARE((rig.chart()->dataOf(RangeSeries::MP)->constEnd() - 1)->value, -25.0);
    QCOMPARE((rig.chart()->dataOf(RangeSeries::BP)->constEnd() - 1)->value, -50.0);

    // Axes are manual and follow the model; bottom axis without ticks or labels.
    QCOMPARE(rig.chart()->xAxis->range().lower, 0.0);
    QCOMPARE(rig.chart()->xAxis->range().upper, 307.04);
    QCOMPARE(rig.chart()->yAxis->range().lower, rig.model().scale().leftAxis().min);
    QCOMPARE(rig.chart()->yAxis->range().upper, rig.model().scale().leftAxis().max);
    QVERIFY(!rig.chart()->xAxis->ticks() && !rig.chart()->xAxis->tickLabels());
    QCOMPARE(rig.chart()->yAxis->grid()->pen().style(), Qt::DotLine);
    // Markers: 2 * width + 1 pixels wide, 2 * VertSize + 1 high.
    const MarkerRow* marker = rig.chart()->markerRow(RangeSeries::PPMax);
    QCOMPARE(marker->markerSize(), QSize(5, 11));
    QCOMPARE(marker->markerColour(), QColor(0, 0xFF, 0));
    QCOMPARE(rig.chart()->periodLabel()->text(), QStringLiteral("16 s"));
    QCOMPARE(rig.host.notes.last(), 14);
}

void SignalDisplaysTest::chartMirrorsTrimmingAndBars() {
    WindowRig rig;
    rig.range().model().setSignalDuringAlarm(true);
    rig.identify();
    rig.sendSignals(200);
    rig.feed(averageFrame(400, ModeAlarm));
    rig.sendSignals(3, 600);
    rig.feed(averageFrame(400, ModeFault));
    rig.sendSignals(2, 100);
    rig.feed(averageFrame(400, ModeNormal));
    rig.sendSignals(150);
    rig.chart()->flush();

    const RangeChartModel& m = rig.model();
    QCOMPARE(m.series(RangeSeries::Signal).count(), 304);
    for (int i = FirstMarkerSeries; i <= int(RangeSeries::Signal); ++i)
        QCOMPARE(keys(rig.chart()->dataOf(RangeSeries(i))), keys(m.series(i)));
    const QList<double> bars = keys(m.series(RangeSeries::Alarm));
    QCOMPARE(bars.size(), 5);
    QCOMPARE(barKeys(rig.chart()->alarmBars()), bars.mid(0, 3));
    QCOMPARE(barKeys(rig.chart()->malfunctionBars()), bars.mid(3, 2));
    // From the bottom of the plot up to 350, whatever the Y range (the bar's value is its
    // length above the base).
    for (QCPBars* b : {rig.chart()->alarmBars(), rig.chart()->malfunctionBars()}) {
        QCOMPARE(b->baseValue(), m.scale().leftAxis().min);
        for (auto it = b->data()->constBegin(); it != b->data()->constEnd(); ++it)
            QCOMPARE(b->baseValue() + it->value, 350.0);
    }
    QVERIFY(m.scale().leftAxis().min < 0);
    QCOMPARE(rig.chart()->alarmBars()->brush().color(), QColor(0x80, 0, 0));
    QCOMPARE(rig.chart()->malfunctionBars()->brush().color(), QColor(0xFF, 0xFF, 0));

    // Scrolled on until the bars are older than the page: they leave the chart too.
    rig.sendSignals(200);
    rig.chart()->flush();
    QVERIFY(rig.chart()->alarmBars()->data()->isEmpty());
    QVERIFY(rig.chart()->malfunctionBars()->data()->isEmpty());
    QCOMPARE(rig.chart()->dataOf(RangeSeries::Signal)->size(), 304);
    QCOMPARE(rig.chart()->xAxis->range().upper, m.scale().bottomAxis().max);
}

void SignalDisplaysTest::replotsAreCoalesced() {
    WindowRig rig;
    rig.identify();
    rig.chart()->flush();
    QSignalSpy refreshes(rig.chart(), &CoalescedPlot::refreshed);
    QSignalSpy wholeReplots(rig.chart(), &QCustomPlot::afterReplot);
    rig.sendSignals(30);
    // Thirty points drawn by the poll cycle, not one repaint yet.
    QCOMPARE(refreshes.count(), 0);
    QVERIFY(rig.chart()->refreshPending());
    QTRY_COMPARE(refreshes.count(), 1);
    QCOMPARE(rig.chart()->dataOf(RangeSeries::Signal)->size(), 31);
    // Only the data moved: axes, grid and labels were not drawn again.
    QCOMPARE(refreshes.first().first().toBool(), false);
    QCOMPARE(wholeReplots.count(), 0);
    // And it stays one: without new data nothing is drawn again over several intervals.
    QVERIFY(!rig.chart()->refreshPending());
    QTest::qWait(5 * CoalescedPlot::RefreshIntervalMs);
    QCOMPARE(refreshes.count(), 1);

    // A new value range (Ctrl+A) redraws the whole chart, at once.
    rig.range().sbLeftAxisUpClick();
    QVERIFY(rig.chart()->pendingRefreshDelay() <= CoalescedPlot::RefreshIntervalMs);
    QTRY_COMPARE(refreshes.count(), 2);
    QCOMPARE(refreshes.last().first().toBool(), true);
    QCOMPARE(wholeReplots.count(), 1);
}

// The redraws follow how fast the page moves: about one pixel column per redraw, 25 a second
// at most, a few a second on the slowest page; what the engineer must see comes at once.
void SignalDisplaysTest::redrawsFollowThePagesPace() {
    WindowRig rig;
    rig.identify();
    QCOMPARE(rig.model().scale().OscPeriod(), 16);
    QCOMPARE(rig.chart()->refreshInterval(), CoalescedPlot::RefreshIntervalMs);
    for (int i = 0; i < 3; ++i)
        rig.range().sbBottomAxisSlowClick();
    QCOMPARE(rig.model().scale().OscPeriod(), 128);
    QCOMPARE(rig.chart()->refreshInterval(), CoalescedPlot::SlowestRefreshIntervalMs);
    QTRY_VERIFY(!rig.chart()->refreshPending());

    // A few points a second pass the thinning on this page.
    rig.clock.advance(1000);
    rig.feed(signalFrame(400));
    QCOMPARE(rig.chart()->pendingRefreshDelay(), CoalescedPlot::SlowestRefreshIntervalMs);
    QTRY_VERIFY(!rig.chart()->refreshPending());
    // An alarm begins: drawn at once, not a page step later.
    rig.clock.advance(1000);
    rig.feed(averageFrame(400, ModeAlarm) + signalFrame(400));
    QVERIFY(rig.chart()->pendingRefreshDelay() <= CoalescedPlot::RefreshIntervalMs);
    QTRY_VERIFY(!rig.chart()->refreshPending());
    // A new threshold likewise.
    rig.clock.advance(1000);
    rig.feed(averageFrame(400, ModeNormal) + signalFrame(400));
    QTRY_VERIFY(!rig.chart()->refreshPending());
    rig.clock.advance(1000);
    rig.feed(telemetryFrame(3, MP25, PP25 + 2) + signalFrame(400));
    QVERIFY(rig.chart()->pendingRefreshDelay() <= CoalescedPlot::RefreshIntervalMs);
}

void SignalDisplaysTest::nothingIsDrawnOffScreen_data() {
    QTest::addColumn<bool>("minimised");
    QTest::newRow("another page") << false;
    QTest::newRow("minimised window") << true;
}

// Off screen the points are kept but not drawn; the chart catches up when it shows again.
void SignalDisplaysTest::nothingIsDrawnOffScreen() {
    QFETCH(bool, minimised);
    WindowRig rig;
    rig.identify();
    rig.chart()->flush();
    QSignalSpy refreshes(rig.chart(), &CoalescedPlot::refreshed);
    if (minimised)
        rig.window.setWindowState(Qt::WindowMinimized);
    else
        rig.chart()->hide();
    rig.sendSignals(30);
    QTRY_VERIFY(!rig.chart()->refreshPending());
    QCOMPARE(refreshes.count(), 0);
    if (minimised)
        rig.window.setWindowState(Qt::WindowNoState);
    else
        rig.chart()->show();
    QTRY_COMPARE(refreshes.count(), 1);
    QCOMPARE(rig.chart()->dataOf(RangeSeries::Signal)->size(), 31);
}

// The 128-s page holds several points to a pixel column; a message alone (a spike of the signal
// and its ПП marker) is drawn all the same, not thinned away by its quiet neighbours.
void SignalDisplaysTest::aLoneMessageShowsOnTheLongestPage() {
    WindowRig rig;
    rig.range().setChosenRate(200); // the highest rate: a point for every message
    rig.identify();
    for (int i = 0; i < 3; ++i)
        rig.range().sbBottomAxisSlowClick();
    const int page = rig.model().scale().MaxPointsPerPage();
    QVERIFY(page > 3 * rig.chart()->axisRect()->width());
    rig.sendSignals(page - 100);
    rig.sendSignals(1, 560, true); // 40 %: over ПП at 25 %
    const double spike = rig.model().series(RangeSeries::Signal).newest().x;
    rig.sendSignals(50);
    rig.chart()->flush();

    const QImage picture = rig.chart()->toPixmap().toImage();
    const int x = qRound(rig.chart()->xAxis->coordToPixel(spike));
    // Any pixel of that colour within a marker's reach of the message's point at `value`.
    const auto seen = [&](double value, const QColor& colour) {
        const int y = qRound(rig.chart()->yAxis->coordToPixel(value));
        for (int dy = -5; dy <= 5; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (picture.pixelColor(x + dx, y + dy) == colour)
                    return true;
        return false;
    };
    QVERIFY(seen(38, Qt::black));          // the line reaches up to the spike
    QVERIFY(seen(25, QColor(0, 0xFF, 0))); // the ПП excess marker, lime
}

void SignalDisplaysTest::snapshotShowsTheEventsPoint() {
    WindowRig rig;
    rig.rec.Start();
    rig.identify();
    // The first point after an identification announces the normal state.
    QCOMPARE(rig.view.events, QStringList{QStringLiteral("Норма")});
    rig.view.events.clear();
    rig.sendSignals(3, 500, true);
    QVERIFY(rig.chart()->refreshPending());
    // The snapshot of the ending excess must show the message's signal point and ПП marker.
    int signalDrawn = -1;
    int ppDrawn = -1;
    rig.view.onEvents = [&] {
        signalDrawn = rig.chart()->dataOf(RangeSeries::Signal)->size();
        ppDrawn = rig.chart()->dataOf(RangeSeries::PP)->size();
    };
    rig.sendSignals(1, 400);
    QCOMPARE(rig.view.events, QStringList{QStringLiteral("Превышение ПП 1")});
    QCOMPARE(signalDrawn, 5);
    QCOMPARE(ppDrawn, 2); // the first point's and this one's
}

void SignalDisplaysTest::controlsFollowTheModel() {
    WindowRig rig;
    rig.identify();
    OscillogramControls* c = rig.range().oscillogramControls();

    QTest::mouseClick(c->sbBottomAxisSlow, Qt::LeftButton);
    QCOMPARE(rig.model().scale().OscPeriod(), 32);
    rig.chart()->flush();
    QCOMPARE(rig.chart()->periodLabel()->text(), QStringLiteral("32 \u0441"));
    // The page follows the chart's width when it is resized: 1243 px hold 19 points a second.
    rig.chart()->setFixedWidth(1243);
    QTRY_COMPARE(rig.model().scale().MaxPointsPerPage(), 608);

    // Down to [-1, 1] disables the down button; up enables it again.
    for (int i = 0; i < 7; ++i)
        QTest::mouseClick(c->sbLeftAxisDown, Qt::LeftButton);
    QCOMPARE(rig.model().scale().OscYMax(), 1);
    QVERIFY(!c->sbLeftAxisDown->isEnabled());
    QTest::mouseClick(c->sbLeftAxisUp, Qt::LeftButton);
    QVERIFY(c->sbLeftAxisDown->isEnabled());
    QCOMPARE(rig.model().scale().OscYMax(), 2);

    // A click on the check box: unchecked leaves the limits, checked fits the thresholds.
    QTest::mouseClick(c->chbAutoYScale, Qt::LeftButton, {},
                      QPoint(6, c->chbAutoYScale->height() / 2));
    QVERIFY(!rig.model().autoYScale());
    QCOMPARE(rig.model().scale().OscYMax(), 2);
    rig.range().actAutoYScaleExecute();
    QVERIFY(c->chbAutoYScale->isChecked());
    QCOMPARE(rig.model().scale().OscYMax(), 28);
    QCOMPARE(rig.model().scale().OscYMin(), -56);

    // Playback: one button down at a time, clicked or cycled.
    QTest::mouseClick(c->sbOscPause, Qt::LeftButton);
    QCOMPARE(rig.model().playback(), PlaybackMode::Pause);
    QVERIFY(!c->sbOscPlay->isChecked());
    rig.range().actPlayChangeExecute();
    QVERIFY(c->sbOscPlay->isChecked() && !c->sbOscPause->isChecked());
    QCOMPARE(c->sbOscAlarm->toolTip(), QStringLiteral("Показать до тревоги"));
}

QTEST_MAIN(SignalDisplaysTest)
#include "tst_signaldisplays.moc"
