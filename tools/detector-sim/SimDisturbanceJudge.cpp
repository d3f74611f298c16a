/*
 * Turns the stream of received frames into rows of the disturbance log and hands each finished row
 * to the sink. feed decodes each frame's code and 10-bit value and keeps the last level and
 * threshold codes. It passes every Signal message that crosses a threshold, and every Average
 * message reporting the alarm, to qualify, which opens or extends the current row. close
 * classifies a row and emits it; feed and advance call it when the hold or a link pause runs out,
 * and finish calls it at the end of the stream. A malfunction row runs alongside, opened and
 * closed by the mode that Average messages report.
 */
#include "SimDisturbanceJudge.h"

#include "SimTelemetry.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace {

// Mode values carried in bits 2..4 of an Average message's B byte, as read in feed.
constexpr int ModeAlarm = 1;
constexpr int ModeFault = 3;

} // namespace

QString SimDisturbance::kindText() const {
    switch (kind) {
    case Kind::Alarm:
        return QStringLiteral("Тревога");
    case Kind::DeepExcess:
        return QStringLiteral("Превышение БП");
    case Kind::LowerExcess:
        return QStringLiteral("Превышение МП");
    case Kind::UpperExcess:
        return QStringLiteral("Превышение ПП");
    case Kind::Malfunction:
        return QStringLiteral("Неисправность");
    }
    return {};
}

// The order is always ПП, МП, БП, whatever order they were exceeded in; the result is an empty
// string when none was, as on a malfunction row.
QString SimDisturbance::thresholdsText() const {
    QStringList names;
    if (pp)
        names << QStringLiteral("ПП");
    if (mp)
        names << QStringLiteral("МП");
    if (bp)
        names << QStringLiteral("БП");
    return names.join(QLatin1Char(' '));
}

// Code 0 gives 7 × 100 / 64 = 10.9375 %, and code 31 (the largest a 5-bit field holds) gives 38 ×
// 100 / 64 = 59.375 %; the upper and lower tables are the same.
double SimDisturbanceJudge::upperPercent(int code) {
    return (code + 7) * 100.0 / 64.0;
}

double SimDisturbanceJudge::lowerPercent(int code) {
    return (code + 7) * 100.0 / 64.0;
}

// Offset by 15 rather than 7: code 0 gives 23.4375 % and code 31 gives 71.875 %.
double SimDisturbanceJudge::deepPercent(int code) {
    return (code + 15) * 100.0 / 64.0;
}

// A row's hold runs out at the first frame that comes HoldMs or more after its last message.
// When the frames stop before that, nobody can tell whether it would have gone on: the pause of
// the link closes it, marked.
void SimDisturbanceJudge::advance(qint64 timeMs) {
    // This needs a frame before it (m_lastFrameMs ≥ 0): with the last frame at 10 000, advance(12
    // 500) closes the open row marked as cut by the pause; once closed, m_open is false, so later
    // calls do nothing.
    if (m_open && m_lastFrameMs >= 0 && timeMs - m_lastFrameMs >= PauseMs)
        close(true);
}

void SimDisturbanceJudge::feed(qint64 timeMs, quint8 b, quint8 a) {
    // Judged before m_lastFrameMs is overwritten below; advance closes a row that the pause left
    // open before this frame counts for anything.
    const bool afterPause = m_lastFrameMs >= 0 && timeMs - m_lastFrameMs >= PauseMs;
    advance(timeMs);
    if (afterPause)
        m_state = -1; // the next alarm report is an onset again
    // The hold check runs before this frame is judged, so a frame exactly HoldMs (1000 ms) after
    // the last qualifying message starts a new row instead of extending the old one.
    if (m_open && timeMs - m_lastQualifyingMs >= HoldMs)
        close(false);
    m_lastFrameMs = timeMs;

    // The top three bits of B are the message code; bits 0..1 of B above the eight bits of A form
    // a 10-bit value from 0 to 1023.
    const int code = b >> 5;
    const int value10 = ((b & 3) << 8) | a;
    switch (code) {
    case SimTelemetry::Average: {
        const int state = (b >> 2) & 7;
        // The onset is judged against the previous Average mode; m_state is -1 at the start and
        // after a pause, so the first alarm report then counts as an onset.
        const bool onset = state == ModeAlarm && m_state != ModeAlarm;
        m_aver = value10;
        // A malfunction row opens at the first mode-3 report and is emitted at the first Average
        // message with another mode, ending at that message's time.
        if (state == ModeFault && !m_faultOpen) {
            m_faultOpen = true;
            m_fault = SimDisturbance{};
            m_fault.kind = SimDisturbance::Kind::Malfunction;
            m_fault.startMs = m_fault.endMs = timeMs;
        } else if (state != ModeFault && m_faultOpen) {
            m_faultOpen = false;
            m_fault.endMs = timeMs;
            m_sink(m_fault);
        }
        m_state = state;
        if (state == ModeAlarm)
            qualify(timeMs, false, false, false, true, onset, nullptr);
        break;
    }
    case SimTelemetry::Sensitivity:
        // ПП code in the low five bits of B, МП code in the low five bits of A; bit 5 of A
        // switches off ПП/МП judging.
        m_senspp = b & 31;
        m_sensmp = a & 31;
        m_controlOff = ((a >> 5) & 1) != 0;
        break;
    case SimTelemetry::Section:
        m_sensbp = b & 31;
        break;
    case SimTelemetry::Signal: {
        // With no level yet (before any Average message, or while it reports 0) nothing is judged,
        // and the division below is never by zero.
        if (m_aver == 0)
            break;
        // As the program computes it, in extended precision.
        const double percent = double(static_cast<long double>(value10) / m_aver * 100 - 100);
        // Bits 2, 3 and 4 of B are the flags sent for ПП, МП and БП; either the flag or the level
        // is enough.
        bool pp = ((b >> 2) & 1) || percent >= upperPercent(m_senspp);
        bool mp = ((b >> 3) & 1) || percent <= -lowerPercent(m_sensmp);
        const bool bp = ((b >> 4) & 1) || percent <= -deepPercent(m_sensbp);
        // Switching control off clears only ПП and МП, so БП still opens rows.
        if (m_controlOff)
            pp = mp = false;
        // Extremes run only while a row is open; a row that this frame opens is seeded from
        // percent inside qualify instead.
        if (m_open) {
            m_runFall = std::max(m_runFall, -percent);
            m_runRise = std::max(m_runRise, percent);
        }
        if (m_faultOpen) {
            m_fault.deepestFall = std::max(m_fault.deepestFall, -percent);
            m_fault.highestRise = std::max(m_fault.highestRise, percent);
        }
        if (pp || mp || bp)
            qualify(timeMs, pp, mp, bp, false, false, &percent);
        break;
    }
    default:
        break;
    }
}

void SimDisturbanceJudge::qualify(qint64 timeMs, bool pp, bool mp, bool bp, bool alarm, bool onset,
                                  const double* percent) {
    // A second onset closes the row at this message with its extremes so far, and clears
    // m_closedLastMs so that the new row notes no gap to it.
    if (m_open && onset && m_row.alarmOnsetMs >= 0) {
        // Every alarm has a row of its own: this one ends here, all its messages counted.
        m_row.endMs = timeMs;
        m_row.deepestFall = m_runFall;
        m_row.highestRise = m_runRise;
        close(false);
        m_closedLastMs = -1;
    }
    if (!m_open) {
        m_open = true;
        m_row = SimDisturbance{};
        m_row.startMs = timeMs;
        m_runFall = percent ? std::max(0.0, -*percent) : 0;
        m_runRise = percent ? std::max(0.0, *percent) : 0;
        // The gap from the row before counts only when it is under 2 × HoldMs: a row that closed
        // 1010 ms earlier gives a gap of 1010, which is within NearHoldMs of the hold and is
        // noted.
        if (m_closedLastMs >= 0 && timeMs - m_closedLastMs < 2 * HoldMs)
            noteGap(timeMs - m_closedLastMs);
    } else {
        // Inside an open row, every gap between qualifying messages is a candidate.
        noteGap(timeMs - m_lastQualifyingMs);
    }
    m_lastQualifyingMs = timeMs;
    m_row.endMs = std::max(m_row.endMs, timeMs);
    m_row.pp = m_row.pp || pp;
    m_row.mp = m_row.mp || mp;
    m_row.bp = m_row.bp || bp;
    // Only the first alarm report of a row sets its onset.
    if (alarm && m_row.alarmOnsetMs < 0)
        m_row.alarmOnsetMs = timeMs;
    m_row.deepestFall = m_runFall;
    m_row.highestRise = m_runRise;
}

void SimDisturbanceJudge::noteGap(qint64 gapMs) {
    // Only gaps within NearHoldMs of HoldMs (980..1020 ms) are kept; of those the one closest to
    // 1000 wins, and on a tie the earlier gap stays.
    if (std::llabs(gapMs - HoldMs) > NearHoldMs)
        return;
    if (m_row.gapNearHoldMs < 0 ||
        std::llabs(gapMs - HoldMs) < std::llabs(m_row.gapNearHoldMs - HoldMs))
        m_row.gapNearHoldMs = gapMs;
}

void SimDisturbanceJudge::close(bool byPause) {
    if (!m_open)
        return;
    m_open = false;
    m_row.cutByPause = byPause;
    using Kind = SimDisturbance::Kind;
    // Precedence: an alarm, then БП, then МП, and otherwise ПП.
    m_row.kind = m_row.alarmOnsetMs >= 0 ? Kind::Alarm
                 : m_row.bp              ? Kind::DeepExcess
                 : m_row.mp              ? Kind::LowerExcess
                                         : Kind::UpperExcess;
    // Remembered so that the next row can note its gap from this one.
    m_closedLastMs = m_lastQualifyingMs;
    m_sink(m_row);
}

void SimDisturbanceJudge::finish() {
    // A row still open is closed unmarked; an open malfunction ends at the last frame received.
    close(false);
    if (m_faultOpen) {
        m_faultOpen = false;
        m_fault.endMs = m_lastFrameMs;
        m_sink(m_fault);
    }
}
