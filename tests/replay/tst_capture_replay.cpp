/*
 * Checks the text capture parser and the replay channel that hands a capture's frames back as
 * received bytes. parseCapture turns text into frame offsets, their bytes and the start stamp, or
 * into an error with no frames at all. ReplayChannel takes those frames, or a chunk source from
 * OpenCaptureSource, together with a clock and a speed. After start() it releases each frame once
 * the clock has moved by the frame's offset divided by the speed, and it reports framesRead, atEnd
 * and the finished signal. Most tests drive a ManualClock so every due time is exact, and one runs
 * on the system clock and waits for bytesArrived.
 */
#include "capture/ChunkWriter.h"
#include "common/Clock.h"
#include "replay/CaptureReplay.h"
#include "replay/CaptureSource.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QSignalSpy>
#include <QTest>

namespace {

// Capture shared by several tests: a header, a start stamp and four frames, each an offset in ms
// followed by four hex bytes. The CRLF ending, the blank line and the comment between frames must
// all be passed over. Two frames share offset 0 and the last is at 400 ms.
const QByteArray kCapture = "# VelmoraTuner capture 1\n"
                            "# start 2024-05-01 12'34'56.789\n"
                            "0 00 21 55 76\n"
                            "0 00 41 55 96\r\n"
                            "11 00 62 0A 6C\n"
                            "\n"
                            "# a comment between frames\n"
                            "400 00 21 56 77\n";

// Reads whatever is due into a 4096-byte buffer and trims it to the count read, so an empty result
// means no frame was due.
QByteArray readAll(ReplayChannel& channel) {
    QByteArray bytes(4096, '\0');
    const qint64 n = channel.read(bytes.data(), bytes.size());
    bytes.resize(n);
    return bytes;
}

} // namespace

// A capture read back and played through the link's channel interface, on a manual clock.
class TestCaptureReplay : public QObject {
    Q_OBJECT

private slots:
    void parsesFramesAndStart();
    void rejectsDamagedFiles_data();
    void rejectsDamagedFiles();
    void playsAtTheRecordedPace_data();
    void playsAtTheRecordedPace();
    void readsInAnyChunking();
    void sendsNothing();
    void wakesTheReaderAndEnds();
    void playsAnObservationsChunksAsOne();
};

void TestCaptureReplay::parsesFramesAndStart() {
    const CaptureFrames frames = parseCapture(kCapture);
    QVERIFY2(frames.error.isEmpty(), qPrintable(frames.error));
    // Offsets are kept as written and in file order, duplicates included.
    QCOMPARE(frames.offsetsMs, (QList<qint64>{0, 0, 11, 400}));
    // The bytes of all frames joined in order; toHex gives lowercase digits.
    QCOMPARE(frames.bytes.toHex(' '),
             QByteArray("00 21 55 76 00 41 55 96 00 62 0a 6c 00 21 56 77"));
    QCOMPARE(frames.start, QStringLiteral("2024-05-01 12'34'56.789"));
}

void TestCaptureReplay::rejectsDamagedFiles_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("errorPart");
    const QByteArray head = "# VelmoraTuner capture 1\n";
    QTest::newRow("not a capture")
        << QByteArray("12:00:00.000  Inp: 00 21 55 76\n") << "не является записью кадров";
    QTest::newRow("no frames") << head + "# start x\n"
                               << "нет ни одного кадра";
    QTest::newRow("time goes back") << head + "5 00 21 55 76\n4 00 21 55 76\n"
                                    << "строка 3";
    QTest::newRow("three bytes") << head + "5 00 21 55\n"
                                 << "строка 2";
    QTest::newRow("not hex") << head + "5 00 2G 55 76\n"
                             << "строка 2";
    QTest::newRow("byte of three digits") << head + "5 00 021 55 76\n"
                                          << "строка 2";
    QTest::newRow("negative time") << head + "-1 00 21 55 76\n"
                                   << "строка 2";
}

void TestCaptureReplay::rejectsDamagedFiles() {
    QFETCH(QByteArray, text);
    QFETCH(QString, errorPart);
    const CaptureFrames frames = parseCapture(text);
    // Each row only needs its fragment to appear somewhere in the error text.
    QVERIFY2(frames.error.contains(errorPart), qPrintable(frames.error));
    // Nothing of a damaged file is played.
    QCOMPARE(frames.frameCount(), 0);
    QVERIFY(frames.bytes.isEmpty());
}

void TestCaptureReplay::playsAtTheRecordedPace_data() {
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("lastFrameMs");
    QTest::newRow("as recorded") << 1.0 << qint64(400);
    // The last frame, recorded at 400 ms, is due at 400 / 4 = 100 ms at four times the speed.
    QTest::newRow("four times faster") << 4.0 << qint64(100);
}

void TestCaptureReplay::playsAtTheRecordedPace() {
    QFETCH(double, speed);
    QFETCH(qint64, lastFrameMs);
    ManualClock clock(5'000);
    ReplayChannel channel(clock, parseCapture(kCapture), speed);
    QCOMPARE(channel.bytesAvailable(), 0); // not before start()
    // Due times are measured from the clock reading at start(), so it is kept here.
    const qint64 startMs = clock.nowMs();
    channel.start();
    // Both frames of time 0 at once, the third only when its time has come.
    QCOMPARE(readAll(channel).toHex(' '), QByteArray("00 21 55 76 00 41 55 96"));
    // The frame at 11 ms is due after 11 ms at speed 1 and after ceil(2.75) = 3 ms at speed 4. One
    // ms short of that leaves nothing readable, and the next ms releases it.
    clock.advance(qint64(std::ceil(11 / speed)) - 1);
    QCOMPARE(channel.bytesAvailable(), 0);
    clock.advance(1);
    QCOMPARE(readAll(channel).toHex(' '), QByteArray("00 62 0a 6c"));
    // Moves the clock to 1 ms before the last frame is due: startMs + 399 at speed 1, startMs + 99
    // at speed 4.
    clock.advance(startMs + lastFrameMs - 1 - clock.nowMs());
    QCOMPARE(channel.bytesAvailable(), 0);
    QVERIFY(!channel.atEnd());
    clock.advance(1);
    QCOMPARE(readAll(channel).toHex(' '), QByteArray("00 21 56 77"));
    QVERIFY(channel.atEnd());
    // All four frames have been handed out.
    QCOMPARE(channel.framesRead(), 4);
}

void TestCaptureReplay::readsInAnyChunking() {
    ManualClock clock;
    ReplayChannel channel(clock, parseCapture(kCapture), 1.0);
    channel.start();
    // After 1000 ms every frame of kCapture (the last at 400 ms) is due.
    clock.advance(1'000);
    QByteArray all;
    char byte = 0;
    while (channel.read(&byte, 1) == 1)
        all.append(byte);
    QCOMPARE(all, parseCapture(kCapture).bytes);
    // A null buffer and a zero length both give 0 rather than bytes.
    QCOMPARE(channel.read(nullptr, 5), 0);
    QCOMPARE(channel.read(&byte, 0), 0);
}

void TestCaptureReplay::sendsNothing() {
    ManualClock clock;
    ReplayChannel channel(clock, parseCapture(kCapture), 1.0);
    channel.start();
    // A command frame is taken by nobody: the send step sees 0 bytes sent.
    QCOMPARE(channel.write("\x2C\xF4\xA0", 3), 0);
    QCOMPARE(channel.bytesHeldBack(), 3);
    // And it does not come back as received bytes either.
    QCOMPARE(readAll(channel).size(), 8);
}

void TestCaptureReplay::wakesTheReaderAndEnds() {
    // The real clock: the channel's own timer says when frames have become readable.
    const QByteArray capture = "# VelmoraTuner capture 1\n0 00 21 55 76\n30 00 41 55 96\n"
                               "60 00 62 0A 6C\n";
    // Frames at 0, 30 and 60 ms, on the real clock.
    ReplayChannel channel(SystemClock::instance(), parseCapture(capture), 1.0);
    QSignalSpy arrived(&channel, &ReplayChannel::bytesArrived);
    QSignalSpy finished(&channel, &ReplayChannel::finished);
    QByteArray received;
    // Each wake drains what is due, so received reaches 3 × 4 = 12 bytes.
    connect(&channel, &ReplayChannel::bytesArrived, this, [&] { received += readAll(channel); });
    channel.start();
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 12, 5'000);
    QTRY_COMPARE(finished.size(), 1);
    // The frames have three distinct due times, so at least three wakes are expected.
    QVERIFY(arrived.size() >= 3);
    QCOMPARE(received, parseCapture(capture).bytes);
}

// Chunks of an observation stream through the channel as one capture, read in any pieces at a
// fast pace; a jump leaves out exactly the frames before its time.
void TestCaptureReplay::playsAnObservationsChunksAsOne() {
    QTemporaryDir dir;
    ChunkWriter writer;
    ChunkWriter::Start start;
    start.folder = dir.path();
    start.startStamp = QStringLiteral("2026-12-13 22'00'00.000");
    // 20 s chunks, so the roughly 70 s written spread over several chunks.
    start.spanMs = 20'000; // short chunks: the replay crosses a few
    writer.start(start, {});
    QByteArray expected;
    constexpr int Frames = 100'000; // 70 s of a saturated line
    for (int i = 0; i < Frames; ++i) {
        // B alternates between 0x21 and 0x41, and A cycles through 0x50..0x56.
        const std::uint8_t B = i % 2 ? 0x41 : 0x21, A = std::uint8_t(0x50 + i % 7);
        // Integer times i * 7 / 10: i = 1, 2, 3 give 0, 1, 2 ms, and the last frame falls at 69999
        // ms.
        writer.addFrame(qint64(i) * 7 / 10, A, B);
        // The expected frame layout puts B before A, with the low byte of A + B last.
        const char frame[4] = {0, char(B), char(A), char(std::uint8_t(A + B))};
        expected.append(frame, 4);
    }
    writer.stop();
    QString problem;
    // Opened through the name ChunkName gives for 2, yet every frame from the first is expected
    // back.
    auto source = OpenCaptureSource(
        QDir(dir.path()).filePath(compactcapture::ChunkName(start.startStamp, 2)), &problem);
    QVERIFY2(source, qPrintable(problem));
    ManualClock clock;
    // At 64 times the speed, the 70 s take about 1094 ms of the manual clock, some 55 steps of 20
    // ms.
    ReplayChannel channel(clock, std::move(source), 64.0);
    // A chunked source reports -1, since its frame count is not known up front.
    QCOMPARE(channel.frameCount(), -1);
    channel.start();
    QByteArray played;
    QByteArray buffer(1000, '\0');
    while (!channel.atEnd()) {
        clock.advance(20);
        // bounded(1, 1000) gives a piece size from 1 to 999 bytes.
        const int want = int(QRandomGenerator::global()->bounded(1, 1000));
        const qint64 n = channel.read(buffer.data(), want);
        QVERIFY(n <= want);
        played.append(buffer.constData(), n);
        // Drains whatever remains due so that no bytes are left behind when the clock moves on.
        while (channel.bytesAvailable() > 0) {
            const qint64 m = channel.read(buffer.data(), buffer.size());
            played.append(buffer.constData(), m);
        }
    }
    QCOMPARE(played.size(), expected.size());
    QCOMPARE(played, expected);
    QVERIFY(channel.error().isEmpty());

    // From the 30th second on: the first frame due is the first at or after it.
    auto again = OpenCaptureSource(
        QDir(dir.path()).filePath(compactcapture::ChunkName(start.startStamp, 1)), &problem);
    ReplayChannel jumping(clock, std::move(again), 1.0);
    jumping.start();
    jumping.skipTo(30'000);
    QByteArray first(4, '\0');
    QCOMPARE(jumping.read(first.data(), 4), 4);
    // (300000 + 6) / 7 = 42858, and 42858 * 7 / 10 = 30000, while 42857 gives 29999.
    const int index = (30'000 * 10 + 6) / 7; // the first i with i * 7 / 10 >= 30000
    QCOMPARE(first, expected.mid(qsizetype(index) * 4, 4));
    // After one frame is read, the position is the next frame's time: 42859 * 7 / 10 = 30001.
    QCOMPARE(jumping.positionMs(), qint64(index + 1) * 7 / 10);
}

QTEST_GUILESS_MAIN(TestCaptureReplay)
#include "tst_capture_replay.moc"
