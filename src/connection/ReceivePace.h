#pragma once

#include <QtGlobal>

// How often received telemetry wakes the program. The line brings up to 1440 frames a second,
// but nothing that reads them needs them sooner than every few hundredths of a second: the
// fastest page redraws every 40 ms, the silence thresholds are seconds. So the port is asked to
// wake the program once a pace's worth of bytes is waiting, except while a command waits for
// the telemetry that lets it out: then every byte wakes it, and the command goes at once.
// While the window is hidden (minimised), nothing is drawn and nobody watches: the port wakes
// the program for no byte, and what it received is read in batches from a timer.
namespace receive_pace {

// Whether a person can see the window: a hidden one needs no telemetry sooner than the
// recording does.
enum class Visibility { Shown, Hidden };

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
// The count that wakes the program for no byte at all: the scheduler reads in batches.
constexpr int NoWake = 0;
// How often a hidden window's program reads what the port received. A terminal keeps 4095
// bytes for its reader (the line brings 1440 in this time; a USB adapter's driver holds more
// behind them), and the link's silence limits are seconds: far from both.
constexpr int HiddenBatchMs = 250;
// A read this much later than the batch period is still paced, not a silence of the line.
constexpr int HiddenBatchLateMs = HiddenBatchMs;

// The bytes to wait for: what the line brought in one pace at the rate just measured (bytes
// received over elapsedMs), and one (every byte) while a command waits or when less than
// two bytes a pace arrive. A hidden window waits for none (NoWake) unless a command waits.
constexpr int wakeThreshold(qint64 bytes, qint64 elapsedMs, bool commandWaiting,
                            Visibility visibility = Visibility::Shown) {
    if (commandWaiting)
        return 1;
    if (visibility == Visibility::Hidden)
        return NoWake;
    if (elapsedMs <= 0 || bytes <= 0)
        return 1;
    const qint64 perPace = bytes * PaceMs / elapsedMs;
    return perPace < 2 ? 1 : int(perPace < MaxWakeBytes ? perPace : MaxWakeBytes);
}

// The longest gap between two reads that still belong to one paced stream of bytes; a longer
// one is a silence of the line.
constexpr qint64 longestPacedGapMs(int wakeBytes) {
    return wakeBytes == NoWake ? HiddenBatchMs + HiddenBatchLateMs : LateMs;
}

} // namespace receive_pace
