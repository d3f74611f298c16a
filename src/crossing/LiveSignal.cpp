/*
 * Holds the last SpanMs of the crossing signal for its view: each add() appends a point, turns
 * alarm messages into time spans and breaks the line after a silence of the link, then trim()
 * drops what is older than SpanMs before the newest message. lowest() and highest() give the range
 * to draw.
 */
#include "crossing/LiveSignal.h"

#include "crossing/CrossingJudge.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double MsPerSecond = 1000.0;
} // namespace

void LiveSignal::add(qint64 ms, std::optional<double> signalPercent, double thresholdPercent,
                     bool alarm) {
    const double t = double(ms) / MsPerSecond;
    m_threshold = thresholdPercent;
    // A gap longer than the judge's link pause is a silence: no alarm span bridges it and the line
    // breaks.
    const bool silence = m_lastMs && ms - *m_lastMs > CrossingJudge::LinkPauseMs;
    // The alarm covers the time since the message before it, as long as the link spoke.
    if (alarm && m_lastMs && !silence) {
        const double from = double(*m_lastMs) / MsPerSecond;
        // A span grows only while alarm messages follow each other; `from` equals the stored end
        // exactly, both being the same ms divided alike. Alarms at 1000, 1200 and 1400 ms give one
        // span, 1.0 to 1.4.
        if (m_lastAlarm && !m_alarms.isEmpty() && m_alarms.last().to == from)
            m_alarms.last().to = t;
        else
            m_alarms << Span{from, t};
    }
    m_lastAlarm = alarm && !silence;
    // A NaN point 1 ms after the last message ends the line there.
    if (silence && !m_signal.empty())
        m_signal.Add(double(*m_lastMs + 1) / MsPerSecond, std::numeric_limits<double>::quiet_NaN(),
                     rgb::Black);
    m_lastMs = ms;
    m_endSeconds = t;
    if (signalPercent) {
        m_signal.Add(t, *signalPercent, rgb::Black);
        ++m_points;
    }
    trim();
}

void LiveSignal::trim() {
    const double oldest = m_endSeconds - double(SpanMs) / MsPerSecond;
    while (!m_signal.empty() && m_signal.oldestX() < oldest) {
        if (!std::isnan(m_signal.at(0).y))
            --m_points;
        m_signal.DeleteOldest();
    }
    while (!m_alarms.isEmpty() && m_alarms.first().to < oldest)
        m_alarms.removeFirst();
}

void LiveSignal::clear() {
    m_signal = ChartSeries{};
    m_alarms.clear();
    m_lastMs.reset();
    m_lastAlarm = false;
    m_points = 0;
    ++m_generation;
}

double LiveSignal::lowest() const {
    // Starting at minus the threshold keeps that line in view even when the signal never reaches
    // it.
    double low = -m_threshold;
    for (int i = 0; i < m_signal.count(); ++i)
        if (!std::isnan(m_signal.at(i).y))
            low = std::min(low, m_signal.at(i).y);
    return low - HeadroomPercent;
}

double LiveSignal::highest() const {
    double high = 0;
    for (int i = 0; i < m_signal.count(); ++i)
        if (!std::isnan(m_signal.at(i).y))
            high = std::max(high, m_signal.at(i).y);
    return high + HeadroomPercent;
}
