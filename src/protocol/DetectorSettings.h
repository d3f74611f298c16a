#pragma once

#include <QString>

class TelemetryTable;

// What a detector is and what it is set to, as typed values in the telemetry's own codes: the
// ground on which the crossing protocol, the recording report and the section passport name a
// unit and its settings.
//
// Every field the detector reports is one of three kinds. Identity: what the unit is (model,
// band, command format, firmware, output). Settings: what the engineer sets and the commands
// change. Conditions: what the unit measures or decides by itself while it works (mode,
// signal, averaged level, the amplification and reference its regulation chooses, the level
// diagnosis, supply). Only the first two belong here; a condition may change in any run.

// The unit's kind: model within the band, band, command format (0: 2-byte frames, 19 threshold
// codes; 1: 3-byte frames, 32 codes), firmware digit, output type.
struct DetectorIdentity {
    unsigned dev = 0;
    unsigned freq = 0;
    unsigned cs = 0;
    unsigned prog = 0;
    unsigned out = 0;
    bool operator==(const DetectorIdentity&) const = default;
};

// Every setting the Range page can change.
struct DetectorSettings {
    unsigned reg = 2;
    unsigned ctrl_pp_mp = 0;
    unsigned dist = 2;
    unsigned senspp = 0;
    unsigned sensmp = 0;
    unsigned sensbp = 0;
    unsigned vel_min = 0;
    unsigned vel_max = 0;
    unsigned adr = 1;
    unsigned letter = 0;
    unsigned symbol = 0;
    unsigned number = 0;
    bool operator==(const DetectorSettings&) const = default;
};

DetectorIdentity IdentityOf(const TelemetryTable& telemetry);
DetectorSettings SettingsOf(const TelemetryTable& telemetry);

namespace fingerprint {

// Hexadecimal digits of a fingerprint, shown in groups of four: "3F2A-91C0-77DE-0B14".
constexpr int Digits = 16;
constexpr int GroupDigits = 4;

// The settings fingerprint of a unit: SHA-256 of a fixed text of the identity and the settings
// (docs/section-passport.md), its first 16 hexadecimal digits, upper case, in groups of four.
// The same unit with the same settings always gives the same one, whatever the program's
// tables, the unit's condition or the labels the window shows. The address counts only on a
// unit that has one (as the information panel shows it).
QString Of(const DetectorIdentity& identity, const DetectorSettings& settings);

} // namespace fingerprint
