#pragma once

#include <QtGlobal>

#include <cmath>
#include <numbers>

// Random numbers that a scenario can be built from again: the same seed gives the same values
// on every system and with every standard library (the standard's distributions are free to
// differ between libraries, so none of them is used here).
namespace simrandom {

// SplitMix64's finaliser: a well-mixed 64-bit value of any 64-bit input.
constexpr quint64 mix(quint64 z) {
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// A value in (0, 1), never 0 or 1, from 53 of the bits.
constexpr double unit(quint64 bits) {
    constexpr double TwoTo53 = 9007199254740992.0;
    return (double(bits >> 11) + 0.5) / TwoTo53;
}

// Standard normal value of two independent bit patterns (Box-Muller).
inline double normal(quint64 bits1, quint64 bits2) {
    return std::sqrt(-2.0 * std::log(unit(bits1))) * std::cos(2.0 * std::numbers::pi * unit(bits2));
}

// The standard normal value number `index` of the stream `key`: any value can be had without
// the ones before it, so a frame's noise depends only on the frame's number.
inline double normalAt(quint64 key, quint64 index) {
    const quint64 base = mix(key ^ mix(index));
    return normal(mix(base), mix(base + 1));
}

// A sequence of values for building scenarios.
class Sequence {
public:
    explicit Sequence(quint64 seed) : m_state(mix(seed)) {}

    quint64 bits() { return mix(m_state += 0x632BE59BD9B4E019ULL); }
    // Uniform in [low, high).
    double uniform(double low, double high) { return low + (high - low) * unit(bits()); }
    // Uniform whole number in [low, high].
    int between(int low, int high) {
        return low + int(std::floor(unit(bits()) * double(high - low + 1)));
    }
    bool chance(double probability) { return unit(bits()) < probability; }

private:
    quint64 m_state;
};

} // namespace simrandom
