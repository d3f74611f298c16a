#pragma once

#include "analysis/ConditionEvents.h"
#include "analysis/RangeSeries.h"
#include "analysis/RecordingState.h"

#include <functional>

// How an excess of a threshold is judged (`rgThresholds` item index, setting ThresholdExcess).
enum class ThresholdExcessMode : int {
    None = -1,               // no item selected: nothing drawn, nothing latched
    LevelAsIndicator = 0,    // the detector's flag or the signal level
    LevelNotAsIndicator = 1, // the flag; the level alone gets rows of its own
    IndicatorOnly = 2,       // the flag
    SignalOnly = 3,          // the signal level
};

ThresholdExcessMode thresholdExcessModeOf(int itemIndex);

enum class ExcessOutcome { Normal, LevelOnly, Exceeded };

// Outcome for one threshold: `flag` is the detector's excess flag, `levelHit` the level test.
ExcessOutcome JudgeThreshold(ThresholdExcessMode mode, bool flag, bool levelHit);

// One accepted oscillogram message as the analysis sees it.
struct ThresholdReading {
    double signalPercent = 0;
    bool pp = false; // the detector's excess flags
    bool mp = false;
    bool bp = false;
    unsigned state = 0;               // detector mode of the last Average message
    bool thresholdControlOff = false; // ctrl_pp_mp = 1: only БП is watched
    double ppPercent = 0;             // threshold percentages, positive
    double mpPercent = 0;
    double bpPercent = 0;
    ThresholdExcessMode mode = ThresholdExcessMode::LevelAsIndicator;
};

// The thresholds one reading exceeds by its judging mode (a level alone counts as well).
struct ThresholdExcesses {
    bool pp = false, mp = false, bp = false;
};

// Labels of the events the analysis records; the alarm's and the excesses' are followed by
// their number.
namespace eventlabel {
inline constexpr char Alarm[] = "Тревога ";
inline constexpr char Normal[] = "Норма";
inline constexpr char Fault[] = "Неисправность";
inline constexpr char PpExcess[] = "Превышение ПП ";
inline constexpr char MpExcess[] = "Превышение МП ";
} // namespace eventlabel

// The per-message analysis: which marker row each threshold point goes to, completed ПП and МП
// excesses, and the onset and end of alarms and malfunctions. Its latches and counters live in
// the recording state it is given; it draws through `AddMarker` and reports through
// ConditionEvents only. Events and counted excesses happen only while recording.
class ThresholdAnalysis {
public:
    explicit ThresholdAnalysis(RecordingState& state) : m_state(state) {}

    // Adds one threshold point (at the current message's X) to a marker row.
    using AddMarker = std::function<void(RangeSeries row, double y)>;

    void ClassifyThresholds(const ThresholdReading& reading, const AddMarker& addMarker,
                            ConditionEvents& events);
    // Only the marker rows of a reading, nothing latched or counted.
    static void AddMarkers(const ThresholdReading& reading, const AddMarker& addMarker);
    static ThresholdExcesses Excesses(const ThresholdReading& reading);
    // The request to announce the condition again (after a pause or an identification) is
    // consumed here when `answerReannounce` is true.
    // `answerReannounce` false leaves the request to announce the condition again alone (the
    // Average message answers it with an alignment snapshot of its own).
    void UpdateConditionLatches(unsigned state, ConditionEvents& events,
                                bool answerReannounce = true);

    const RecordingState& state() const { return m_state; }

private:
    struct ExcessRows {
        RangeSeries normal;
        RangeSeries levelOnly;
        RangeSeries exceeded;
    };
    struct ExcessLatch {
        bool& latch;
        bool& inAlarm;
        int& count;
        const char* label;
    };

    static void addPoint(const AddMarker& addMarker, const ExcessRows& rows, ExcessOutcome outcome,
                         double y);
    void closeOrHoldExcess(ExcessOutcome outcome, const ExcessLatch& excess, bool otherFlag,
                           const ThresholdReading& reading, ConditionEvents& events);
    void record(ConditionEvents& events, const QString& label);

    RecordingState& m_state;
};
