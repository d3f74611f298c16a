#pragma once

#include "connection/LineMoment.h"
#include "connection/ReceivePace.h"

#include <limits>

// Places each frame of a read at its own moment on the line. Reads are paced: the port hands
// over what gathered since the last read (about 20 ms of telemetry) at once, so the read's
// moment is that of its newest byte only. A frame's moment is the read's moment less the time
// the line took to bring the bytes after it (the rest of the read and what still waits to be
// read), at the pace the line has been bringing bytes. That pace is measured over the reads of
// a quarter of a second (what was received by each read's moment: the bytes read and those
// still waiting, so that a batch read in several parts counts once), and never taken faster
// than 57600 baud carries; a gap between two reads longer than reads are paced at the moment
// is silence, not the line's pace, and is left out.
// Moments never go back: a frame is never placed before the one placed before it.
class LineTimeline {
public:
    // Ten bits a byte (8N1) at 57600 baud: the shortest time between two bytes.
    static constexpr double LineByteMs = 10.0 * 1000.0 / 57600.0;
    static constexpr qint64 RateWindowMs = receive_pace::RateWindowMs;
    // Paced reads are never further apart while bytes come, unless the reads are batched.
    static constexpr qint64 SilenceMs = receive_pace::LateMs;

    // The longest gap between two reads of a paced stream (SilenceMs unless the reads are
    // batched: receive_pace::longestPacedGapMs).
    void setLongestPacedGapMs(qint64 ms) { m_silenceMs = ms; }

    // A read at `at` that took `bytes` received bytes, with `waiting` more (received after
    // them) still to be read.
    void beginRead(const LineMoment& at, qint64 bytes, qint64 waiting);
    // The moment of the frame whose last byte has `bytesAfter` bytes of this read after it.
    LineMoment place(qint64 bytesAfter);
    // The pace the frames are placed at, milliseconds a byte.
    double byteMs() const { return m_byteMs; }

private:
    LineMoment m_read;
    qint64 m_waiting = 0;
    double m_byteMs = LineByteMs;
    bool m_anyRead = false;
    qint64 m_previousReadMs = 0;
    qint64 m_silenceMs = SilenceMs;
    qint64 m_received = 0; // bytes read before the current read
    qint64 m_windowStartMs = 0;
    qint64 m_windowStartReceived = 0;
    qint64 m_lastPlacedMs = std::numeric_limits<qint64>::min();
};
