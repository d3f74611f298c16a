#pragma once

#include "protocol/Telemetry.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The four commands, one slot each, indexed by the command code.
enum class CommandCode : std::uint8_t {
    Mode = 0,
    Threshold = 1,
    Section = 2,
    Position = 3,
};

struct CommandSlot {
    bool pending = false;     // to be transmitted by the next send steps
    bool awaiting = false;    // not yet confirmed by telemetry
    bool transmitted = false; // went out whole at least once since it was filled
    std::array<std::uint8_t, 3> bytes{};

    unsigned o_code() const { return (bytes[0] >> 5) & 3; }
    // Mode
    unsigned o_adr() const { return bytes[0] & 0x0F; }
    unsigned o_ctrl_pp_mp() const { return (bytes[0] >> 4) & 1; }
    unsigned o_senspp() const { return bytes[1] & 0x1F; }
    unsigned o_state() const { return (bytes[1] >> 5) & 3; }
    // Threshold
    unsigned o_sensmp() const { return bytes[0] & 0x1F; }
    unsigned o_sensbp() const { return bytes[1] & 0x1F; }
    unsigned o_letter() const { return (bytes[1] >> 5) & 3; }
    // Section
    unsigned o_vel_min() const { return bytes[0] & 3; }
    unsigned o_vel_max() const { return (bytes[0] >> 2) & 3; }
    unsigned o_dist() const { return bytes[1] & 0x1F; }
    unsigned o_reg() const { return (bytes[1] >> 5) & 3; }
    // Position
    unsigned o_symbol() const { return (bytes[0] >> 1) & 0x0F; }
    unsigned o_number() const { return bytes[1] & 0x7F; }
};

// The values each command carries, as its encoder takes them.
struct ModeArgs {
    unsigned adr, senspp, state, ctrl_pp_mp;
    bool operator==(const ModeArgs&) const = default;
};
struct ThresholdArgs {
    unsigned sensmp, sensbp, letter;
    bool operator==(const ThresholdArgs&) const = default;
};
struct SectionArgs {
    unsigned vel_min, vel_max, dist, reg;
    bool operator==(const SectionArgs&) const = default;
};
struct PositionArgs {
    unsigned symbol, number;
    bool operator==(const PositionArgs&) const = default;
};

// Commands queued together; a group without a value is not sent.
struct CommandSet {
    std::optional<SectionArgs> section;
    std::optional<ModeArgs> mode;
    std::optional<ThresholdArgs> threshold;
    std::optional<PositionArgs> position;

    bool empty() const { return !section && !mode && !threshold && !position; }
};

// Command slots, their three-fold repetition and their confirmation by telemetry.
// The send step transmits at most one frame per call; the poll cycle calls it only right
// after a receive step that decoded telemetry.
class CommandSlots {
public:
    // Writes the bytes of one transmission; returns how many the port accepted.
    using Writer = std::function<qint64(const char* data, qint64 count)>;
    // Receives the "Out:[" line of each transmission (without time stamp).
    using LogLine = std::function<void(const QByteArray& line)>;

    explicit CommandSlots(const TelemetryTable& telemetry) : m_telemetry(telemetry) {}

    void EncodeModeCommand(unsigned adr, unsigned senspp, unsigned state, unsigned ctrl_pp_mp);
    void EncodeThresholdCommand(unsigned sensmp, unsigned sensbp, unsigned letter);
    void EncodeSectionCommand(unsigned vel_min, unsigned vel_max, unsigned dist, unsigned reg);
    void EncodePositionCommand(unsigned symbol, unsigned number);
    // Every group of the set, through the encoders above.
    void Queue(const CommandSet& commands);

    void RequestAlignmentMode() { requestMode(1); }
    void RequestNormalMode() { requestMode(0); }
    void RequestAutomaticRegulation();

    // One send step; the log callback may be empty when logging is off.
    void SendPendingCommand(const Writer& write, const LogLine& log);
    // Telemetry of `code` came in. Only telemetry read after a command first went out whole
    // confirms it, or counts a complete cycle against it: what came before may show the
    // detector as it was before an earlier command of the same slot, not yet reported.
    void ConfirmCommands(unsigned code);
    void RearmUnconfirmedCommands();
    void RefreshSendFlag();
    // Forget every command: they were made for a detector that is gone (a link reset or a
    // port change); none of them may reach whichever detector answers next.
    void ClearAll();
    bool HasPendingCommands() const { return m_sendRequested; }

    const CommandSlot& slot(CommandCode code) const { return m_slots[std::size_t(code)]; }
    int repeatCounter() const { return m_repeatCounter; }

    // --- Commands the detector does not take ----------------------------------------------
    // Complete telemetry cycles that began and ended while the slot stayed unconfirmed after it
    // first went out. The cycle under way then does not count; confirmation, a new fill and
    // clearing start the count again.
    int unconfirmedCycles(CommandCode code) const;
    // Called after every change of a slot's confirmation state or cycle count (fill,
    // confirmation, re-arm at a complete cycle, clearing), so that a display can follow.
    void setOnStatusChange(std::function<void()> callback) {
        m_onStatusChange = std::move(callback);
    }

    // Called when a new command fills a slot, so that the link reads the telemetry that lets
    // it out at once.
    void setOnArmed(std::function<void()> callback) { m_onArmed = std::move(callback); }

    // Decoded text of a slot as the "Out:[" line shows it.
    static QByteArray DescribeSlot(const CommandSlot& slot);

private:
    void arm(CommandCode code, std::uint8_t b1, std::uint8_t b2);
    void requestMode(unsigned state);
    bool matchesTelemetry(std::size_t index) const;
    void restartCycleCount(std::size_t index);
    void statusChanged();

    const TelemetryTable& m_telemetry;
    std::array<CommandSlot, 4> m_slots{};
    bool m_sendRequested = false;
    int m_repeatCounter = 3;
    // The last transmission; at most four bytes are ever used.
    std::array<char, 4> m_transmit{};
    // Per slot: complete cycles re-armed without confirmation; -1 until the first cycle that
    // began after the fill has ended.
    std::array<int, 4> m_cyclesUnconfirmed{};
    std::function<void()> m_onStatusChange;
    std::function<void()> m_onArmed;
};
