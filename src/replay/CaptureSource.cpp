/*
 * Opens a capture as a stream of frames. A file whose name carries a chunk number goes to a chunk
 * reader; anything else is read whole and parsed first. TextCaptureSource then hands its frames
 * out in pieces of up to Piece per read call, each call resuming where the last one stopped.
 */
#include "replay/CaptureSource.h"

#include <QFile>
#include <QFileInfo>

bool TextCaptureSource::read(QList<CapturedFrame>& frames) {
    const int before = m_next;
    // Clamped to the frame count, so the last call may append fewer than Piece frames and any
    // later call appends none.
    const int end = std::min(m_next + Piece, m_frames.frameCount());
    for (; m_next < end; ++m_next) {
        const char* b = m_frames.bytes.constData() + qsizetype(m_next) * ReplayChannel::FrameBytes;
        frames.append({m_frames.offsetsMs[m_next], std::uint8_t(b[2]), std::uint8_t(b[1])});
    }
    return m_next > before;
}

std::unique_ptr<CaptureSource> OpenCaptureSource(const QString& path, QString* problem,
                                                 bool* unreadable) {
    if (compactcapture::ChunkNumberOf(QFileInfo(path).fileName())) {
        auto chunks = std::make_unique<ChunkCaptureSource>();
        if (!chunks->open(path)) {
            *problem = chunks->error();
            return nullptr;
        }
        return chunks;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        if (unreadable)
            *unreadable = true;
        return nullptr;
    }
    CaptureFrames frames = parseCapture(file.readAll());
    if (!frames.error.isEmpty()) {
        *problem = frames.error;
        return nullptr;
    }
    return std::make_unique<TextCaptureSource>(std::move(frames));
}
