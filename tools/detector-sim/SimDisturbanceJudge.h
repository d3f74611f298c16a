#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// One row of the program's disturbance log, as the simulator expects it.
struct SimDisturbance {
    enum class Kind { Alarm, DeepExcess, LowerExcess, UpperExcess, Malfunction };

    Kind kind = Kind::UpperExcess;
    qint64 startMs = 0; // time of the message that opened it
    qint64 endMs = 0;   // time of its last message (a malfunction: the first one without it)
    bool pp = false, mp = false, bp = false; // thresholds exceeded
    qint64 alarmOnsetMs = -1;                // the first message reporting the alarm
    double deepestFall = 0;                  // percent below the level, positive
    double highestRise = 0;                  // percent above it
    bool cutByPause = false;                 // closed by a pause of the link
    // The gap between two of its messages (or from the row before) nearest to the log's hold,
    // -1 when none came near it: a gap within a few milliseconds of the hold could be judged
    // either way by a program whose clock reads a little differently.
    qint64 gapNearHoldMs = -1;

    // "Тревога", "Превышение БП", ... as the log writes it.
    QString kindText() const;
    // "ПП МП БП" or a part of it.
    QString thresholdsText() const;
};

// The rules of the program's disturbance log applied to the frames of a line, as they were
// sent: the simulator's own reading of them, written apart from the program's, so that the
// truth it gives can catch the program out.
//
// A Signal message exceeds ПП when its flag `pp` is set or its level `sig / aver × 100 − 100`
// is at or above the ПП percentage (the program's default judging mode, "flag or level"), МП
// and БП likewise below −МП % and −БП %; with `ctrl_pp_mp` = 1 only БП counts. The thresholds
// are the percentages of the threshold codes last reported (Sensitivity and Section messages),
// the level the one of the last Average message; before any Average message nothing is judged.
// An Average message reporting mode 1 reports the alarm: an onset when the Average message
// before it did not.
//
// A disturbance opens at the first message that exceeds a threshold or reports the alarm. It
// closes at the first frame that comes HoldMs or more after the last such message; its end is
// that message's time. When the frames stop before that (PauseMs without any), the pause of the
// link closes it at its last message, marked. A second alarm onset in a disturbance that had
// one closes it at that message and opens the next one there. A malfunction (mode 3) is a row
// of its own from the first Average message reporting it to the first one that does not.
class SimDisturbanceJudge {
public:
    static constexpr qint64 HoldMs = 1000;
    static constexpr qint64 PauseMs = 2500;
    // Gaps this close to the hold are noted on their row.
    static constexpr qint64 NearHoldMs = 20;

    using Sink = std::function<void(const SimDisturbance&)>;
    explicit SimDisturbanceJudge(Sink sink) : m_sink(std::move(sink)) {}

    // One good frame (00 B A C) received at `timeMs`; times never go back.
    void feed(qint64 timeMs, quint8 b, quint8 a);
    // Time passes without a frame: rows whose hold has run out are closed.
    void advance(qint64 timeMs);
    // The stream ended: what is open is closed at its last message.
    void finish();

    bool hasOpenDisturbance() const { return m_open; }
    qint64 openStartMs() const { return m_row.startMs; }
    bool hasOpenMalfunction() const { return m_faultOpen; }
    qint64 openMalfunctionStartMs() const { return m_fault.startMs; }

    // Percent of the level for threshold codes, as the program's default table has them.
    static double upperPercent(int code);
    static double lowerPercent(int code);
    static double deepPercent(int code);

private:
    void qualify(qint64 timeMs, bool pp, bool mp, bool bp, bool alarm, bool onset,
                 const double* percent);
    void close(bool byPause);
    void noteGap(qint64 gapMs);

    Sink m_sink;
    qint64 m_lastFrameMs = -1;
    // What the last Average, Sensitivity and Section messages reported (zero before any).
    int m_aver = 0;
    int m_state = -1;
    int m_senspp = 0, m_sensmp = 0, m_sensbp = 0;
    bool m_controlOff = false;

    bool m_open = false;
    SimDisturbance m_row;
    qint64 m_lastQualifyingMs = -1;
    qint64 m_closedLastMs = -1; // last message of the row closed before, for its gap
    double m_runFall = 0, m_runRise = 0;

    bool m_faultOpen = false;
    SimDisturbance m_fault;
};
