#pragma once

// What a recording counts. Alarms, faults and threshold excesses are counted by the threshold
// analysis, the link's conditions and settings changes by the recording itself; the summary
// file lists them all.
struct RecordingCounters {
    int AlarmCount = 0;
    int PpExcessCount = 0;
    int MpExcessCount = 0;
    int SettingsChangeCount = 0;
    int AlignmentCount = 0;
    int PauseCount = 0;
    int LinkLossCount = 0;
    int FaultCount = 0;
    // Snapshots named in the summary that are not on disk (failed or dropped).
    int LostSnapshotCount = 0;
    // Snapshots of an observation not taken because a storm of events passed the hour's bound.
    int RefusedSnapshotCount = 0;

    bool operator==(const RecordingCounters&) const = default;
};

// The latches that the condition and threshold analysis keeps from one message to the next.
struct ConditionLatches {
    bool PpExcessLatch = false;   // a ПП excess has been seen and has not yet been closed
    bool PpExcessInAlarm = false; // ...and was seen at least once during an alarm
    bool MpExcessLatch = false;
    bool MpExcessInAlarm = false;
    bool AlarmLatch = false; // an alarm onset has been noted and has not ended
    bool FaultLatch = false; // a malfunction onset has been noted and has not ended
};

// Everything an alarm recording keeps track of, in one place: whether it is on, the number of
// the last recorded alarm, the latches and counters of the analysis and the request to announce
// the detector's condition again. The detector session owns one; the analysis, the recorder and the
// poll cycle get it by reference. It holds no widgets and no files.
class RecordingState {
public:
    bool on() const { return m_on; }

    // A recording begins: every latch, counter and request back to its initial value.
    void Start() {
        *this = RecordingState{};
        m_on = true;
    }
    void Stop() { m_on = false; }

    int alarmNumber = 0; // shown as lTrvNumberRange
    ConditionLatches latches;
    RecordingCounters counters;
    // Set when the link returns from a pause while recording and when a detector is
    // identified: the next Average message or analysed Signal message announces the condition.
    bool ReannounceRequest = false;

private:
    bool m_on = false;
};
