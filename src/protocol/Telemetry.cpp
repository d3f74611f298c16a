/*
 * Keeps the last data bytes of each telemetry message code, tracks which codes have arrived since
 * a reset, and formats a diagnostic line for a raw frame candidate. StoreFrame files each good
 * frame, stamps the bitmask `m_received`, and counts the Power frames that close a cycle of codes
 * 2 to 7; settingsReported reads that bitmask and count. The mode lives in bits 4-2 of the Average
 * slot's B byte. Reset and MarkPause overwrite only those bits with the program's own markers, so
 * `state()` can read 6 or 7 without any frame from the detector.
 */
#include "protocol/Telemetry.h"

#include <cstdio>

namespace {

// Clears bits 4-2 (mask 0x1C) and puts the low three bits of `state` there, leaving the other bits
// of B as they were. For example, B = 0xE3 with state 6 becomes 0xE3 | 0x18 = 0xFB.
void setStateBits(std::uint8_t& B, unsigned state) {
    B = std::uint8_t((B & ~0x1C) | ((state & 7) << 2));
}

} // namespace

QString modeText(unsigned state) {
    // The state is masked to three bits, so the default branch is reached only by 7.
    switch (state & 7) {
    case ModeNormal:
        return QStringLiteral("Норма");
    case ModeAlarm:
        return QStringLiteral("Тревога");
    case ModeAlignment:
        return QStringLiteral("Юстировка");
    case ModeFault:
        return QStringLiteral("Неисправность");
    case ModeSettingsChanged:
        return QStringLiteral("Смен настроек с датчика");
    case ModeUnknown5:
        return QStringLiteral("state5");
    case ModeNoLink:
        return QStringLiteral("Нет связи");
    default:
        return QStringLiteral("Пауза");
    }
}

void TelemetryTable::StoreFrame(unsigned code, std::uint8_t A, std::uint8_t B) {
    code &= 7;
    // Only Signal and Average keep the frame before; the Average slot's previous B feeds
    // `previousState()`.
    if (code == 1 || code == 2)
        m_previous[code] = m_last[code];
    m_last[code] = {A, B};
    // Only a real Average frame sets this, so the markers written by Reset and MarkPause never
    // reach `reportedState()`.
    if (code == unsigned(TelemetryCode::Average))
        m_reportedState = (B >> 2) & 7;
    m_received |= 1u << code;
    // The bits are cleared only by Reset. Once codes 2..7 have all been seen, each further Power
    // frame adds to the count until it reaches 2. After that, settingsReported holds even without
    // a Position frame.
    if (code == unsigned(TelemetryCode::Power) && (m_received & WholeCycle) == WholeCycle &&
        m_wholeCycles < CyclesWithoutPosition)
        ++m_wholeCycles;
}

bool TelemetryTable::positionReported() const {
    return (m_received & (1u << unsigned(TelemetryCode::Position))) != 0;
}

bool TelemetryTable::settingsReported() const {
    return positionReported() || m_wholeCycles >= CyclesWithoutPosition;
}

void TelemetryTable::Reset() {
    m_last.fill({});
    m_previous.fill({});
    // Slot 2 is Average, so `state()` and `previousState()` both read "Нет связи" until a real
    // Average frame arrives.
    setStateBits(m_last[2].B, ModeNoLink);
    setStateBits(m_previous[2].B, ModeNoLink);
    m_reportedState.reset();
    m_received = 0;
    m_wholeCycles = 0;
}

void TelemetryTable::MarkPause() {
    // Must run before the next line: `state()` reads `m_last[2]`, which that line overwrites with
    // 7.
    setStateBits(m_previous[2].B, state());
    setStateBits(m_last[2].B, ModePause);
}

// The bytes come in wire order 00, B, A, C. The code is B's top three bits, and the fields are
// decoded only when C = A + B mod 256. The 10-bit word is A plus B's low two bits times 256. For
// example, B = 0x22 and A = 0x10 give code 1 and word 0x210 = 528, and need C = 0x32 to read "Ok".
QByteArray BuildInpLine(std::uint8_t w0, std::uint8_t w1, std::uint8_t w2, std::uint8_t w3) {
    const unsigned B = w1, A = w2, C = w3;
    const unsigned code = B >> 5;
    const bool ok = ((A + B) & 0xFF) == C;
    const unsigned word = (A + 256 * B) & 0x3FF;
    char text[160];
    int n = std::snprintf(text, sizeof text, "Inp:[%02X %02X %02X %02X] chsum:%s code:%u ", w0, w1,
                          w2, w3, ok ? "Ok" : "!!!Err!!!", code);
    if (ok) {
        const size_t room = sizeof text - size_t(n);
        char* tail = text + n;
        switch (code) {
        case 0:
            // The symbol is shown both as its number and as a letter counted from 'A', so 0 reads
            // "0/A".
            n += std::snprintf(tail, room, "symbol:%u/%c number:%u", (B >> 1) & 0x0F,
                               char('A' + ((B >> 1) & 0x0F)), A & 0x7F);
            break;
        case 1:
            n += std::snprintf(tail, room, "sig:%u pp:%u mp:%u bp:%u", word, (B >> 2) & 1,
                               (B >> 3) & 1, (B >> 4) & 1);
            break;
        case 2:
            n += std::snprintf(tail, room, "aver:%u state:%u", word, (B >> 2) & 7);
            break;
        case 3:
            n += std::snprintf(tail, room, "sensmp:%u senspp:%u ctrl_pp_mp:%u", A & 0x1F, B & 0x1F,
                               (A >> 5) & 1);
            break;
        case 4:
            n += std::snprintf(tail, room, "dist:%u reg:%u sensbp:%u", A & 0x1F, (A >> 5) & 3,
                               B & 0x1F);
            break;
        case 5:
            n += std::snprintf(tail, room, "vel_min:%u vel_max:%u amplif:%u ref:%u dis:%u", A & 3,
                               (A >> 2) & 3, B & 3, (B >> 2) & 1, (B >> 3) & 3);
            break;
        case 6:
            n += std::snprintf(tail, room, "dev:%u prog:%u letter:%u adr:%u cs:%u", A & 7,
                               (A >> 3) & 7, (A >> 6) & 3, B & 0x0F, (B >> 4) & 1);
            break;
        // Since B is eight bits, `code` is 0..7 and this branch is code 7, Power.
        default:
            n += std::snprintf(tail, room, "pwr:%u out:%u freq:%u code:%u", word, (B >> 2) & 3,
                               (B >> 4) & 1, code);
            break;
        }
    }
    return QByteArray(text, n);
}
