#pragma once

#include "SimScenario.h"
#include "SimSettings.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>

#include <functional>

// Writes what an observation of a scenario would have recorded, as fast as the machine goes:
// the compact capture (hour chunks) of every frame the line carries, at the times the line
// delivers them, and the truth table beside it. The frames are those the live simulator sends
// for the same scenario, settings and seed.
struct SimObservationJob {
    QString folder;
    QDateTime start; // the observation's start: the stamp of its files, the line's ms 0
    simscenario::Scenario scenario;
    SimSettings settings; // rate, noise, thresholds, seed, ...
    int compressionLevel = 6;
};

struct SimObservationResult {
    QStringList chunks; // full paths, in order
    QString truthPath;
    qint64 frames = 0;
    qint64 bytes = 0;         // the chunks on the disk
    qint64 unpackedBytes = 0; // what they unpack to
    qint64 elapsedMs = 0;
    QMap<QString, int> kinds; // truth rows by the log's kind, "—" for none
};

bool writeObservation(const SimObservationJob& job, SimObservationResult* result, QString* error,
                      const std::function<void(const QString&)>& log = {});
