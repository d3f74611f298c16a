#pragma once

#include "common/Cp1251.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

class Clock;

// The diagnostic log. It is on only when its file exists when the program starts; the file is
// then emptied and every line goes into it as "hh:mm:ss.zzz", two spaces, the text and a line
// feed, in Windows-1251. Each line is one unbuffered write at the end of the file, so a crash
// loses nothing already logged and another program can follow the file while it grows.
//
// A line is written whole or not at all: what a failing write (a full disk) left of it is cut
// off again, so the log never holds a line cut mid-way and glued to the next. The first line
// written afterwards is preceded by one that says how many were lost and why.
class EventLog {
public:
    static constexpr char DefaultFileName[] = "VelmoraTuner.log";

    // `clock` must outlive the log; the path is relative to the working directory.
    explicit EventLog(const Clock& clock, QString path = QString::fromLatin1(DefaultFileName));

    // Decides once whether this run logs: if the file exists it is emptied, logging is on and
    // the first line gives the date and the program's version. Failures are ignored; logging
    // is then on or off as far as the steps got.
    void StartLog();
    bool logEnabled() const { return m_enabled; }

    // True when logging is off or the line was written; false when the file could not be
    // opened or written (the next call tries to open it again).
    bool WriteLog(const QString& text);
    // Text that is already Windows-1251 bytes (in practice ASCII): no conversion on the way,
    // for the lines written for every frame.
    bool WriteLog(QByteArrayView text);
    bool WriteLog(const QByteArray& text) { return WriteLog(QByteArrayView(text)); }
    bool WriteLog(const char* text) { return WriteLog(QByteArrayView(text)); }

    const QString& path() const { return m_path; }

private:
    bool ensureOpen();
    bool writeLine(QByteArrayView text);
    void appendLine(QByteArrayView text);
    // A write that took only `written` bytes of the line (a full disk): they are cut off again.
    void takeBackPartOfLine(qint64 written);

    const Clock& m_clock;
    QString m_path;
    bool m_enabled = false;
    QFile m_file;
    QByteArray m_line; // reused so that a line costs no allocation once warmed up
    Cp1251Codec m_codec;
    // Lines that could not be written since the last one that could, and why.
    qint64 m_linesLost = 0;
    QString m_lossReason;
    // A piece of a line could not be cut off: the next line starts with a line feed.
    bool m_partLeft = false;
};
