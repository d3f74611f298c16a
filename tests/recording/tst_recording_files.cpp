// The files a recording keeps beside its snapshots: the raw capture (read back by the
// simulator's own reader), the signal CSV, when they reach the disk, what a failed write does,
// and the thinned signal of the report's chart.

#include "RecordingRig.h"
#include "SimCaptureReplay.h"
#include "TestFiles.h"

#include "common/Clock.h"
#include "protocol/Scales.h"
#include "protocol/Telemetry.h"
#include "recording/RecordingFiles.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr qint64 StartMs = 1714559696789; // a local time with milliseconds

// A telemetry table holding one frame of `code` with data bytes A, B; the others as given.
struct Detector {
    TelemetryTable table;
    ScaleTables tables;
    void store(unsigned code, std::uint8_t A, std::uint8_t B) { table.StoreFrame(code, A, B); }
};

// Every data line of a text file, comments left out.
QStringList dataLines(const QString& path) {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(readFile(path)).split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith('#'))
            lines << line;
    return lines;
}

} // namespace

class RecordingFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captureReplaysAsTheFramesItRecorded();
    void linesReachTheDiskWithinASecond();
    void csvRows_data();
    void csvRows();
    void aFailedFileIsReportedOnceAndTheRecordingGoesOn();
    void captureReaderRefusesADamagedFile_data();
    void captureReaderRefusesADamagedFile();
    void chartKeepsPeaksAndSpans();
};

// Frames fed through the tap's interface come back, byte for byte and at their times, from
// the simulator's reader; frames before the start and after the stop are not in the file.
void RecordingFilesTest::captureReplaysAsTheFramesItRecorded() {
    QTemporaryDir dir;
    ManualClock clock(StartMs);
    Detector d;
    RecordingFiles files(clock);
    files.setDetector(&d.table, &d.tables, nullptr, [] { return true; });

    d.store(1, 0x55, 0x41);
    files.TelemetryFrame(1, d.table, momentNow(clock)); // not recording yet
    QVERIFY(files.start(dir.path(), clock.nowLocal(), clock.nowMs()));

    const struct {
        qint64 atMs;
        unsigned code;
        std::uint8_t A, B;
    } frames[] = {{0, 1, 0x55, 0x41},    {0, 2, 0x55, 0x41},    {7, 6, 0x0C, 0xD4},
                  {1500, 1, 0xFF, 0x3F}, {1500, 7, 0x00, 0xE0}, {2750, 0, 0x8F, 0x1E}};
    QByteArray expected;
    for (const auto& f : frames) {
        clock.advanceTo(StartMs + f.atMs);
        const std::uint8_t B = std::uint8_t((f.code << 5) | (f.B & 0x1F));
        d.store(f.code, f.A, B);
        files.TelemetryFrame(f.code, d.table, momentNow(clock));
        expected += QByteArray::fromRawData("\0", 1) + char(B) + char(f.A) + char(f.A + B);
    }
    const RecordingReportData data = files.stop();
    d.store(1, 0x10, 0x20);
    files.TelemetryFrame(1, d.table, momentNow(clock)); // stopped
    QCOMPARE(data.frames, qint64(std::size(frames)));

    const QString text = QString::fromUtf8(readFile(data.capturePath));
    QVERIFY(text.startsWith("# VelmoraTuner capture 1\n# start 2024-05-01 "));
    QCOMPARE(dataLines(data.capturePath).first(), QStringLiteral("0 00 21 55 76"));
    const SimInpReplay::Result replay = SimCaptureReplay::parse(text);
    QVERIFY2(replay.error.isEmpty(), qPrintable(replay.error));
    QCOMPARE(replay.candidates, int(std::size(frames)));
    QCOMPARE(replay.rejected, 0);
    QByteArray replayed;
    QList<qint64> times;
    for (const SimInpReplay::Chunk& c : replay.chunks) {
        replayed += c.bytes;
        times << c.offsetMs;
    }
    QCOMPARE(replayed, expected);
    QCOMPARE(times, (QList<qint64>{0, 7, 1500, 2750})); // frames of one moment go together
}

// Nothing waits in memory longer than a second: a frame arriving a second after the last
// write, or the box's timer while the link is silent, writes what gathered.
void RecordingFilesTest::linesReachTheDiskWithinASecond() {
    QTemporaryDir dir;
    ManualClock clock(StartMs);
    Detector d;
    RecordingFiles files(clock);
    files.setDetector(&d.table, &d.tables, nullptr, [] { return true; });
    QVERIFY(files.start(dir.path(), clock.nowLocal(), clock.nowMs()));
    const RecordingReportData paths = files.stop();
    QVERIFY(files.start(dir.path(), clock.nowLocal(), clock.nowMs()));

    d.store(1, 0x55, 0x20);
    for (int i = 0; i < 10; ++i) {
        clock.advance(90);
        files.TelemetryFrame(1, d.table, momentNow(clock));
    }
    QCOMPARE(dataLines(paths.capturePath).size(), 0); // 0.9 s: still gathering
    QCOMPARE(dataLines(paths.csvPath).size(), 1);     // the header only
    clock.advance(100);
    files.TelemetryFrame(1, d.table, momentNow(clock));
    QCOMPARE(dataLines(paths.capturePath).size(), 11);
    QCOMPARE(dataLines(paths.csvPath).size(), 12);

    // The link falls silent: the timer writes the last frames.
    clock.advance(10);
    files.TelemetryFrame(1, d.table, momentNow(clock));
    files.flushIfDue();
    QCOMPARE(dataLines(paths.capturePath).size(), 11);
    clock.advance(1000);
    files.flushIfDue();
    QCOMPARE(dataLines(paths.capturePath).size(), 12);
    files.stop();
}

void RecordingFilesTest::csvRows_data() {
    QTest::addColumn<unsigned>("sig");
    QTest::addColumn<unsigned>("aver");
    QTest::addColumn<unsigned>("flags"); // pp, mp, bp in bits 2..4 of the Signal frame's B
    QTest::addColumn<unsigned>("state");
    QTest::addColumn<QString>("expected"); // the row after its two time columns
    QTest::newRow("quiet") << 341u << 341u << 0u << 0u
                           << "0.00,26.56,-26.56,-39.06,0,0,0,0,0,0,Норма";
    QTest::newRow("alarm, ПП excess")
        << 512u << 341u << 0x04u << 1u << "50.15,26.56,-26.56,-39.06,1,0,1,0,0,1,Тревога";
    QTest::newRow("fault, МП and БП below")
        << 170u << 341u << 0x18u << 3u << "-50.15,26.56,-26.56,-39.06,0,1,0,1,1,3,Неисправность";
    QTest::newRow("no average level: no signal")
        << 300u << 0u << 0u << 0u << ",26.56,-26.56,-39.06,0,0,0,0,0,0,Норма";
}

// A row per Signal message: ready for a spreadsheet (point decimals, signed thresholds, flags
// as 0/1), and read back by the report as written.
void RecordingFilesTest::csvRows() {
    QFETCH(unsigned, sig);
    QFETCH(unsigned, aver);
    QFETCH(unsigned, flags);
    QFETCH(unsigned, state);
    QFETCH(QString, expected);
    Detector d;
    d.store(3, 10, 3 << 5 | 10); // ПП and МП code 10
    d.store(4, 0, 4 << 5 | 10);  // БП code 10
    d.store(2, std::uint8_t(aver), std::uint8_t(2 << 5 | state << 2 | aver >> 8));
    d.store(1, std::uint8_t(sig), std::uint8_t(1 << 5 | flags | sig >> 8));
    const SignalRow row = signalcsv::RowOf(1234, d.table, d.tables);
    QByteArray line;
    signalcsv::AppendLine(line, row, QTime(0, 0, 0, 734).msecsSinceStartOfDay());
    QCOMPARE(QString::fromUtf8(line), "1234,00:00:00.734," + expected + "\n");

    const auto back = signalcsv::ParseLine(line);
    QVERIFY(back.has_value());
    QCOMPARE(back->ms, row.ms);
    QCOMPARE(back->signalPercent.has_value(), row.signalPercent.has_value());
    QCOMPARE(back->alarm, row.alarm);
    QCOMPARE(back->fault, row.fault);
    QCOMPARE(back->mpExcess, row.mpExcess);
    QCOMPARE(back->mpPercent, -26.56);
    QVERIFY(!signalcsv::ParseLine(signalcsv::Head()).has_value());
    QCOMPARE(signalcsv::Head().left(3), QByteArray("\xEF\xBB\xBF"));
}

// A full disk (/dev/full answers every write with "no space") and a folder that is gone: each
// file is reported once with its path and reason, the other file and the recording go on.
void RecordingFilesTest::aFailedFileIsReportedOnceAndTheRecordingGoesOn() {
    AppendingFile full;
    QVERIFY(!full.open(QStringLiteral("/dev/full"), "head\n", StartMs));
    QVERIFY(full.failed());
    QVERIFY2(!full.error().isEmpty(), "a reason is given");
    full.pending() += "more\n";
    QVERIFY(!full.flush(StartMs + 5000)); // given up: nothing more is tried

    QTemporaryDir dir;
    ManualClock clock(StartMs);
    Detector d;
    RecordingFiles files(clock);
    files.setDetector(&d.table, &d.tables, nullptr, [] { return true; });
    const QString gone = dir.filePath(QStringLiteral("gone"));
    QVERIFY(!files.start(gone, QDateTime::fromMSecsSinceEpoch(StartMs), StartMs));
    QVERIFY(files.isRunning());
    const QList<RecordingFiles::Failure> failures = files.takeFailures();
    QCOMPARE(failures.size(), 2);
    QVERIFY(failures[0].path.startsWith(gone));
    QVERIFY(!failures[0].reason.isEmpty());
    d.store(1, 0x55, 0x20);
    clock.advance(2000);
    files.TelemetryFrame(1, d.table, momentNow(clock));
    QVERIFY(files.flushIfDue());
    QVERIFY(files.takeFailures().isEmpty());
    QCOMPARE(files.stop().frames, 0); // the capture holds nothing
}

void RecordingFilesTest::captureReaderRefusesADamagedFile_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    const QString head = QStringLiteral("# VelmoraTuner capture 1\n");
    QTest::newRow("cut line") << head + "0 00 21 55 76\n12 00 21\n"
                              << "line 3";
    QTest::newRow("not hex") << head + "0 00 21 55 7G\n"
                             << "line 2";
    QTest::newRow("time goes back") << head + "50 00 21 55 76\n40 00 21 55 76\n"
                                    << "line 3";
    QTest::newRow("no frames") << head + "# nothing\n"
                               << "no frames";
}

void RecordingFilesTest::captureReaderRefusesADamagedFile() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    QVERIFY(SimCaptureReplay::isCapture(text));
    const SimInpReplay::Result r = SimCaptureReplay::parse(text);
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
    QVERIFY(r.chunks.isEmpty());
}

// Thousands of rows become at most two points a slice, the highest and lowest kept; alarm and
// fault runs become spans from their first row to the first row after them.
void RecordingFilesTest::chartKeepsPeaksAndSpans() {
    QList<SignalRow> rows;
    for (int i = 0; i < 10000; ++i) {
        SignalRow r;
        r.ms = i * 10;
        r.signalPercent = (i == 4321) ? 250.0 : (i == 777 ? -90.0 : (i % 7) - 3.0);
        r.ppPercent = i < 5000 ? 26.6 : 30.0;
        r.mpPercent = -26.6;
        r.bpPercent = -39.1;
        r.alarm = i >= 2000 && i < 2100;
        r.fault = i >= 9990;
        rows << r;
    }
    const ReportPlotData p = PlotDataOf(rows, 100);
    QVERIFY(p.signal.size() <= 2 * 2 * 100); // a low and a high in each of at most 200 slices
    QCOMPARE(*std::max_element(p.signal.begin(), p.signal.end()), 250.0);
    QCOMPARE(*std::min_element(p.signal.begin(), p.signal.end()), -90.0);
    QVERIFY(std::is_sorted(p.t.begin(), p.t.end()));
    QCOMPARE(p.thresholdT, (QList<double>{0.0, 50.0, 99.99}));
    QCOMPARE(p.pp, (QList<double>{26.6, 30.0, 30.0}));
    QCOMPARE(p.alarms.size(), 1);
    QCOMPARE(p.alarms[0].from, 20.0);
    QCOMPARE(p.alarms[0].to, 21.0);
    QCOMPARE(p.faults.size(), 1);
    QCOMPARE(p.faults[0].to, 99.99);
    QCOMPARE(p.endSeconds, 99.99);
}

QTEST_GUILESS_MAIN(RecordingFilesTest)
#include "tst_recording_files.moc"
