#include "connection/LineTimeline.h"

#include <algorithm>
#include <cmath>

void LineTimeline::beginRead(const LineMoment& at, qint64 bytes, qint64 waiting) {
    m_read = at;
    m_waiting = std::max<qint64>(waiting, 0);
    // The bytes of a read came after the previous read; over a window of reads without a
    // silence between them, bytes over time is the line's pace.
    if (!m_anyRead || at.ms - m_previousReadMs > SilenceMs) {
        m_windowStartMs = at.ms;
        m_windowBytes = 0;
    } else {
        m_windowBytes += bytes;
        const qint64 elapsed = at.ms - m_windowStartMs;
        if (elapsed >= RateWindowMs && m_windowBytes > 0) {
            m_byteMs = std::max(LineByteMs, double(elapsed) / double(m_windowBytes));
            m_windowStartMs = at.ms;
            m_windowBytes = 0;
        }
    }
    m_anyRead = true;
    m_previousReadMs = at.ms;
}

LineMoment LineTimeline::place(qint64 bytesAfter) {
    const double back = double(std::max<qint64>(bytesAfter, 0) + m_waiting) * m_byteMs;
    const qint64 ms = std::max(m_read.ms - std::llround(back), m_lastPlacedMs);
    m_lastPlacedMs = ms;
    return {ms, m_read.wallMs - (m_read.ms - ms)};
}
