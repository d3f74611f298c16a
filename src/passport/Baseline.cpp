#include "passport/Baseline.h"

#include "protocol/DevicePanel.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace baseline {

namespace {

constexpr double MinPeakPercent = 1e-6;
constexpr double WorseMarginDb = 1.0;

QString number(double value, int decimals) {
    return panel::decimalText(value, decimals);
}

QString signedNumber(double value, int decimals) {
    const QString text = number(std::abs(value), decimals);
    if (text == number(0, decimals))
        return text;
    return (value > 0 ? QStringLiteral("+") : QStringLiteral("−")) + text;
}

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

double MarginDb(double thresholdPercent, double peakPercent) {
    if (peakPercent <= MinPeakPercent)
        return MaxMarginDb;
    if (thresholdPercent <= 0)
        return -MaxMarginDb;
    return std::clamp(20.0 * std::log10(thresholdPercent / peakPercent), -MaxMarginDb, MaxMarginDb);
}

BaselineFigures FiguresOf(const std::deque<Sample>& samples) {
    BaselineFigures f;
    if (samples.empty())
        return f;
    const double n = double(samples.size());
    double sum = 0, level = 0, supply = 0;
    double up = samples.front().signalPercent, down = up;
    for (const Sample& s : samples) {
        sum += s.signalPercent;
        level += s.levelMv;
        supply += s.supplyV;
        up = std::max(up, s.signalPercent);
        down = std::min(down, s.signalPercent);
    }
    f.meanPercent = sum / n;
    double squares = 0;
    for (const Sample& s : samples)
        squares += (s.signalPercent - f.meanPercent) * (s.signalPercent - f.meanPercent);
    f.spreadPercent = std::sqrt(squares / n);
    f.peakUpPercent = up;
    f.peakDownPercent = down;
    const Sample& last = samples.back();
    f.marginPpDb = MarginDb(last.ppPercent, up);
    f.marginMpDb = MarginDb(last.mpPercent, -down);
    f.marginBpDb = MarginDb(last.bpPercent, -down);
    f.levelMv = level / n;
    f.supplyV = supply / n;
    f.messages = qint64(samples.size());
    f.durationMs = last.ms - samples.front().ms;
    return roundedFigures(f);
}

void Recorder::start(qint64 durationMs) {
    m_durationMs = std::clamp(durationMs, MinDurationMs, MaxDurationMs);
    m_samples.clear();
    m_reason.clear();
    m_status = Status::Running;
}

void Recorder::cancel() {
    m_samples.clear();
    m_status = Status::Idle;
}

Recorder::Status Recorder::add(const Sample& sample, bool quiet) {
    if (m_status != Status::Running)
        return m_status;
    if (!quiet) {
        spoil(QStringLiteral("извещатель вышел из режима охраны (тревога, неисправность, "
                             "юстировка или смена настроек)"));
        return m_status;
    }
    if (!m_samples.empty() && sample.ms - m_samples.back().ms > MaxGapMs) {
        spoil(QStringLiteral("связь с извещателем прерывалась или страница была закрыта"));
        return m_status;
    }
    m_samples.push_back(sample);
    if (elapsedMs() >= m_durationMs)
        m_status = Status::Done;
    return m_status;
}

qint64 Recorder::elapsedMs() const {
    return m_samples.empty() ? 0 : m_samples.back().ms - m_samples.front().ms;
}

std::optional<BaselineFigures> Recorder::result() const {
    if (m_status != Status::Done)
        return std::nullopt;
    return FiguresOf(m_samples);
}

void Recorder::spoil(const QString& reason) {
    m_status = Status::Spoiled;
    m_reason = reason;
    m_samples.clear();
}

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
    const auto percent = [&rows](const QString& name, double b, double n, bool worseWhenUp) {
        rows << DriftRow{name, number(b, 2), number(n, 2), signedNumber(n - b, 2),
                         worseWhenUp ? n - b > 0.005 : false};
    };
    const auto margin = [&rows](const QString& name, double b, double n) {
        rows << DriftRow{name, number(b, 1), number(n, 1), signedNumber(n - b, 1),
                         b - n >= WorseMarginDb};
    };
    percent(QStringLiteral("Среднее, %"), base.meanPercent, now.meanPercent, false);
    rows << DriftRow{QStringLiteral("Шум (разброс), %"), number(base.spreadPercent, 2),
                     number(now.spreadPercent, 2),
                     signedNumber(NoiseChangeDb(base, now), 1) + QStringLiteral(" дБ"),
                     NoiseChangeDb(base, now) >= UnchangedDb};
    percent(QStringLiteral("Пик вверх, %"), base.peakUpPercent, now.peakUpPercent, true);
    percent(QStringLiteral("Пик вниз, %"), base.peakDownPercent, now.peakDownPercent, false);
    margin(QStringLiteral("Запас до ПП, дБ"), base.marginPpDb, now.marginPpDb);
    margin(QStringLiteral("Запас до МП, дБ"), base.marginMpDb, now.marginMpDb);
    margin(QStringLiteral("Запас до БП, дБ"), base.marginBpDb, now.marginBpDb);
    rows << DriftRow{QStringLiteral("Уровень сигнала, мВ"), number(base.levelMv, 3),
                     number(now.levelMv, 3), signedNumber(now.levelMv - base.levelMv, 3), false};
    rows << DriftRow{QStringLiteral("Питание, В"), number(base.supplyV, 1), number(now.supplyV, 1),
                     signedNumber(now.supplyV - base.supplyV, 1),
                     now.supplyV - base.supplyV <= -0.5};
    return rows;
}

} // namespace baseline
