#pragma once

// A detector driven frame by frame on a session's memory link, for tests of an observation:
// the test says what the detector does, and keeps every frame it sent with its time.
#include "DetectorFrames.h"
#include "SessionRig.h"
#include "TestFiles.h"
#include "capture/ChunkSet.h"
#include "protocol/Scales.h"
#include "recording/DisturbanceLog.h"
#include "recording/RecordingControl.h"

#include <QDir>

#include <cmath>

inline constexpr qint64 StepMs = 10;
inline constexpr int AverageEvery = 3;
inline constexpr int CycleEvery = 30;

// A detector on the memory link: a Signal frame every 10 ms, an Average frame every third
// step, the rest of its cycle every 30th. Every frame it sends is kept with its time since the
// observation's start, to compare with the capture.
struct ObservedDetector {
    SessionRig& rig;
    DetectorReport report;
    int steps = 0;
    qint64 startMs = 0;
    QList<CapturedFrame> sent;

    explicit ObservedDetector(SessionRig& r) : rig(r) {}

    double percent(ThresholdKind kind, unsigned code) const {
        return rig.session->scaleTables().ThresholdPercent(kind, int(code));
    }
    double pp() const { return percent(ThresholdKind::PP, report.senspp); }
    double mp() const { return percent(ThresholdKind::MP, report.sensmp); }
    double bp() const { return percent(ThresholdKind::BP, report.sensbp); }
    RecordingControl& recording() { return rig.session->recording(); }
    // Since the observation's start, the time the machine slept included.
    qint64 now() const { return rig.clock.nowMs() + rig.clock.sleptMs() - startMs; }

    void identify() {
        rig.feed(telemetryCycle(report));
        rig.feed(telemetryCycle(report));
    }
    // Each frame is read on its own, so its moment on the line is the clock's now.
    void push(const QByteArray& bytes) {
        for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4) {
            sent.append({now(), std::uint8_t(bytes[i + 2]), std::uint8_t(bytes[i + 1])});
            rig.feed(bytes.mid(i, 4));
        }
    }
    // `ms` of the signal at `percent` of the level, the detector in `state`. Returns the times
    // of the first and the last Signal frame of the span.
    // A new state is reported at once, ahead of the span's first Signal frame.
    QPair<qint64, qint64> run(qint64 ms, double percent, unsigned state = 0) {
        const bool changed = report.state != state;
        report.state = state;
        report.sig = unsigned(std::lround(report.aver * (1 + percent / 100)));
        QPair<qint64, qint64> span{-1, -1};
        for (qint64 t = 0; t < ms; t += StepMs) {
            rig.clock.advance(StepMs);
            QByteArray bytes =
                (changed && t == 0 ? frameOf(report, 2) : QByteArray()) + frameOf(report, 1);
            if (span.first < 0)
                span.first = now();
            span.second = now();
            ++steps;
            if (steps % AverageEvery == 0)
                bytes += frameOf(report, 2);
            if (steps % CycleEvery == 0)
                for (unsigned code = 3; code <= 7; ++code)
                    bytes += frameOf(report, code);
            push(bytes);
            if (rig.clock.nowMs() / 1000 != (rig.clock.nowMs() - StepMs) / 1000)
                recording().secondPassed();
        }
        return span;
    }
    // The line falls silent for `ms`; the supervision runs meanwhile.
    void silence(qint64 ms) {
        for (qint64 t = 0; t < ms; t += 100) {
            rig.clock.advance(100);
            rig.session->pollCycle().Tick();
            if (rig.clock.nowMs() / 1000 != (rig.clock.nowMs() - 100) / 1000)
                recording().secondPassed();
        }
    }
    void startObservation(const ObservationPlan& plan = {}) {
        recording().start(RecordingKind::Observation, plan);
        startMs = rig.clock.nowMs() + rig.clock.sleptMs();
        sent.clear();
    }
    QString folder() const {
        return QDir::current().filePath(rig.session->recording().recorder().RecordingFolder());
    }
    QString file(const char* suffix) const {
        const QDir dir(folder());
        const QStringList names = dir.entryList({QStringLiteral("*") + QString::fromUtf8(suffix)});
        return names.isEmpty() ? QString() : dir.filePath(names.first());
    }
    QList<DisturbanceRow> log() const {
        QList<DisturbanceRow> rows;
        for (const QByteArray& line : readFile(file(disturbancelog::FileSuffix)).split('\n'))
            if (const auto row = disturbancelog::ParseLine(line))
                rows << *row;
        return rows;
    }
    QList<CapturedFrame> capture(QString* error = nullptr) const {
        ChunkSetReader reader;
        QList<CapturedFrame> frames;
        const QStringList chunks = QDir(folder()).entryList({QStringLiteral("*.cap.gz")});
        if (!chunks.isEmpty() && reader.open(QDir(folder()).filePath(chunks.first())))
            while (reader.read(frames)) {
            }
        if (error)
            *error = reader.error();
        return frames;
    }
};
