/*
 * Writes a capture as a series of gzip chunk files. Frames collect in m_block and go out encoded
 * as one block when the block is full or on a flush. When a frame's time passes the chunk's span,
 * the chunk gets its end record, is closed and read back by Check, and the next chunk opens. The
 * first failure abandons the open file and blocks all writing until start().
 */
#include "capture/ChunkWriter.h"

#include "capture/ChunkSet.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// The file is left without its end record or trailer, so readers take it as a cut chunk.
bool ChunkWriter::fail(const QString& what) {
    if (m_error.isEmpty())
        m_error = what;
    m_gzip.abandon();
    m_block.clear();
    return false;
}

bool ChunkWriter::start(const Start& start, StampNow stampNow) {
    if (m_running)
        stop();
    m_start = start;
    m_stampNow = std::move(stampNow);
    m_error.clear();
    m_closed.clear();
    m_block.clear();
    m_totalFrames = 0;
    m_closedBytes = 0;
    // One less than the first number, because openChunk() increments before naming the file.
    m_number = start.firstNumber - 1;
    m_running = true;
    m_lastFlushMs = 0;
    return openChunk(start.fromMs);
}

bool ChunkWriter::openChunk(qint64 fromMs) {
    ++m_number;
    m_chunkFromMs = fromMs;
    m_chunkFrames = 0;
    const QString path =
        QDir(m_start.folder).filePath(compactcapture::ChunkName(m_start.startStamp, m_number));
    if (!m_gzip.open(path))
        return fail(m_gzip.error());
    compactcapture::Head head;
    head.start = m_start.startStamp;
    head.chunk = m_number;
    head.segment = m_start.segment;
    head.fromMs = fromMs;
    head.opened = m_stampNow ? m_stampNow() : QString();
    if (!m_gzip.write(compactcapture::HeadText(head), true))
        return fail(m_gzip.error());
    return true;
}

void ChunkWriter::addFrame(qint64 ms, std::uint8_t A, std::uint8_t B) {
    if (!m_running || failed())
        return;
    // Example with a span of 3,600,000: a chunk from 0 that receives a frame at 7,300,000 is
    // closed. The next chunk opens from 7,200,000 with the next number, so a gap skips no numbers
    // but chunk starts stay on span boundaries.
    if (ms >= m_chunkFromMs + m_start.spanMs) {
        if (!writeBlock(false) || !closeChunk())
            return;
        const qint64 spans = (ms - m_chunkFromMs) / m_start.spanMs;
        if (!openChunk(m_chunkFromMs + spans * m_start.spanMs))
            return;
    }
    m_block.append({ms, A, B});
    if (m_block.size() >= compactcapture::MaxBlockFrames)
        writeBlock(false);
}

bool ChunkWriter::writeBlock(bool sync) {
    if (failed())
        return false;
    // An empty block writes no record. With sync, the empty write still flushes and syncs what was
    // already packed.
    if (m_block.isEmpty())
        return !sync || m_gzip.write({}, true) || fail(m_gzip.error());
    m_encoded.clear();
    compactcapture::AppendBlock(m_encoded, m_block.constData(), int(m_block.size()));
    m_chunkFrames += m_block.size();
    m_totalFrames += m_block.size();
    m_block.clear();
    if (!m_gzip.write(m_encoded, sync))
        return fail(m_gzip.error());
    return true;
}

bool ChunkWriter::flushIfDue(qint64 nowMs) {
    // Example: with the last flush at 5,000, a nowMs of 5,600 does nothing, while 6,000 flushes
    // and becomes the new mark.
    if (nowMs - m_lastFlushMs < FlushIntervalMs)
        return !failed();
    m_lastFlushMs = nowMs;
    return flush();
}

bool ChunkWriter::flush() {
    if (!m_running || failed())
        return !failed();
    if (m_block.isEmpty())
        return true;
    return writeBlock(true);
}

bool ChunkWriter::closeChunk() {
    m_encoded.clear();
    compactcapture::AppendEnd(m_encoded, m_chunkFrames);
    if (!m_gzip.write(m_encoded, false) || !m_gzip.finish())
        return fail(m_gzip.error());
    ClosedChunk closed = Check(m_gzip.path());
    closed.number = m_number;
    closed.segment = m_start.segment;
    closed.fromMs = m_chunkFromMs;
    // The read-back count is compared with the frames this writer encoded, so a file that parses
    // but lacks blocks is not marked checked.
    if (closed.checked && closed.frames != m_chunkFrames) {
        closed.checked = false;
        closed.problem = QStringLiteral("прочитано %1 кадров из %2 записанных")
                             .arg(closed.frames)
                             .arg(m_chunkFrames);
    }
    m_closedBytes += closed.bytes;
    m_closed.append(closed);
    return true;
}

bool ChunkWriter::stop() {
    if (!m_running)
        return !failed();
    // Cleared first so that addFrame() ignores frames even when closing fails.
    m_running = false;
    if (failed())
        return false;
    return writeBlock(false) && closeChunk();
}

QList<ClosedChunk> ChunkWriter::takeClosed() {
    QList<ClosedChunk> closed;
    closed.swap(m_closed);
    return closed;
}

ClosedChunk ChunkWriter::Check(const QString& path) {
    ClosedChunk c;
    c.name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        c.problem = file.errorString();
        return c;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The digest reads the whole file. The chunk is then read a second time through ChunkStream to
    // count its frames.
    hash.addData(&file);
    c.bytes = file.size();
    c.sha256 = QString::fromLatin1(hash.result().toHex());
    ChunkStream stream;
    QList<CapturedFrame> frames;
    if (stream.open(path))
        while (stream.read(frames))
            frames.clear(); // counted by the stream, not kept
    c.frames = stream.frames();
    if (!stream.error().isEmpty())
        c.problem = stream.error();
    else if (!stream.closed())
        c.problem = QStringLiteral("часть не закрыта");
    else
        c.checked = true;
    return c;
}
