/*
 * Produces one sample of the received signal at a time. next() lowers the averaged level by the
 * crossing's fall, adds the alarm swing and Gaussian noise from the model's seeded generator, then
 * clamps to the 10-bit range. setFlags then derives the three threshold flags from the level.
 * sweepLevel stands apart as a stateless triangle wave over 0..1023.
 */
#include "SimSignalModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

SimSignalModel::Sample SimSignalModel::next(double level, double noisePercent, qint64 alarmMs,
                                            const Thresholds& t, double fallPercent) {
    double value = level * (1.0 - fallPercent / 100.0);
    if (alarmMs >= 0) {
        // The phase repeats every AlarmPeriodMs. At alarmMs 375 it is a quarter turn, so sin is 1
        // and the signal peaks 0.8 times the level above it.
        const double phase =
            2.0 * std::numbers::pi * double(alarmMs % AlarmPeriodMs) / AlarmPeriodMs;
        value += level * AlarmDepth * std::sin(phase);
    }
    if (noisePercent > 0.0 && level > 0.0) {
        std::normal_distribution<double> noise(0.0, level * noisePercent / 100.0);
        value += noise(m_random);
    }

    Sample s;
    // Clamping happens before rounding, so sig always lies in 0..1023 however deep the swing or
    // noise.
    s.sig = int(std::lround(std::clamp(value, 0.0, 1023.0)));
    setFlags(s, level, t);
    return s;
}

void SimSignalModel::setFlags(Sample& s, double level, const Thresholds& t) {
    // With code 10 the upper threshold is 17 * 100 / 64 = 26.5625 %. For level 341, ПП is set once
    // sig exceeds about 431.6.
    s.pp = s.sig > level * (1.0 + upperPercent(t.senspp) / 100.0);
    s.mp = s.sig < level * (1.0 - lowerPercent(t.sensmp) / 100.0);
    s.bp = s.sig < level * (1.0 - deepPercent(t.sensbp) / 100.0);
}

double SimSignalModel::sweepLevel(qint64 elapsedMs, qint64 periodMs) {
    if (periodMs <= 0)
        return 0.0;
    const double half = double(periodMs) / 2.0;
    const double at = std::fmod(double(elapsedMs), double(periodMs));
    const double rising = at <= half ? at / half : (periodMs - at) / half;
    return 1023.0 * rising;
}
