#pragma once

#include <QDateTime>
#include <QtGlobal>

// Source of "now" for everything that measures time. Durations (the link supervision, the
// plotting rate, the close wait) come from a monotonic count that a change of the system time
// (NTP, a manual correction) does not step; time stamps and names (log lines, recordings) come
// from the wall clock. Tests substitute a ManualClock so that seconds of silence pass instantly.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds from an arbitrary origin: only differences mean anything.
    virtual qint64 nowMs() const = 0;
    // Milliseconds since the epoch (UTC); local time of day is derived when formatting.
    virtual qint64 wallMs() const = 0;
    QDateTime nowLocal() const { return QDateTime::fromMSecsSinceEpoch(wallMs()); }
};

class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
    qint64 wallMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    static SystemClock& instance();
};

// One count serves as both: a test sets it to a wall moment and advances it by hand.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 0) : m_now(startMs) {}
    qint64 nowMs() const override { return m_now; }
    qint64 wallMs() const override { return m_now; }
    void setMs(qint64 ms) { m_now = ms; }
    void advance(qint64 ms) { m_now += ms; }

private:
    qint64 m_now;
};
