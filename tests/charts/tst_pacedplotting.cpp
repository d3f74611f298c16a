// A line read in paces (the port wakes the program once about 20 ms of telemetry is waiting)
// against the same line read frame by frame, as every arrival was read before reads were
// paced: the oscillogram plots the same messages at every plotting rate, and a recording's
// capture and CSV give every frame the time it came, not the time of its read.

#include "DetectorFrames.h"
#include "SessionRig.h"
#include "TestFiles.h"
#include "charts/RangeChartModel.h"
#include "pages/PropertiesLogic.h"
#include "recording/RecordingControl.h"

#include <QtTest>

namespace {

// The lines of a text file that are not comments.
QStringList dataLines(const QString& path) {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(readFile(path)).split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith('#'))
            lines << line;
    return lines;
}

// The test's detector: one byte a `byteMs` milliseconds, a frame every four bytes, Signal and
// another message by turns; every Signal has a level of its own, so each point tells which
// message it is. Byte j has come once (j + 1) * byteMs have passed.
struct Line {
    qint64 byteMs = 1;
    QByteArray bytes;

    Line(qint64 byteMs, int frames) : byteMs(byteMs) {
        const unsigned others[] = {2, 3, 4, 5, 6, 7, 0};
        for (int i = 0; i < frames; ++i) {
            if (i % 2 == 0)
                bytes += telemetryFrame(1, unsigned(300 + i / 2 % 700) & 0xFF,
                                        unsigned(300 + i / 2 % 700) >> 8);
            else if (others[i / 2 % 7] == 2)
                bytes += telemetryFrame(2, 0x90, 0x01); // average level 400, normal mode
            else
                bytes += telemetryFrame(others[i / 2 % 7], 0x05, 0x01);
        }
    }
    qint64 arrivalMs(qint64 byte) const { return (byte + 1) * byteMs; }
};

// How the port hands the line over: every `wakeBytes` bytes, each read at the moment its newest
// byte comes; frame by frame until `pacedFromMs`, as the program reads before it has measured
// the line's rate.
struct Reading {
    qint64 wakeBytes = 4;
    qint64 pacedFromMs = 0;
};

// Hands `line` to the session as `reading` says, the line starting `startMs` on the monotonic
// clock.
void feed(SessionRig& rig, const Line& line, const Reading& reading, qint64 startMs) {
    qint64 read = 0;
    while (read < line.bytes.size()) {
        const bool paced = line.arrivalMs(read) >= reading.pacedFromMs;
        const qint64 end =
            std::min<qint64>(line.bytes.size(), read + (paced ? reading.wakeBytes : 4));
        rig.clock.advance(startMs + line.arrivalMs(end - 1) - rig.clock.nowMs());
        rig.feed(line.bytes.mid(read, end - read));
        read = end;
    }
}

// The session fed by `line` as `reading` says, its judged Signal messages offered to an
// oscillogram at `rate` points a second; the levels of the points, in order.
QList<double> plotted(const Line& line, const Reading& reading, int rate) {
    SessionRig rig;
    RangeChartModel model(rig.session->telemetry(), rig.session->scaleTables(), rig.clock);
    model.scale().setSamplesPerSec(rate);
    QList<double> levels;
    QObject::connect(rig.session.get(), &DetectorSession::signalJudged, rig.session.get(),
                     [&](const SignalVerdict& verdict) {
                         if (model.UpdateRangeChart(verdict) == RangeChartModel::Update::Plotted)
                             levels << model.SignalPercent();
                     });
    feed(rig, line, reading, rig.clock.nowMs());
    return levels;
}

// The port waits for what the line brings in 20 ms, once it has measured the line's rate.
Reading pacedAt(qint64 byteMs) {
    return {20 / byteMs, 300};
}

} // namespace

class PacedPlottingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyRatePlotsWhatFrameByFrameReadingPlotted_data();
    void everyRatePlotsWhatFrameByFrameReadingPlotted();
    void recordingTimesAreTheFramesOwn();
};

void PacedPlottingTest::everyRatePlotsWhatFrameByFrameReadingPlotted_data() {
    QTest::addColumn<qint64>("byteMs");
    QTest::addColumn<int>("rate");
    for (qint64 byteMs : {1, 2}) {
        for (const QString& item : SelectFilterItems()) {
            // A Signal every 8 ms (the reads, 20 bytes, end inside frames) or every 16 ms.
            QTest::addRow("Signal every %d ms, %s a second", int(8 * byteMs), qPrintable(item))
                << byteMs << item.toInt();
        }
    }
}

void PacedPlottingTest::everyRatePlotsWhatFrameByFrameReadingPlotted() {
    QFETCH(qint64, byteMs);
    QFETCH(int, rate);
    const Line line(byteMs, 3000);
    const QList<double> frameByFrame = plotted(line, Reading{4, 0}, rate);
    const QList<double> paced = plotted(line, pacedAt(byteMs), rate);
    QVERIFY(!frameByFrame.isEmpty());
    QCOMPARE(paced.size(), frameByFrame.size());
    QCOMPARE(paced, frameByFrame);
}

// Through the session into a recording: the capture's millisecond column and the CSV's two
// time columns give each frame of a paced read the moment it came; the wall clock, stepped away
// from the monotonic count before the start, names the rows by its own reading.
void PacedPlottingTest::recordingTimesAreTheFramesOwn() {
    constexpr qint64 LineStartMs = 50;
    SessionRig rig;
    rig.clock.stepWall(-90 * 60'000);
    const Line line(1, 200);
    // A detector must be known to the recording; it came, frame by frame, before the start.
    DetectorReport report;
    rig.feed(telemetryCycle(report));
    RecordingControl& recording = rig.session->recording();
    recording.start();
    QVERIFY(recording.isRecording());
    const qint64 startMs = rig.clock.nowMs();
    const qint64 startWallMs = rig.clock.wallMs();
    // The line starts 50 ms later (the detector was quiet meanwhile).
    feed(rig, line, pacedAt(1), startMs + LineStartMs);
    recording.stop();
    const QString capturePath = recording.recorder().lastReport().capturePath;
    const QString csvPath = recording.recorder().lastReport().csvPath;

    // Every frame: the line's start and the arrival of its last byte.
    const QStringList capture = dataLines(capturePath);
    QCOMPARE(capture.size(), 200);
    for (int k = 0; k < 200; ++k)
        QCOMPARE(capture[k].section(QLatin1Char(' '), 0, 0).toLongLong(),
                 LineStartMs + line.arrivalMs(4 * k + 3));
    QStringList rows = dataLines(csvPath);
    QCOMPARE(rows.size(), 1 + 100); // the header, a row per Signal
    rows.removeFirst();
    for (int k = 0; k < 100; ++k) {
        const qint64 ms = LineStartMs + line.arrivalMs(8 * k + 3);
        QCOMPARE(rows[k].section(QLatin1Char(','), 0, 0).toLongLong(), ms);
        QCOMPARE(rows[k].section(QLatin1Char(','), 1, 1),
                 QDateTime::fromMSecsSinceEpoch(startWallMs + ms).toString("hh:mm:ss.zzz"));
    }
}

QTEST_GUILESS_MAIN(PacedPlottingTest)
#include "tst_pacedplotting.moc"
