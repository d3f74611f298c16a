#pragma once

#include "capture/CompactCapture.h"
#include "capture/GzipStream.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// A chunk as it was closed: what the observation's journal keeps of it.
struct ClosedChunk {
    QString name;
    int number = 0;
    int segment = 1;
    qint64 fromMs = 0;
    qint64 frames = 0;
    qint64 bytes = 0;
    QString sha256;       // of the file, lower-case hexadecimal
    bool checked = false; // read back whole and found as written
    QString problem;      // why it is not checked
};

// Writes an observation's compact capture: frames gather in a block that goes to the chunk
// file once a second (a sync flush, the file synced to the disk), and after an hour the chunk
// is closed, read back and checked, and the next one begins. The first failure gives the
// capture up (failed(), error()); the frames before it stay readable.
class ChunkWriter {
public:
    static constexpr qint64 FlushIntervalMs = 1000;

    struct Start {
        QString folder;
        QString startStamp;  // the observation's start, names every chunk
        int firstNumber = 1; // an observation continued goes on with the next number
        int segment = 1;
        qint64 fromMs = 0; // since the observation's start
        qint64 spanMs = compactcapture::ChunkSpanMs;
    };
    // The wall time a new chunk is opened at, as its head shows it.
    using StampNow = std::function<QString()>;

    bool start(const Start& start, StampNow stampNow);
    // One good frame, `ms` since the observation's start, not earlier than the one before.
    void addFrame(qint64 ms, std::uint8_t A, std::uint8_t B);
    // The gathered block goes to the file when a second has passed (nowMs: monotonic).
    bool flushIfDue(qint64 nowMs);
    bool flush();
    // Closes the chunk being written (the end record, the trailer, the check).
    bool stop();

    bool isRunning() const { return m_running; }
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    // The file being written, or the last one.
    const QString& path() const { return m_gzip.path(); }
    // Chunks closed since the last call, in order.
    QList<ClosedChunk> takeClosed();
    // Frames written in all chunks, and packed bytes on the disk.
    qint64 frames() const { return m_totalFrames; }
    qint64 bytesOnDisk() const { return m_closedBytes + m_gzip.bytesWritten(); }
    int chunkNumber() const { return m_number; }

    // Reads a closed chunk back: whole, its frames as its end record says, and its digest.
    static ClosedChunk Check(const QString& path);

private:
    bool openChunk(qint64 fromMs);
    bool closeChunk();
    bool writeBlock(bool sync);
    bool fail(const QString& what);

    Start m_start;
    StampNow m_stampNow;
    bool m_running = false;
    GzipWriter m_gzip;
    QList<CapturedFrame> m_block;
    QByteArray m_encoded;
    int m_number = 0;
    qint64 m_chunkFromMs = 0;
    qint64 m_chunkFrames = 0;
    qint64 m_totalFrames = 0;
    qint64 m_closedBytes = 0;
    qint64 m_lastFlushMs = 0;
    QList<ClosedChunk> m_closed;
    QString m_error;
};
