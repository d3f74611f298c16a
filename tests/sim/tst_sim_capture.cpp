// The compact capture of an observation as the simulator writes and reads it: its bytes
// checked by hand against the format's description, what a power cut leaves readable, the
// faults a reader refuses, and a set of chunks read (and replayed) in order.

#include "SimCompactCapture.h"
#include "SimTestLine.h"
#include "SimulatedDetector.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

using simcapture::Frame;

namespace {

const QDateTime kStart(QDate(2026, 12, 13), QTime(22, 0, 0, 125));
const QString kStamp = QStringLiteral("2026-12-13 22'00'00.125");

// Unpacks a gzip stream with zlib as any tool would; `complete` says whether its trailer
// was reached and checked. Whatever unpacks before a cut or damage is returned.
QByteArray gunzip(const QByteArray& packed, bool* complete = nullptr) {
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = uInt(packed.size());
    QByteArray out;
    char buffer[65536];
    int result = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_SYNC_FLUSH);
        out.append(buffer, int(sizeof buffer - z.avail_out));
    } while (result == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
    inflateEnd(&z);
    if (complete)
        *complete = result == Z_STREAM_END;
    return out;
}

QByteArray gzip(const QByteArray& plain) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(plain.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString head(int chunk = 1, qint64 fromMs = 0) {
    return QStringLiteral("VelmoraTuner capture 2\nstart %1\nchunk %2\nsegment 1\nfrom-ms %3\n"
                          "opened %4\n\n")
        .arg(kStamp)
        .arg(chunk)
        .arg(fromMs)
        .arg(simcapture::stampOf(kStart.addMSecs(fromMs)));
}

simcapture::Writer::Options options(const QString& folder) {
    simcapture::Writer::Options o;
    o.folder = folder;
    o.start = kStart;
    return o;
}

// Frames of a steady stream: a Signal frame with noise-like low bytes and one cycle frame
// after each, `perSecond` of them, from `fromMs` for `ms`.
QList<Frame> stream(qint64 fromMs, qint64 ms, int perSecond) {
    QList<Frame> frames;
    const qint64 count = ms * perSecond / 1000;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 t = fromMs + i * 1000 / perSecond;
        const bool signal = i % 2 == 0;
        frames << Frame{t, quint8(signal ? 0x21 : 0x41 + (i % 7 == 1 ? 0x04 : 0)),
                        quint8(signal ? 0x40 + (i * 37) % 40 : 0x55)};
    }
    return frames;
}

QList<Frame> readSet(const QString& firstChunk, QString* error, QStringList* cutNotes = nullptr) {
    simcapture::SetReader reader;
    QList<Frame> frames;
    if (reader.open(firstChunk)) {
        Frame f;
        while (reader.next(f))
            frames << f;
    }
    *error = reader.error();
    if (cutNotes)
        *cutNotes = reader.cutNotes();
    return frames;
}

bool sameFrames(const QList<Frame>& a, const QList<Frame>& b) {
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].timeMs != b[i].timeMs || a[i].b != b[i].b || a[i].a != b[i].a)
            return false;
    return true;
}

} // namespace

class SimCaptureTest : public QObject {
    Q_OBJECT
private slots:
    void aChunkUnpacksToTheDescribedBytes();
    void aPowerCutLeavesTheWholeBlocksReadable_data();
    void aPowerCutLeavesTheWholeBlocksReadable();
    void damagedChunksAreRefusedNamingWhere_data();
    void damagedChunksAreRefusedNamingWhere();
    void chunksAreReadAsOneCaptureAndAHoleRefusesTheSet();
    void aCaptureIsReplayedChunkByChunk();
};

// Four frames in the first second (one a Position frame, one Signal frame with its ПП flag),
// one more a second later: two blocks, then the end record.
void SimCaptureTest::aChunkUnpacksToTheDescribedBytes() {
    QTemporaryDir dir;
    simcapture::Writer writer(options(dir.path()));
    QVERIFY(writer.add(5, 0x21, 0x55));   // Signal, sig 341
    QVERIFY(writer.add(7, 0x41, 0x55));   // Average, aver 341, mode 0
    QVERIFY(writer.add(7, 0x25, 0xB0));   // Signal, sig 432, ПП
    QVERIFY(writer.add(307, 0x04, 0x0F)); // Position C15
    QVERIFY(writer.add(1305, 0x21, 0x50));
    QVERIFY(writer.close());
    QCOMPARE(writer.files(), QStringList{dir.filePath(kStamp + " Кадры 0001.cap.gz")});

    bool complete = false;
    const QByteArray plain = gunzip(readAll(writer.files().first()), &complete);
    QVERIFY(complete);
    const QByteArray records = QByteArray::fromHex("46 04 05 02 00 AC02 21412504 55B0 550F"
                                                   "46 01 990A 21 50"
                                                   "45 05");
    QCOMPARE(plain, head().toLatin1() + records);
}

// The writer has synced three whole blocks and is writing the fourth when the power goes.
void SimCaptureTest::aPowerCutLeavesTheWholeBlocksReadable_data() {
    QTest::addColumn<QString>("cut");
    QTest::addColumn<int>("wholeBlocks");
    QTest::newRow("after the third block's flush") << "synced" << 3;
    QTest::newRow("inside the fourth block") << "inside" << 3;
    QTest::newRow("inside the head") << "head" << 0;
    QTest::newRow("without the gzip trailer") << "trailer" << 5;
}

void SimCaptureTest::aPowerCutLeavesTheWholeBlocksReadable() {
    QFETCH(QString, cut);
    QFETCH(int, wholeBlocks);
    QTemporaryDir dir;
    const QList<Frame> frames = stream(0, 5000, 200); // five blocks of a second
    simcapture::Writer writer(options(dir.path()));
    QList<qint64> syncedAfter; // file size after each whole block
    for (const Frame& f : frames) {
        QVERIFY(writer.add(f.timeMs, f.b, f.a));
        // A frame of a new second has ended the block before it.
        if (f.timeMs % 1000 == 0 && f.timeMs > 0)
            syncedAfter << QFileInfo(writer.files().first()).size();
    }
    QVERIFY(writer.endBlock());
    syncedAfter << QFileInfo(writer.files().first()).size();
    const QByteArray synced = readAll(writer.files().first()); // five blocks, no end record
    QVERIFY(writer.close());
    const QByteArray closed = readAll(writer.files().first());

    QByteArray image;
    if (cut == "synced")
        image = synced.left(int(syncedAfter[2]));
    else if (cut == "inside")
        image = synced.left(int((syncedAfter[2] + syncedAfter[3]) / 2)) + QByteArray(300, '\0');
    else if (cut == "head")
        image = synced.left(12);
    else
        image = closed.left(closed.size() - 8);
    const QString path = dir.filePath("cut/" + kStamp + " Кадры 0001.cap.gz");
    QVERIFY(QDir().mkpath(dir.filePath("cut")));
    QVERIFY(writeFile(path, image));

    // Any gzip tool unpacks the whole blocks before the cut.
    const QList<Frame> expected = frames.mid(0, qsizetype(wholeBlocks) * 200);
    if (wholeBlocks > 0)
        QVERIFY(gunzip(image).startsWith(head().toLatin1() + "F"));

    QString error;
    QStringList notes;
    const QList<Frame> read = readSet(path, &error, &notes);
    if (cut == "head") {
        QVERIFY2(error.contains("ends inside its head") || error.contains("stops short"),
                 qPrintable(error));
        return;
    }
    QCOMPARE(error, QString());
    QCOMPARE(read.size(), expected.size());
    QVERIFY(sameFrames(read, expected));
    QCOMPARE(notes.size(), cut == "trailer" ? 0 : 1);
    if (!notes.isEmpty())
        QVERIFY2(notes.first().contains("no end record after 600 frames"),
                 qPrintable(notes.first()));
}

void SimCaptureTest::damagedChunksAreRefusedNamingWhere_data() {
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QString>("refusal");
    const QByteArray h = head().toLatin1();
    const qint64 at = h.size();
    const QByteArray block = QByteArray::fromHex("46 02 05 01 2141 55 55");
    QTest::newRow("another format")
        << QByteArray("VelmoraTuner capture 1\n\n") + block << "it is not a compact capture";
    QTest::newRow("unknown record")
        << h + QByteArray::fromHex("58 00")
        << QStringLiteral("record 0x58 is neither F nor E at offset %1").arg(at);
    QTest::newRow("empty block")
        << h + QByteArray::fromHex("46 00 05")
        << QStringLiteral("a block of 0 frames (1 to 65535) at offset %1").arg(at);
    QTest::newRow("block too long")
        << h + QByteArray::fromHex("46 808004 05") << "a block of 65536 frames";
    QTest::newRow("bytes after the end")
        << h + block + QByteArray::fromHex("45 02 46")
        << QStringLiteral("bytes after the end record at offset %1").arg(at + block.size() + 2);
    QTest::newRow("end counts wrong") << h + block + QByteArray::fromHex("45 03")
                                      << "the end record counts 3 frames, the chunk holds 2";
    QTest::newRow("time goes back")
        << h + QByteArray::fromHex("46 01 0A 21 55 46 01 09 21 55 45 02")
        << QStringLiteral("the block's time 9 ms is before 10 ms at offset %1").arg(at + 5);
    QTest::newRow("varint too long")
        << h + QByteArray::fromHex("46 8080808080808080808001")
        << QStringLiteral("a number longer than ten bytes at offset %1").arg(at + 1);
}

void SimCaptureTest::damagedChunksAreRefusedNamingWhere() {
    QFETCH(QByteArray, plain);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString name = kStamp + " Кадры 0001.cap.gz";
    QVERIFY(writeFile(dir.filePath(name), gzip(plain)));
    QString error;
    const QList<Frame> read = readSet(dir.filePath(name), &error);
    QVERIFY2(error.startsWith(name + ": ") && error.contains(refusal), qPrintable(error));
}

void SimCaptureTest::chunksAreReadAsOneCaptureAndAHoleRefusesTheSet() {
    QTemporaryDir dir;
    simcapture::Writer::Options o = options(dir.path());
    o.chunkMs = 1000; // a second a chunk, to have several
    const QList<Frame> frames = stream(3, 3500, 100);
    simcapture::Writer writer(o);
    for (const Frame& f : frames)
        QVERIFY(writer.add(f.timeMs, f.b, f.a));
    QVERIFY(writer.close());
    QCOMPARE(writer.files().size(), 4);
    // The second chunk says when it was opened: at its first frame.
    const QByteArray second = gunzip(readAll(writer.files()[1]));
    QVERIFY2(second.startsWith(head(2, 1003).toLatin1()), second.left(160).constData());

    // Another observation's chunks in the same folder are no part of the set.
    simcapture::Writer::Options other = options(dir.path());
    other.start = kStart.addSecs(60);
    simcapture::Writer otherWriter(other);
    QVERIFY(otherWriter.add(0, 0x21, 0x55));
    QVERIFY(otherWriter.close());

    QString error;
    QVERIFY(sameFrames(readSet(writer.files().first(), &error), frames));
    QCOMPARE(error, QString());
    // From a later chunk on, only the rest.
    QCOMPARE(readSet(writer.files()[2], &error).size(), 150);

    // A chunk of the other observation named into this set is refused.
    const QString third = writer.files()[2];
    QVERIFY(QFile::rename(third, third + ".kept"));
    QVERIFY(QFile::copy(otherWriter.files().first(), third));
    readSet(writer.files().first(), &error);
    QVERIFY2(error.contains(kStamp + " Кадры 0003.cap.gz belongs to another observation"),
             qPrintable(error));

    // A missing number refuses the whole set, naming it.
    QVERIFY(QFile::remove(third));
    QVERIFY(readSet(writer.files().first(), &error).isEmpty());
    QCOMPARE(error, kStamp + " Кадры 0003.cap.gz is missing: the chunks of " + kStamp +
                        " go on with " + kStamp + " Кадры 0004.cap.gz");
}

// The simulator plays a capture written by another program through its port: every chunk in
// turn, a chunk cut short by a crash included, as the bytes the detector had sent.
void SimCaptureTest::aCaptureIsReplayedChunkByChunk() {
    QTemporaryDir dir;
    simcapture::Writer::Options o = options(dir.path());
    o.chunkMs = 1000;
    const QList<Frame> frames = stream(0, 2500, 200);
    simcapture::Writer writer(o);
    for (const Frame& f : frames)
        QVERIFY(writer.add(f.timeMs, f.b, f.a));
    QVERIFY(writer.close());
    QCOMPARE(writer.files().size(), 3);
    // The second chunk lost its end record and its last 100 ms.
    {
        simcapture::Writer::Options cutOptions = o;
        cutOptions.folder = dir.filePath("cut");
        cutOptions.firstChunk = 2;
        cutOptions.fromMs = 1000;
        QVERIFY(QDir().mkpath(cutOptions.folder));
        simcapture::Writer cutWriter(cutOptions);
        for (const Frame& f : frames)
            if (f.timeMs >= 1000 && f.timeMs < 1900)
                QVERIFY(cutWriter.add(f.timeMs, f.b, f.a));
        QVERIFY(cutWriter.endBlock());
        QVERIFY(QFile::remove(writer.files()[1]));
        QVERIFY(QFile::copy(cutWriter.files().first(), writer.files()[1]));
    }
    QList<Frame> expected;
    for (const Frame& f : frames)
        if (f.timeMs < 1900 || f.timeMs >= 2000)
            expected << f;
    QByteArray wire;
    for (const Frame& f : expected)
        wire += QByteArray::fromRawData("\0", 1) + char(f.b) + char(f.a) + char(quint8(f.a + f.b));

    SimulatedDetector rig;
    QVERIFY(rig.ready);
    SlaveLine line(rig.pty.slavePath());
    QSignalSpy finished(rig.sim.get(), &DetectorSimulator::replayFinished);
    QString error;
    QVERIFY2(rig.sim->replayFile(writer.files().first(), 0, false, &error), qPrintable(error));
    QVERIFY(rig.sim->eventLog().contains(
        QStringLiteral("replay compact capture: 3 chunks, %1 frames over %2 ms")
            .arg(expected.size())
            .arg(expected.last().timeMs)));
    QByteArray received;
    QElapsedTimer t;
    t.start();
    while (received.size() < wire.size() && t.elapsed() < 20000) {
        QTest::qWait(5);
        received += line.readAvailable();
    }
    QCOMPARE(received.toHex(), wire.toHex());
    QTRY_COMPARE(finished.count(), 1);
    bool noted = false;
    for (const QString& l : rig.sim->eventLog())
        noted = noted || (l.startsWith("replay: " + kStamp + " Кадры 0002.cap.gz: no end record"));
    QVERIFY(noted);
}

QTEST_GUILESS_MAIN(SimCaptureTest)
#include "tst_sim_capture.moc"
