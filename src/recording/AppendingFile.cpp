/*
 * Pending lines are written by flush in one call to an unbuffered file, and open and openToAppend
 * both end with a flush that writes the head or the closing line break at once and starts the
 * one-second clock of flushIfDue. The first short or failed write goes through fail, which closes
 * the file, so isOpen turns false and later flushes only discard text.
 */
#include "recording/AppendingFile.h"

#include "common/SafeSave.h"

#include <cerrno>

bool AppendingFile::open(const QString& path, const QByteArray& head, qint64 nowMs) {
    if (m_file.isOpen())
        m_file.close();
    m_path = path;
    m_error.clear();
    m_pending = head;
    m_file.setFileName(path);
    // Cleared so that fail reports the error of this open and not a stale one.
    errno = 0;
    // Unbuffered: every flush is one write to the system, nothing stays in a second buffer.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return fail();
    return flush(nowMs);
}

bool AppendingFile::openToAppend(const QString& path, qint64 nowMs) {
    if (m_file.isOpen())
        m_file.close();
    m_path = path;
    m_error.clear();
    m_pending.clear();
    m_file.setFileName(path);
    errno = 0;
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return fail();
    // ReadWrite lets the last byte be read; an empty file, or one already ending in a line break,
    // gets nothing added.
    if (m_file.size() > 0 && m_file.seek(m_file.size() - 1) && m_file.read(1) != "\n")
        m_pending = "\n";
    if (!m_file.seek(m_file.size()))
        return fail();
    return flush(nowMs);
}

bool AppendingFile::flushIfDue(qint64 nowMs) {
    if (nowMs - m_lastFlushMs < FlushIntervalMs)
        return !failed();
    return flush(nowMs);
}

bool AppendingFile::flush(qint64 nowMs) {
    m_lastFlushMs = nowMs;
    // The time is taken even here, so a failed or closed file stops being due; its text is dropped
    // rather than left to grow.
    if (failed() || !m_file.isOpen()) {
        m_pending.clear();
        return !failed();
    }
    if (m_pending.isEmpty())
        return true;
    errno = 0;
    const qint64 written = m_file.write(m_pending);
    // A partial write counts as a failure like an error.
    if (written != m_pending.size())
        return fail();
    m_pending.clear();
    return true;
}

bool AppendingFile::close(qint64 nowMs) {
    const bool flushed = flush(nowMs);
    if (m_file.isOpen())
        m_file.close();
    return flushed;
}

bool AppendingFile::fail() {
    m_error = safesave::ReasonText(errno, m_file.error());
    m_pending.clear();
    m_file.close();
    return false;
}
