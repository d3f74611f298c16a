// What the recording's capture and signal CSV add to the receive path at the full line rate:
// 57600 baud 8N1 carries 1440 four-byte frames a second. Each benchmark reports the share of
// one core that receiving at that rate takes ("core_percent_at_line_rate"); the capture's cost
// is the difference between the run with it and the run without it.
//
// The clock advances as the line would deliver the frames, so the files are written once a
// second of line time, as in a real recording, into real files.

#include "TelemetryFrames.h"
#include "common/Clock.h"
#include "connection/MemoryChannel.h"
#include "connection/PollCycle.h"
#include "protocol/Scales.h"
#include "recording/RecordingFiles.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <ctime>

namespace {

constexpr double LineRateFramesPerSecond = 1440.0;
constexpr int FramesPerRead = 16; // about what a poll tick finds at the line rate
constexpr double PercentPerShare = 100.0;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Signals with the detector's cycle and position after every ten, as a detector streams them.
QByteArray detectorStream(int frames) {
    const QByteArray cycle = telemetryFrame(2, 0x55, 0x01) + telemetryFrame(3, 10, 10) +
                             telemetryFrame(4, 10, 9) + telemetryFrame(5, 5, 1) +
                             telemetryFrame(6, 0, 0x11) + telemetryFrame(7, 0x90, 0x11) +
                             telemetryFrame(0, 15, 4);
    QByteArray stream;
    for (int frame = 0; stream.size() < frames * 4; ++frame) {
        const unsigned sig = 341 + unsigned(frame * 7 % 40) - 20;
        stream += telemetryFrame(1, sig & 0xFF, sig >> 8);
        if (frame % 10 == 9)
            stream += cycle;
    }
    return stream.left(frames * 4);
}

void receive(benchmark::State& state, bool capture) {
    constexpr int Reads = 512;
    const QByteArray stream = detectorStream(Reads * FramesPerRead);
    const int chunk = FramesPerRead * 4;
    const qint64 msPerRead = qint64(FramesPerRead * 1000 / LineRateFramesPerSecond);
    ManualClock clock(1714559696789);
    MemoryChannel channel;
    LinkView window;
    PollCycle cycle(channel, clock, window, nullptr);

    QTemporaryDir dir;
    ScaleTables tables;
    RecordingFiles files(clock);
    if (capture) {
        files.setDetector(&cycle.telemetry(), &tables, nullptr, [] { return true; });
        files.start(dir.path(), clock.nowLocal(), clock.nowMs());
        cycle.setFrameObserver([&](unsigned code, const LineMoment& at) {
            files.TelemetryFrame(code, cycle.telemetry(), at);
        });
    }

    qint64 frames = 0;
    const double cpuStart = processCpuSeconds();
    for (auto _ : state) {
        for (int at = 0; at < stream.size(); at += chunk) {
            channel.push(stream.mid(at, chunk));
            clock.advance(msPerRead);
            while (channel.bytesAvailable() > 0)
                cycle.Recv();
            files.flushIfDue();
        }
        frames += Reads * FramesPerRead;
    }
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    files.stop();
    // Seconds of one core per frame times the frames of one second of line.
    state.counters["core_percent_at_line_rate"] =
        cpuSeconds / double(frames) * LineRateFramesPerSecond * PercentPerShare;
    state.counters["ns_per_frame"] = cpuSeconds / double(frames) * 1e9;
}

void BM_ReceiveWhileRecording(benchmark::State& state) {
    receive(state, false);
}
BENCHMARK(BM_ReceiveWhileRecording)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReceiveWhileRecordingWithCapture(benchmark::State& state) {
    receive(state, true);
}
BENCHMARK(BM_ReceiveWhileRecordingWithCapture)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
