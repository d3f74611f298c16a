/*
 * Plays a scenario frame by frame: next() picks the frame's place in the signal-and-cycle order,
 * first skipping quiet time when allowed and stepping the detector's per-millisecond alarm up to
 * the frame's scenario time, then builds the frame's bytes. Events start and end inside that
 * stepping, and each start, end and alarm change is logged and told to the truth book in line
 * time, which is scenario time minus the skipped milliseconds. sent() and lineReached() then feed
 * the judge, whose rows reach the book through the callback set in the constructor. m_skippedMs is
 * shared by every time conversion and only grows.
 */
#include "SimScenarioRun.h"

#include "SimRandom.h"
#include "SimSignalModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// The cycle frames, in the live simulator's order.
constexpr std::array<int, 7> kCycle{
    SimTelemetry::Average,  SimTelemetry::Sensitivity, SimTelemetry::Section, SimTelemetry::Speed,
    SimTelemetry::Identity, SimTelemetry::Power,       SimTelemetry::Position};

// Time one frame takes on the line, from its byte count and the line's byte rate.
constexpr double FrameLineMs = 1000.0 * SimTelemetry::FrameBytes / SimTelemetry::LineBytesPerSecond;
// Far below a real fraction of a millisecond, far above the rounding of a day's times.
constexpr double TimeEpsilonMs = 1e-6;
constexpr quint64 NoiseStream = 0x6E6F697365ULL; // keeps the noise apart from the day's draws
constexpr int ModeAlarm = 1;
constexpr int ModeFault = 3;
// Times of day wrap at midnight: a scenario running past 24 h shows its clock from 00:00 again.
constexpr qint64 DayMs = 24LL * 3600 * 1000;

} // namespace

// With saturate the line is filled to its byte rate; otherwise every spc signals carry one cycle
// frame, so signalRate 100 with spc 1 gives 100 * 2 / 1 = 200 frames a second.
SimScenarioRun::Timing SimScenarioRun::Timing::of(const SimSettings& s) {
    Timing t;
    t.signalsPerCycleFrame = s.signalsPerCycleFrame;
    const int spc = s.signalsPerCycleFrame;
    t.framesPerSecond = s.saturate
                            ? double(SimTelemetry::LineBytesPerSecond) / SimTelemetry::FrameBytes
                        : spc > 0 ? s.signalRate * (spc + 1) / spc
                                  : s.signalRate;
    return t;
}

// One cycle is every kCycle frame with its signals in front, e.g. spc 1 gives 7 * 2 = 14 frames.
SimScenarioRun::SimScenarioRun(simscenario::Scenario scenario, quint64 seed, Timing timing)
    : m_scenario(std::move(scenario)), m_noiseKey(simrandom::mix(seed ^ NoiseStream)),
      m_timing(timing), m_cycleLength(int(kCycle.size()) * (timing.signalsPerCycleFrame + 1)),
      m_judge([this](const SimDisturbance& row) { m_book.disturbance(row); }),
      m_book(int(m_scenario.events.size()), [this](const SimTruthRow& row) {
          // Rows with no log row are counted under "—".
          ++m_kinds[row.row ? row.row->kindText() : QStringLiteral("—")];
          if (onTruthRow)
              onTruthRow(row);
      }) {}

// The line ends with the last frame that has arrived whole before the scenario's end.
bool SimScenarioRun::atEnd() const {
    // The frame's end is compared in scenario time, so skipped quiet counts toward the length.
    return nextLineMs() + FrameLineMs + double(m_skippedMs) >= double(m_scenario.lengthMs);
}

void SimScenarioRun::log(const QString& text) {
    if (onLog)
        onLog(text);
}

QString SimScenarioRun::clockOf(double scenarioMs) const {
    // Floored to a whole millisecond, then wrapped to a day before the time of day is added.
    const qint64 ms = qint64(std::floor(scenarioMs)) % DayMs;
    return m_scenario.startTime.addMSecs(int(ms)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

QTime SimScenarioRun::clockAtNext() const {
    const qint64 ms = qint64(std::floor(nextLineMs() + double(m_skippedMs))) % DayMs;
    return m_scenario.startTime.addMSecs(int(ms));
}

// The max value means no event is left: quiet jumps then run to their target and quiet skips run
// to the scenario's end.
qint64 SimScenarioRun::nextStartMs() const {
    return m_nextEvent < m_scenario.events.size() ? m_scenario.events[m_nextEvent].startMs
                                                  : std::numeric_limits<qint64>::max();
}

// Overlapping events, such as wind in the rain, add their shapes; each is taken at its own offset
// from its start.
double SimScenarioRun::disturbanceAt(double ms) const {
    double d = 0;
    for (int i : m_active) {
        const simscenario::Event& e = m_scenario.events[i];
        d += e.shapeAt(ms - double(e.startMs));
    }
    return d;
}

double SimScenarioRun::extraNoiseAt(double ms) const {
    double n = 0;
    for (int i : m_active) {
        const simscenario::Event& e = m_scenario.events[i];
        n += e.noiseAt(ms - double(e.startMs));
    }
    return n;
}

bool SimScenarioRun::faultActive() const {
    return std::any_of(m_active.begin(), m_active.end(),
                       [this](int i) { return m_scenario.events[i].isFault(); });
}

// A fault outranks the alarm, and the alarm outranks the mode in the settings.
int SimScenarioRun::state(const SimSettings& settings) const {
    if (faultActive())
        return ModeFault;
    return m_alarm ? ModeAlarm : settings.state;
}

void SimScenarioRun::startAndEndEvents(qint64 ms) {
    // Ends are handled before starts, so an event ending at the millisecond another begins is not
    // counted as overlapping it.
    for (int k = 0; k < m_active.size();) {
        const int i = m_active[k];
        const simscenario::Event& e = m_scenario.events[i];
        if (ms < e.endMs()) {
            ++k;
            continue;
        }
        m_active.removeAt(k);
        log(QStringLiteral("event %1 end").arg(i + 1));
        // An alarm it raised is part of it until the detector's hold is over.
        if (m_alarm && !e.isFault())
            m_awaitingAlarm << i;
        else
            m_book.eventEnded(i + 1, e.endMs() - m_skippedMs);
    }
    // Events are in start order, so the scan stops at the first one still to come.
    while (m_nextEvent < m_scenario.events.size() && m_scenario.events[m_nextEvent].startMs <= ms) {
        const int i = m_nextEvent++;
        const simscenario::Event& e = m_scenario.events[i];
        m_active << i;
        const simscenario::Extremes x = simscenario::extremesOf(e);
        log(QStringLiteral("event %1 %2 at %3: fall %4 %, rise %5 %, %6 ms")
                .arg(i + 1)
                .arg(e.keyword(), clockOf(double(e.startMs)))
                .arg(x.fall, 0, 'f', 1)
                .arg(x.rise, 0, 'f', 1)
                .arg(e.lengthMs));
        m_book.eventStarted(i + 1, e, e.startMs - m_skippedMs);
    }
}

void SimScenarioRun::stepAlarm(qint64 ms, bool pastDeep) {
    // Counts consecutive milliseconds past БП: a fall past it from ms 1000 reaches 100 at ms 1099,
    // and the alarm goes on there.
    if (pastDeep) {
        ++m_pastRunMs;
        if (!m_alarm && m_pastRunMs >= AlarmConfirmMs) {
            m_alarm = true;
            log(QStringLiteral("alarm on at %1").arg(clockOf(double(ms))));
        }
        if (m_alarm)
            m_alarmOffMs = ms + 1 + AlarmHoldMs;
        return;
    }
    m_pastRunMs = 0;
    if (m_alarm && ms >= m_alarmOffMs) {
        m_alarm = false;
        log(QStringLiteral("alarm off at %1").arg(clockOf(double(ms))));
        // Events whose end was held for the alarm end now, at the alarm's end.
        for (int i : m_awaitingAlarm)
            m_book.eventEnded(i + 1, ms - m_skippedMs);
        m_awaitingAlarm.clear();
    }
}

// The detector's own look at its signal, once a millisecond up to `scenarioMs`; quiet
// stretches are passed over at once.
void SimScenarioRun::advanceTo(double scenarioMs, double deepPercent) {
    const qint64 target = qint64(std::floor(scenarioMs));
    while (m_alarmMs < target) {
        // With nothing under way and no alarm building or held, every millisecond up to the one
        // before the next start is the same and is passed over; the start millisecond itself is
        // still stepped.
        if (m_active.isEmpty() && alarmIdle()) {
            const qint64 until = std::min(target, nextStartMs() - 1);
            if (until > m_alarmMs) {
                m_alarmMs = until;
                continue;
            }
        }
        const qint64 ms = m_alarmMs + 1;
        startAndEndEvents(ms);
        // Only a fall counts toward the alarm, and the noise is left out; the shape is negative
        // when it falls.
        stepAlarm(ms, -disturbanceAt(double(ms)) >= deepPercent);
        m_alarmMs = ms;
    }
}

void SimScenarioRun::skipQuietStretch(double scenarioMs) {
    // Nothing is skipped while an event, an alarm or a held end is pending.
    if (!m_skipQuiet || !m_active.isEmpty() || !alarmIdle() || !m_awaitingAlarm.isEmpty())
        return;
    const qint64 nextStart = nextStartMs();
    const double to = nextStart == std::numeric_limits<qint64>::max()
                          ? double(m_scenario.lengthMs)
                          : double(nextStart - QuietLeadInMs);
    // E.g. at 10000 with the next start at 60000: the skip runs to 55000, 45000 ms, which is over
    // the minimum.
    if (to - scenarioMs < double(QuietSkipMinMs))
        return;
    const qint64 skip = qint64(std::floor(to - scenarioMs));
    log(QStringLiteral("skip %1 -> %2 (quiet)")
            .arg(clockOf(scenarioMs), clockOf(scenarioMs + double(skip))));
    m_skippedMs += skip;
    m_book.setSkippedMs(m_skippedMs);
}

SimScenarioRun::Frame SimScenarioRun::next(const SimSettings& settings, const Overrides& o) {
    Frame f;
    f.index = m_index;
    f.lineMs = lineMsOf(m_index);
    // The epsilon keeps an end that falls exactly on a whole millisecond from being floored to the
    // one before by rounding.
    f.timeMs = qint64(std::floor(f.lineMs + FrameLineMs + TimeEpsilonMs));
    // The skip is taken before the scenario time is worked out, so this frame already samples
    // after it.
    skipQuietStretch(f.lineMs + double(m_skippedMs));
    const double scenarioMs = f.lineMs + double(m_skippedMs);
    advanceTo(scenarioMs, SimSignalModel::deepPercent(settings.sensbp));

    const int block = m_timing.signalsPerCycleFrame + 1;
    const int pos = int(m_index % m_cycleLength);
    // The last place of each block is the cycle frame: with spc 1, positions 0, 2, 4 are Signal
    // and 1, 3 give Average, Sensitivity, ...
    const int code = (pos % block) < block - 1 ? int(SimTelemetry::Signal) : kCycle[pos / block];
    f.bytes = frameOf(code, scenarioMs, m_index, settings, o);
    ++m_index;
    return f;
}

SimTelemetry::Frame SimScenarioRun::frameOf(int code, double scenarioMs, qint64 index,
                                            const SimSettings& s, const Overrides& o) const {
    const double level = s.dis == 1   ? s.aver / 10.0
                         : s.dis == 2 ? double(SimTelemetry::OverloadLevel)
                                      : double(s.aver);
    // A fault event shows as a low supply in the Speed and Power frames.
    const bool lowSupply = o.lowSupply || faultActive();
    switch (code) {
    case SimTelemetry::Signal: {
        double value = level;
        double noise = s.noisePercent;
        if (!m_active.isEmpty()) {
            value *= 1.0 + disturbanceAt(scenarioMs) / 100.0;
            // Noises add as independent ones: 3 % and 4 % give 5 %.
            noise = std::hypot(noise, extraNoiseAt(scenarioMs));
        }
        if (noise > 0.0 && level > 0.0)
            value += level * noise / 100.0 * simrandom::normalAt(m_noiseKey, quint64(index));
        SimSignalModel::Sample sample;
        // Clamped to 0..1023 before rounding.
        sample.sig = int(std::lround(std::clamp(value, 0.0, 1023.0)));
        // The flags are judged against the undisturbed level.
        SimSignalModel::setFlags(sample, level, {s.senspp, s.sensmp, s.sensbp});
        return SimTelemetry::signal(sample.sig, sample.pp, sample.mp, sample.bp);
    }
    case SimTelemetry::Average:
        return SimTelemetry::average(int(std::lround(level)), o.state >= 0 ? o.state : state(s));
    case SimTelemetry::Sensitivity:
        return SimTelemetry::sensitivity(s.senspp, s.sensmp, s.ctrl_pp_mp);
    case SimTelemetry::Section:
        return SimTelemetry::section(s.sensbp, s.reg, s.dist);
    case SimTelemetry::Speed:
        return SimTelemetry::speed(lowSupply ? 3 : s.dis, s.ref, s.amplif, s.vel_max, s.vel_min);
    case SimTelemetry::Identity:
        return SimTelemetry::identity(s.cs, s.adr, s.letter, s.prog, s.dev);
    case SimTelemetry::Power:
        return SimTelemetry::power(s.freq, s.out, lowSupply ? SimTelemetry::LowSupplyPwr : s.pwr);
    default:
        return SimTelemetry::position(s.symbol, s.number);
    }
}

void SimScenarioRun::sent(const Frame& f) {
    m_judge.feed(f.timeMs, f.bytes[1], f.bytes[2]);
    lineReached(f.timeMs);
}

void SimScenarioRun::lineReached(qint64 lineMs) {
    m_judge.advance(lineMs);
    std::optional<qint64> open;
    if (m_judge.hasOpenDisturbance())
        open = m_judge.openStartMs();
    if (m_judge.hasOpenMalfunction())
        open = std::min(open.value_or(m_judge.openMalfunctionStartMs()),
                        m_judge.openMalfunctionStartMs());
    m_book.advance(lineMs, open);
}

qint64 SimScenarioRun::skipFramesUntil(double lineMs) {
    // First frame starting at or after lineMs: at 200 frames a second, 1002 ms gives ceil(200.4) =
    // 201; a frame already past that leaves nothing skipped.
    const auto first = qint64(std::ceil(lineMs * m_timing.framesPerSecond / 1000.0));
    const qint64 skipped = std::max<qint64>(0, first - m_index);
    m_index += skipped;
    return skipped;
}

void SimScenarioRun::finish(const QString& note) {
    // The judge's rows go to the book through the constructor's callback, so the judge is finished
    // first.
    m_judge.finish();
    m_book.finish(note);
}
