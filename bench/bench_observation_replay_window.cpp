// A captured observation (the simulator writes a day of it with --write-observation) replayed
// through the program's own receive path as fast as one core allows, with an observation
// recording what it sees, then judged against the scenario's truth beside the capture.
//
//   bench_observation_replay_window CAPTURE_FOLDER OUT_FOLDER [--report]
//
// The session reads the capture through its replay channel; a manual clock stands at each
// frame's recorded time when the frame is read, so every moment the program judges is the
// line's own and the run is as fast as the program. Prints the frames a second, the day's
// replay time, the observation's disk use per day of line time, the peak memory after the
// first hour and at the end, and every disturbance that differs from the truth; ends with 1
// when one does. With --report it then plays the engineer at the review: each row gets the
// cause the truth names, and the observation report is written (its path is printed).

#include "common/Clock.h"
#include "connection/PollCycle.h"
#include "recording/AlarmRecorder.h"
#include "recording/DisturbanceLog.h"
#include "recording/ObservationJournal.h"
#include "recording/RecordingControl.h"
#include "replay/CaptureReplay.h"
#include "replay/CaptureSource.h"
#include "review/Causes.h"
#include "review/ObservationRecord.h"
#include "review/ObservationReport.h"
#include "session/DetectorSession.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace {

constexpr qint64 MsPerSecond = 1000;
constexpr qint64 MsPerHour = 3600 * MsPerSecond;
constexpr double MsPerDay = 24.0 * double(MsPerHour);
// Frame times in the capture are whole milliseconds; a row's start or end may differ by the
// millisecond in which its frame's last byte arrived.
constexpr qint64 ToleranceMs = 1;
// Percent of a fall or rise: the log writes tenths, the truth hundredths.
constexpr double PercentTolerance = 0.05 + 1e-9;

QTextStream out(stdout);

// Peak resident memory of this process, kB (Linux).
qint64 peakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

QString firstFile(const QString& folder, const QString& pattern) {
    const QStringList names = QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : QDir(folder).filePath(names.first());
}

qint64 folderBytes(const QString& folder) {
    qint64 total = 0;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        total += files.fileInfo().size();
    }
    return total;
}

// The capture's start from its chunk's name ("2026-12-13 22'00'00.000 Кадры 0001.cap.gz").
QDateTime startOf(const QString& chunk) {
    QString stamp = QFileInfo(chunk).fileName().left(23);
    stamp.replace(QLatin1Char('\''), QLatin1Char(':'));
    return QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// A row of the truth that the log shows.
struct TruthRow {
    QString cause;
    QString kind;
    QString thresholds;
    qint64 startMs = 0;
    qint64 endMs = 0;
    double fall = 0;
    double rise = 0;
};

QList<TruthRow> readTruth(const QString& path) {
    QFile file(path);
    QList<TruthRow> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QStringList head = disturbancelog::SplitCsv(lines.value(0).remove(QChar(0xFEFF)));
    const auto column = [&](const char* name) { return head.indexOf(QString::fromUtf8(name)); };
    const int cause = column("Причина"), kind = column("Вид в журнале"),
              thresholds = column("Пороги"), start = column("Начало строки (мс)"),
              end = column("Конец строки (мс)"), fall = column("Падение в журнале (%)"),
              rise = column("Подъём в журнале (%)");
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = disturbancelog::SplitCsv(lines[i]);
        if (f.size() < head.size() || f[kind] == QStringLiteral("—"))
            continue;
        rows << TruthRow{f[cause],
                         f[kind],
                         f[thresholds],
                         f[start].toLongLong(),
                         f[end].toLongLong(),
                         f[fall].toDouble(),
                         f[rise].toDouble()};
    }
    return rows;
}

// What differs between the truth's row and the program's, or nothing.
QString difference(const TruthRow& t, const Disturbance& d, qint64 offsetMs) {
    QStringList wrong;
    if (t.kind != kindText(d.kind))
        wrong << QStringLiteral("вид %1").arg(kindText(d.kind));
    if (t.thresholds != disturbancelog::ThresholdsText(d))
        wrong << QStringLiteral("пороги %1").arg(disturbancelog::ThresholdsText(d));
    if (std::abs(t.startMs - (d.startMs + offsetMs)) > ToleranceMs)
        wrong << QStringLiteral("начало %1").arg(d.startMs + offsetMs);
    if (std::abs(t.endMs - (d.endMs + offsetMs)) > ToleranceMs)
        wrong << QStringLiteral("конец %1").arg(d.endMs + offsetMs);
    if (d.kind != DisturbanceKind::Fault && (std::abs(t.fall - d.deepestFall) > PercentTolerance ||
                                             std::abs(t.rise - d.highestRise) > PercentTolerance))
        wrong << QStringLiteral("падение/подъём %1/%2").arg(d.deepestFall).arg(d.highestRise);
    return wrong.join(QStringLiteral(", "));
}

// The causes the truth names, given to the log's rows as the engineer would at the review.
QString writeReport(const QString& folder, const QList<TruthRow>& truth) {
    const QString journal =
        firstFile(folder, QStringLiteral("*") + QString::fromUtf8(ObservationJournal::FileSuffix));
    ObservationRecord record = ObservationRecord::Load(journal);
    if (!record.error.isEmpty())
        return record.error;
    for (qsizetype i = 0; i < record.rows.size() && i < truth.size(); ++i)
        for (const Cause c : OfferedCauses())
            if (causeText(c) == truth[i].cause)
                record.causes[record.rows[i].d.number] = {record.rows[i].d.number, c, {}, {}};
    if (const QString problem = record.saveCauses(); !problem.isEmpty())
        return problem;
    QString reason;
    if (!observationreport::Write(record, nuisance::DefaultTargetPer30Days, &reason))
        return reason;
    out << "report: " << observationreport::PathOf(record) << "\n";
    return {};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool report = args.removeAll(QStringLiteral("--report")) > 0;
    if (args.size() != 3) {
        out << "usage: bench_observation_replay_window CAPTURE_FOLDER OUT_FOLDER [--report]\n";
        return 2;
    }
    for (QString& folder : args)
        folder = QFileInfo(folder).absoluteFilePath();
    const QString chunk = firstFile(args[1], QStringLiteral("*.cap.gz"));
    const QString truthPath = firstFile(args[1], QStringLiteral("* Сценарий.csv"));
    const QDateTime start = startOf(chunk);
    if (chunk.isEmpty() || !start.isValid()) {
        out << "no capture chunks in " << args[1] << "\n";
        return 2;
    }
    QDir().mkpath(args[2]);
    QDir::setCurrent(args[2]);

    ManualClock clock(start.toMSecsSinceEpoch());
    // The capture stands in for the line: the session reads it as its port (a recording the
    // session plays would not be observed).
    QString problem;
    std::unique_ptr<CaptureSource> source = OpenCaptureSource(chunk, &problem);
    if (!source) {
        out << problem << "\n";
        return 2;
    }
    ReplayChannel replay(clock, std::move(source), 1.0);
    DetectorSession::Setup setup;
    setup.clock = &clock;
    setup.channel = &replay;
    DetectorSession session(setup);
    replay.start();
    RecordingControl& recording = session.recording();

    QElapsedTimer wall;
    wall.start();
    const qint64 clockStart = clock.nowMs();
    qint64 observedFromMs = -1; // the capture's time at the observation's start
    QList<qint64> hwmByHourKb;  // at the end of each hour of line
    while (!replay.atEnd() && replay.error().isEmpty()) {
        const qint64 due = replay.positionMs();
        const qint64 now = clock.nowMs() - clockStart;
        if (due > now) {
            if (due / MsPerSecond != now / MsPerSecond)
                recording.secondPassed();
            clock.advance(due - now);
        }
        session.pollCycle().Tick();
        if (observedFromMs < 0 && session.telemetry().settingsReported()) {
            recording.start(RecordingKind::Observation, {});
            observedFromMs = due;
        }
        if (due >= (hwmByHourKb.size() + 1) * MsPerHour)
            hwmByHourKb << peakResidentKb();
    }
    const qint64 lineMs = clock.nowMs() - clockStart;
    const QString folder = QDir::current().filePath(recording.recorder().RecordingFolder());
    clock.advance(MsPerSecond);
    session.pollCycle().Tick();
    recording.stop();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    if (!replay.error().isEmpty()) {
        out << "the capture stops: " << replay.error() << "\n";
        return 1;
    }

    const double days = double(lineMs) / MsPerDay;
    const qint64 bytes = folderBytes(folder);
    out << QStringLiteral("%1 frames, %2 h of line in %3 s: %4 frames/s, %5 times the line's "
                          "pace; a day in %6 min\n")
               .arg(replay.framesRead())
               .arg(double(lineMs) / double(MsPerHour), 0, 'f', 2)
               .arg(seconds, 0, 'f', 1)
               .arg(double(replay.framesRead()) / seconds, 0, 'f', 0)
               .arg(double(lineMs) / 1000.0 / seconds, 0, 'f', 1)
               .arg(seconds / days / 60.0, 0, 'f', 1);
    out << QStringLiteral("observation folder: %1 bytes, %2 MB a day of line\n")
               .arg(bytes)
               .arg(double(bytes) / days / 1e6, 0, 'f', 1);
    out << QStringLiteral("peak resident memory: %1 kB after the first hour, %2 kB at the end\n")
               .arg(hwmByHourKb.value(0, -1))
               .arg(peakResidentKb());
    out << "by hour (kB):";
    for (const qint64 kb : hwmByHourKb)
        out << " " << kb;
    out << "\n";

    QList<Disturbance> logged;
    QFile log(
        firstFile(folder, QStringLiteral("*") + QString::fromUtf8(disturbancelog::FileSuffix)));
    if (log.open(QIODevice::ReadOnly))
        for (const QByteArray& line : log.readAll().split('\n'))
            if (const auto row = disturbancelog::ParseLine(line))
                logged << row->d;
    const QList<TruthRow> truth = readTruth(truthPath);
    int wrong = 0;
    for (qsizetype i = 0; i < std::max(truth.size(), logged.size()); ++i) {
        QString problem;
        if (i >= truth.size())
            problem = QStringLiteral("в журнале лишняя строка: %1 с %2 мс")
                          .arg(kindText(logged[i].kind))
                          .arg(logged[i].startMs + observedFromMs);
        else if (i >= logged.size())
            problem = QStringLiteral("в журнале нет строки: %1 с %2 мс")
                          .arg(truth[i].kind)
                          .arg(truth[i].startMs);
        else if (const QString d = difference(truth[i], logged[i], observedFromMs); !d.isEmpty())
            problem = QStringLiteral("строка %1 (%2 с %3 мс): %4")
                          .arg(i + 1)
                          .arg(truth[i].kind)
                          .arg(truth[i].startMs)
                          .arg(d);
        if (!problem.isEmpty()) {
            out << problem << "\n";
            ++wrong;
        }
    }
    QMap<QString, int> byKind;
    for (const Disturbance& d : logged)
        ++byKind[kindText(d.kind)];
    out << QStringLiteral("log: %1 rows (").arg(logged.size());
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
        out << it.key() << " " << it.value() << (std::next(it) != byKind.cend() ? ", " : "");
    out << QStringLiteral("); truth: %1 rows; %2 differ\n").arg(truth.size()).arg(wrong);
    if (wrong != 0 || truth.isEmpty())
        return 1;
    if (report) {
        if (const QString problem = writeReport(folder, truth); !problem.isEmpty()) {
            out << "no report: " << problem << "\n";
            return 1;
        }
    }
    return 0;
}
