#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A text file that a recording appends to while it runs. Lines gather in memory and reach the
// disk at least once a second and at the close, so a crash loses at most the last second of
// them. After the first failed write the file is given up (every later write would fail the
// same way): `failed()` and `error()` say so, and nothing more is attempted.
class AppendingFile {
public:
    static constexpr qint64 FlushIntervalMs = 1000;

    // Creates the file (an existing one is replaced) and writes `head` at once.
    bool open(const QString& path, const QByteArray& head, qint64 nowMs);
    // Opens an existing file to go on at its end (an observation continued); a last line cut
    // short by a crash is ended first, so the next line starts on a line of its own.
    bool openToAppend(const QString& path, qint64 nowMs);
    bool isOpen() const { return m_file.isOpen(); }

    // The pending text; the caller appends whole lines to it.
    QByteArray& pending() { return m_pending; }
    // Writes the pending text when a second has passed since the last write.
    bool flushIfDue(qint64 nowMs);
    bool flush(qint64 nowMs);
    // The pending text written, the file closed.
    bool close(qint64 nowMs);

    const QString& path() const { return m_path; }
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private:
    bool fail();

    QFile m_file;
    QString m_path;
    QByteArray m_pending;
    qint64 m_lastFlushMs = 0;
    QString m_error;
};
