/*
 * A capture line is the time in milliseconds since the start, a zero byte, B, A and their sum,
 * each as two hex digits. FrameCaptureWriter writes the head at start and then appends a line for
 * each frame through an AppendingFile, counting the frames.
 */
#include "recording/FrameCapture.h"

#include "recording/RecordingNames.h"

namespace capture {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

void appendHex(QByteArray& out, std::uint8_t byte) {
    out.append(' ');
    out.append(HexDigits[byte >> 4]);
    out.append(HexDigits[byte & 0x0F]);
}

} // namespace

// A=0x55 and B=0x41 give "0 00 41 55 96"; the sum wraps in a byte, so 0xF0 and 0x20 give 10.
void AppendFrameLine(QByteArray& out, qint64 ms, std::uint8_t A, std::uint8_t B) {
    out.append(QByteArray::number(ms));
    appendHex(out, 0x00);
    appendHex(out, B);
    appendHex(out, A);
    appendHex(out, std::uint8_t(A + B));
    out.append('\n');
}

} // namespace capture

bool FrameCaptureWriter::start(const QString& path, const QDateTime& startLocal, qint64 startMs) {
    m_startMs = startMs;
    m_frames = 0;
    const QByteArray head = QByteArray(capture::FirstLine) + "\n# start " +
                            recording::Stamp(startLocal).toUtf8() + "\n";
    return m_file.open(path, head, startMs);
}

void FrameCaptureWriter::addFrame(qint64 nowMs, std::uint8_t A, std::uint8_t B) {
    if (!m_file.isOpen())
        return;
    // Times are relative to the start passed to start, so the first frame is near 0.
    capture::AppendFrameLine(m_file.pending(), nowMs - m_startMs, A, B);
    ++m_frames;
    m_file.flushIfDue(nowMs);
}
