#pragma once

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <utility>

// The three thresholds: ПП above the averaged level, МП and БП below it.
enum class ThresholdKind { PP = 0, MP = 1, BP = 2 };

constexpr int ThresholdCodeCount = 32; // codes 0..31
constexpr int FirstLengthCode = 2;     // 10 m
constexpr int LastLengthCode = 31;     // 300 m
constexpr int LengthCodeCount = LastLengthCode - FirstLengthCode + 1;

// What a threshold percentage, a threshold code and a scale coefficient may be. A value from
// the settings file or a table cell outside these takes its default: a percentage of 2e9 or a
// code of -5 would otherwise turn into nonsense levels (or overflow) further on.
constexpr double MinThresholdPercent = 0.0;
constexpr double MaxThresholdPercent = 100.0;
constexpr double MaxCoefficientMagnitude = 1000.0;
bool ValidThresholdPercent(double percent);
constexpr bool ValidThresholdCode(int code) {
    return code >= 0 && code < ThresholdCodeCount;
}
bool ValidCoefficient(double value);

double DefaultThresholdPercent(ThresholdKind kind, int code);
int SensitivityPercent(int code);
int SectionLengthMetres(int code);
int DefaultLengthThresholdCode(int band, int code);
double MinSpeed(int code);
int MaxSpeed(int code);
double SignalMillivolts(unsigned ref, unsigned value, unsigned amplif);
std::pair<double, double> ThresholdLevels(double averageMv, double ppPercent, double mpPercent);
unsigned CommandStateOf(unsigned state);

// Parses a number written with either decimal separator ("20,5" or "20.5"), as the tables'
// cells and the settings file may hold either.
std::optional<double> ParseReal(const QString& text);
std::optional<int> ParseInteger(const QString& text);
// "#.####" and "#" patterns with the locale's decimal separator.
QString FormatFourDecimals(double value);
QString FormatRounded(double value);

// Coefficients of the supply-voltage scale (settings "Koef").
struct SupplyScale {
    double Kdc = 14.33;
    double Urd = 1.5;
    double SupplyVolts(unsigned pwr) const { return pwr * 2.5 * Kdc / 1023.0 + Urd; }
};

// The properties page's two tables, held as the text of their cells: an edited cell is in
// effect for every reader at once, and a cell that does not parse or is out of range falls back
// to the default.
class ScaleTables {
public:
    // Receives one line for each cell that is out of range, once until the cell is set again.
    using ProblemLog = std::function<void(const QString& line)>;

    ScaleTables();
    void setProblemLog(ProblemLog log) { m_problemLog = std::move(log); }

    QString thresholdCell(ThresholdKind kind, int code) const;
    void setThresholdCell(ThresholdKind kind, int code, const QString& text);
    QString lengthCell(int band, int lengthCode) const;
    void setLengthCell(int band, int lengthCode, const QString& text);

    double ThresholdPercent(ThresholdKind kind, int code) const;
    // Strict reader: no value when the cell does not parse or is out of range.
    std::optional<double> ThresholdPercentStrict(ThresholdKind kind, int code) const;
    int LengthThresholdCode(int band, int lengthCode) const;

private:
    void reportOutOfRange(bool& reported, const QString& cell, const QString& text,
                          const char* range) const;

    std::array<std::array<QString, ThresholdCodeCount>, 3> m_threshold;
    // Each cell's number, parsed once when it is written: the thresholds are read for every
    // Signal message.
    std::array<std::array<std::optional<double>, ThresholdCodeCount>, 3> m_thresholdValue;
    std::array<std::array<QString, LengthCodeCount>, 2> m_length;
    // Cells already reported as out of range; cleared when a cell is set.
    mutable std::array<std::array<bool, ThresholdCodeCount>, 3> m_thresholdReported{};
    mutable std::array<std::array<bool, LengthCodeCount>, 2> m_lengthReported{};
    ProblemLog m_problemLog;
};
