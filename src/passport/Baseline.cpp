/*
 * Turns judged Signal messages into baseline figures and compares two sets of figures. Accumulator
 * keeps a running mean, a spread by Welford's method, the peaks and sums, all in constant memory.
 * Recorder feeds it only while running, and only with quiet messages that arrive without gaps; it
 * finishes once the accepted span reaches the chosen duration. LiveWindow instead keeps the
 * samples of its window in a deque and recomputes them through FiguresOf on each request.
 * NoiseChangeDb, DriftText and DriftRows set a stored baseline beside such figures for display.
 */
#include "passport/Baseline.h"

#include "protocol/DevicePanel.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace baseline {

namespace {

// A peak or spread at or below this counts as zero, which keeps the log ratios below from dividing
// by zero.
constexpr double MinPeakPercent = 1e-6;
// DriftRows flags a margin as worse once it has fallen by at least this many dB.
constexpr double WorseMarginDb = 1.0;

QString number(double value, int decimals) {
    return panel::decimalText(value, decimals);
}

// The formatted text is compared with formatted zero, so a value that rounds away gets no sign:
// -0.004 at 2 decimals gives "0.00", not "−0.00".
QString signedNumber(double value, int decimals) {
    const QString text = number(std::abs(value), decimals);
    if (text == number(0, decimals))
        return text;
    return (value > 0 ? QStringLiteral("+") : QStringLiteral("−")) + text;
}

// With FigureDecimals at 3: 1.23456 → 1234.56 → 1235 → 1.235.
double rounded(double value) {
    const double scale = std::pow(10.0, FigureDecimals);
    return std::round(value * scale) / scale;
}

BaselineFigures roundedFigures(BaselineFigures f) {
    for (double* v : {&f.meanPercent, &f.spreadPercent, &f.peakUpPercent, &f.peakDownPercent,
                      &f.marginPpDb, &f.marginMpDb, &f.marginBpDb, &f.levelMv, &f.supplyV})
        *v = rounded(*v);
    return f;
}

} // namespace

// Whole minutes are shown in minutes; anything else is shown in truncated seconds: 120000 gives "2
// мин", 30000 gives "30 с" and 90000 gives "90 с".
QString DurationText(qint64 ms) {
    if (ms % MinuteMs == 0)
        return QStringLiteral("%1 мин").arg(ms / MinuteMs);
    return QStringLiteral("%1 с").arg(ms / SecondMs);
}

// The peak is tested first, so a zero peak wins over a zero threshold. Example: threshold 10 and
// peak 1 give 20·log10(10) = 20 dB.
double MarginDb(double thresholdPercent, double peakPercent) {
    if (peakPercent <= MinPeakPercent)
        return MaxMarginDb;
    if (thresholdPercent <= 0)
        return -MaxMarginDb;
    return std::clamp(20.0 * std::log10(thresholdPercent / peakPercent), -MaxMarginDb, MaxMarginDb);
}

// The first sample seeds the start time and both peaks. Example: samples 2 then 4. After the
// first, the mean is 2 and the squares are 0. The second has delta 2, the mean becomes 3, and the
// squares gain 2·1 = 2.
void Accumulator::add(const Sample& sample) {
    if (m_count == 0) {
        m_firstMs = sample.ms;
        m_up = m_down = sample.signalPercent;
    }
    ++m_count;
    const double delta = sample.signalPercent - m_mean;
    m_mean += delta / double(m_count);
    m_squares += delta * (sample.signalPercent - m_mean);
    m_up = std::max(m_up, sample.signalPercent);
    m_down = std::min(m_down, sample.signalPercent);
    m_level += sample.levelMv;
    m_supply += sample.supplyV;
    m_last = sample;
}

// With no samples, unrounded default figures come back. The spread divides by n, so samples 2 and
// 4 give sqrt(2/2) = 1. Every margin uses the thresholds of the last sample only. The downward
// peak is negated so it can be set against the positive MP and BP lines.
BaselineFigures Accumulator::figures() const {
    BaselineFigures f;
    if (m_count == 0)
        return f;
    const double n = double(m_count);
    f.meanPercent = m_mean;
    f.spreadPercent = std::sqrt(std::max(0.0, m_squares / n));
    f.peakUpPercent = m_up;
    f.peakDownPercent = m_down;
    f.marginPpDb = MarginDb(m_last.ppPercent, m_up);
    f.marginMpDb = MarginDb(m_last.mpPercent, -m_down);
    f.marginBpDb = MarginDb(m_last.bpPercent, -m_down);
    f.levelMv = m_level / n;
    f.supplyV = m_supply / n;
    f.messages = m_count;
    f.durationMs = m_last.ms - m_firstMs;
    return roundedFigures(f);
}

BaselineFigures FiguresOf(const std::deque<Sample>& samples) {
    Accumulator all;
    for (const Sample& s : samples)
        all.add(s);
    return all.figures();
}

// The duration is clamped, so 5000 ms becomes 10000. Earlier figures and any spoil reason are
// dropped.
void Recorder::start(qint64 durationMs) {
    m_durationMs = std::clamp(durationMs, MinDurationMs, MaxDurationMs);
    m_figures = {};
    m_reason.clear();
    m_status = Status::Running;
}

void Recorder::cancel() {
    m_figures = {};
    m_status = Status::Idle;
}

// Outside Running the status is returned and nothing is taken, so messages after Done leave the
// figures unchanged. The gap is measured from the last accepted message, and only once there is
// one.
Recorder::Status Recorder::add(const Sample& sample, bool quiet) {
    if (m_status != Status::Running)
        return m_status;
    if (!quiet) {
        spoil(QStringLiteral("извещатель вышел из режима охраны (тревога, неисправность, "
                             "юстировка или смена настроек)"));
        return m_status;
    }
    if (m_figures.count() > 0 && sample.ms - m_figures.lastMs() > MaxGapMs) {
        spoil(QStringLiteral("связь с извещателем прерывалась или страница была закрыта"));
        return m_status;
    }
    m_figures.add(sample);
    if (elapsedMs() >= m_durationMs)
        m_status = Status::Done;
    return m_status;
}

// The span runs from the first accepted message to the last, so a single message gives 0.
qint64 Recorder::elapsedMs() const {
    return m_figures.count() == 0 ? 0 : m_figures.lastMs() - m_figures.firstMs();
}

std::optional<BaselineFigures> Recorder::result() const {
    if (m_status != Status::Done)
        return std::nullopt;
    return m_figures.figures();
}

// The figures are dropped so that result() can never return a partial recording.
void Recorder::spoil(const QString& reason) {
    m_status = Status::Spoiled;
    m_reason = reason;
    m_figures = {};
}

// Samples are expected in time order. The window is measured back from the newest sample, and one
// exactly m_windowMs older than it stays in.
void LiveWindow::add(const Sample& sample) {
    m_samples.push_back(sample);
    while (!m_samples.empty() && sample.ms - m_samples.front().ms > m_windowMs)
        m_samples.pop_front();
}

std::optional<BaselineFigures> LiveWindow::figures() const {
    if (m_samples.empty())
        return std::nullopt;
    return FiguresOf(m_samples);
}

// If either spread is near zero, the result is 0, which DriftText shows as unchanged. Example:
// spreads of 1 then 2 give about +6.02 dB.
double NoiseChangeDb(const BaselineFigures& base, const BaselineFigures& now) {
    if (base.spreadPercent <= MinPeakPercent || now.spreadPercent <= MinPeakPercent)
        return 0;
    return 20.0 * std::log10(now.spreadPercent / base.spreadPercent);
}

QString DriftText(const PassportBaseline& base, const BaselineFigures& now) {
    const double db = NoiseChangeDb(base.figures, now);
    const QString since = base.recorded.toString(QStringLiteral("dd.MM.yyyy"));
    const QString amount = QString::number(std::lround(std::abs(db)));
    if (std::abs(db) < UnchangedDb)
        return QStringLiteral("шум не изменился с %1").arg(since);
    if (db > 0)
        return QStringLiteral("шум вырос на %1 дБ с %2").arg(amount, since);
    return QStringLiteral("шум снизился на %1 дБ с %2").arg(amount, since);
}

QList<DriftRow> DriftRows(const BaselineFigures& base, const BaselineFigures& now) {
    QList<DriftRow> rows;
    // `worseWay`: +1 when a rise is worse, -1 when a fall is, 0 when neither.
    const auto percent = [&rows](const QString& name, double b, double n, int worseWay) {
        // The mean passes worseWay 0 and so is never flagged. Example: a peak up from 1.20 to 1.25
        // gives +1·0.05 > 0.005, which is flagged. A peak down from -1.2 to -1.5 gives -1·(-0.3) =
        // 0.3, also flagged.
        constexpr double Unchanged = 0.005;
        rows << DriftRow{name, number(b, 2), number(n, 2), signedNumber(n - b, 2),
                         worseWay * (n - b) > Unchanged};
    };
    const auto margin = [&rows](const QString& name, double b, double n) {
        rows << DriftRow{name, number(b, 1), number(n, 1), signedNumber(n - b, 1),
                         b - n >= WorseMarginDb};
    };
    percent(QStringLiteral("Среднее, %"), base.meanPercent, now.meanPercent, 0);
    // The noise row is flagged once the spread has grown by at least UnchangedDb.
    rows << DriftRow{QStringLiteral("Шум (разброс), %"), number(base.spreadPercent, 2),
                     number(now.spreadPercent, 2),
                     signedNumber(NoiseChangeDb(base, now), 1) + QStringLiteral(" дБ"),
                     NoiseChangeDb(base, now) >= UnchangedDb};
    percent(QStringLiteral("Пик вверх, %"), base.peakUpPercent, now.peakUpPercent, +1);
    percent(QStringLiteral("Пик вниз, %"), base.peakDownPercent, now.peakDownPercent, -1);
    margin(QStringLiteral("Запас до ПП, дБ"), base.marginPpDb, now.marginPpDb);
    margin(QStringLiteral("Запас до МП, дБ"), base.marginMpDb, now.marginMpDb);
    margin(QStringLiteral("Запас до БП, дБ"), base.marginBpDb, now.marginBpDb);
    // The level row is never flagged; the supply row is flagged on a drop of 0.5 V or more.
    rows << DriftRow{QStringLiteral("Уровень сигнала, мВ"), number(base.levelMv, 3),
                     number(now.levelMv, 3), signedNumber(now.levelMv - base.levelMv, 3), false};
    rows << DriftRow{QStringLiteral("Питание, В"), number(base.supplyV, 1), number(now.supplyV, 1),
                     signedNumber(now.supplyV - base.supplyV, 1),
                     now.supplyV - base.supplyV <= -0.5};
    return rows;
}

} // namespace baseline
