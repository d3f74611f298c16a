#pragma once

#include "common/Clock.h"

#include <QtGlobal>

// When a telemetry frame came off the line: the arrival of its last byte, on both clocks. `ms`
// is monotonic, for durations (the oscillogram's plotting rate, a recording's millisecond
// columns); `wallMs` is the wall clock, for what a person reads (a CSV row's time of day). Each
// is that clock's reading at the read that brought the frame, less the same time the line took
// to bring the bytes after it, so the two are never mixed. It travels with the frame from the
// poll cycle to the frame sink and to the judged message.
struct LineMoment {
    qint64 ms = 0;
    qint64 wallMs = 0;

    bool operator==(const LineMoment&) const = default;
};

// Now on both clocks: the moment of what is not a frame (a page that catches up when shown).
inline LineMoment momentNow(const Clock& clock) {
    return {clock.nowMs(), clock.wallMs()};
}
