/*
 * Turns the text of a capture file back into timed byte chunks for replay. Every line that is
 * neither empty nor a comment must hold a millisecond time and exactly four two-digit hex bytes,
 * and times may not go backwards. Frames with the same time are joined into one chunk.
 */
#include "SimCaptureReplay.h"

#include <QStringList>

namespace SimCaptureReplay {

namespace {

constexpr char Signature[] = "# VelmoraTuner capture";
constexpr int FrameBytes = 4;

} // namespace

bool isCapture(const QString& text) {
    return text.startsWith(QLatin1String(Signature));
}

SimInpReplay::Result parse(const QString& text) {
    SimInpReplay::Result result;
    const QStringList lines = text.split(QLatin1Char('\n'));
    qint64 lastMs = 0;
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = fields.size() == 1 + FrameBytes;
        const qint64 ms = ok ? fields[0].toLongLong(&ok) : 0;
        QByteArray frame;
        for (int i = 1; ok && i <= FrameBytes; ++i) {
            const uint byte = fields[i].toUInt(&ok, 16);
            // The two-character check makes "5" or "041" fail even when they read as hex.
            ok = ok && fields[i].size() == 2 && byte <= 0xFF;
            frame.append(char(byte));
        }
        // A bad line or a time before the previous one empties the chunks, so the caller never
        // gets part of a file. Equal times are allowed.
        if (!ok || ms < lastMs) {
            result.chunks.clear();
            result.error =
                QStringLiteral("line %1 is not a frame in time order: \"%2\"").arg(n + 1).arg(line);
            return result;
        }
        lastMs = ms;
        ++result.candidates;
        // A frame that fails the check is counted as rejected but still kept in the chunks and
        // replayed.
        if (!SimInpReplay::isGoodFrame(frame))
            ++result.rejected;
        // For example, two frames at time 11 become one eight-byte chunk at offset 11.
        if (!result.chunks.isEmpty() && result.chunks.last().offsetMs == ms)
            result.chunks.last().bytes.append(frame);
        else
            result.chunks.append({ms, frame});
    }
    if (result.candidates == 0)
        result.error = QStringLiteral("no frames in the capture");
    return result;
}

} // namespace SimCaptureReplay
