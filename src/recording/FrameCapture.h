#pragma once

#include "recording/AppendingFile.h"

#include <QDateTime>
#include <cstdint>

// The raw capture of a recording: every good telemetry frame, one line each, with its time in
// milliseconds since the recording started and its four bytes in hex:
//
//     # VelmoraTuner capture 1
//     # start 2024-05-01 12'34'56.789
//     0 00 41 55 96
//     11 00 2A 55 7F
//
// Lines starting with "#" are comments. docs/capture-format.md describes the format; the
// detector simulator plays such a file back.
namespace capture {

inline constexpr char FileSuffix[] = " Кадры.txt";
inline constexpr char FirstLine[] = "# VelmoraTuner capture 1";

// "<ms> 00 BB AA CC\n" of a frame with data bytes A and B, appended to `out`.
void AppendFrameLine(QByteArray& out, qint64 ms, std::uint8_t A, std::uint8_t B);

} // namespace capture

class FrameCaptureWriter {
public:
    // Creates the file; `startLocal` names the recording's start in the file's head.
    bool start(const QString& path, const QDateTime& startLocal, qint64 startMs);
    // One good frame with data bytes A and B, received at nowMs.
    void addFrame(qint64 nowMs, std::uint8_t A, std::uint8_t B);
    bool flushIfDue(qint64 nowMs) { return m_file.flushIfDue(nowMs); }
    bool stop(qint64 nowMs) { return m_file.close(nowMs); }

    bool isOpen() const { return m_file.isOpen(); }
    qint64 frames() const { return m_frames; }
    const AppendingFile& file() const { return m_file; }

private:
    AppendingFile m_file;
    qint64 m_startMs = 0;
    qint64 m_frames = 0;
};
