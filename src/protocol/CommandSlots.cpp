/*
 * Four command slots, one per command code, each hold one encoded frame until telemetry shows the
 * detector took it. The encoders fill a slot through arm, which also sets the send request.
 * SendPendingCommand transmits the first pending slot, one frame per call. ConfirmCommands
 * compares awaiting slots with the shared telemetry table after each telemetry code.
 * RearmUnconfirmedCommands makes slots that are still awaiting pending again at a complete cycle
 * and counts that cycle against them. ClearAll drops every slot, and the two callbacks let a
 * display and the link follow each change.
 */
#include "protocol/CommandSlots.h"

#include <algorithm>
#include <cstdio>

namespace {

// Telemetry codes after which each slot is compared with the detector's values.
bool examinedAfter(std::size_t slot, unsigned code) {
    // Slots 0–2 each have their own set of codes. Any other index, here Position, is examined only
    // after code 0.
    switch (slot) {
    case 0:
        return code == 2 || code == 3 || code == 6;
    case 1:
        return code == 3 || code == 4 || code == 6;
    case 2:
        return code == 4 || code == 5;
    default:
        return code == 0;
    }
}

// Only the alignment mode maps to command state 1. A mode command with state 0 therefore matches
// any reported mode but alignment.
unsigned commandStateOf(unsigned state) {
    return state == ModeAlignment ? 1 : 0;
}

} // namespace

void CommandSlots::arm(CommandCode code, std::uint8_t b1, std::uint8_t b2) {
    CommandSlot& s = m_slots[std::size_t(code)];
    // The third byte is the 7-bit sum of the first two with the top bit set. For example, 0x15 and
    // 0xA3 sum to 0xB8, which gives 0xB8. It goes out only when the detector reports cs == 1.
    s.bytes = {b1, b2, std::uint8_t(0x80 | ((b1 + b2) & 0x7F))};
    // A new fill replaces whatever the slot held, confirmed or not. Clearing transmitted means
    // telemetry cannot confirm it until it has gone out whole again.
    s.awaiting = true;
    s.pending = true;
    s.transmitted = false;
    m_sendRequested = true;
    // Because awaiting is already true here, the count restarts at -1.
    restartCycleCount(std::size_t(code));
    statusChanged();
    if (m_onArmed)
        m_onArmed();
}

void CommandSlots::EncodeModeCommand(unsigned adr, unsigned senspp, unsigned state,
                                     unsigned ctrl_pp_mp) {
    // The first byte holds the address in bits 0–3, ctrl_pp_mp in bit 4, and code 0 in bits 5–6.
    // For example, adr 5, ctrl 1, senspp 3 and state 1 give 0x15, 0xA3. Out-of-range arguments are
    // masked, not refused.
    arm(CommandCode::Mode, std::uint8_t((adr & 0x0F) | ((ctrl_pp_mp & 1) << 4)),
        std::uint8_t(0x80 | (senspp & 0x1F) | ((state & 3) << 5)));
}

void CommandSlots::EncodeThresholdCommand(unsigned sensmp, unsigned sensbp, unsigned letter) {
    // The 0x20, 0x40 and 0x60 of the encoders put the command code in bits 5–6, which o_code reads
    // back. The first byte always stays below 0x80 and the second at or above it.
    arm(CommandCode::Threshold, std::uint8_t(0x20 | (sensmp & 0x1F)),
        std::uint8_t(0x80 | (sensbp & 0x1F) | ((letter & 3) << 5)));
}

void CommandSlots::EncodeSectionCommand(unsigned vel_min, unsigned vel_max, unsigned dist,
                                        unsigned reg) {
    arm(CommandCode::Section, std::uint8_t(0x40 | (vel_min & 3) | ((vel_max & 3) << 2)),
        std::uint8_t(0x80 | (dist & 0x1F) | ((reg & 3) << 5)));
}

void CommandSlots::EncodePositionCommand(unsigned symbol, unsigned number) {
    // The symbol sits in bits 1–4 of the first byte, so bit 0 there is always clear.
    arm(CommandCode::Position, std::uint8_t(0x60 | ((symbol & 0x0F) << 1)),
        std::uint8_t(0x80 | (number & 0x7F)));
}

void CommandSlots::Queue(const CommandSet& c) {
    // Each present group arms its own slot and fires both callbacks once.
    if (c.section)
        EncodeSectionCommand(c.section->vel_min, c.section->vel_max, c.section->dist,
                             c.section->reg);
    if (c.mode)
        EncodeModeCommand(c.mode->adr, c.mode->senspp, c.mode->state, c.mode->ctrl_pp_mp);
    if (c.threshold)
        EncodeThresholdCommand(c.threshold->sensmp, c.threshold->sensbp, c.threshold->letter);
    if (c.position)
        EncodePositionCommand(c.position->symbol, c.position->number);
}

void CommandSlots::requestMode(unsigned state) {
    const CommandSlot& s = m_slots[0];
    // With nothing awaiting, the other mode fields come from the current telemetry. With a mode
    // command still awaiting, its queued fields are kept and only the state changes. A request for
    // the state already queued does nothing.
    if (!s.awaiting)
        EncodeModeCommand(m_telemetry.adr(), m_telemetry.senspp(), state, m_telemetry.ctrl_pp_mp());
    else if (s.o_state() != state)
        EncodeModeCommand(s.o_adr(), s.o_senspp(), state, s.o_ctrl_pp_mp());
}

void CommandSlots::RequestAutomaticRegulation() {
    // This follows the same rule as requestMode, for reg = 2 in the section slot.
    const CommandSlot& s = m_slots[2];
    if (!s.awaiting)
        EncodeSectionCommand(m_telemetry.vel_min(), m_telemetry.vel_max(), m_telemetry.dist(), 2);
    else if (s.o_reg() != 2)
        EncodeSectionCommand(s.o_vel_min(), s.o_vel_max(), s.o_dist(), 2);
}

void CommandSlots::SendPendingCommand(const Writer& write, const LogLine& log) {
    if (!m_sendRequested)
        return;
    // The repeat counter is shared by all slots and counts calls. From 3 it reaches 0 on the third
    // call, when the chosen slot stops being pending and the counter goes back to 3.
    --m_repeatCounter;
    const bool withChecksum = m_telemetry.cs() == 1;
    CommandSlot* chosen = nullptr;
    // Slots are taken in index order, so a pending mode command goes out before threshold, section
    // and position.
    for (CommandSlot& s : m_slots) {
        if (s.pending) {
            chosen = &s;
            break;
        }
    }
    qint64 length = 0;
    if (chosen) {
        m_transmit[0] = char(chosen->bytes[0]);
        m_transmit[1] = char(chosen->bytes[1]);
        m_transmit[2] = char(chosen->bytes[2]);
        length = withChecksum ? 3 : 2;
        chosen->pending = m_repeatCounter > 0;
        // For example, 0x15 0xA3 goes out as 15 A3 15 A3 without a checksum, and as 15 A3 B8 with
        // cs == 1.
        if (!withChecksum) {
            // Without a checksum byte the detector takes the 2-byte frame twice in a row.
            m_transmit[2] = m_transmit[0];
            m_transmit[3] = m_transmit[1];
            length = 4;
        }
    }
    if (m_repeatCounter < 1)
        m_repeatCounter = 3;
    if (chosen) {
        const qint64 written = write ? write(m_transmit.data(), length) : 0;
        // A short or failed write leaves transmitted false, so no cycle counts and no telemetry
        // confirms it, though the repeat is used up.
        if (written == length && !chosen->transmitted) {
            chosen->transmitted = true;
            // The cycle under way when it first went out does not count against it.
            restartCycleCount(std::size_t(chosen - m_slots.data()));
        }
        if (log) {
            QByteArray line = "Out:[";
            // This gives, for example, "Out:[15 A3 B8] send:3 bytes o_code:0 ...". The count is
            // what the writer returned, or 0 without a writer.
            for (qint64 i = 0; i < length; ++i) {
                char hex[4];
                std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X",
                              unsigned(std::uint8_t(m_transmit[i])));
                line += hex;
            }
            line += "] send:" + QByteArray::number(written) + " bytes " + DescribeSlot(*chosen);
            log(line);
        }
    }
    // The flag is recomputed from all slots, since the chosen one may have just stopped being
    // pending.
    RefreshSendFlag();
}

QByteArray CommandSlots::DescribeSlot(const CommandSlot& s) {
    char text[128];
    int n = 0;
    // Decoding follows the code bits of the first byte, not the slot index. The position text also
    // shows the symbol as a letter counted from 'A'.
    switch (s.o_code()) {
    case 0:
        n = std::snprintf(text, sizeof text,
                          "o_code:0 o_adr:%u o_ctrl_pp_mp:%u o_senspp:%u o_state:%u  ", s.o_adr(),
                          s.o_ctrl_pp_mp(), s.o_senspp(), s.o_state());
        break;
    case 1:
        n = std::snprintf(text, sizeof text, "o_code:1 o_sensmp:%u o_sensbp:%u o_letter:%u  ",
                          s.o_sensmp(), s.o_sensbp(), s.o_letter());
        break;
    case 2:
        n = std::snprintf(text, sizeof text,
                          "o_code:2 o_vel_min:%u o_vel_max:%u o_dist:%u o_reg:%u  ", s.o_vel_min(),
                          s.o_vel_max(), s.o_dist(), s.o_reg());
        break;
    default:
        n = std::snprintf(text, sizeof text, "o_code:3 o_symbol:%u/%c o_number:%u", s.o_symbol(),
                          char('A' + s.o_symbol()), s.o_number());
        break;
    }
    return QByteArray(text, n);
}

bool CommandSlots::matchesTelemetry(std::size_t index) const {
    const CommandSlot& s = m_slots[index];
    const TelemetryTable& t = m_telemetry;
    switch (index) {
    case 0:
        // Without a reported state, a mode command stays unconfirmed whatever the other fields
        // show.
        return t.reportedState() && s.o_state() == commandStateOf(*t.reportedState()) &&
               s.o_ctrl_pp_mp() == t.ctrl_pp_mp() && s.o_senspp() == t.senspp() &&
               s.o_adr() == t.adr();
    case 1:
        return s.o_sensmp() == t.sensmp() && s.o_sensbp() == t.sensbp() &&
               s.o_letter() == t.letter();
    case 2:
        return s.o_vel_min() == t.vel_min() && s.o_vel_max() == t.vel_max() &&
               s.o_dist() == t.dist() && s.o_reg() == t.reg();
    default:
        return s.o_symbol() == t.symbol() && s.o_number() == t.number();
    }
}

void CommandSlots::ConfirmCommands(unsigned code) {
    bool confirmed = false;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        CommandSlot& s = m_slots[i];
        // Telemetry read before a command first went out cannot show that the detector took
        // it: it may still show the detector before an earlier command of the same slot.
        if (!s.awaiting || !s.transmitted || !examinedAfter(i, code))
            continue;
        // A match ends the slot: it is not awaiting, not pending, and its count is back at 0.
        if (matchesTelemetry(i)) {
            s.awaiting = false;
            s.pending = false;
            restartCycleCount(i);
            confirmed = true;
        } else if (i == 3) {
            // An untaken position command goes out again after every Position frame.
            s.pending = true;
            m_sendRequested = true;
        }
    }
    if (confirmed)
        statusChanged();
}

void CommandSlots::RearmUnconfirmedCommands() {
    bool counted = false;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        CommandSlot& s = m_slots[i];
        // Every unconfirmed slot becomes pending again and goes out from the next send step.
        s.pending = s.awaiting;
        // Nor does a cycle read before it went out count against it.
        if (s.awaiting && s.transmitted) {
            // From -1 after a fill or a first send, the first complete cycle gives 0 and each
            // further one adds 1. unconfirmedCycles shows -1 as 0.
            ++m_cyclesUnconfirmed[i];
            counted = true;
        }
    }
    m_sendRequested = m_slots[0].pending || m_slots[1].pending || m_slots[2].pending;
    if (counted)
        statusChanged();
}

void CommandSlots::RefreshSendFlag() {
    m_sendRequested = false;
    for (const CommandSlot& s : m_slots)
        m_sendRequested = m_sendRequested || s.pending;
}

void CommandSlots::ClearAll() {
    // Default slots are not awaiting, so restartCycleCount below sets each count to 0.
    m_slots = {};
    m_sendRequested = false;
    m_repeatCounter = 3;
    // A link reset starts every count again: the cycles of the link that was given up say
    // nothing about the detector that answers next.
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        restartCycleCount(i);
    statusChanged();
}

int CommandSlots::unconfirmedCycles(CommandCode code) const {
    return std::max(0, m_cyclesUnconfirmed[std::size_t(code)]);
}

void CommandSlots::restartCycleCount(std::size_t index) {
    m_cyclesUnconfirmed[index] = m_slots[index].awaiting ? -1 : 0;
}

void CommandSlots::statusChanged() {
    if (m_onStatusChange)
        m_onStatusChange();
}
