#pragma once

#include "capture/ChunkSet.h"
#include "replay/CaptureReplay.h"

#include <QString>

#include <memory>

// Where a replay takes its frames from, in time order and a piece at a time: a text capture
// (read whole and checked before it plays, as it always was) or an observation's chunks
// (streamed, so a week of them plays in the memory of a minute).
class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    // Appends the next frames; false once nothing more comes (error() says whether that is a
    // fault).
    virtual bool read(QList<CapturedFrame>& frames) = 0;
    virtual QString error() const = 0;
    // The recording's start as the capture names it ("2024-05-01 12'34'56.789").
    virtual QString start() const = 0;
    // All its frames, when known before they are read (-1 otherwise).
    virtual qint64 frameCount() const { return -1; }
};

class TextCaptureSource final : public CaptureSource {
public:
    explicit TextCaptureSource(CaptureFrames frames) : m_frames(std::move(frames)) {}
    bool read(QList<CapturedFrame>& frames) override;
    QString error() const override { return m_frames.error; }
    QString start() const override { return m_frames.start; }
    qint64 frameCount() const override { return m_frames.frameCount(); }

private:
    static constexpr int Piece = 4096;
    CaptureFrames m_frames;
    int m_next = 0;
};

class ChunkCaptureSource final : public CaptureSource {
public:
    bool open(const QString& anyChunkPath) { return m_reader.open(anyChunkPath); }
    bool read(QList<CapturedFrame>& frames) override { return m_reader.read(frames); }
    QString error() const override { return m_reader.error(); }
    QString start() const override { return m_reader.startStamp(); }

private:
    ChunkSetReader m_reader;
};

// Opens the capture at `path`: the chunks of an observation by their name, a text capture
// otherwise. Null, with the reason, when it cannot be played; `unreadable` says that the file
// itself could not be read (rather than not being a capture).
std::unique_ptr<CaptureSource> OpenCaptureSource(const QString& path, QString* problem,
                                                 bool* unreadable = nullptr);
