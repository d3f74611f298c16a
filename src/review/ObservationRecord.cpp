/*
 * Loads an observation's journal, disturbance log and causes file from one folder, finding the two
 * files beside the journal by its start stamp. It then reduces them to the counts, histograms and
 * nuisance rate a review or report shows. Load stops at the first required file it cannot read and
 * records why in error; the causes file is optional. FiguresOf reads the record through spanMs,
 * observedMs and causeOf.
 */
#include "review/ObservationRecord.h"

#include "capture/CompactCapture.h"
#include "common/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr double MsPerDay = 86'400'000.0;

QString sibling(const ObservationRecord& r, const char* suffix) {
    return QDir(r.folder).filePath(r.journal.startStamp + QString::fromUtf8(suffix));
}

} // namespace

ObservationRecord ObservationRecord::Load(const QString& journalPath) {
    ObservationRecord r;
    r.journalPath = journalPath;
    r.folder = QFileInfo(journalPath).absolutePath();
    r.journal = ObservationJournal::Read(journalPath);
    if (!r.journal.error.isEmpty()) {
        r.error = r.journal.error;
        return r;
    }
    // A journal without its disturbance log cannot be reviewed, so this is an error, unlike a
    // missing causes file below.
    QFile log(r.disturbanceLogPath());
    if (!log.open(QIODevice::ReadOnly)) {
        r.error = QStringLiteral("нет журнала возмущений «%1»").arg(log.fileName());
        return r;
    }
    // Lines ParseLine rejects are skipped without a warning.
    for (const QByteArray& line : log.readAll().split('\n'))
        if (const auto row = disturbancelog::ParseLine(line))
            r.rows << *row;
    QFile causes(r.causesPath());
    // No causes file means no causes given yet: causes stays empty and no warning is set.
    if (causes.open(QIODevice::ReadOnly))
        r.causes = causesfile::Parse(causes.readAll(), &r.warning);
    return r;
}

QString ObservationRecord::causesPath() const {
    return sibling(*this, causesfile::FileSuffix);
}

QString ObservationRecord::disturbanceLogPath() const {
    return sibling(*this, disturbancelog::FileSuffix);
}

QString ObservationRecord::firstChunkPath() const {
    return QDir(folder).filePath(compactcapture::ChunkName(journal.startStamp, 1));
}

QString ObservationRecord::saveCauses() const {
    QMap<int, QString> starts;
    for (const DisturbanceRow& row : rows)
        starts.insert(row.d.number, row.start.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    const safesave::Result saved =
        safesave::SaveWhole(causesPath(), causesfile::Text(causes, starts));
    return saved.ok ? QString()
                    : safesave::ProblemText(QStringLiteral("Не удалось сохранить причины"),
                                            causesPath(), saved.reason);
}

qint64 ObservationRecord::spanMs() const {
    // The latest of the journal's last time, any row's end and any closed chunk's start, all
    // counted from the observation's start.
    qint64 span = journal.lastMs;
    for (const DisturbanceRow& row : rows)
        span = std::max(span, row.d.endMs);
    for (const ClosedChunk& c : journal.chunks)
        span = std::max(span, c.fromMs);
    return span;
}

qint64 ObservationRecord::gapsMs() const {
    qint64 gaps = 0;
    for (const ObservationGap& g : journal.gaps)
        gaps += g.lengthMs();
    return gaps;
}

CauseEntry ObservationRecord::causeOf(int number) const {
    // A number without an entry gives a default entry, Unset and empty, that still carries the
    // asked number.
    CauseEntry c = causes.value(number);
    c.number = number;
    return c;
}

ObservationFigures FiguresOf(const ObservationRecord& r, double targetPer30Days) {
    ObservationFigures f;
    const QDate first = r.journal.start.date();
    const QDate last = r.journal.start.addMSecs(r.spanMs()).date();
    // One slot per calendar day, from the start's date to the date of start plus span; an invalid
    // start leaves the list empty.
    for (QDate d = first; d.isValid() && d <= last; d = d.addDays(1)) {
        f.days << d;
        f.alarmsByDay << 0;
        f.disturbancesByDay << 0;
    }
    for (const DisturbanceRow& row : r.rows) {
        // Faults are counted only here and kept out of every other figure.
        if (row.d.kind == DisturbanceKind::Fault) {
            ++f.faults;
            continue;
        }
        const int hour = row.start.time().hour();
        const qsizetype day = f.days.indexOf(row.start.date());
        ++f.disturbances;
        ++f.disturbancesByHour[std::size_t(hour)];
        // A row dated outside the day list still counts by hour, but in no day.
        if (day >= 0)
            ++f.disturbancesByDay[day];
        if (row.d.kind != DisturbanceKind::Alarm)
            continue;
        ++f.alarms;
        ++f.alarmsByHour[std::size_t(hour)];
        if (day >= 0)
            ++f.alarmsByDay[day];
        const CauseEntry cause = r.causeOf(row.d.number);
        const QString name =
            cause.cause == Cause::Unset ? QString::fromUtf8(NoCauseText) : cause.shown();
        ++f.alarmsByCause[name];
        if (cause.cause == Cause::Unset)
            ++f.unexplained;
        // Unset counts as a nuisance too, so an unexplained alarm adds to both unexplained and
        // nuisanceAlarms.
        if (IsNuisance(cause.cause))
            ++f.nuisanceAlarms;
        else
            ++f.testAlarms;
    }
    // A three-day span with twelve hours of gaps, for example, gives 2.5 observed days.
    f.rate = nuisance::RateOf(f.nuisanceAlarms, double(r.observedMs()) / MsPerDay, targetPer30Days);
    return f;
}
