/*
 * Backs the Clock interface with the system: monotonic milliseconds from
 * std::chrono::steady_clock, suspended time from the gap between two Linux clocks, and one shared
 * instance.
 */
#include "common/Clock.h"

#include <chrono>

#ifdef Q_OS_LINUX
#include <time.h>
#endif

qint64 SystemClock::nowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

qint64 SystemClock::sleptMs() const {
#ifdef Q_OS_LINUX
    // The boot-time clock runs on while the machine is suspended, the monotonic one does not.
    timespec boot{}, mono{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    constexpr qint64 MsPerSecond = 1000;
    constexpr qint64 NsPerMs = 1'000'000;
    // Seconds and nanoseconds are subtracted apart; boot 5.1 s against monotonic 4.9 s gives 1000
    // + (-800) = 200 ms.
    return (qint64(boot.tv_sec) - qint64(mono.tv_sec)) * MsPerSecond +
           (qint64(boot.tv_nsec) - qint64(mono.tv_nsec)) / NsPerMs;
#else
    return 0;
#endif
}

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}
