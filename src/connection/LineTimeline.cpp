#include "connection/LineTimeline.h"

#include <algorithm>
#include <cmath>

void LineTimeline::beginRead(const LineMoment& at, qint64 bytes, qint64 waiting) {
    m_read = at;
    m_waiting = std::max<qint64>(waiting, 0);
    // Every byte received by now: read before, read now or still waiting. Over a window of
    // reads without a silence between them, bytes received over time is the line's pace.
    const qint64 received = m_received + std::max<qint64>(bytes, 0) + m_waiting;
    m_received += std::max<qint64>(bytes, 0);
    if (!m_anyRead || at.ms - m_previousReadMs > m_silenceMs) {
        m_windowStartMs = at.ms;
        m_windowStartReceived = received;
    } else {
        const qint64 elapsed = at.ms - m_windowStartMs;
        const qint64 windowBytes = received - m_windowStartReceived;
        if (elapsed >= RateWindowMs && windowBytes > 0) {
            m_byteMs = std::max(LineByteMs, double(elapsed) / double(windowBytes));
            m_windowStartMs = at.ms;
            m_windowStartReceived = received;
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
