// What the crossing test's live signal costs the window's thread: a 900 × 230 px view of the
// last 20 s at 300 Signal messages a second (the rate the end-to-end crossing test uses), redrawn
// once per 40 ms, the fastest the view redraws. One iteration is one redraw interval: its 12
// points added, then the picture drawn. "share_of_40ms" is the mean cost of an interval divided
// by its 40 ms: the share of one core the view takes at that rate. Through a quiet signal, and
// through a long alarm (a slow crossing) where every point is alarmed.

#include "WindowBenchmarkMain.h"
#include "crossing/CrossingSignalView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int MessagesPerSecond = 300;
constexpr int IntervalMs = 40;
constexpr int MessagesPerInterval = MessagesPerSecond * IntervalMs / 1000;
constexpr double Threshold = 42.2;
constexpr int ViewWidth = 900;
constexpr int ViewHeight = 230;
constexpr qint64 SpanMs = 20000;

// The chart mirrors and draws at once; a view without that (drawn by itself, as the crossing
// view once was) paints at once.
template <typename Chart> void redrawNow(Chart& chart) {
    if constexpr (requires { chart.refreshNow(); })
        chart.refreshNow();
    else
        chart.repaint();
}

struct View {
    std::unique_ptr<CrossingSignalView> view = std::make_unique<CrossingSignalView>();
    qint64 ms = 1'000'000;
    int message = 0;
    bool alarm;

    explicit View(bool alarmed) : alarm(alarmed) {
        view->setFixedSize(ViewWidth, ViewHeight);
        view->show();
        QApplication::processEvents();
        // A whole span of points already on the view.
        for (qint64 t = 0; t < SpanMs; t += IntervalMs)
            add();
        draw();
    }
    void add() {
        for (int i = 0; i < MessagesPerInterval; ++i, ms += 1000 / MessagesPerSecond) {
            const double signal =
                alarm ? -60.0 + 10.0 * std::sin(message * 0.05) : 3.0 * std::sin(message * 0.3);
            view->addPoint(ms, signal, Threshold, alarm);
            ++message;
        }
    }
    // The picture drawn now, as its timer would.
    void draw() {
        redrawNow(*view);
        QApplication::processEvents();
    }
};

void interval(benchmark::State& state, View& v) {
    QElapsedTimer timer;
    qint64 ns = 0;
    for (auto _ : state) {
        timer.start();
        v.add();
        v.draw();
        ns += timer.nsecsElapsed();
    }
    const double mean = state.iterations() ? double(ns) / double(state.iterations()) / 1e9 : 0;
    state.counters["share_of_40ms"] = mean / (IntervalMs / 1000.0);
}

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv, [] {
        auto quiet = std::make_shared<View>(false);
        auto alarmed = std::make_shared<View>(true);
        benchmark::RegisterBenchmark("crossing_view/quiet", [quiet](benchmark::State& s) {
            interval(s, *quiet);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("crossing_view/long_alarm", [alarmed](benchmark::State& s) {
            interval(s, *alarmed);
        })->Unit(benchmark::kMicrosecond);
        return std::make_pair(quiet, alarmed);
    });
}
