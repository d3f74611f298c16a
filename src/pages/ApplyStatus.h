#pragma once

#include "pages/RangeSettingsLogic.h"

#include <QString>
#include <QStringList>
#include <array>

class CommandSlots;

// A command that stays unconfirmed through this many complete telemetry cycles is reported to
// the engineer as not accepted; the command machinery keeps sending it all the same.
constexpr int NotAcceptedAfterCycles = 5;

// What the Apply group tells the engineer about the commands sent from the page: the settings
// still waiting for the detector's confirmation, and those the detector has not accepted.
// Settings are named as the page names them ("ПП", "длина", "адрес" ...).
struct ApplyStatus {
    QStringList awaiting;
    QStringList notAccepted;
    // Per command code: its settings when it has not been accepted, empty otherwise.
    std::array<QStringList, 4> notAcceptedByCommand{};

    bool operator==(const ApplyStatus&) const = default;
    // One line for the Apply group; empty when nothing waits.
    QString text() const;
};

// Compares every unconfirmed command with the detector's report. A command whose values the
// report already shows waits only for its confirming frame and is not listed while waiting.
ApplyStatus ApplyStatusOf(const CommandSlots& commands, const RangeReport& report);
