#pragma once

#include <QtGlobal>

#include <optional>

// How long the free space of the disk lasts an observation, and when it must stop so that its
// last files (the stop's snapshot, the summary, the report) still fit.
namespace diskbudget {

// Left free when an observation stops for want of space.
inline constexpr qint64 StopReserveBytes = 64LL * 1024 * 1024;
// The rate is taken from what the observation wrote once it ran this long; before, from its
// capture alone.
inline constexpr qint64 SteadyAfterMs = 10LL * 60 * 1000;
inline constexpr double MsPerDay = 86'400'000.0;
// What an observation takes a day at the full line rate (measured: the capture about 45 MB,
// the signal per second about 7 MB, the log and the pictures of a few alarms), to say before
// it starts how long the disk lasts.
inline constexpr qint64 ExpectedBytesPerDay = 56LL * 1024 * 1024;

inline bool MustStop(qint64 freeBytes) {
    return freeBytes < StopReserveBytes;
}

// Days until the free space above the reserve is used at `bytesPerDay`; none while no rate is
// known.
inline std::optional<double> DaysLeft(qint64 freeBytes, double bytesPerDay) {
    if (bytesPerDay <= 0)
        return std::nullopt;
    return double(std::max<qint64>(freeBytes - StopReserveBytes, 0)) / bytesPerDay;
}

// Bytes a day from `bytes` written over `elapsedMs`.
inline double RatePerDay(qint64 bytes, qint64 elapsedMs) {
    return elapsedMs > 0 ? double(bytes) / double(elapsedMs) * MsPerDay : 0;
}

// What an observation wrote: all its files, and those without its pictures.
struct Written {
    qint64 all = 0;
    qint64 withoutPictures = 0;
};

// Bytes a day of an observation that wrote `written` over `elapsedMs`. In its first minutes
// the pictures of its start would count as a day's worth many times over, so until
// SteadyAfterMs the rate leaves the pictures out.
inline double ObservationRatePerDay(Written written, qint64 elapsedMs) {
    return RatePerDay(elapsedMs >= SteadyAfterMs ? written.all : written.withoutPictures,
                      elapsedMs);
}

} // namespace diskbudget
