#pragma once

#include "charts/ChartSeries.h"

#include <QList>

#include <optional>

// The last seconds of the signal beside a crossing test, as its view draws them: the signal in
// percent of its level (a silence of the link breaks the line), the alarm as the spans of its
// runs (one span however many messages the alarm lasts) and the alarm threshold БП. Times are
// the monotonic clock's, in seconds.
class LiveSignal {
public:
    static constexpr qint64 SpanMs = 20000;
    // Room above and below the signal and the threshold, percent.
    static constexpr double HeadroomPercent = 10;

    struct Span {
        double from = 0;
        double to = 0;
        bool operator==(const Span&) const = default;
    };

    void add(qint64 ms, std::optional<double> signalPercent, double thresholdPercent, bool alarm);
    void clear();

    // The signal's points; a point whose value is not a number marks a break.
    const ChartSeries& signal() const { return m_signal; }
    const QList<Span>& alarms() const { return m_alarms; }
    double threshold() const { return m_threshold; }
    // The newest moment shown; the view shows SpanMs before it.
    double endSeconds() const { return m_endSeconds; }
    // The values the view shows: the signal and the threshold with room around them.
    double lowest() const;
    double highest() const;
    // Raised by clear(): a view that mirrors the signal starts again.
    quint64 generation() const { return m_generation; }
    int pointCount() const { return m_points; }

private:
    void trim();

    ChartSeries m_signal;
    QList<Span> m_alarms;
    double m_threshold = 0;
    double m_endSeconds = 0;
    std::optional<qint64> m_lastMs;
    bool m_lastAlarm = false;
    quint64 m_generation = 0;
    int m_points = 0;
};
