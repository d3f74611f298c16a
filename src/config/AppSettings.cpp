/*
 * Converts between AppSettings and the ini file's sections and keys. Reading starts from
 * defaults(), whose threshold tables come from two formulas and a lookup table, and then replaces
 * each value the file holds. Percentages, coefficients and threshold codes pass through
 * CheckedReader, which keeps the default for a value out of range and logs it; filter, display and
 * port values are taken as parsed. Each write function sets its keys in memory and saves the file
 * once through saveFile.
 */
#include "config/AppSettings.h"

#include "config/IniFile.h"
#include "protocol/Scales.h"

#include <QByteArray>

namespace {

// Section and key names exactly as the file has always spelled them.
constexpr char Koef[] = "Koef";
constexpr char Filter[] = "Filter";
constexpr char Display[] = "Display";
constexpr char Sens[] = "Sens";
constexpr char Connection[] = "Connection";
constexpr char Ports[] = "Ports";

// numberedKey("PP", 3) gives "PP3": decimal, no padding.
QByteArray numberedKey(const char* stem, int number) {
    return QByteArray(stem) + QByteArray::number(number);
}

// Factory threshold percentages: steps of 100/64 from code 0, БП 8 steps above ПП and МП.
double factoryUpperPercent(int code) {
    // Code 0 gives 7 × 100 / 64 = 10.9375; code 31 gives 38 × 100 / 64 = 59.375.
    return (code + 7) * 100.0 / 64.0;
}
double factoryLowerBandPercent(int code) {
    // Code 0 gives 15 × 100 / 64 = 23.4375; code 31 gives 46 × 100 / 64 = 71.875.
    return (code + 15) * 100.0 / 64.0;
}

// Factory threshold code per section length code, for the two frequency bands.
int factoryLengthCode(int band, int code) {
    struct Row {
        int lastCode;
        int band0;
        int band1;
    };
    static constexpr Row rows[] = {
        {1, 15, 31},  {2, 15, 30}, {4, 15, 29}, {6, 15, 28}, {8, 10, 27},
        {10, 10, 25}, {12, 7, 23}, {14, 7, 20}, {16, 7, 17}, {19, 6, 15},
        {20, 6, 13},  {22, 5, 13}, {25, 5, 11}, {28, 3, 10}, {31, 3, 9},
    };
    // The first row whose lastCode is not below code wins, so code 3 passes the rows ending at 1
    // and 2 and lands on {4, 15, 29}: 15 for band 0, 29 for any other band.
    for (const Row& row : rows) {
        if (code <= row.lastCode) {
            return band == 0 ? row.band0 : row.band1;
        }
    }
    // Reached only by codes above 31; negative codes already match the first row.
    return band == 0 ? 3 : 31;
}

// "COM7" (any letter case) gives 7; anything else, leading zeros included, gives 0.
int portNumberOfKey(const QByteArray& key) {
    // Case is ignored for the prefix, so "com7" counts; a 0 right after it rejects "COM07" and
    // "COM0", and keys of three bytes or fewer give 0.
    if (key.size() < 4 || !key.first(3).toUpper().startsWith("COM") || key.at(3) == '0') {
        return 0;
    }
    const QByteArrayView digits = QByteArrayView(key).sliced(3);
    // Every byte must be a digit, so "COM+7" or "COM 7" gives 0.
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
    }
    bool ok = false;
    const int number = digits.toInt(&ok);
    // A digit run beyond int range fails toInt and gives 0.
    return ok ? number : 0;
}

// Reads checked values: one that is out of range keeps the default and is reported.
class CheckedReader {
public:
    // problems may be null; out-of-range values are then replaced without a report.
    CheckedReader(const IniFile& file, QStringList* problems)
        : m_file(file), m_problems(problems) {}

    double percent(const char* section, const QByteArray& key, double fallback) {
        const double v = m_file.readReal(section, key, fallback);
        // A missing or unparseable key already comes back from readReal as the fallback; the range
        // check then chooses between the parsed value and that fallback.
        return accept(ValidThresholdPercent(v), section, key, "0..100") ? v : fallback;
    }
    double coefficient(const char* section, const QByteArray& key, double fallback) {
        const double v = m_file.readReal(section, key, fallback);
        return accept(ValidCoefficient(v), section, key, "-1000..1000") ? v : fallback;
    }
    int thresholdCode(const char* section, const QByteArray& key, int fallback) {
        const int v = m_file.readInteger(section, key, fallback);
        return accept(ValidThresholdCode(v), section, key, "0..31") ? v : fallback;
    }

private:
    bool accept(bool valid, const char* section, const QByteArray& key, const char* range) {
        if (!valid && m_problems)
            *m_problems << QStringLiteral("Settings [%1] %2=%3 is out of range %4: default used")
                               .arg(QLatin1String(section), QString::fromLatin1(key),
                                    m_file.readString(section, key), QLatin1String(range));
        return valid;
    }

    const IniFile& m_file;
    QStringList* m_problems;
};

SettingsWriteResult saveFile(IniFile& file) {
    if (file.save()) {
        return {};
    }
    return {false, file.saveError()};
}

} // namespace

AppSettings AppSettings::defaults() {
    AppSettings s;
    for (int code = 0; code < ThresholdCodes; ++code) {
        s.pp[code] = factoryUpperPercent(code);
        s.mp[code] = factoryUpperPercent(code);
        s.bp[code] = factoryLowerBandPercent(code);
    }
    // Length codes 0 and 1 get factory values too, although reading and writing skip them.
    for (int code = 0; code <= LastLengthCode; ++code) {
        s.freq0Dist[code] = factoryLengthCode(0, code);
        s.freq1Dist[code] = factoryLengthCode(1, code);
    }
    return s;
}

AppSettings readAppSettings(const IniFile& file, QStringList* problems) {
    AppSettings s = AppSettings::defaults();
    CheckedReader checked(file, problems);
    s.kdc = checked.coefficient(Koef, "Kdc", s.kdc);
    s.urd = checked.coefficient(Koef, "Urd", s.urd);
    // Read without a range check: any integer the file parses is kept.
    s.filterSelect = file.readInteger(Filter, "Select", s.filterSelect);
    s.filterMaxTenPercent = file.readInteger(Filter, "MaxTenPercent", s.filterMaxTenPercent);
    s.displaySignalDuringAlarm =
        file.readBool(Display, "SignalDuringAlarm", s.displaySignalDuringAlarm);
    for (int code = 0; code < AppSettings::ThresholdCodes; ++code) {
        s.pp[code] = checked.percent("PP", numberedKey("PP", code), s.pp[code]);
        s.mp[code] = checked.percent("MP", numberedKey("MP", code), s.mp[code]);
        s.bp[code] = checked.percent("BP", numberedKey("BP", code), s.bp[code]);
    }
    for (int code = AppSettings::FirstLengthCode; code <= AppSettings::LastLengthCode; ++code) {
        s.freq0Dist[code] =
            checked.thresholdCode(Sens, numberedKey("Freq0Dist", code), s.freq0Dist[code]);
        s.freq1Dist[code] =
            checked.thresholdCode(Sens, numberedKey("Freq1Dist", code), s.freq1Dist[code]);
    }
    s.displayThresholdExcess =
        file.readInteger(Display, "ThresholdExcess", s.displayThresholdExcess);
    s.comPort = file.readInteger(Connection, "ComPort", s.comPort);

    s.portDevices = readPortDevices(file);
    return s;
}

QMap<int, QString> readPortDevices(const IniFile& file) {
    QMap<int, QString> devices;
    // keys() gives the names in load order; a key that is not COM<n> is skipped without a report.
    for (const QByteArray& key : file.keys(Ports)) {
        const int number = portNumberOfKey(key);
        if (number <= 0) {
            continue;
        }
        // Trimmed first, so a path of only spaces counts as empty and is left out.
        const QString device = file.readString(Ports, key).trimmed();
        if (!device.isEmpty()) {
            devices.insert(number, device);
        }
    }
    return devices;
}

SettingsWriteResult writePortDevice(IniFile& file, int portNumber, const QString& device) {
    file.writeString(Ports, numberedKey("COM", portNumber), device);
    return saveFile(file);
}

SettingsWriteResult writePortNumber(IniFile& file, int portNumber) {
    file.writeInteger(Connection, "ComPort", portNumber);
    return saveFile(file);
}

SettingsWriteResult writeAppSettings(IniFile& file, const AppSettings& values) {
    file.writeReal(Koef, "Kdc", values.kdc);
    file.writeReal(Koef, "Urd", values.urd);
    file.writeInteger(Filter, "Select", values.filterSelect);
    file.writeInteger(Filter, "MaxTenPercent", values.filterMaxTenPercent);
    file.writeBool(Display, "SignalDuringAlarm", values.displaySignalDuringAlarm);
    for (int code = 0; code < AppSettings::ThresholdCodes; ++code) {
        file.writeReal("PP", numberedKey("PP", code), values.pp[code]);
        file.writeReal("MP", numberedKey("MP", code), values.mp[code]);
        file.writeReal("BP", numberedKey("BP", code), values.bp[code]);
    }
    for (int code = AppSettings::FirstLengthCode; code <= AppSettings::LastLengthCode; ++code) {
        file.writeInteger(Sens, numberedKey("Freq0Dist", code), values.freq0Dist[code]);
        file.writeInteger(Sens, numberedKey("Freq1Dist", code), values.freq1Dist[code]);
    }
    file.writeInteger(Display, "ThresholdExcess", values.displayThresholdExcess);
    // The single save at the end: if it fails, none of the keys set above reaches the disk, since
    // SaveWhole leaves the old file in place.
    return saveFile(file);
}
