#pragma once

#include "analysis/HintChoice.h"
#include "analysis/ThresholdAnalysis.h"
#include "connection/LineMoment.h"

#include <QStringList>

#include <array>
#include <optional>

class ScaleTables;
class TelemetryTable;

// The engineer's choices that the analysis depends on. The window pushes them when they change.
struct AnalysisChoices {
    ThresholdExcessMode mode = ThresholdExcessMode::LevelAsIndicator; // rgThresholds
    DisplayPage page = DisplayPage::About;                            // the active page
};

// One threshold point as the analysis decided it: its marker row and its line (percent).
struct MarkerPoint {
    RangeSeries row = RangeSeries::PP;
    double y = 0;
};

// The signal as the alignment page shows it, with the range it was measured in, and what the
// page's hint depends on.
struct AlignmentReading {
    double millivolts = 0;
    unsigned sig = 0, ref = 0, amplif = 0;
    unsigned state = 0, dis = 0, reg = 0;
};

// What one telemetry message meant. The oscillogram draws the signal and the marker points of
// the messages it plots, thinned by their moments on the line; the recorder takes a snapshot
// for each event, in order; the hint line shows `hint` when there is one; the alignment page
// draws `alignment`.
struct SignalVerdict {
    LineMoment at;                       // when the message came off the line
    std::optional<double> signalPercent; // none while no average level is known (aver = 0)
    bool pp = false, mp = false, bp = false;
    double ppPercent = 0, mpPercent = 0, bpPercent = 0; // threshold lines, positive
    // The thresholds this message exceeds by the judging mode (Signal messages only).
    bool ppExceeded = false, mpExceeded = false, bpExceeded = false;
    std::array<MarkerPoint, 3> markers{};
    int markerCount = 0;
    QStringList events;
    std::optional<int> hint;
    AlignmentReading alignment;
};

// Judges every Signal and Average message the detector sends, whatever page is shown and
// whatever the oscillogram draws: the threshold rows and excesses, the alarm and malfunction
// latches, the counters and the alarm number (all in the recording state it is given), and the
// Range page's hint. It reads the telemetry table and the pushed choices, nothing else.
class SignalAnalysis {
public:
    SignalAnalysis(RecordingState& state, const ScaleTables& tables);

    void setChoices(const AnalysisChoices& choices) { m_choices = choices; }
    void setThresholdExcessMode(ThresholdExcessMode mode) { m_choices.mode = mode; }
    void setPage(DisplayPage page) { m_choices.page = page; }
    const AnalysisChoices& choices() const { return m_choices; }

    // A Signal message that came off the line `at` was stored in the table.
    SignalVerdict JudgeSignal(const TelemetryTable& t, const LineMoment& at);
    // An Average message was stored: a new detector mode is judged at once, so an alarm shorter
    // than the gap between two Signal messages is not missed. The request to announce the
    // condition again is left to the Average message's own alignment snapshot.
    SignalVerdict JudgeAverage(const TelemetryTable& t, const LineMoment& at);

    // The reading and marker rows of the current telemetry, nothing judged or latched: what the
    // oscillogram draws when it catches up outside the message flow (the page is shown), `at`
    // being the moment it does so.
    SignalVerdict Markers(const TelemetryTable& t, const LineMoment& at) const;

    const RecordingState& state() const { return m_state; }

private:
    SignalVerdict readingOf(const TelemetryTable& t, const LineMoment& at,
                            ThresholdReading& reading) const;
    void addHint(const TelemetryTable& t, SignalVerdict& verdict) const;

    RecordingState& m_state;
    const ScaleTables& m_tables;
    ThresholdAnalysis m_analysis;
    AnalysisChoices m_choices;
};
