// What the Range oscillogram costs the window's thread at its largest page: a 643 px chart,
// a page of 128 s at the highest plotting rate, 200 points per second, so P = 2444 points with
// every series filled. One accepted message runs the model's update (thinning, scaling,
// trimming) after the analysis of the message, and mirrors its points into the chart; the chart is
// redrawn at most every CoalescedPlot::RefreshIntervalMs, so each message carries a share of one
// replot. "share_of_5ms" is the mean cost of one message divided by the 5 ms that one point
// may take at 200 points per second.
//
//   bench_oscillogram_window --picture=FILE        writes the page as the chart draws it (PNG)
//                                                  and exits: the same points give the same
//                                                  picture, so two builds can be compared pixel
//                                                  by pixel.
//   bench_oscillogram_window --alarm-picture=FILE  the same through a long alarm.

#include "TelemetryFrames.h"
#include "WindowBenchmarkMain.h"
#include "analysis/SignalAnalysis.h"
#include "charts/RangeChartView.h"
#include "charts/RangeOscillogram.h"
#include "common/Clock.h"
#include "connection/LinkView.h"
#include "connection/MemoryChannel.h"
#include "connection/PollCycle.h"
#include "protocol/Scales.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <tuple>
#include <utility>

namespace {

constexpr int PointsPerSecond = 200;
constexpr double PointBudgetSeconds = 1.0 / PointsPerSecond;
constexpr qint64 PointSpacingMs = 1000 / PointsPerSecond;
// Messages accepted between two redraws of the chart.
constexpr int MessagesPerReplot = PointsPerSecond * CoalescedPlot::RefreshIntervalMs / 1000;

// Messages of every 500 that come in an alarm: a quiet line, or a long alarm (a crossing test)
// where nearly every point has its bar.
constexpr int QuietAlarmShare = 5;
constexpr int LongAlarmShare = 400;

// The oscillogram on the Range page with a detector whose thresholds are ПП 25 %, МП 25 %,
// БП 50 %; the signal wanders through every marker row, with alarms and malfunctions.
struct Oscillogram {
    ManualClock clock{1'000'000'000};
    MemoryChannel channel;
    LinkView view;
    PollCycle link{channel, clock, view};
    ScaleTables tables;
    RecordingState recording;
    SignalAnalysis analysis{recording, tables};
    std::unique_ptr<RangeOscillogram> range;
    qint64 message = 0;
    int alarmShare;

    explicit Oscillogram(int alarmMessagesOf500) : alarmShare(alarmMessagesOf500) {
        analysis.setPage(DisplayPage::Range);
        analysis.setThresholdExcessMode(ThresholdExcessMode::LevelNotAsIndicator); // all rows
        TelemetryTable& t = link.telemetry();
        t.StoreFrame(3, 9, frameHighByte(3, 9));
        t.StoreFrame(4, 5, frameHighByte(4, 17));
        range = std::make_unique<RangeOscillogram>(t, tables, clock, nullptr);
        range->setChosenRate(PointsPerSecond);
        range->model().setSignalDuringAlarm(true);
        RangeChartView* chart = range->chRange();
        chart->setFixedSize(643, 360);
        chart->show();
        QApplication::processEvents();
        for (int i = 0; i < 3; ++i)
            range->sbBottomAxisSlowClick();
        for (int i = 0; i < range->model().scale().MaxPointsPerPage() + 200; ++i)
            next();
        chart->flush();
        QApplication::processEvents();
    }

    // One accepted Signal message.
    void next() {
        static constexpr struct {
            unsigned sig;
            unsigned flags; // pp 4, mp 8, bp 16
        } pattern[] = {{400, 0}, {520, 0},  {520, 4}, {280, 0}, {280, 8},
                       {180, 0}, {180, 16}, {430, 0}, {370, 0}, {410, 0}};
        const auto& p = pattern[(message / 7) % 10];
        TelemetryTable& t = link.telemetry();
        const int slot = int(message % 500);
        const unsigned state = slot < alarmShare       ? ModeAlarm
                               : slot < alarmShare + 3 ? ModeFault
                                                       : 0;
        t.StoreFrame(2, 400 & 0xFF, frameHighByte(2, (400 >> 8) | (state << 2)));
        const unsigned sig = p.sig + unsigned(message % 5);
        t.StoreFrame(1, std::uint8_t(sig & 0xFF), frameHighByte(1, (sig >> 8) | p.flags));
        clock.advance(PointSpacingMs);
        range->UpdateRangeChart(analysis.JudgeSignal(t, momentNow(clock)));
        ++message;
    }
};

Oscillogram* g_osc = nullptr;
Oscillogram* g_alarm = nullptr; // the same page through a long alarm

void report(benchmark::State& state, double seconds, qint64 count) {
    const double mean = count ? seconds / double(count) : 0.0;
    state.counters["us"] = mean * 1e6;
    state.counters["share_of_5ms"] = mean / PointBudgetSeconds;
    state.counters["points"] = g_osc->range->model().series(RangeSeries::Signal).count();
}

// One accepted message and the mirroring of its points into the chart.
void BM_AcceptedUpdate(benchmark::State& state) {
    RangeChartView* chart = g_osc->range->chRange();
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        g_osc->next();
        chart->mirrorNow();
        seconds += timer.nsecsElapsed() / 1e9;
    }
    report(state, seconds, state.iterations());
}
BENCHMARK(BM_AcceptedUpdate);

// One redraw of the full page.
void BM_Replot(benchmark::State& state) {
    RangeChartView* chart = g_osc->range->chRange();
    double seconds = 0;
    for (auto _ : state) {
        g_osc->next();
        chart->mirrorNow();
        QElapsedTimer timer;
        timer.start();
        chart->replot(QCustomPlot::rpImmediateRefresh);
        seconds += timer.nsecsElapsed() / 1e9;
    }
    report(state, seconds, state.iterations());
    state.counters["replots_per_s"] = 1000.0 / CoalescedPlot::RefreshIntervalMs;
}
BENCHMARK(BM_Replot)->Unit(benchmark::kMillisecond);

// What one message cost with its share of the redraws before they followed the page: every
// MessagesPerReplot-th message redrew the whole chart (axes, grid, labels and data), 25 times a
// second whatever the page.
void BM_UpdateWithReplotShare(benchmark::State& state) {
    RangeChartView* chart = g_osc->range->chRange();
    double seconds = 0;
    qint64 n = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        g_osc->next();
        if (++n % MessagesPerReplot == 0) {
            chart->mirrorNow();
            chart->replot(QCustomPlot::rpImmediateRefresh);
        }
        seconds += timer.nsecsElapsed() / 1e9;
    }
    report(state, seconds, n);
    state.counters["messages_per_replot"] = MessagesPerReplot;
}
BENCHMARK(BM_UpdateWithReplotShare);

// Seconds spent in the refreshes of the page, one after every accepted message: the points
// mirrored, the data layer alone redrawn (the value axis has not moved).
double timeRefreshes(benchmark::State& state, Oscillogram& page) {
    RangeChartView* chart = page.range->chRange();
    double seconds = 0;
    for (auto _ : state) {
        page.next();
        QElapsedTimer timer;
        timer.start();
        chart->refreshNow();
        seconds += timer.nsecsElapsed() / 1e9;
    }
    return seconds;
}

// One refresh as the chart runs it now on this page.
void BM_DataLayerRefresh(benchmark::State& state) {
    const double seconds = timeRefreshes(state, *g_osc); // before the iterations are counted
    report(state, seconds, state.iterations());
    state.counters["replots_per_s"] = 1000.0 / g_osc->range->chRange()->refreshInterval();
}
BENCHMARK(BM_DataLayerRefresh)->Unit(benchmark::kMillisecond);

// The same refresh through a long alarm: a bar under nearly every point.
void BM_DataLayerRefreshInLongAlarm(benchmark::State& state) {
    const double seconds = timeRefreshes(state, *g_alarm);
    state.counters["us"] = seconds / double(state.iterations()) * 1e6;
    state.counters["bars"] = g_alarm->range->model().series(RangeSeries::Alarm).count();
}
BENCHMARK(BM_DataLayerRefreshInLongAlarm)->Unit(benchmark::kMillisecond);

// What one message costs now with its share of the redraws: the chart is refreshed at the
// page's pace (a 128-s page: every SlowestRefreshIntervalMs), redrawing its data layer.
void BM_UpdateWithPacedRefreshShare(benchmark::State& state) {
    RangeChartView* chart = g_osc->range->chRange();
    const int messagesPerRefresh = PointsPerSecond * chart->refreshInterval() / 1000;
    double seconds = 0;
    qint64 n = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        g_osc->next();
        if (++n % messagesPerRefresh == 0)
            chart->refreshNow();
        seconds += timer.nsecsElapsed() / 1e9;
    }
    report(state, seconds, n);
    state.counters["messages_per_refresh"] = messagesPerRefresh;
}
BENCHMARK(BM_UpdateWithPacedRefreshShare);

} // namespace

// The full page drawn into a PNG file; false when it cannot be written.
bool savePicture(const QString& file, int alarmShare) {
    Oscillogram oscillogram(alarmShare);
    return oscillogram.range->chRange()->toPixmap().save(file, "PNG");
}

int main(int argc, char** argv) {
    const QString pictureOption = QStringLiteral("--picture=");
    const QString alarmPictureOption = QStringLiteral("--alarm-picture=");
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool alarm = arg.startsWith(alarmPictureOption);
        if (!alarm && !arg.startsWith(pictureOption))
            continue;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QString file = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
        if (savePicture(file, alarm ? LongAlarmShare : QuietAlarmShare))
            return 0;
        fprintf(stderr, "bench_oscillogram_window: cannot write %s\n", qPrintable(file));
        return 1;
    }
    return runWindowBenchmarks(argc, argv, [] {
        auto pages = std::make_unique<std::pair<Oscillogram, Oscillogram>>(
            std::piecewise_construct, std::forward_as_tuple(QuietAlarmShare),
            std::forward_as_tuple(LongAlarmShare));
        g_osc = &pages->first;
        g_alarm = &pages->second;
        return pages;
    });
}
