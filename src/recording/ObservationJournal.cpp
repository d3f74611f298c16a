/*
 * Writes and reads the observation journal: a first line that marks the format, then one
 * tab-separated line per entry with the local time, the observation milliseconds, the entry name
 * and key=value fields. Each entry is written unbuffered and synced before add() returns, so a
 * crash can cut at most the last line; openToAppend() ends such a line and Read() skips it. Read()
 * folds the entries into an ObservationState, which Unfinished() uses to find journals with no
 * Stopped entry. A write failure records its reason and closes the file, after which add() returns
 * false.
 */
#include "recording/ObservationJournal.h"

#include "common/SafeSave.h"

#include <QDir>

#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Read() parses with the same format that add() writes, down to milliseconds.
const char* const TimeFormat = "yyyy-MM-dd hh:mm:ss.zzz";
// Time, observation milliseconds and entry name come before the key=value fields.
constexpr int FixedFields = 3;

// Indexed by the value of GapReason, and Read() matches the text back over values up to
// ProgramStopped, so the order and count follow that enum.
const char* const GapReasonTexts[] = {"нет связи с извещателем", "компьютер спал",
                                      "адаптер порта отключён", "программа не работала"};

// The first field with the key wins; a missing key gives an empty string.
QString value(const QStringList& fields, const QString& key) {
    const QString prefix = key + QLatin1Char('=');
    for (const QString& f : fields)
        if (f.startsWith(prefix))
            return f.mid(prefix.size());
    return {};
}

} // namespace

QString gapReasonText(GapReason reason) {
    return QString::fromUtf8(GapReasonTexts[int(reason)]);
}

// errno is reset before each operation so the reason belongs to this one; closing makes every
// later add() return false.
bool ObservationJournal::fail() {
    m_error = safesave::ReasonText(errno, m_file.error());
    m_file.close();
    return false;
}

bool ObservationJournal::create(const QString& path) {
    m_path = path;
    m_error.clear();
    m_file.setFileName(path);
    errno = 0;
    // Truncate: an existing journal at this path is overwritten.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return fail();
    const QByteArray head = QByteArray(FirstLine) + '\n';
    if (m_file.write(head) != head.size())
        return fail();
    return true;
}

bool ObservationJournal::openToAppend(const QString& path) {
    m_path = path;
    m_error.clear();
    m_file.setFileName(path);
    errno = 0;
    // Opened for reading and writing rather than appending so the last byte can be looked at
    // first.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return fail();
    QByteArray end;
    if (m_file.size() > 0 && m_file.seek(m_file.size() - 1))
        end = m_file.read(1);
    if (!m_file.seek(m_file.size()))
        return fail();
    // A line cut short by a crash is ended, so the next entry is a line of its own.
    if (!end.isEmpty() && end != "\n" && m_file.write("\n") != 1)
        return fail();
    return true;
}

bool ObservationJournal::add(const QDateTime& at, qint64 ms, const QString& entry,
                             const Fields& fields) {
    if (!m_file.isOpen())
        return false;
    // Tabs and newlines in values become spaces so a value cannot split the line or its fields;
    // keys are written as given.
    QStringList parts{at.toString(QString::fromLatin1(TimeFormat)), QString::number(ms), entry};
    for (const auto& [key, text] : fields) {
        QString clean = text;
        clean.replace(QLatin1Char('\t'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        parts << key + QLatin1Char('=') + clean;
    }
    const QByteArray line = parts.join(QLatin1Char('\t')).toUtf8() + '\n';
    errno = 0;
    if (m_file.write(line) != line.size())
        return fail();
#ifdef Q_OS_WIN
    _commit(m_file.handle());
#else
    ::fsync(m_file.handle());
#endif
    return true;
}

// Looks only one folder level below the base; a journal that Read() cannot accept is left out.
QStringList ObservationJournal::Unfinished(const QString& baseFolder) {
    QStringList journals;
    const QDir base(baseFolder);
    const QString pattern = QStringLiteral("*") + QString::fromUtf8(FileSuffix);
    for (const QString& folder : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir dir(base.filePath(folder));
        for (const QString& name : dir.entryList({pattern}, QDir::Files)) {
            const ObservationState state = Read(dir.filePath(name));
            if (state.error.isEmpty() && !state.stopped)
                journals << dir.filePath(name);
        }
    }
    return journals;
}

ObservationState ObservationJournal::Read(const QString& path) {
    ObservationState s;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        s.error = file.errorString();
        return s;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The first line must equal FirstLine after trimming, else nothing is read.
    if (lines.isEmpty() || lines.first().trimmed() != FirstLine) {
        s.error = QStringLiteral("это не журнал наблюдения");
        return s;
    }
    const QString format = QString::fromLatin1(TimeFormat);
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QStringList f = QString::fromUtf8(lines[n]).split(QLatin1Char('\t'));
        if (f.size() < FixedFields)
            continue; // an empty line, or one cut short by a crash
        const QDateTime at = QDateTime::fromString(f[0], format);
        bool ok = false;
        const qint64 ms = f[1].toLongLong(&ok);
        // Lines whose time or milliseconds do not parse are skipped like cut lines.
        if (!at.isValid() || !ok)
            continue;
        // lastMs is the largest time of any entry, while lastAt is the time of the last valid
        // line.
        s.lastMs = std::max(s.lastMs, ms);
        s.lastAt = at;
        const QString entry = f[2];
        const QStringList kv = f.mid(FixedFields);
        if (entry == QString::fromUtf8(Started)) {
            s.start = at;
            s.startStamp = value(kv, QStringLiteral("метка"));
            const QString planned = value(kv, QStringLiteral("план_мс"));
            if (!planned.isEmpty())
                s.plannedMs = planned.toLongLong();
            s.detector = value(kv, QStringLiteral("извещатель"));
            s.fingerprintAtStart = value(kv, QStringLiteral("отпечаток"));
        } else if (entry == QString::fromUtf8(Segment)) {
            ++s.segments;
        } else if (entry == QString::fromUtf8(Chunk)) {
            ClosedChunk c;
            c.name = value(kv, QStringLiteral("файл"));
            c.number = value(kv, QStringLiteral("номер")).toInt();
            c.segment = value(kv, QStringLiteral("сегмент")).toInt();
            c.fromMs = value(kv, QStringLiteral("с_мс")).toLongLong();
            c.frames = value(kv, QStringLiteral("кадров")).toLongLong();
            c.bytes = value(kv, QStringLiteral("байт")).toLongLong();
            c.sha256 = value(kv, QStringLiteral("sha256"));
            c.problem = value(kv, QStringLiteral("ошибка"));
            c.checked = c.problem.isEmpty();
            s.chunks << c;
        } else if (entry == QString::fromUtf8(Gap)) {
            ObservationGap g;
            g.fromMs = value(kv, QStringLiteral("с_мс")).toLongLong();
            g.toMs = value(kv, QStringLiteral("по_мс")).toLongLong();
            const QString reason = value(kv, QStringLiteral("причина"));
            // A reason text that matches none leaves the gap's default reason.
            for (int r = 0; r <= int(GapReason::ProgramStopped); ++r)
                if (reason == gapReasonText(GapReason(r)))
                    g.reason = GapReason(r);
            s.gaps << g;
        } else if (entry == QString::fromUtf8(Clock)) {
            s.clockSteps << ClockStep{ms, value(kv, QStringLiteral("шаг_мс")).toLongLong()};
        } else if (entry == QString::fromUtf8(Settings) ||
                   entry == QString::fromUtf8(SettingsAtEnd)) {
            // A later settings entry of the same kind replaces the earlier; the fingerprint is
            // kept apart, and fields with no key before their "=" are dropped.
            auto& target =
                entry == QString::fromUtf8(Settings) ? s.settingsAtStart : s.settingsAtEnd;
            target.clear();
            if (entry == QString::fromUtf8(SettingsAtEnd))
                s.fingerprintAtEnd = value(kv, QStringLiteral("отпечаток"));
            for (const QString& field : kv) {
                if (field.startsWith(QStringLiteral("отпечаток=")))
                    continue;
                const qsizetype eq = field.indexOf(QLatin1Char('='));
                if (eq > 0)
                    target << qMakePair(field.left(eq), field.mid(eq + 1));
            }
        } else if (entry == QString::fromUtf8(Passport)) {
            s.passportFile = value(kv, QStringLiteral("файл"));
            s.passportDigest = value(kv, QStringLiteral("отпечаток"));
        } else if (entry == QString::fromUtf8(Proposal)) {
            // Only the last proposal entry's lines are kept.
            const QString key = QString::fromUtf8(ProposalLine) + QLatin1Char('=');
            s.proposalLines.clear();
            for (const QString& field : kv)
                if (field.startsWith(key))
                    s.proposalLines << field.mid(key.size());
        } else if (entry == QString::fromUtf8(Stopped)) {
            s.stopped = true;
            s.stopReason = value(kv, QStringLiteral("причина"));
        }
    }
    // Without a start entry the state carries an error, so resume() refuses it and Unfinished()
    // skips it.
    if (!s.start.isValid())
        s.error = QStringLiteral("в журнале нет записи о начале наблюдения");
    return s;
}
