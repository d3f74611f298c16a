#pragma once

#include "capture/CompactCapture.h"
#include "capture/GzipStream.h"

#include <QList>
#include <QString>
#include <QStringList>

// Reads one chunk of a compact capture piece by piece, never whole: the gzip stream unpacked a
// piece at a time and parsed as it comes.
class ChunkStream {
public:
    bool open(const QString& path);
    // Appends the frames of the next piece (about a second to a minute of them). False once
    // nothing more comes: at the end, or on a failure (error()).
    bool read(QList<CapturedFrame>& frames);

    const compactcapture::Head& head() const { return m_parser.head(); }
    bool headRead() const { return m_parser.state() != compactcapture::ChunkParser::State::Head; }
    // The end record was read and the gzip trailer checked.
    bool closed() const;
    // The chunk stops without its end (the writer was stopped): whole blocks were read.
    bool cut() const { return m_done && !closed() && m_error.isEmpty(); }
    qint64 frames() const { return m_parser.frames(); }
    const QString& error() const { return m_error; }
    const QString& path() const { return m_path; }

private:
    bool fail(const QString& reason);

    QString m_path;
    GzipReader m_gzip;
    compactcapture::ChunkParser m_parser;
    bool m_done = false;
    QString m_error;
};

// The chunks of one observation, found beside any one of them: the same start stamp, numbered
// from 1 without a hole.
struct ChunkSetFiles {
    QString startStamp;
    QStringList paths; // in the order of their numbers
    QString error;     // why the set cannot be read; empty when it can
};
ChunkSetFiles FindChunkSet(const QString& anyChunkPath);

// The frames of an observation from `fromMs` to `toMs` (since its start), read from the chunk
// that holds `fromMs` on, not from the first: a moment of a week's capture is cut in the time
// of an hour's chunk at most.
QList<CapturedFrame> CutFrames(const QString& anyChunkPath, qint64 fromMs, qint64 toMs,
                               QString* error = nullptr);

// The chunks of an observation read as one capture: frame after frame in time order, a chunk
// after the other. A chunk left without its end (the program stopped) is read up to its last
// whole block and the next one follows; a damaged chunk, another observation's chunk or a time
// that goes back stops the reading with the reason, naming the file.
class ChunkSetReader {
public:
    bool open(const QString& anyChunkPath);
    // Appends the next frames; false once nothing more comes (error() says whether that is a
    // fault).
    bool read(QList<CapturedFrame>& frames);

    const ChunkSetFiles& files() const { return m_files; }
    const QString& startStamp() const { return m_files.startStamp; }
    const QString& error() const { return m_error; }
    bool atEnd() const { return m_index >= m_files.paths.size(); }
    // Chunks found cut short (written while the program stopped), by file name.
    const QStringList& cutChunks() const { return m_cut; }

private:
    bool openNext();
    bool fail(const QString& reason);

    ChunkSetFiles m_files;
    int m_index = 0;
    ChunkStream m_stream;
    bool m_streamOpen = false;
    qint64 m_lastMs = -1;
    QStringList m_cut;
    QString m_error;
};
