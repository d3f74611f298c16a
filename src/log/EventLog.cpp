#include "log/EventLog.h"

#include "common/Clock.h"
#include "common/SafeSave.h"
#include "log/Version.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>

namespace {

// "hh:mm:ss.zzz" of the local time of day, written without going through QString.
void appendTimeOfDay(QByteArray& line, const QTime& time) {
    char text[12];
    const auto twoDigits = [&text](int at, int value) {
        text[at] = static_cast<char>('0' + value / 10);
        text[at + 1] = static_cast<char>('0' + value % 10);
    };
    twoDigits(0, time.hour());
    text[2] = ':';
    twoDigits(3, time.minute());
    text[5] = ':';
    twoDigits(6, time.second());
    text[8] = '.';
    const int ms = time.msec();
    text[9] = static_cast<char>('0' + ms / 100);
    text[10] = static_cast<char>('0' + ms / 10 % 10);
    text[11] = static_cast<char>('0' + ms % 10);
    line.append(text, sizeof text);
}

} // namespace

EventLog::EventLog(const Clock& clock, QString path)
    : m_clock(clock), m_path(std::move(path)), m_codec() {}

void EventLog::StartLog() {
    if (!QFileInfo::exists(m_path)) {
        return;
    }
    m_file.close();
    QFile::remove(m_path);
    {
        QFile fresh(m_path);
        if (fresh.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fresh.close();
        }
    }
    m_enabled = true;
    const QDate today = m_clock.nowLocal().date();
    WriteLog(QLocale().toString(today, QLocale::ShortFormat) + QLatin1Char(' ') +
             QLatin1String(ProgramBaseName) + QLatin1String(" v") + VersionString());
}

bool EventLog::WriteLog(const QString& text) {
    if (!m_enabled) {
        return true;
    }
    return writeLine(m_codec.encode(text));
}

bool EventLog::WriteLog(QByteArrayView text) {
    if (!m_enabled) {
        return true;
    }
    return writeLine(text);
}

bool EventLog::ensureOpen() {
    if (m_file.isOpen()) {
        return true;
    }
    m_file.setFileName(m_path);
    // Never creates the file: logging is for runs that found it present.
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered |
                       QIODevice::ExistingOnly);
}

void EventLog::appendLine(QByteArrayView text) {
    appendTimeOfDay(m_line, m_clock.nowLocal().time());
    m_line.append("  ", 2);
#ifdef Q_OS_WIN
    // Windows' own line end, so that every editor there shows one line per entry; also for
    // the lines of a message that has several.
    QByteArray body = text.toByteArray();
    body.replace("\r\n", "\n").replace("\n", "\r\n");
    m_line.append(body);
    m_line.append("\r\n", 2);
#else
    m_line.append(text);
    m_line.append('\n');
#endif
}

bool EventLog::writeLine(QByteArrayView text) {
    errno = 0;
    if (!ensureOpen()) {
        ++m_linesLost;
        m_lossReason = safesave::ReasonText(errno, m_file.error());
        return false;
    }
    m_line.resize(0);
    if (m_partLeft)
        m_line.append('\n');
    // The gap is told in the same write as the line after it: both are written, or neither.
    if (m_linesLost > 0)
        appendLine(m_codec.encode(
            QStringLiteral("Log: %1 line(s) not written: %2").arg(m_linesLost).arg(m_lossReason)));
    appendLine(text);
    errno = 0;
    const qint64 written = m_file.write(m_line);
    if (written != m_line.size()) {
        const int error = errno;
        takeBackPartOfLine(written);
        m_file.close(); // opened afresh by the next call
        ++m_linesLost;
        m_lossReason = safesave::ReasonText(error, QFileDevice::WriteError);
        return false;
    }
    m_linesLost = 0;
    m_partLeft = false;
    return true;
}

void EventLog::takeBackPartOfLine(qint64 written) {
    if (written <= 0)
        return;
    // Cutting a file shorter needs no room on the disk.
    const qint64 size = m_file.size();
    if (size >= written && m_file.resize(size - written))
        return;
    m_partLeft = true;
}
