#pragma once

#include "connection/SerialChannel.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class Clock;

// A recording's capture ("... Кадры.txt") read back: the frames in their order with their
// times since the recording's start.
struct CaptureFrames {
    // Milliseconds since the recording's start, one per frame, never decreasing.
    QList<qint64> offsetsMs;
    // The frames' bytes, four per frame, in the same order.
    QByteArray bytes;
    // The recording's start as its head gives it ("2024-05-01 12'34'56.789"); may be empty.
    QString start;
    // Why the file cannot be played (names the line); empty when it can.
    QString error;

    int frameCount() const { return int(offsetsMs.size()); }
};

// Reads a capture. A line that is not a frame in time order fails the whole file, so that a
// damaged capture is never played half-way unnoticed.
CaptureFrames parseCapture(const QByteArray& text);

// The detector link from a capture instead of a port: each frame becomes readable at its
// recorded time divided by the speed, measured on the clock's monotonic count from start().
// Nothing written ever leaves: write() takes nothing, so no command can reach anything.
class ReplayChannel final : public QObject, public SerialChannel {
    Q_OBJECT
public:
    ReplayChannel(const Clock& clock, CaptureFrames frames, double speed,
                  QObject* parent = nullptr);

    // Playing starts now; the first frames (time 0) are readable at once.
    void start();
    void stop();
    bool isPlaying() const { return m_playing; }

    qint64 read(char* buffer, qint64 count) override;
    qint64 write(const char* buffer, qint64 count) override;
    qint64 bytesAvailable() const override;

    double speed() const { return m_speed; }
    int frameCount() const { return m_frames.frameCount(); }
    // Frames whose bytes have been read.
    int framesRead() const { return int(m_readPos / FrameBytes); }
    // True once every frame has been read.
    bool atEnd() const { return m_readPos >= m_frames.bytes.size(); }
    // Bytes that the program tried to send while playing (none of them left).
    qint64 bytesHeldBack() const { return m_heldBack; }

    static constexpr int FrameBytes = 4;

signals:
    // Frames have become readable (their time has come).
    void bytesArrived();
    // The last frame has been read.
    void finished();

private:
    // Bytes of the frames whose time has come.
    qint64 dueEnd() const;
    void scheduleNext();

    const Clock& m_clock;
    CaptureFrames m_frames;
    double m_speed;
    qint64 m_startMs = 0;
    qint64 m_readPos = 0;
    qint64 m_heldBack = 0;
    bool m_playing = false;
    bool m_finishedSent = false;
    QTimer m_timer;
};
