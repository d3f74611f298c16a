/*
 * Turns judged messages into disturbance-log rows through feed, with tick, linkPaused and finish
 * closing what time or the link's end leaves open. Two rows can be open at once, a signal
 * disturbance in m_open and a malfunction in m_fault, and both draw their numbers from the shared
 * counter m_started. open, take, takePending and close share m_open, m_lastDisturbingMs and the
 * pending extremes, and feed calls them in a fixed order: malfunction bookkeeping, then the hold
 * check, then the current message.
 */
#include "analysis/DisturbanceTracker.h"

#include <algorithm>

// A value outside the enum falls through the switch and gets an empty string.
QString kindText(DisturbanceKind kind) {
    switch (kind) {
    case DisturbanceKind::Alarm:
        return QStringLiteral("Тревога");
    case DisturbanceKind::BpExcess:
        return QStringLiteral("Превышение БП");
    case DisturbanceKind::MpExcess:
        return QStringLiteral("Превышение МП");
    case DisturbanceKind::PpExcess:
        return QStringLiteral("Превышение ПП");
    case DisturbanceKind::Fault:
        return QStringLiteral("Неисправность");
    }
    return {};
}

namespace {

// Priority is alarm, then BP, then MP; a row with none of these flags is reported as a PP excess.
DisturbanceKind strongest(const Disturbance& d) {
    if (d.alarmMs)
        return DisturbanceKind::Alarm;
    if (d.bp)
        return DisturbanceKind::BpExcess;
    if (d.mp)
        return DisturbanceKind::MpExcess;
    return DisturbanceKind::PpExcess;
}

} // namespace

bool DisturbanceTracker::disturbing(const DisturbanceInput& m) {
    return m.reportsAlarm() || (m.signal && (m.ppExceeded || m.mpExceeded || m.bpExceeded));
}

void DisturbanceTracker::open(const DisturbanceInput& m) {
    Disturbance d;
    d.number = ++m_started;
    d.startMs = d.endMs = m.ms;
    m_open = d;
}

void DisturbanceTracker::takePending() {
    Disturbance& d = *m_open;
    d.deepestFall = std::max(d.deepestFall, m_pendingFall);
    d.highestRise = std::max(d.highestRise, m_pendingRise);
    m_pendingFall = m_pendingRise = 0;
}

void DisturbanceTracker::take(const DisturbanceInput& m) {
    takePending();
    Disturbance& d = *m_open;
    d.endMs = m.ms;
    // Masking with 7 keeps the shift within 0..7, so any mode value sets one of the low eight
    // bits.
    d.modes |= 1u << (m.mode & 7u);
    // Only the first alarm onset of the row is kept.
    if (m.reportsAlarm() && !d.alarmMs)
        d.alarmMs = m.ms;
    if (m.signal) {
        d.pp = d.pp || m.ppExceeded;
        d.mp = d.mp || m.mpExceeded;
        d.bp = d.bp || m.bpExceeded;
        if (m.signalPercent) {
            d.deepestFall = std::max(d.deepestFall, -*m.signalPercent);
            d.highestRise = std::max(d.highestRise, *m.signalPercent);
        }
    }
    m_lastDisturbingMs = m.ms;
}

void DisturbanceTracker::close(std::vector<Disturbance>& out, bool cut) {
    if (!m_open)
        return;
    Disturbance d = *m_open;
    // The end is the last disturbing message, not the moment the hold ran out; the pending
    // extremes came after that message and are dropped. Example: last disturbing at 5000 ms and a
    // quiet message at 6000 ms give 6000 - 5000 = 1000 >= HoldMs, so the row closes with endMs
    // 5000.
    d.endMs = m_lastDisturbingMs;
    d.kind = strongest(d);
    m_pendingFall = m_pendingRise = 0;
    d.cutByPause = cut;
    out.push_back(d);
    m_open.reset();
}

void DisturbanceTracker::closeFault(std::vector<Disturbance>& out, qint64 endMs, bool cut) {
    if (!m_fault)
        return;
    Disturbance f = *m_fault;
    f.endMs = endMs;
    f.cutByPause = cut;
    out.push_back(f);
    m_fault.reset();
}

std::vector<Disturbance> DisturbanceTracker::feed(const DisturbanceInput& m) {
    std::vector<Disturbance> out;
    // A malfunction: from the first message reporting it to the first that does not.
    if (m.mode == ModeFault && !m_fault) {
        Disturbance f;
        f.number = ++m_started;
        f.kind = DisturbanceKind::Fault;
        f.startMs = f.endMs = m.ms;
        f.modes = 1u << ModeFault;
        m_fault = f;
    } else if (m.mode != ModeFault && m_fault) {
        closeFault(out, m.ms, false);
    }
    // m_lastFaultMs is the end that linkPaused and finish give an open malfunction.
    if (m_fault)
        m_lastFaultMs = m.ms;

    // Computed before m_lastMode is overwritten; since linkPaused sets ModeNoLink, the first alarm
    // after a pause counts as a new onset.
    const bool newAlarm = m.mode == ModeAlarm && m_lastMode != ModeAlarm;
    m_lastMode = m.mode;
    // The hold is checked before this message is judged, so a disturbing message after a lapse
    // opens a new row instead of stretching the old one.
    if (m_open && m.ms - m_lastDisturbingMs >= HoldMs)
        close(out, false);
    if (disturbing(m)) {
        // Every alarm has a row of its own.
        if (m_open && newAlarm && m_open->alarmMs) {
            takePending(); // up to the next alarm's onset
            close(out, false);
        }
        if (!m_open)
            open(m);
        take(m);
    } else if (m_open) {
        // A quiet message inside an open row still adds its mode.
        m_open->modes |= 1u << (m.mode & 7u);
        if (m.signal && m.signalPercent) {
            m_pendingFall = std::max(m_pendingFall, -*m.signalPercent);
            m_pendingRise = std::max(m_pendingRise, *m.signalPercent);
        }
    }
    return out;
}

std::vector<Disturbance> DisturbanceTracker::tick(qint64 nowMs) {
    std::vector<Disturbance> out;
    if (m_open && nowMs - m_lastDisturbingMs >= HoldMs)
        close(out, false);
    return out;
}

std::vector<Disturbance> DisturbanceTracker::linkPaused() {
    std::vector<Disturbance> out;
    close(out, true);
    // The malfunction ends at its last reporting message, not at the pause.
    closeFault(out, m_lastFaultMs, true);
    m_lastMode = ModeNoLink;
    return out;
}

std::vector<Disturbance> DisturbanceTracker::finish() {
    std::vector<Disturbance> out;
    close(out, false);
    closeFault(out, m_lastFaultMs, false);
    return out;
}
