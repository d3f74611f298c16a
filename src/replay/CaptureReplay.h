#pragma once

#include "connection/SerialChannel.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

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

class CaptureSource;
struct CapturedFrame;

// The detector link from a capture instead of a port: each frame becomes readable at its
// recorded time divided by the speed, measured on the clock's monotonic count from start().
// The frames come from a source a piece at a time, so a capture of any length plays in the
// same memory. Nothing written ever leaves: write() takes nothing, so no command can reach
// anything.
class ReplayChannel final : public QObject, public SerialChannel {
    Q_OBJECT
public:
    // A text capture read before.
    ReplayChannel(const Clock& clock, CaptureFrames frames, double speed,
                  QObject* parent = nullptr);
    ReplayChannel(const Clock& clock, std::unique_ptr<CaptureSource> source, double speed,
                  QObject* parent = nullptr);
    ~ReplayChannel() override;

    // Playing starts now; the first frames (time 0) are readable at once.
    void start();
    void stop();
    bool isPlaying() const { return m_playing; }
    // The capture plays on from its first frame at or after `ms`: the frames before it are
    // never read, and it is due now.
    void skipTo(qint64 ms);

    qint64 read(char* buffer, qint64 count) override;
    qint64 write(const char* buffer, qint64 count) override;
    qint64 bytesAvailable() const override;

    double speed() const { return m_speed; }
    // All frames of the capture; -1 when not known before they are played (a set of chunks).
    qint64 frameCount() const;
    // Frames whose bytes have been read.
    qint64 framesRead() const { return m_framesRead; }
    // The capture's time reached: of the next frame to be read, or of the last.
    qint64 positionMs() const;
    // True once every frame has been read.
    bool atEnd() const;
    // A damaged capture met while playing (it stops there); empty otherwise.
    QString error() const;
    // Bytes that the program tried to send while playing (none of them left).
    qint64 bytesHeldBack() const { return m_heldBack; }

    static constexpr int FrameBytes = 4;

signals:
    // Frames have become readable (their time has come).
    void bytesArrived();
    // The last frame has been read.
    void finished();

private:
    // Frames read ahead from the source; more are read when fewer than this are left.
    static constexpr qsizetype LookAhead = 16384;
    // The capture's time that is due now.
    qint64 dueMs() const;
    // Frames of the look-ahead that are due.
    qsizetype dueFrames() const;
    void refill();
    void scheduleNext();

    const Clock& m_clock;
    std::unique_ptr<CaptureSource> m_source;
    double m_speed;
    QList<CapturedFrame> m_ahead;
    qsizetype m_head = 0;  // the next frame of m_ahead to read
    int m_byteInFrame = 0; // bytes of that frame already read
    bool m_sourceDone = false;
    qint64 m_startMs = 0;  // monotonic, when playing started (or the last jump)
    qint64 m_originMs = 0; // the capture's time due at m_startMs
    qint64 m_framesRead = 0;
    qint64 m_lastReadMs = 0;
    qint64 m_heldBack = 0;
    bool m_playing = false;
    bool m_finishedSent = false;
    QTimer m_timer;
};
