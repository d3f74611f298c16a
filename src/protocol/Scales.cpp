/*
 * Converts between the detector's codes and the values the window shows: threshold percentages,
 * sensitivity, section length, speed limits and signal levels. It also parses and formats typed
 * numbers. Free functions give the built-in defaults. ScaleTables keeps editable text cells for
 * three threshold rows and two bands of length thresholds, caches the parsed threshold values, and
 * falls back to the defaults when a cell is empty, unreadable or out of range. An out-of-range
 * cell is logged once, until that cell is written again.
 */
#include "protocol/Scales.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

constexpr double ReferenceVolts[2] = {5.0, 2.5};
constexpr double GainDivisor[4] = {2287.5, 375.0, 61.0, 10.0};

// Both bands share one code range. Cells are stored from FirstLengthCode, so that code is index 0.
bool validLength(int band, int lengthCode) {
    return (band == 0 || band == 1) && lengthCode >= FirstLengthCode &&
           lengthCode <= LastLengthCode;
}

} // namespace

bool ValidThresholdPercent(double percent) {
    // NaN and infinities fail before the range check.
    return std::isfinite(percent) && percent >= MinThresholdPercent &&
           percent <= MaxThresholdPercent;
}

bool ValidCoefficient(double value) {
    return std::isfinite(value) && std::abs(value) <= MaxCoefficientMagnitude;
}

double DefaultThresholdPercent(ThresholdKind kind, int code) {
    // BP codes start higher than PP and MP. BP code 1 gives (1+15)·100/64 = 25%, while PP code 1
    // gives 12.5%.
    const int offset = kind == ThresholdKind::BP ? 15 : 7;
    return (code + offset) * 100.0 / 64.0;
}

int SensitivityPercent(int code) {
    // Codes are clamped first: code 10 gives 80, and a negative code gives 100.
    return 100 - 2 * std::clamp(code, 0, ThresholdCodeCount - 1);
}

int SectionLengthMetres(int code) {
    // Codes 0 and 1 mean no length, and code 5 gives 40 m.
    return code < 2 ? 0 : (code - 1) * 10;
}

int DefaultLengthThresholdCode(int band, int code) {
    // Band 0 steps down with the length code: 5 gives 15, 12 gives 7, and 30 gives 3. Any other
    // band uses the table below, with 31 for codes outside 2..31.
    if (band == 0) {
        if (code <= 6)
            return 15;
        if (code <= 10)
            return 10;
        if (code <= 16)
            return 7;
        if (code <= 20)
            return 6;
        if (code <= 25)
            return 5;
        return 3;
    }
    if (code < 2 || code > 31)
        return 31;
    static constexpr int band1[32] = {31, 31, 30, 29, 29, 28, 28, 27, 27, 25, 25,
                                      23, 23, 20, 20, 17, 17, 15, 15, 15, 13, 13,
                                      13, 11, 11, 11, 10, 10, 10, 9,  9,  9};
    return band1[code];
}

double MinSpeed(int code) {
    // Code 4 gives 0.5.
    return (code + 1) * 0.1;
}

int MaxSpeed(int code) {
    // Code 3 gives 10.
    return 2 * code + 4;
}

double SignalMillivolts(unsigned ref, unsigned value, unsigned amplif) {
    // Only the low bit of ref and the two low bits of amplif index the tables, so no index leaves
    // them. For example, ref 0, value 1023 and amplif 3 give 5000/10 = 500 mV.
    return ReferenceVolts[ref & 1] * 1000.0 * value / 1023.0 / GainDivisor[amplif & 3];
}

std::pair<double, double> ThresholdLevels(double averageMv, double ppPercent, double mpPercent) {
    // The pair is (upper, lower). An average of 200 mV with 10% and 25% gives 220 and 150.
    return {averageMv + averageMv * ppPercent / 100.0, averageMv - averageMv * mpPercent / 100.0};
}

unsigned CommandStateOf(unsigned state) {
    // State 2 gives 1, and any other state gives 0.
    return state == 2 ? 1 : 0;
}

std::optional<double> ParseReal(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Both separators are accepted and parsed in the C locale, so "1,5" and "1.5" give 1.5 on any
    // system.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int> ParseInteger(const QString& text) {
    bool ok = false;
    // Only base 10 is read after trimming. An empty text or one with a fraction gives no value.
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

QString FormatFourDecimals(double value) {
    // The "#.####" pattern: up to four decimals, no trailing zeros and no zero before the
    // separator, so one half reads ",5" on a Russian system.
    QString s = QLocale().toString(value, 'f', 4);
    const QString point = QLocale().decimalPoint();
    if (s.contains(point)) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(point))
            s.chop(point.size());
    }
    // On a Russian system, 0.5 gives ",5", -0.25 gives "-,25", and 2.10 gives "2,1". Anything
    // shown as zero, negative zero included, gives an empty text.
    const bool negative = s.startsWith(QLatin1Char('-'));
    const QString digits = negative ? s.mid(1) : s;
    if (digits == QLatin1String("0"))
        return QString();
    if (digits.startsWith(QLatin1Char('0') + point))
        s = (negative ? QStringLiteral("-") : QString()) + digits.mid(1);
    return s;
}

QString FormatRounded(double value) {
    // The "#" pattern: nearest integer, halves away from zero, nothing at all for zero.
    const double rounded = std::round(value);
    // 2.5 gives 3. -0.4 rounds to -0, which equals 0, so it gives an empty text.
    if (rounded == 0.0)
        return QString();
    return QLocale().toString(rounded, 'f', 0);
}

ScaleTables::ScaleTables() {
    // Going through setThresholdCell fills the parsed cache and the reported flags along with the
    // text.
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < ThresholdCodeCount; ++c)
            setThresholdCell(ThresholdKind(k), c,
                             FormatFourDecimals(DefaultThresholdPercent(ThresholdKind(k), c)));
    for (int band = 0; band < 2; ++band)
        for (int d = FirstLengthCode; d <= LastLengthCode; ++d)
            m_length[band][d - FirstLengthCode] =
                QString::number(DefaultLengthThresholdCode(band, d));
}

QString ScaleTables::thresholdCell(ThresholdKind kind, int code) const {
    // Codes outside the valid range read as an empty text.
    return ValidThresholdCode(code) ? m_threshold[int(kind)][code] : QString();
}

void ScaleTables::setThresholdCell(ThresholdKind kind, int code, const QString& text) {
    if (ValidThresholdCode(code)) {
        m_threshold[int(kind)][code] = text;
        m_thresholdValue[int(kind)][code] = ParseReal(text);
        // A new text clears the reported flag, so a new bad value is logged again.
        m_thresholdReported[int(kind)][code] = false;
    }
}

QString ScaleTables::lengthCell(int band, int lengthCode) const {
    return validLength(band, lengthCode) ? m_length[band][lengthCode - FirstLengthCode] : QString();
}

void ScaleTables::setLengthCell(int band, int lengthCode, const QString& text) {
    if (validLength(band, lengthCode)) {
        m_length[band][lengthCode - FirstLengthCode] = text;
        m_lengthReported[band][lengthCode - FirstLengthCode] = false;
    }
}

void ScaleTables::reportOutOfRange(bool& reported, const QString& cell, const QString& text,
                                   const char* range) const {
    // With no problem log, nothing is marked, so a log set later still hears of the cell.
    if (reported || !m_problemLog)
        return;
    reported = true;
    m_problemLog(QStringLiteral("Table cell %1 \"%2\" is out of range %3: default used")
                     .arg(cell, text, QLatin1String(range)));
}

std::optional<double> ScaleTables::ThresholdPercentStrict(ThresholdKind kind, int code) const {
    if (!ValidThresholdCode(code))
        return std::nullopt;
    const std::optional<double> value = m_thresholdValue[int(kind)][code];
    // An empty or unparsable cell returns nullopt without a log entry. Only a number outside the
    // range is reported.
    if (value && !ValidThresholdPercent(*value)) {
        static constexpr const char* rowName[3] = {"PP", "MP", "BP"};
        reportOutOfRange(m_thresholdReported[int(kind)][code],
                         QLatin1String(rowName[int(kind)]) + QString::number(code),
                         thresholdCell(kind, code), "0..100");
        return std::nullopt;
    }
    return value;
}

double ScaleTables::ThresholdPercent(ThresholdKind kind, int code) const {
    // Any refused cell falls back to the built-in default for its kind and code.
    return ThresholdPercentStrict(kind, code).value_or(DefaultThresholdPercent(kind, code));
}

int ScaleTables::LengthThresholdCode(int band, int lengthCode) const {
    const std::optional<int> code = ParseInteger(lengthCell(band, lengthCode));
    // A parsed code outside the threshold code range is logged and replaced by the default. An
    // empty or unreadable cell gets the default silently.
    if (code && !ValidThresholdCode(*code)) {
        reportOutOfRange(m_lengthReported[band][lengthCode - FirstLengthCode],
                         QStringLiteral("Freq%1Dist%2").arg(band).arg(lengthCode),
                         lengthCell(band, lengthCode), "0..31");
        return DefaultLengthThresholdCode(band, lengthCode);
    }
    return code.value_or(DefaultLengthThresholdCode(band, lengthCode));
}
