#pragma once

#include "SimDisturbanceJudge.h"
#include "SimScenario.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What a scenario's event caused, as the program's disturbance log must show it.
struct SimTruthRow {
    int eventNumber = 0;
    // The scenario's event; none for a disturbance that no event explains ("неизвестно").
    std::optional<simscenario::Event> event;
    qint64 startMs = 0;          // the event on the line: ms since the line's start
    qint64 endMs = 0;            // its end, the detector's alarm hold included
    qint64 scenarioMs = 0;       // the event's start in the scenario's own time
    simscenario::Extremes model; // the deepest fall and highest rise of its own shape
    // The log's row for it; none when the event stayed below every threshold.
    std::optional<SimDisturbance> row;
    QString note;

    QString cause() const;
    QString description() const;
};

// Matches the rows of the disturbance log (from SimDisturbanceJudge) with the events that
// caused them. A row belongs to the event whose time on the line holds the row's start (what
// happens in the rain before the rain itself); a row no event holds is an event of its own,
// cause "неизвестно". An event is settled once it is over, its alarm's hold and the log's hold
// have passed and no open row began in it: then its truth rows are given out, one per log row
// (normally one), or one row "—" when the log shows nothing for it.
class SimTruthBook {
public:
    using Sink = std::function<void(const SimTruthRow&)>;

    SimTruthBook(int scenarioEvents, Sink sink)
        : m_nextUnknown(scenarioEvents + 1), m_sink(std::move(sink)) {}

    // Scenario time minus line time: what a quiet stretch skipped so far.
    void setSkippedMs(qint64 ms) { m_skippedMs = ms; }
    void eventStarted(int number, const simscenario::Event& event, qint64 lineStartMs);
    // The event and the alarm it raised are over.
    void eventEnded(int number, qint64 lineEndMs);
    // A row of the log closed.
    void disturbance(const SimDisturbance& row);
    // The line has reached `lineMs`; `openRowStartMs` is the start of the log's open rows
    // (the earliest of a disturbance and a malfunction), none when nothing is open.
    void advance(qint64 lineMs, std::optional<qint64> openRowStartMs);
    // The run ends: everything left is given out, events not over with `note`.
    void finish(const QString& note);

    int pendingEvents() const { return int(m_pending.size()); }

private:
    struct Pending {
        SimTruthRow base;
        bool ended = false;
        QList<SimDisturbance> rows;
    };
    void settle(Pending& p);

    QList<Pending> m_pending;
    int m_nextUnknown;
    qint64 m_skippedMs = 0;
    Sink m_sink;
};

// The truth table `<stamp> Сценарий.csv`: UTF-8 with a byte order mark, comma-separated, a
// point as the decimal separator, like the program's tables.
class SimTruthCsv {
public:
    // lineStart: the clock time of the line's ms 0; scenarioStart: the scenario's time of day
    // at its start.
    SimTruthCsv(QDateTime lineStart, QTime scenarioStart)
        : m_lineStart(std::move(lineStart)), m_scenarioStart(scenarioStart) {}

    bool open(const QString& path, QString* error);
    // Appends a row and flushes it to the file.
    bool append(const SimTruthRow& row);
    QString errorString() const { return m_file.errorString(); }

    static QString header();
    QString line(int number, const SimTruthRow& row) const;
    static QString fileName(const QDateTime& start);

private:
    QDateTime m_lineStart;
    QTime m_scenarioStart;
    QFile m_file;
    int m_rows = 0;
};
