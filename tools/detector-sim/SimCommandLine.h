#pragma once

#include "SimSettings.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the standalone simulator was asked to do on its command line.
struct SimOptions {
    struct TimedCommand {
        int atMs = 0;
        QString command; // a console command, run at atMs after start
    };

    SimSettings settings;
    QString linkPath;
    QString logFile;
    bool quiet = false;
    bool streamAtStart = true;
    QStringList startCommands; // console commands that set up the scenarios at start
    QList<TimedCommand> timed;
    QString replayFile;
    double replaySpeed = 1.0;
    bool replayLoop = false;

    // A long scenario: "day" or a scenario file, played live or written as an observation.
    QString scenario;
    QTime scenarioStart; // the scenario's time of day at its start; invalid: the default
    bool scenarioSkipQuiet = false;
    QString truthFile;              // live: where the truth table goes
    std::optional<qint64> lengthMs; // --hours
    QString writeObservation;       // the folder to write an observation into
    QDateTime observationStart;     // --start; invalid: today at the scenario's time of day
    bool printScenario = false;
    int compressionLevel = 6;
};

// Parses the arguments (the first being the program name). Returns false with a message in
// *error for bad input; with --help or --version, returns false with the text in *error and
// *exitOk set.
bool parseSimCommandLine(const QStringList& arguments, SimOptions& options, QString* error,
                         bool* exitOk);
