#pragma once

#include "connection/PollCycle.h"
#include "passport/Passport.h"

#include <QList>
#include <QString>

#include <array>
#include <deque>
#include <optional>

// The quiet signal of a section in figures: a baseline recorded over a settable stretch at
// commissioning, and the same figures over the last seconds at a later visit, to show how far
// the section has drifted. Time is the monotonic clock's: a step of the wall clock never
// lengthens or shortens a baseline.
namespace baseline {

constexpr qint64 SecondMs = 1000;
constexpr qint64 MinuteMs = 60 * SecondMs;
constexpr qint64 DefaultDurationMs = 2 * MinuteMs;
constexpr qint64 MinDurationMs = 10 * SecondMs;
constexpr qint64 MaxDurationMs = 30 * MinuteMs;
// The lengths the box offers, from the shortest to the longest.
constexpr std::array<qint64, 7> DurationChoicesMs{MinDurationMs,     30 * SecondMs, MinuteMs,
                                                  DefaultDurationMs, 5 * MinuteMs,  10 * MinuteMs,
                                                  MaxDurationMs};
// "10 с", "2 мин".
QString DurationText(qint64 ms);
// The live figures beside the baseline: the last this many milliseconds.
constexpr qint64 LiveWindowMs = 30 * 1000;
// A margin where the noise never reaches toward the threshold is shown as this many dB.
constexpr double MaxMarginDb = 60.0;
// A longer silence between two messages is a gap in the link: the link's pause.
constexpr qint64 MaxGapMs = PollCycle::PauseAfterMs;
// Below this the noise is taken as unchanged.
constexpr double UnchangedDb = 1.0;

// One judged Signal message.
struct Sample {
    qint64 ms = 0;            // monotonic
    double signalPercent = 0; // sig / aver x 100 - 100
    double ppPercent = 0;     // threshold lines, positive
    double mpPercent = 0;
    double bpPercent = 0;
    double levelMv = 0; // averaged level
    double supplyV = 0;
};

// 20 log10(threshold / peak), within +-MaxMarginDb; a peak that never leaves zero gives the
// largest margin.
double MarginDb(double thresholdPercent, double peakPercent);

// Figures over samples in time order (at least one), each rounded to FigureDecimals: what a
// file keeps reads back as the very same value.
constexpr int FigureDecimals = 3;
BaselineFigures FiguresOf(const std::deque<Sample>& samples);

// The figures gathered message by message in constant memory (a long baseline at the full
// line rate would otherwise keep millions of messages); the spread by Welford's method.
class Accumulator {
public:
    void add(const Sample& sample);
    qint64 count() const { return m_count; }
    qint64 firstMs() const { return m_firstMs; }
    qint64 lastMs() const { return m_last.ms; }
    BaselineFigures figures() const;

private:
    qint64 m_count = 0;
    qint64 m_firstMs = 0;
    double m_mean = 0;
    double m_squares = 0; // sum of squared deviations from the running mean
    double m_up = 0, m_down = 0;
    double m_level = 0, m_supply = 0;
    Sample m_last;
};

// Recording a baseline: messages are taken until `durationMs` has passed on the monotonic
// clock since the first. The section must stay quiet: a message in any mode but normal
// guarding, or a gap of more than MaxGapMs between messages (a pause of the link, the page
// left), spoils the recording.
class Recorder {
public:
    enum class Status { Idle, Running, Done, Spoiled };

    void start(qint64 durationMs);
    void cancel();
    // A message; `quiet` is false when the detector is not in normal guarding.
    Status add(const Sample& sample, bool quiet);

    Status status() const { return m_status; }
    qint64 durationMs() const { return m_durationMs; }
    qint64 elapsedMs() const;
    const QString& spoiledReason() const { return m_reason; }
    // The figures of a finished recording.
    std::optional<BaselineFigures> result() const;

private:
    void spoil(const QString& reason);

    Status m_status = Status::Idle;
    qint64 m_durationMs = DefaultDurationMs;
    Accumulator m_figures;
    QString m_reason;
};

// The live figures: the messages of the last LiveWindowMs.
class LiveWindow {
public:
    explicit LiveWindow(qint64 windowMs = LiveWindowMs) : m_windowMs(windowMs) {}
    void add(const Sample& sample);
    void clear() { m_samples.clear(); }
    bool empty() const { return m_samples.empty(); }
    std::optional<BaselineFigures> figures() const;

private:
    qint64 m_windowMs;
    std::deque<Sample> m_samples;
};

struct DriftRow {
    QString name;
    QString base;
    QString now;
    QString change;
    bool worse = false; // the change brings the noise closer to a threshold or the supply down
};

// Noise in dB: 20 log10 of the spread now over the spread then.
double NoiseChangeDb(const BaselineFigures& base, const BaselineFigures& now);
// "шум вырос на 4 дБ с 12.12.2026", "шум снизился на 2 дБ с ...", "шум не изменился с ...".
QString DriftText(const PassportBaseline& base, const BaselineFigures& now);
QList<DriftRow> DriftRows(const BaselineFigures& base, const BaselineFigures& now);

} // namespace baseline
