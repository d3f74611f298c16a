// How long the stop of a recording takes to write its PDF report, by the recording's length
// (the argument, in minutes, at 100 Signal messages a second). The chart's data is gathered
// while the recording runs, so the stop only draws it; "slices" is what it draws.

#include "WindowBenchmarkMain.h"
#include "recording/PdfReport.h"
#include "recording/RecordingFiles.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int MessagesPerSecond = 100;
constexpr qint64 StartMs = 1714559696789;

RecordingReportData recordingOf(const QString& folder, int minutes) {
    RecordingReportData d;
    d.folderPath = folder;
    d.start = QDateTime::fromMSecsSinceEpoch(StartMs);
    d.stop = d.start.addSecs(qint64(minutes) * 60);
    d.durationMs = qint64(minutes) * 60 * 1000;
    d.reportPath = folder + QStringLiteral("/report.pdf");
    PlotDataBuilder plot(RecordingFiles::ReportChartSlices);
    const qint64 rows = qint64(minutes) * 60 * MessagesPerSecond;
    for (qint64 i = 0; i < rows; ++i) {
        SignalRow row;
        row.ms = i * 1000 / MessagesPerSecond;
        row.signalPercent = double(i * 7919 % 61) - 30.0;
        row.ppPercent = 26.56;
        row.mpPercent = -26.56;
        row.bpPercent = -39.06;
        row.alarm = i % 60000 < 500;
        plot.add(row);
    }
    d.signalRows = plot.rows();
    d.plot = plot.result();
    return d;
}

void BM_ReportAtStop(benchmark::State& state) {
    const QTemporaryDir dir;
    const RecordingReportData d = recordingOf(dir.path(), int(state.range(0)));
    PdfReportWriter writer;
    for (auto _ : state) {
        QString reason;
        if (!writer.WriteReport(d, &reason))
            state.SkipWithError(qPrintable(reason));
    }
    state.counters["points"] = double(d.plot.t.size());
    state.counters["pdf_kB"] = double(QFileInfo(d.reportPath).size()) / 1e3;
}
BENCHMARK(BM_ReportAtStop)
    ->Arg(10)
    ->Arg(60)
    ->Arg(480)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv, [] { return std::make_unique<QTemporaryDir>(); });
}
