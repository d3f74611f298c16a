#pragma once

#include "capture/ChunkWriter.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// Why a stretch of an observation saw no frames.
enum class GapReason {
    LinkSilent,     // the detector's telemetry stopped (a pause of the link)
    MachineSlept,   // the computer was asleep
    PortVanished,   // the serial adapter was pulled out
    ProgramStopped, // the program was not running (closed, killed, the machine off)
};
QString gapReasonText(GapReason reason);

struct ObservationGap {
    qint64 fromMs = 0; // since the observation's start: the last frame before it
    qint64 toMs = 0;   // the first frame after it
    GapReason reason = GapReason::LinkSilent;
    qint64 lengthMs() const { return toMs - fromMs; }
    bool operator==(const ObservationGap&) const = default;
};

// A change of the system's time seen during the observation (NTP, by hand): names and clock
// times follow it, durations do not.
struct ClockStep {
    qint64 atMs = 0;
    qint64 stepMs = 0; // forward when positive
};

// What an observation's journal says: how it was started, its segments (runs of the program),
// its gaps, its closed chunks with their digests, and how it ended.
struct ObservationState {
    QString startStamp;
    QDateTime start;
    std::optional<qint64> plannedMs;
    QString detector; // the model, for people
    // The settings fingerprint of the detector at the start and at the stop.
    QString fingerprintAtStart;
    QString fingerprintAtEnd;
    // The detector's identity and settings (the labels of the information panel) at the start
    // of the observation and at its stop (empty before it stopped).
    QList<QPair<QString, QString>> settingsAtStart;
    QList<QPair<QString, QString>> settingsAtEnd;
    // The section passport open at the start: its file and fingerprint.
    QString passportFile;
    QString passportDigest;
    // The threshold proposal the observation took at its start, as its report prints it.
    QStringList proposalLines;
    int segments = 0;
    QList<ClosedChunk> chunks;
    QList<ObservationGap> gaps;
    QList<ClockStep> clockSteps;
    qint64 lastMs = 0; // the latest time the journal names
    QDateTime lastAt;  // its wall time
    bool stopped = false;
    QString stopReason;
    QString error; // why the journal could not be read
};

// The journal of an observation (`<stamp> Журнал наблюдения.txt`): one line per entry, appended
// and synced to the disk at once (entries are few: a chunk an hour, a gap, a start, a stop), so
// a crash loses none. UTF-8; fields separated by tabs: the local time, the milliseconds since
// the observation's start, the entry, then `key=value` fields.
class ObservationJournal {
public:
    static constexpr char FileSuffix[] = " Журнал наблюдения.txt";
    static constexpr char FirstLine[] = "# VelmoraTuner observation 1";

    using Fields = QList<QPair<QString, QString>>;

    bool create(const QString& path);
    bool openToAppend(const QString& path);
    void close() { m_file.close(); }
    bool add(const QDateTime& at, qint64 ms, const QString& entry, const Fields& fields = {});

    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    const QString& path() const { return m_path; }

    static ObservationState Read(const QString& path);
    // The journals of observations under `baseFolder` (one folder deep) that never stopped:
    // the program or the machine ended while they ran.
    static QStringList Unfinished(const QString& baseFolder);

    // Entries.
    static constexpr char Started[] = "начало";
    static constexpr char Segment[] = "сегмент";
    static constexpr char Chunk[] = "часть";
    static constexpr char Gap[] = "пропуск";
    static constexpr char Clock[] = "часы";
    static constexpr char Stopped[] = "остановка";
    // The program ended in order while observing: the observation stays unfinished.
    static constexpr char Closed[] = "закрытие";
    static constexpr char Settings[] = "настройки";
    static constexpr char SettingsAtEnd[] = "настройки в конце";
    static constexpr char Passport[] = "паспорт";
    // The lines of the threshold proposal's section, one field each, in order.
    static constexpr char Proposal[] = "пороги по доказательствам";
    static constexpr char ProposalLine[] = "строка";

private:
    bool fail();

    QFile m_file;
    QString m_path;
    QString m_error;
};
