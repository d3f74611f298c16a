#pragma once

#include "recording/DisturbanceLog.h"
#include "recording/ObservationJournal.h"
#include "review/Causes.h"
#include "review/NuisanceRate.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

#include <array>

// An observation as its folder keeps it: the journal, the disturbance log and the causes the
// engineer gave. Read whole (a week's log is a few thousand rows); the capture is read only
// where a row is looked at.
struct ObservationRecord {
    QString folder; // on disk
    QString journalPath;
    ObservationState journal;
    QList<DisturbanceRow> rows;
    QMap<int, CauseEntry> causes;
    QString error;   // why it cannot be reviewed
    QString warning; // something left out (a line of the causes file that did not parse)

    static ObservationRecord Load(const QString& journalPath);

    QString causesPath() const;
    QString disturbanceLogPath() const;
    // The first chunk of its capture (any one opens the set).
    QString firstChunkPath() const;
    // Saves the causes (the whole file, safely); the reason in Russian on failure.
    QString saveCauses() const;

    // From the start to the latest time the journal or the log names.
    qint64 spanMs() const;
    qint64 gapsMs() const;
    qint64 observedMs() const { return std::max<qint64>(spanMs() - gapsMs(), 0); }
    CauseEntry causeOf(int number) const;
};

// What the report and the review show of an observation's rows.
struct ObservationFigures {
    static constexpr int Hours = 24;
    std::array<int, Hours> alarmsByHour{};       // by the hour of the day they started
    std::array<int, Hours> disturbancesByHour{}; // every row but malfunctions
    QList<QDate> days;                           // every calendar day the observation touched
    QList<int> alarmsByDay;                      // in the order of `days`
    QList<int> disturbancesByDay;
    QMap<QString, int> alarmsByCause; // "ветер" … "без причины"
    int alarms = 0;
    int disturbances = 0;
    int faults = 0;
    int nuisanceAlarms = 0;
    int unexplained = 0; // alarms without a cause yet (counted as nuisance)
    int testAlarms = 0;  // alarms of a test person's crossings
    nuisance::Rate rate;
};

inline constexpr char NoCauseText[] = "без причины";

ObservationFigures FiguresOf(const ObservationRecord& record,
                             double targetPer30Days = nuisance::DefaultTargetPer30Days);
