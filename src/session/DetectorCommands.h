#pragma once

#include "protocol/CommandSlots.h"

#include <QObject>
#include <functional>
#include <optional>

// The mode the program wants the detector in.
enum class WantedMode { Normal, Alignment };

// When the program asks for a mode; each occasion asks under its own condition.
enum class ModeOccasion {
    AlignmentPageShown, // alignment, unless the detector reports it already
    AlignmentPageLeft,  // normal, only while a live detector reports alignment
    RangePageShown,     // normal, whatever the detector reports
    Close,              // normal, when the detector may be aligning
};

// What a mode decision looks at, as plain values.
struct ModeFacts {
    bool connected = false; // a detector is identified
    // The table's mode: the detector's, or the program's own "no link" or "pause" marker.
    unsigned state = 0;
    // The mode the detector itself last reported (none before its first Average message).
    std::optional<unsigned> reportedState;
    // The command state (0 normal, 1 alignment) of a mode command not yet confirmed.
    std::optional<unsigned> askedState;
};

// The detector reports alignment, or is being asked for it and may have taken the command.
bool DetectorMayBeAligning(const ModeFacts& facts);

// The command state (0 normal, 1 alignment) that `occasion` queues a mode command for, or none
// when no frame is needed: its condition does not hold, or the command not yet confirmed asks
// for that state already.
std::optional<unsigned> ModeFrameNeeded(ModeOccasion occasion, const ModeFacts& facts);

// The one door for commands to the detector, reached through the session. It owns the mode
// the program wants: the pages and the close say what they want, and it decides whether a
// mode command goes out. Besides that only what the engineer chose goes through it (the Range
// page's Apply and its address repair), and the switch of a detector found in method
// "Авто.3" to "Авто." at identification. A mode command carries the detector's own address,
// threshold and variant, or those of the command it replaces, never values of its own.
class DetectorCommands final : public QObject {
    Q_OBJECT
public:
    // `connected` says whether a detector is identified; without it none is.
    DetectorCommands(CommandSlots& queue, const TelemetryTable& telemetry,
                     std::function<bool()> connected = {}, QObject* parent = nullptr);
    ~DetectorCommands() override;

    // --- The mode the program wants -----------------------------------------------------------
    // A page or the close says what it wants; a mode command goes out when one is needed.
    void want(ModeOccasion occasion);
    // What was last wanted; none since the last link reset.
    std::optional<WantedMode> wanted() const { return m_wanted; }
    // The detector was forgotten: whatever was wanted of it is not wanted of the next one.
    void forgetWanted() { m_wanted.reset(); }
    bool mayBeAligning() const;

    // --- Settings ----------------------------------------------------------------------------
    // What the engineer chose on the Range page.
    void apply(const CommandSet& chosen);
    // The first complete cycle identified the detector.
    void detectorIdentified();

    // --- What is queued ----------------------------------------------------------------------
    const CommandSlots& commandSlots() const { return m_slots; }
    const CommandSlot& slot(CommandCode code) const { return commandSlots().slot(code); }
    bool HasPendingCommands() const { return commandSlots().HasPendingCommands(); }
    int unconfirmedCycles(CommandCode code) const { return commandSlots().unconfirmedCycles(code); }

Q_SIGNALS:
    // A slot was filled, confirmed, re-armed at a complete cycle or cleared.
    void statusChanged();

private:
    ModeFacts facts() const;

    CommandSlots& m_slots;
    const TelemetryTable& m_telemetry;
    std::function<bool()> m_connected;
    std::optional<WantedMode> m_wanted;
};
