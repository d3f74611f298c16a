/*
 * Runs a scenario to its end without real-time pacing, storing every frame the run yields in a
 * compact capture and collecting the truth rows it reports, then writing those rows sorted into a
 * truth CSV beside the capture. The steps are: create the folder, refuse an existing truth file,
 * drive next, add and sent until atEnd, finish the run, close the capture, then sort and write the
 * rows. Any failure returns false with error set, and result is filled only on success.
 */
#include "SimObservationWriter.h"

#include "SimCompactCapture.h"
#include "SimScenarioRun.h"
#include "SimTruth.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

bool writeObservation(const SimObservationJob& job, SimObservationResult* result, QString* error,
                      const std::function<void(const QString&)>& log) {
    QElapsedTimer clock;
    clock.start();
    if (!QDir().mkpath(job.folder)) {
        *error = QStringLiteral("cannot create the folder %1").arg(job.folder);
        return false;
    }
    const QString truthPath = QDir(job.folder).filePath(SimTruthCsv::fileName(job.start));
    // Checked before the capture is created, so a second job with the same folder and start fails
    // before any chunk is written.
    if (QFileInfo::exists(truthPath)) {
        *error = QStringLiteral("%1 exists already").arg(truthPath);
        return false;
    }

    SimScenarioRun run(job.scenario, job.settings.seed, SimScenarioRun::Timing::of(job.settings));
    QList<SimTruthRow> rows;
    // Rows arrive through this callback while the run is driven; the lambda holds a reference to
    // the local list, which outlives the run.
    run.onTruthRow = [&rows](const SimTruthRow& row) { rows << row; };
    if (log)
        run.onLog = log;

    simcapture::Writer::Options options;
    options.folder = job.folder;
    options.start = job.start;
    options.level = job.compressionLevel;
    // Nothing to lose before the end of a file written in one go: synced once per chunk.
    options.syncEachBlock = false;
    simcapture::Writer capture(options);
    while (!run.atEnd()) {
        const SimScenarioRun::Frame f = run.next(job.settings);
        // Only B and A are stored; the replay rebuilds the leading 00 and the check byte from
        // them.
        if (!capture.add(f.timeMs, f.bytes[1], f.bytes[2])) {
            *error = capture.error();
            return false;
        }
        // The run is told about a frame only after the capture has taken it.
        run.sent(f);
    }
    // Finishing after the loop lets rows still open at the end reach the list before it is sorted.
    run.finish();
    if (!capture.close()) {
        *error = capture.error();
        return false;
    }

    // The table in the order the events began, each event's log rows in their order.
    std::stable_sort(rows.begin(), rows.end(), [](const SimTruthRow& a, const SimTruthRow& b) {
        return a.startMs != b.startMs ? a.startMs < b.startMs : a.eventNumber < b.eventNumber;
    });
    SimTruthCsv truth(job.start, job.scenario.startTime);
    if (!truth.open(truthPath, error))
        return false;
    for (const SimTruthRow& row : rows) {
        if (!truth.append(row)) {
            *error = QStringLiteral("cannot write %1: %2").arg(truthPath, truth.errorString());
            return false;
        }
    }

    result->chunks = capture.files();
    result->truthPath = truthPath;
    result->frames = capture.frames();
    result->bytes = capture.bytesWritten();
    result->unpackedBytes = capture.bytesUnpacked();
    result->kinds = run.kinds();
    result->elapsedMs = clock.elapsed();
    return true;
}
