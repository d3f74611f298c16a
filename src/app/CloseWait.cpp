/*
 * Two tests that the window's close uses around its wait. The first tells whether the detector may
 * be in alignment mode, so that asking for normal mode is worth doing. The second tells whether
 * the detector is back in normal guarding, as far as the link state, the last reported mode and
 * the mode command show.
 */
#include "app/CloseWait.h"

#include "protocol/CommandSlots.h"
#include "protocol/Telemetry.h"

namespace close_wait {

bool DetectorMayBeAligning(const TelemetryTable& t, const CommandSlots& commands) {
    const CommandSlot& mode = commands.slot(CommandCode::Mode);
    // A mode command with o_state 1 that is still awaiting confirmation counts as a request for
    // alignment.
    const bool askedForAlignment = mode.awaiting && mode.o_state() == 1;
    const bool pausedInAlignment = t.state() == ModePause && t.previousState() == ModeAlignment;
    return t.state() == ModeAlignment || pausedInAlignment || askedForAlignment;
}

bool DetectorBackToNormal(DeviceState link, const TelemetryTable& t, const CommandSlots& commands) {
    const bool live = link == EDevWork || link == EDevDetect || link == EDevParams;
    // 6 and 7 are the program's own marks for a lost and a paused link, not the detector's.
    const unsigned mode = t.state();
    if (!live || mode == ModeAlignment || mode == ModeNoLink || mode == ModePause)
        return false;
    // With a live link and a plain mode, the detector counts as normal once no mode command is
    // awaited, or once an awaited one has gone at least one cycle unconfirmed.
    return !commands.slot(CommandCode::Mode).awaiting ||
           commands.unconfirmedCycles(CommandCode::Mode) >= 1;
}

} // namespace close_wait
