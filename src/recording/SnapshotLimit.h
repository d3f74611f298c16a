#pragma once

#include <QtGlobal>

#include <deque>

// A storm of alarms must not fill the disk with pictures nor keep the program busy encoding
// them: at most PerHour snapshots in any hour; the rest are counted (and the disturbance log
// and the summary list them without a picture).
class SnapshotLimit {
public:
    static constexpr int PerHour = 60;
    static constexpr qint64 HourMs = 3'600'000;

    // True when a snapshot may be taken at `ms` (monotonic); it then counts against the hour.
    bool allow(qint64 ms) {
        while (!m_taken.empty() && ms - m_taken.front() >= HourMs)
            m_taken.pop_front();
        if (int(m_taken.size()) >= PerHour) {
            ++m_refused;
            return false;
        }
        m_taken.push_back(ms);
        return true;
    }
    int refused() const { return m_refused; }

private:
    std::deque<qint64> m_taken;
    int m_refused = 0;
};
