/*
 * True only on a live link whose telemetry reports a non-alignment mode, and whose mode command is
 * no longer awaited or has stayed unconfirmed through one cycle.
 */
#include "window/CloseWait.h"

#include "protocol/CommandSlots.h"
#include "protocol/Telemetry.h"

namespace close_wait {

bool DetectorBackToNormal(DeviceState link, const TelemetryTable& t, const CommandSlots& commands) {
    const bool live = link == EDevWork || link == EDevDetect || link == EDevParams;
    if (!live || !t.reportedState() || *t.reportedState() == ModeAlignment)
        return false;
    return !commands.slot(CommandCode::Mode).awaiting ||
           commands.unconfirmedCycles(CommandCode::Mode) >= 1;
}

} // namespace close_wait
