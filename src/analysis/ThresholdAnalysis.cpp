/*
 * Decides, per message, what each threshold reading means and what is kept of it. JudgeThreshold
 * maps the detector's flag and the level test to an outcome by the judging mode. AddMarkers and
 * Excesses apply that outcome to the ПП, МП and БП lines, and ClassifyThresholds adds the latching
 * and counting of completed ПП and МП excesses. UpdateConditionLatches follows alarm and
 * malfunction onsets. Every latch, counter and the alarm number live in the shared RecordingState,
 * and every event goes through record, which also clears the request to announce again.
 */
#include "analysis/ThresholdAnalysis.h"

#include "protocol/Scales.h"
#include "protocol/Telemetry.h"

// Indices 0 to 3 map one to one. Any other index, including -1 for no selection, becomes None.
ThresholdExcessMode thresholdExcessModeOf(int itemIndex) {
    if (itemIndex < 0 || itemIndex > int(ThresholdExcessMode::SignalOnly))
        return ThresholdExcessMode::None;
    return ThresholdExcessMode(itemIndex);
}

// Example: in LevelNotAsIndicator a level hit without the flag gives LevelOnly, and with the flag
// gives Exceeded. In None every input gives Normal.
ExcessOutcome JudgeThreshold(ThresholdExcessMode mode, bool flag, bool levelHit) {
    switch (mode) {
    case ThresholdExcessMode::LevelAsIndicator:
        return flag || levelHit ? ExcessOutcome::Exceeded : ExcessOutcome::Normal;
    case ThresholdExcessMode::LevelNotAsIndicator:
        if (flag)
            return ExcessOutcome::Exceeded;
        return levelHit ? ExcessOutcome::LevelOnly : ExcessOutcome::Normal;
    case ThresholdExcessMode::IndicatorOnly:
        return flag ? ExcessOutcome::Exceeded : ExcessOutcome::Normal;
    case ThresholdExcessMode::SignalOnly:
        return levelHit ? ExcessOutcome::Exceeded : ExcessOutcome::Normal;
    case ThresholdExcessMode::None:
        break;
    }
    return ExcessOutcome::Normal;
}

// Each outcome picks one of three rows of the same threshold, so each call adds exactly one point.
// For ПП, Normal goes to PP, LevelOnly to PPUp and Exceeded to PPMax, whose markers grow from 1 to
// 5 pixels of half height.
void ThresholdAnalysis::addPoint(const AddMarker& addMarker, const ExcessRows& rows,
                                 ExcessOutcome outcome, double y) {
    switch (outcome) {
    case ExcessOutcome::Normal:
        addMarker(rows.normal, y);
        break;
    case ExcessOutcome::LevelOnly:
        addMarker(rows.levelOnly, y);
        break;
    case ExcessOutcome::Exceeded:
        addMarker(rows.exceeded, y);
        break;
    }
}

// Any non-Normal outcome keeps the latch open and notes whether an alarm was seen during the
// excess. The excess is closed only by the first Normal outcome while a recording runs.
void ThresholdAnalysis::closeOrHoldExcess(ExcessOutcome outcome, const ExcessLatch& excess,
                                          bool otherFlag, const ThresholdReading& reading,
                                          ConditionEvents& events) {
    if (outcome != ExcessOutcome::Normal) {
        excess.latch = true;
        if (reading.state == ModeAlarm)
            excess.inAlarm = true;
        return;
    }
    // An excess ends; it is counted only when it had nothing to do with an alarm and the other
    // threshold was not exceeded at the same time. Without a recording the latch waits.
    if (!excess.latch || !m_state.on())
        return;
    excess.latch = false;
    // otherFlag is the other threshold's detector flag, not its judged outcome. Example: the ПП
    // latch is open, no alarm is seen, the reading is Normal and the МП flag is clear:
    // PpExcessCount goes from 0 to 1 and the event label ends in 1.
    if (!excess.inAlarm && reading.state != ModeAlarm && !otherFlag) {
        ++excess.count;
        record(events, QString::fromUtf8(excess.label) + QString::number(excess.count));
    }
    // inAlarm is cleared even when the excess is not counted, so the next excess starts fresh.
    excess.inAlarm = false;
}

// ПП is drawn at +ppPercent and tested with s >= ppPercent. МП and БП are drawn below zero and
// tested with s <= -percent. Example: mpPercent 30 and s -35 give an МП level hit. With threshold
// control off only the БП point is added.
void ThresholdAnalysis::AddMarkers(const ThresholdReading& r, const AddMarker& addMarker) {
    if (r.mode == ThresholdExcessMode::None)
        return;
    const double s = r.signalPercent;
    if (!r.thresholdControlOff) {
        addPoint(addMarker, {RangeSeries::PP, RangeSeries::PPUp, RangeSeries::PPMax},
                 JudgeThreshold(r.mode, r.pp, s >= r.ppPercent), r.ppPercent);
        addPoint(addMarker, {RangeSeries::MP, RangeSeries::MPDown, RangeSeries::MPMin},
                 JudgeThreshold(r.mode, r.mp, s <= -r.mpPercent), -r.mpPercent);
    }
    addPoint(addMarker, {RangeSeries::BP, RangeSeries::BPDown, RangeSeries::BPMin},
             JudgeThreshold(r.mode, r.bp, s <= -r.bpPercent), -r.bpPercent);
}

// Uses the same tests as AddMarkers. In None mode, or for ПП and МП with threshold control off,
// the flags stay false.
ThresholdExcesses ThresholdAnalysis::Excesses(const ThresholdReading& r) {
    ThresholdExcesses e;
    if (r.mode == ThresholdExcessMode::None)
        return e;
    const double s = r.signalPercent;
    const auto exceeded = [&r](bool flag, bool level) {
        return JudgeThreshold(r.mode, flag, level) != ExcessOutcome::Normal;
    };
    if (!r.thresholdControlOff) {
        e.pp = exceeded(r.pp, s >= r.ppPercent);
        e.mp = exceeded(r.mp, s <= -r.mpPercent);
    }
    e.bp = exceeded(r.bp, s <= -r.bpPercent);
    return e;
}

void ThresholdAnalysis::ClassifyThresholds(const ThresholdReading& reading,
                                           const AddMarker& addMarker, ConditionEvents& events) {
    AddMarkers(reading, addMarker);
    // Markers are drawn first in every case. With mode None or threshold control off the ПП and МП
    // latches are left as they are, so a latch open at that moment stays open.
    if (reading.mode == ThresholdExcessMode::None || reading.thresholdControlOff)
        return;
    const double s = reading.signalPercent;
    // Each threshold passes the other's detector flag, so a ПП excess that ends while МП is
    // flagged is not counted, and the same holds the other way round.
    closeOrHoldExcess(JudgeThreshold(reading.mode, reading.pp, s >= reading.ppPercent),
                      {m_state.latches.PpExcessLatch, m_state.latches.PpExcessInAlarm,
                       m_state.counters.PpExcessCount, eventlabel::PpExcess},
                      reading.mp, reading, events);
    closeOrHoldExcess(JudgeThreshold(reading.mode, reading.mp, s <= -reading.mpPercent),
                      {m_state.latches.MpExcessLatch, m_state.latches.MpExcessInAlarm,
                       m_state.counters.MpExcessCount, eventlabel::MpExcess},
                      reading.pp, reading, events);
}

// Every recorded event is a snapshot, and any snapshot answers the request to announce the
// condition again.
void ThresholdAnalysis::record(ConditionEvents& events, const QString& label) {
    m_state.ReannounceRequest = false;
    events.RecordEvent(label);
}

void ThresholdAnalysis::UpdateConditionLatches(unsigned state, ConditionEvents& events,
                                               bool answerReannounce) {
    ConditionLatches& l = m_state.latches;
    RecordingCounters& c = m_state.counters;
    // Right after a link reset no Average message has told the detector's mode yet: the
    // announcement waits for one.
    const bool reannounce = answerReannounce && m_state.ReannounceRequest && state != ModeNoLink;
    // AlarmCount counts every onset, recording or not. The alarm number and the event change only
    // while recording. Example: recording on and alarmNumber 4 give alarmNumber 5 and a label
    // ending in 5.
    if (!l.AlarmLatch && state == ModeAlarm) {
        l.AlarmLatch = true;
        ++c.AlarmCount;
        if (m_state.on()) {
            ++m_state.alarmNumber;
            record(events,
                   QString::fromUtf8(eventlabel::Alarm) + QString::number(m_state.alarmNumber));
        }
    } else if (reannounce || (l.AlarmLatch && state != ModeAlarm)) {
        l.AlarmLatch = false;
        if (reannounce)
            m_state.ReannounceRequest = false;
        if (state == ModeNormal && m_state.on())
            record(events, QString::fromUtf8(eventlabel::Normal));
    }

    // FaultCount counts every onset, recording or not, and the end of a fault records no event.
    if (!l.FaultLatch && state == ModeFault) {
        l.FaultLatch = true;
        ++c.FaultCount;
        if (m_state.on())
            record(events, QString::fromUtf8(eventlabel::Fault));
    } else if (l.FaultLatch && state != ModeFault) {
        l.FaultLatch = false;
    }
}
