#pragma once

#include "SimCompactCapture.h"
#include "SimInpReplay.h"

#include <QList>

// What a replay plays: bytes with the time (ms from the replay's start) they go out at.
class SimReplaySource {
public:
    virtual ~SimReplaySource() = default;
    // The bytes due next; none at the end, or when reading failed (error() says why).
    virtual const SimInpReplay::Chunk* current() = 0;
    virtual void advance() = 0;
    // Back to the beginning, for a replay in a loop.
    virtual bool rewind() = 0;
    virtual QString error() const { return {}; }
};

// A text capture or a program log, read whole (they are small).
class SimListReplay : public SimReplaySource {
public:
    explicit SimListReplay(QList<SimInpReplay::Chunk> chunks) : m_chunks(std::move(chunks)) {}
    const SimInpReplay::Chunk* current() override {
        return m_index < m_chunks.size() ? &m_chunks[m_index] : nullptr;
    }
    void advance() override { ++m_index; }
    bool rewind() override {
        m_index = 0;
        return true;
    }

private:
    QList<SimInpReplay::Chunk> m_chunks;
    int m_index = 0;
};

// The chunks of a compact capture, read as they are played: a day of frames is never in
// memory. The frames of one millisecond go out together, as 00 B A C with their check byte.
class SimCompactReplay : public SimReplaySource {
public:
    struct Summary {
        int chunks = 0;
        qint64 frames = 0;
        qint64 lastMs = 0;
        QStringList cutNotes; // chunks that ended without their end record
    };

    // Reads the whole set once to check it (a damaged capture is never played half-way),
    // then stands at its first frame.
    bool open(const QString& chunkPath, Summary* summary, QString* error);

    const SimInpReplay::Chunk* current() override;
    void advance() override { m_hasCurrent = false; }
    bool rewind() override;
    QString error() const override { return m_reader.error(); }

private:
    simcapture::SetReader m_reader;
    SimInpReplay::Chunk m_current;
    bool m_hasCurrent = false;
    simcapture::Frame m_pending;
    bool m_hasPending = false;
};
