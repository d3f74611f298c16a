#pragma once

#include <QDateTime>
#include <QtGlobal>

// Source of "now" for everything that measures time. Two clocks, never mixed: durations (the
// link supervision, the plotting rate, the close wait, flush intervals, time since a
// recording's start) come from a monotonic count that a change of the system time (NTP, a
// manual correction) does not step; everything a person reads or that names a file (log lines,
// recording names, report and CSV times) comes from the wall clock, in local time.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds from an arbitrary origin (the machine's start): only differences
    // mean anything, never a date.
    virtual qint64 nowMs() const = 0;
    // Milliseconds since the epoch (UTC); local time of day is derived when formatting.
    virtual qint64 wallMs() const = 0;
    // Milliseconds the machine spent asleep (suspended) since an arbitrary origin; the
    // monotonic count does not run then. Only differences mean anything.
    virtual qint64 sleptMs() const { return 0; }
    QDateTime nowLocal() const { return QDateTime::fromMSecsSinceEpoch(wallMs()); }
};

class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
    qint64 wallMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    qint64 sleptMs() const override;
    static SystemClock& instance();
};

// A clock moved by hand, for tests. It keeps the two clocks apart as a real machine does: the
// monotonic count starts where a machine that has been up for a while stands, the wall clock
// at a date, so a value taken from the wrong one shows. advance() moves both; the wall clock
// alone can be stepped, as NTP or a manual correction does.
class ManualClock final : public Clock {
public:
    // 26 min 31.775 s after the machine's start.
    static constexpr qint64 MonotonicStartMs = 1'591'775;
    // 2025-12-11 08:00:00 UTC.
    static constexpr qint64 DefaultWallMs = 1'765'440'000'000;

    explicit ManualClock(qint64 wallMs = DefaultWallMs) : m_wall(wallMs) {}
    qint64 nowMs() const override { return m_monotonic; }
    qint64 wallMs() const override { return m_wall; }
    qint64 sleptMs() const override { return m_slept; }

    // Time passes: both clocks move.
    void advance(qint64 ms) {
        m_monotonic += ms;
        m_wall += ms;
    }
    // Time passes until the wall clock shows `wallMs` (not earlier than now).
    void advanceTo(qint64 wallMs) {
        Q_ASSERT(wallMs >= m_wall);
        advance(wallMs - m_wall);
    }
    // The wall clock alone is set, by `ms` forward or back; durations do not see it.
    void stepWall(qint64 ms) { m_wall += ms; }
    // The machine sleeps for `ms`: the wall clock moves, the monotonic count stands still.
    void sleep(qint64 ms) {
        m_wall += ms;
        m_slept += ms;
    }

private:
    qint64 m_monotonic = MonotonicStartMs;
    qint64 m_slept = 0;
    qint64 m_wall;
};
