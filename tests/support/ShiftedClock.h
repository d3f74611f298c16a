#pragma once

#include "common/Clock.h"

// The system's clocks, shifted by a test as a machine's are by what a test cannot wait for:
// time passes at once (both clocks move, so that seconds of silence need not be waited), the
// machine sleeps (the wall clock and the time asleep move, the monotonic count stands still),
// or the system's time is set (the wall clock alone). Real time runs on beneath, so the real
// window, its timers and the simulator keep their pace. Like ManualClock it keeps the clocks
// apart: a value taken from the wrong one shows.
class ShiftedClock final : public Clock {
public:
    qint64 nowMs() const override { return system().nowMs() + m_monotonic; }
    qint64 wallMs() const override { return system().wallMs() + m_wall; }
    qint64 sleptMs() const override { return system().sleptMs() + m_slept; }

    void advance(qint64 ms) {
        m_monotonic += ms;
        m_wall += ms;
    }
    void sleep(qint64 ms) {
        m_wall += ms;
        m_slept += ms;
    }
    void stepWall(qint64 ms) { m_wall += ms; }

private:
    static const Clock& system() { return SystemClock::instance(); }

    qint64 m_monotonic = 0;
    qint64 m_wall = 0;
    qint64 m_slept = 0;
};
