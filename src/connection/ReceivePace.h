#pragma once

#include <QtGlobal>

// How often received telemetry wakes the program. The line brings up to 1440 frames a second,
// but nothing that reads them needs them sooner than every few hundredths of a second: the
// fastest page redraws every 40 ms, the silence thresholds are seconds. So the port is asked to
// wake the program once a pace's worth of bytes is waiting, except while a command waits for
// the telemetry that lets it out: then every byte wakes it, and the command goes at once.
namespace receive_pace {

// The longest received bytes normally wait before they are read.
constexpr int PaceMs = 20;
// Received bytes are counted over this long before the count the port waits for is changed.
constexpr int RateWindowMs = 250;
// No wake-up for this long while waiting for a count: the line has slowed down, and what
// waits is read at once.
constexpr int LateMs = 2 * PaceMs;
// The most bytes to wait for. A Linux terminal asked for more than 64 hands them out 64 at a
// time, so a larger count would cost reads instead of saving wake-ups.
constexpr int MaxWakeBytes = 64;

// The bytes to wait for: what the line brought in one pace at the rate just measured (bytes
// received over elapsedMs), and one (every byte) while a command waits or when less than
// two bytes a pace arrive.
constexpr int wakeThreshold(qint64 bytes, qint64 elapsedMs, bool commandWaiting) {
    if (commandWaiting || elapsedMs <= 0 || bytes <= 0)
        return 1;
    const qint64 perPace = bytes * PaceMs / elapsedMs;
    return perPace < 2 ? 1 : int(perPace < MaxWakeBytes ? perPace : MaxWakeBytes);
}

} // namespace receive_pace
