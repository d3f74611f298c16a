#pragma once

#include "protocol/DetectorSettings.h"
#include "protocol/Scales.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

// A section passport: what a detector guarding one section was set to, the tables this
// program read its thresholds through, and optionally the quiet signal of the section as a
// baseline for later visits. Written to a file at commissioning; read at a later visit to
// compare, to restore the settings (to the same or a replacement unit) and to see the drift.

// Which detector the passport was taken from. Model and band decide which settings exist
// (length list, threshold codes); the program version is shown, never decisive.
struct PassportIdentity : DetectorIdentity {
    QString model; // as the information panel names it, for a person reading the file
    bool operator==(const PassportIdentity&) const = default;
};

// Every setting the Range page can change, in the telemetry's codes.
using PassportSettings = DetectorSettings;

// The properties tables for this detector: the threshold percentages of every code and the
// threshold code of every section length in the detector's band.
struct PassportTables {
    std::array<std::array<double, ThresholdCodeCount>, 3> percent{};
    std::array<int, LengthCodeCount> lengthCode{};
    bool operator==(const PassportTables&) const = default;

    static PassportTables From(const ScaleTables& tables, unsigned band);
    // The live tables with this passport's cells: the band's length row and the percentages.
    ScaleTables AppliedTo(const ScaleTables& live, unsigned band) const;
};

// Figures of the quiet signal over a stretch of time. Percentages are the oscillogram's
// signal (sig / aver x 100 - 100); margins say how far below each threshold the noise's
// peaks stay, in dB (20 log10 of threshold over peak).
struct BaselineFigures {
    qint64 durationMs = 0;
    qint64 messages = 0;
    double meanPercent = 0;
    double spreadPercent = 0; // standard deviation
    double peakUpPercent = 0;
    double peakDownPercent = 0;
    double marginPpDb = 0;
    double marginMpDb = 0;
    double marginBpDb = 0;
    double levelMv = 0;
    double supplyV = 0;
    bool operator==(const BaselineFigures&) const = default;
};

struct PassportBaseline {
    QDateTime recorded; // local time, to the second
    BaselineFigures figures;
    bool operator==(const PassportBaseline&) const = default;
};

struct SectionPassport {
    QDateTime saved; // local time, to the second
    QString site;
    QString section;
    QString note;
    PassportIdentity identity;
    PassportSettings settings;
    PassportTables tables;
    std::optional<PassportBaseline> baseline;
    bool operator==(const SectionPassport&) const = default;
};

namespace passport {

// The format this program writes and the newest it reads. Format 2 added the settings
// fingerprint; a file of format 1 reads as before, its fingerprint computed from its values.
constexpr int FormatVersion = 2;
constexpr int FirstFormatWithFingerprint = 2;
// Upper-case hexadecimal digits of the file's digest.
constexpr int DigestDigits = 16;

// The file's digest: SHA-256 over the identity, the settings and the tables in a fixed text
// form, shortened. It checks that the file holds what the program wrote (nothing edited by
// hand, nothing damaged), and two passports with the same digest hold the same settings read
// through the same tables, whatever their date, site, note or baseline.
QString DigestOf(const SectionPassport& p);

// The unit's settings fingerprint, as the crossing protocol and the recording report show it.
QString FingerprintOf(const SectionPassport& p);

} // namespace passport
