#pragma once

#include "SimDisturbanceJudge.h"
#include "SimScenario.h"
#include "SimSettings.h"
#include "SimTelemetry.h"
#include "SimTruth.h"

#include <QList>
#include <QMap>

#include <functional>

// One playing of a scenario on the line: the frames the detector sends, its alarm, and the
// truth of what the program's disturbance log must show.
//
// The line carries frame after frame at a steady rate; frame number k starts on it at
// k / rate and samples the detector at that moment (its scenario time: the line time plus
// what quiet stretches were skipped). Its time in a capture is the whole millisecond in which
// its last byte arrives. The stream's order is that of the live simulator: one cycle frame
// (Average, Sensitivity, Section, Speed, Identity, Power, Position) after every
// `signalsPerCycleFrame` Signal frames. A frame's noise depends only on the seed and its number,
// so the live simulator and the direct writer send the same frames for the same seed.
//
// The detector's alarm: the detector looks at its own signal without the noise once a
// millisecond; the alarm begins when the fall has been at or past БП for AlarmConfirmMs and
// ends AlarmHoldMs after the last millisecond past БП (the hold of a crossing's alarm).
class SimScenarioRun {
public:
    static constexpr int AlarmConfirmMs = 100;
    static constexpr int AlarmHoldMs = 1000;
    // Skipping quiet: only stretches longer than this, leaving the quiet a scenario begins
    // with before the next event.
    static constexpr qint64 QuietSkipMinMs = 20000;
    static constexpr qint64 QuietLeadInMs = simscenario::QuietLeadMs;

    struct Timing {
        double framesPerSecond = 200;
        int signalsPerCycleFrame = 1;
        // The rate the live simulator streams at with these settings.
        static Timing of(const SimSettings& settings);
    };
    // What the live simulator puts on top of the scenario (its own alarm, fault, ... typed at
    // its console): a mode, or -1; a low supply.
    struct Overrides {
        int state = -1;
        bool lowSupply = false;
    };
    struct Frame {
        qint64 index = 0;
        double lineMs = 0; // when it starts on the line
        qint64 timeMs = 0; // when its last byte has arrived, whole milliseconds
        SimTelemetry::Frame bytes{};
    };

    SimScenarioRun(simscenario::Scenario scenario, quint64 seed, Timing timing);

    // Event lines ("event 3 wind ...", "alarm on", ...) and truth rows, as they happen.
    std::function<void(const QString&)> onLog;
    std::function<void(const SimTruthRow&)> onTruthRow;

    void setSkipQuiet(bool on) { m_skipQuiet = on; }
    bool skipQuiet() const { return m_skipQuiet; }

    // The scenario's end is reached: no frame is left.
    bool atEnd() const;
    double nextLineMs() const { return lineMsOf(m_index); }
    // The next frame, with the detector's settings as they are now.
    Frame next(const SimSettings& settings, const Overrides& overrides);
    Frame next(const SimSettings& settings) { return next(settings, Overrides()); }
    // The frame went onto the line whole: the program judges it.
    void sent(const Frame& frame);
    // The line's time has come to `lineMs` (frames or not): pauses, and truth settled.
    void lineReached(qint64 lineMs);
    // Frames that could not be sent in time are left out up to `lineMs`.
    qint64 skipFramesUntil(double lineMs);
    // The run ends: the log's open rows are closed and the truth given out; events not over
    // carry `note`.
    void finish(const QString& note = {});

    const simscenario::Scenario& scenario() const { return m_scenario; }
    // The mode the detector reports now by the scenario alone.
    int state(const SimSettings& settings) const;
    // The scenario's time of day at the next frame.
    QTime clockAtNext() const;
    int eventsStarted() const { return m_nextEvent; }
    // Truth rows given out so far, by the log's kind ("—" for none).
    const QMap<QString, int>& kinds() const { return m_kinds; }

private:
    double lineMsOf(qint64 index) const {
        return double(index) * 1000.0 / m_timing.framesPerSecond;
    }
    void advanceTo(double scenarioMs, double deepPercent);
    void startAndEndEvents(qint64 ms);
    void stepAlarm(qint64 ms, bool pastDeep);
    bool alarmIdle() const { return !m_alarm && m_pastRunMs == 0; }
    qint64 nextStartMs() const;
    void skipQuietStretch(double scenarioMs);
    double disturbanceAt(double scenarioMs) const;
    double extraNoiseAt(double scenarioMs) const;
    bool faultActive() const;
    SimTelemetry::Frame frameOf(int code, double scenarioMs, qint64 index,
                                const SimSettings& settings, const Overrides& o) const;
    void log(const QString& text);
    QString clockOf(double scenarioMs) const;

    simscenario::Scenario m_scenario;
    quint64 m_noiseKey;
    Timing m_timing;
    int m_cycleLength;
    qint64 m_index = 0;
    qint64 m_skippedMs = 0; // scenario time minus line time
    bool m_skipQuiet = false;

    int m_nextEvent = 0;        // the next event to start
    QList<int> m_active;        // events under way
    QList<int> m_awaitingAlarm; // events over whose alarm is still held
    qint64 m_alarmMs = -1;      // the last millisecond the detector has looked at
    int m_pastRunMs = 0;
    bool m_alarm = false;
    qint64 m_alarmOffMs = 0;

    SimDisturbanceJudge m_judge;
    SimTruthBook m_book;
    QMap<QString, int> m_kinds;
};
