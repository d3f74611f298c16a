/*
 * Tests that frames handed to ChunkWriter come back whole from ChunkSetReader, across several gzip
 * chunk files and through damage to them. lineFrames builds a frame stream, writeChunks drives the
 * writer with periodic flushes, and readAll reads a whole set through any one chunk's path. The
 * tests check the exact bytes of one block and its byte-at-a-time parse, the chunks' closing
 * records against the files on disk, files cut at or just past a flush, and that a damaged set's
 * error text names the file or the problem.
 */
#include "capture/ChunkSet.h"
#include "capture/ChunkWriter.h"
#include "capture/CompactCapture.h"

#include "TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

namespace {

// chunkPath builds file names from this stamp, and writeChunks hands the writer the same text, so
// the files it writes are found by name.
constexpr char Stamp[] = "2026-12-13 22'00'00.125";

// A stream like the detector's: a Signal frame, then one frame of the cycle, every 0.7 ms.
QList<CapturedFrame> lineFrames(int count, qint64 firstMs = 0) {
    QList<CapturedFrame> frames;
    for (int i = 0; i < count; ++i) {
        const bool signal = i % 2 == 0;
        // Even indices give frames whose bytes change with i: A steps through nine values, and the
        // low bit of B flips every 128 frames. Odd indices repeat one fixed pair.
        const std::uint8_t B = signal ? std::uint8_t(0x20 | (i >> 7 & 1)) : std::uint8_t(0x41);
        const std::uint8_t A = signal ? std::uint8_t(0x50 + i % 9) : std::uint8_t(0x55);
        // Integer arithmetic: i = 1 and i = 2 give 0 and 1 ms, and frame 8999 lands at 6299 ms, so
        // neighbouring frames can share a millisecond.
        frames.append({firstMs + qint64(i) * 7 / 10, A, B});
    }
    return frames;
}

QByteArray gunzip(const QByteArray& packed) {
    z_stream z{};
    // A window of 15 + 16 makes zlib expect a gzip wrapper instead of a raw zlib stream.
    inflateInit2(&z, 15 + 16);
    QByteArray out(int(packed.size()) * 40 + 1024, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = uInt(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // A single inflate call fills at most the buffer; the callers only look at the start of the
    // output.
    inflate(&z, Z_SYNC_FLUSH);
    out.resize(out.size() - qsizetype(z.avail_out));
    inflateEnd(&z);
    return out;
}

// Pairs the frames that were written with the writer's records of the chunks it closed.
struct Written {
    QList<CapturedFrame> frames;
    QList<ClosedChunk> closed;
};

// Writes `frames` as an observation's chunks of `spanMs`, flushing after every `perFlush`.
Written writeChunks(const QString& folder, const QList<CapturedFrame>& frames, qint64 spanMs,
                    int perFlush = 500) {
    ChunkWriter writer;
    ChunkWriter::Start start;
    start.folder = folder;
    start.startStamp = QString::fromUtf8(Stamp);
    start.spanMs = spanMs;
    writer.start(start, [] { return QStringLiteral("2026-12-13 22'00'00.125"); });
    Written w;
    for (int i = 0; i < frames.size(); ++i) {
        writer.addFrame(frames[i].ms, frames[i].A, frames[i].B);
        if ((i + 1) % perFlush == 0)
            writer.flush();
    }
    writer.stop();
    w.frames = frames;
    // Taken after stop(): the callers expect the last, short chunk among these records.
    w.closed = writer.takeClosed();
    return w;
}

// Opens the set through whichever chunk path it is given and calls read() until it returns false.
// The error and the list of cut chunks are filled in even when open() fails.
QList<CapturedFrame> readAll(const QString& anyChunk, QString* error = nullptr,
                             QStringList* cut = nullptr) {
    ChunkSetReader reader;
    QList<CapturedFrame> frames;
    if (reader.open(anyChunk))
        while (reader.read(frames)) {
        }
    if (error)
        *error = reader.error();
    if (cut)
        *cut = reader.cutChunks();
    return frames;
}

QString chunkPath(const QString& folder, int number) {
    return QDir(folder).filePath(compactcapture::ChunkName(QString::fromUtf8(Stamp), number));
}

} // namespace

class TestCompactCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void blockBytesAsDocumented();
    void chunksReadBackAsOneCapture();
    void powerCutKeepsWholeBlocks();
    void damagedSetsAreRefusedNamingTheFile_data();
    void damagedSetsAreRefusedNamingTheFile();
};

// The bytes of a block, spelt out from the format's description: count, first time, steps,
// the high bytes, the Signal frames' low bytes, then the others'.
void TestCompactCapture::blockBytesAsDocumented() {
    const QList<CapturedFrame> frames{
        {300, 0x55, 0x21}, {300, 0x0F, 0x04}, {301, 0x56, 0x21}, {429, 0x55, 0x41}};
    QByteArray block;
    compactcapture::AppendBlock(block, frames.constData(), int(frames.size()));
    // The whole block is compared byte for byte with the expected text.
    QCOMPARE(block.toHex(' '), QByteArray("46 04 ac 02 00 01 80 01 21 04 21 41 55 56 0f 55"));

    compactcapture::ChunkParser parser;
    compactcapture::Head head;
    head.start = QString::fromUtf8(Stamp);
    // The head text goes in first, the order in which it comes in a chunk file.
    parser.feed(compactcapture::HeadText(head));
    QList<CapturedFrame> parsed;
    // Handed a byte at a time, every record waits until it is whole.
    QByteArray end;
    // The end record is given 4, which matches the four frames in the block.
    compactcapture::AppendEnd(end, 4);
    for (char byte : block + end) {
        parser.feed(QByteArrayView(&byte, 1));
        // A part-record must not count as an error: parse() has to succeed after every single
        // byte.
        QVERIFY2(parser.parse(parsed), qPrintable(parser.error()));
    }
    QCOMPARE(parsed, frames);
    QCOMPARE(parser.state(), compactcapture::ChunkParser::State::Ended);
    QCOMPARE(parser.head().start, QString::fromUtf8(Stamp));
}

void TestCompactCapture::chunksReadBackAsOneCapture() {
    QTemporaryDir dir;
    // 9000 frames over 6.3 s in chunks of 2 s: four chunks, the last one short.
    const Written w = writeChunks(dir.path(), lineFrames(9000), 2000);
    // The times run from 0 to 6299 ms. Chunks of 2000 ms give 0–1999, 2000–3999, 4000–5999 and a
    // short 6000–6299.
    QCOMPARE(w.closed.size(), 4);
    for (int i = 0; i < w.closed.size(); ++i) {
        const ClosedChunk& c = w.closed[i];
        QCOMPARE(c.number, i + 1);
        // Numbers start at 1 and each chunk starts at a multiple of the span: chunk 3 starts at
        // 4000 ms.
        QCOMPARE(c.fromMs, qint64(i) * 2000);
        QVERIFY2(c.checked, qPrintable(c.problem));
        const QByteArray file = readFile(chunkPath(dir.path(), c.number));
        // The closing record's length and SHA-256 hex digest must match the file actually on disk.
        QCOMPARE(c.bytes, qint64(file.size()));
        QCOMPARE(c.sha256.toLatin1(),
                 QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex());
    }
    // Any gzip tool unpacks a chunk: its head is text.
    const QByteArray second = gunzip(readFile(chunkPath(dir.path(), 2)));
    QVERIFY(second.startsWith("VelmoraTuner capture 2\nstart 2026-12-13 22'00'00.125\nchunk 2\n"
                              "segment 1\nfrom-ms 2000\n"));

    QString error;
    // Opened through chunk 3, the reader still returns all 9000 frames from chunk 1 on, in order.
    QCOMPARE(readAll(chunkPath(dir.path(), 3), &error), w.frames);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// The machine stops while a chunk is written: cut the file anywhere, and every block flushed
// before the cut is read, the rest of that chunk is not, and no fault is reported.
void TestCompactCapture::powerCutKeepsWholeBlocks() {
    QTemporaryDir dir;
    const QList<CapturedFrame> frames = lineFrames(3000);
    ChunkWriter writer;
    ChunkWriter::Start start;
    start.folder = dir.path();
    start.startStamp = QString::fromUtf8(Stamp);
    // No span is set here. cutPath names chunk 1, and the reads below expect every flushed frame
    // to come from it.
    writer.start(start, {});
    QList<qint64> synced; // file length after each flushed block of 500 frames
    for (int i = 0; i < frames.size(); ++i) {
        writer.addFrame(frames[i].ms, frames[i].A, frames[i].B);
        if ((i + 1) % 500 == 0) {
            writer.flush();
            synced << writer.bytesOnDisk();
        }
    }
    // Read before stop(), so the copy ends where the sixth and last flush left the file.
    const QByteArray whole = readFile(writer.path());
    writer.stop();
    const QString cutPath = chunkPath(dir.path(), 1);
    for (int k = 0; k < synced.size(); ++k) {
        // Cut just at a flush, and inside the block after it.
        for (qint64 length : {synced[k], synced[k] + (k + 1 < synced.size() ? 7 : 0)}) {
            writeFile(cutPath, whole.left(length));
            QString error;
            QStringList cut;
            const QList<CapturedFrame> read = readAll(cutPath, &error, &cut);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // At k = 1, both synced[1] and synced[1] + 7 must give frames 0–999, the first two
            // flushed blocks.
            QCOMPARE(read, frames.mid(0, (k + 1) * 500));
            // Only the file name is listed, not the folder.
            QCOMPARE(cut, QStringList{QFileInfo(cutPath).fileName()});
        }
    }
}

void TestCompactCapture::damagedSetsAreRefusedNamingTheFile_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("expected");
    // Each expected value is a fragment that must appear in the error text: either the damaged
    // file's name or a phrase of the message.
    QTest::newRow("a chunk missing") << "remove 2"
                                     << "нет части";
    QTest::newRow("packed bytes changed") << "flip 1"
                                          << "Кадры 0001.cap.gz";
    QTest::newRow("another observation's chunk") << "foreign 2"
                                                 << "другую запись";
    QTest::newRow("not a chunk at all") << "text 1"
                                        << "Кадры 0001.cap.gz";
}

void TestCompactCapture::damagedSetsAreRefusedNamingTheFile() {
    QFETCH(QString, damage);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    writeChunks(dir.path(), lineFrames(9000), 2000);
    // Each damage row has two words: the action, then the number of the chunk it acts on.
    const QStringList what = damage.split(QLatin1Char(' '));
    const QString path = chunkPath(dir.path(), what[1].toInt());
    if (what[0] == QLatin1String("remove")) {
        QVERIFY(QFile::remove(path));
    } else if (what[0] == QLatin1String("flip")) {
        QByteArray bytes = readFile(path);
        // XOR with 0x5A changes one byte in the middle of the packed data.
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5A);
        writeFile(path, bytes);
    } else if (what[0] == QLatin1String("foreign")) {
        QTemporaryDir other;
        ChunkWriter writer;
        ChunkWriter::Start start;
        start.folder = other.path();
        start.startStamp = QStringLiteral("2026-12-14 08'00'00.000");
        // A one-frame observation with another stamp, numbered from 2. Its chunk 2 is copied in
        // under this set's file name, so the name fits but the contents do not.
        start.firstNumber = 2;
        writer.start(start, {});
        writer.addFrame(5000, 0x55, 0x21);
        writer.stop();
        QFile::remove(path);
        QVERIFY(QFile::copy(
            QDir(other.path()).filePath(compactcapture::ChunkName(start.startStamp, 2)), path));
    } else {
        writeFile(path, "# VelmoraTuner capture 1\n0 00 21 55 76\n");
    }
    QString error;
    // Always read through chunk 3, which no row damages, so each error comes from the reader
    // walking the set.
    readAll(chunkPath(dir.path(), 3), &error);
    QVERIFY2(error.contains(expected), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestCompactCapture)
#include "tst_compact_capture.moc"
