/*
 * Replays a compact capture as timed wire bytes. open reads every frame once, to count them and to
 * check the set, and then rewinds. current joins consecutive frames with the same millisecond into
 * one chunk, holding back the first frame of the next millisecond as pending for the following
 * call.
 */
#include "SimReplaySource.h"

namespace {

QByteArray wireOf(const simcapture::Frame& f) {
    // The check byte is A + B modulo 256: B 0x80 and A 0x90 give 0x10.
    const char bytes[4] = {0, char(f.b), char(f.a), char(quint8(f.a + f.b))};
    return QByteArray(bytes, 4);
}

} // namespace

bool SimCompactReplay::open(const QString& chunkPath, Summary* summary, QString* error) {
    if (!m_reader.open(chunkPath)) {
        *error = m_reader.error();
        return false;
    }
    Summary s;
    s.chunks = int(m_reader.chunks().size());
    simcapture::Frame f;
    while (m_reader.next(f)) {
        ++s.frames;
        s.lastMs = f.timeMs;
    }
    // The reader's error tells a failed read apart from the normal end of the frames.
    if (!m_reader.error().isEmpty()) {
        *error = m_reader.error();
        return false;
    }
    if (s.frames == 0) {
        *error = QStringLiteral("no frames in the capture");
        return false;
    }
    s.cutNotes = m_reader.cutNotes();
    *summary = s;
    if (!rewind()) {
        *error = m_reader.error();
        return false;
    }
    return true;
}

bool SimCompactReplay::rewind() {
    m_hasCurrent = false;
    m_hasPending = false;
    return m_reader.rewind();
}

const SimInpReplay::Chunk* SimCompactReplay::current() {
    if (m_hasCurrent)
        return &m_current;
    // A frame read ahead by the previous call is used before anything more is read.
    if (!m_hasPending && !(m_hasPending = m_reader.next(m_pending)))
        return nullptr;
    m_current = SimInpReplay::Chunk{m_pending.timeMs, wireOf(m_pending)};
    for (;;) {
        m_hasPending = m_reader.next(m_pending);
        // Only consecutive frames with exactly the same timeMs are joined; the first frame with
        // another time stays pending.
        if (!m_hasPending || m_pending.timeMs != m_current.offsetMs)
            break;
        m_current.bytes += wireOf(m_pending);
    }
    m_hasCurrent = true;
    return &m_current;
}
