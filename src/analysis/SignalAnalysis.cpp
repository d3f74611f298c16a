/*
 * Turns one stored telemetry message into a SignalVerdict. readingOf fills the verdict and a
 * ThresholdReading from the same table values, the scale tables and the pushed choices. The
 * ThresholdAnalysis member then adds marker points through markerSink and, for JudgeSignal and
 * JudgeAverage, updates the latches and counters in the shared RecordingState. Markers only reads.
 * Events reach the verdict's events list through EventList in the order the analysis finds them,
 * and the Range page's hint is added last.
 */
#include "analysis/SignalAnalysis.h"

#include "protocol/Scales.h"
#include "protocol/Telemetry.h"

namespace {

// Collects the events of one message in the order the analysis finds them.
struct EventList final : ConditionEvents {
    // Refers to the verdict's own list, so an EventList is used only while the verdict it was
    // built on lives.
    QStringList& labels;
    explicit EventList(QStringList& target) : labels(target) {}
    void RecordEvent(const QString& label) override { labels << label; }
};

// Each call writes the next free slot of the three markers and advances markerCount. AddMarkers
// adds at most one point each for ПП, МП and БП, so three slots are enough. The lambda holds the
// verdict by reference.
ThresholdAnalysis::AddMarker markerSink(SignalVerdict& v) {
    return [&v](RangeSeries row, double y) {
        v.markers[std::size_t(v.markerCount++)] = MarkerPoint{row, y};
    };
}

} // namespace

SignalAnalysis::SignalAnalysis(RecordingState& state, const ScaleTables& tables)
    : m_state(state), m_tables(tables), m_analysis(state) {}

SignalVerdict SignalAnalysis::readingOf(const TelemetryTable& t, const LineMoment& at,
                                        ThresholdReading& r) const {
    SignalVerdict v;
    v.at = at;
    // The same values go to the verdict for drawing and to the reading for judging, so both always
    // agree.
    v.pp = r.pp = t.pp() != 0;
    v.mp = r.mp = t.mp() != 0;
    v.bp = r.bp = t.bp() != 0;
    // Each threshold line is looked up from the detector's sensitivity code of that threshold.
    v.ppPercent = r.ppPercent = m_tables.ThresholdPercent(ThresholdKind::PP, int(t.senspp()));
    v.mpPercent = r.mpPercent = m_tables.ThresholdPercent(ThresholdKind::MP, int(t.sensmp()));
    v.bpPercent = r.bpPercent = m_tables.ThresholdPercent(ThresholdKind::BP, int(t.sensbp()));
    r.state = t.state();
    r.thresholdControlOff = t.ctrl_pp_mp() != 0;
    // The judging mode comes from the engineer's pushed choice, not from the message.
    r.mode = m_choices.mode;
    v.alignment = {SignalMillivolts(t.ref(), t.sig(), t.amplif()),
                   t.sig(),
                   t.ref(),
                   t.amplif(),
                   t.state(),
                   t.dis(),
                   t.reg()};
    // With aver 0, signalPercent stays empty, and the callers then judge no thresholds and draw no
    // markers. Example: sig 150, aver 100 gives 150 / 100 * 100 - 100 = 50 percent, and sig 80
    // gives -20.
    if (t.aver() != 0) {
        // Computed in extended precision: sig = aver gives exactly 0.
        v.signalPercent = double(static_cast<long double>(t.sig()) / t.aver() * 100 - 100);
        r.signalPercent = *v.signalPercent;
    }
    return v;
}

void SignalAnalysis::addHint(const TelemetryTable& t, SignalVerdict& v) const {
    // On any other page the verdict's hint stays empty.
    if (m_choices.page == DisplayPage::Range)
        v.hint = UpdateHint(m_choices.page, t.state(), t.dis(), t.reg());
}

SignalVerdict SignalAnalysis::JudgeSignal(const TelemetryTable& t, const LineMoment& at) {
    ThresholdReading reading;
    SignalVerdict v = readingOf(t, at, reading);
    EventList events(v.events);
    // Without an average level there is no percentage to judge the thresholds by; the
    // detector's mode is still judged.
    if (v.signalPercent) {
        m_analysis.ClassifyThresholds(reading, markerSink(v), events);
        // The excess flags are set whether or not a recording runs, and a level-only outcome
        // counts as exceeded.
        const ThresholdExcesses e = ThresholdAnalysis::Excesses(reading);
        v.ppExceeded = e.pp;
        v.mpExceeded = e.mp;
        v.bpExceeded = e.bp;
    }
    // This runs even without an average level, because alarm and fault onsets depend on the
    // detector's state alone.
    m_analysis.UpdateConditionLatches(t.state(), events);
    addHint(t, v);
    return v;
}

SignalVerdict SignalAnalysis::Markers(const TelemetryTable& t, const LineMoment& at) const {
    ThresholdReading reading;
    SignalVerdict v = readingOf(t, at, reading);
    if (v.signalPercent)
        ThresholdAnalysis::AddMarkers(reading, markerSink(v));
    return v;
}

SignalVerdict SignalAnalysis::JudgeAverage(const TelemetryTable& t, const LineMoment& at) {
    // The rows the oscillogram draws if it plots at this message; the thresholds are judged
    // at Signal messages only.
    SignalVerdict v = Markers(t, at);
    EventList events(v.events);
    // Alarm and fault onsets seen in an Average message are latched and counted here as well.
    m_analysis.UpdateConditionLatches(t.state(), events, false);
    addHint(t, v);
    return v;
}
