#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The compact capture of an observation (docs/capture-format.md): hour chunks
// `<stamp> Кадры NNNN.cap.gz`, each one gzip stream holding a text head and binary records,
// blocks of frames flushed at least once a second. Written and read here with zlib, apart from
// the program's own writer and reader.
namespace simcapture {

inline constexpr char FormatLine[] = "VelmoraTuner capture 2";
inline constexpr char BlockRecord = 'F';
inline constexpr char EndRecord = 'E';
inline constexpr int MaxBlockFrames = 65535;
inline constexpr qint64 ChunkMs = 3600LL * 1000;
inline constexpr qint64 BlockMs = 1000;

// "2026-12-13 22'00'00.125": local time, no colons (valid in a Windows file name).
QString stampOf(const QDateTime& time);
QDateTime timeOfStamp(const QString& stamp);
// "<stamp> Кадры 0001.cap.gz"
QString chunkFileName(const QString& stamp, int number);

// Unsigned LEB128.
void appendVarint(QByteArray& out, quint64 value);

struct Frame {
    qint64 timeMs = 0; // since the observation's start
    quint8 b = 0;      // the high data byte; its top three bits are the message code
    quint8 a = 0;      // the low data byte
};

class Writer {
public:
    struct Options {
        QString folder;
        QDateTime start;    // the observation's start: the stamp of every chunk's name
        int firstChunk = 1; // a continued observation goes on with the next number
        int segment = 1;
        qint64 fromMs = 0;         // when the first chunk is opened, ms since the start
        qint64 chunkMs = ChunkMs;  // a chunk holds this much at most, from its first frame
        qint64 blockMs = BlockMs;  // a block this much at most
        int level = 6;             // deflate's compression level
        bool syncEachBlock = true; // sync every block to the disk (a live recording does)
    };

    explicit Writer(Options options);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // One good frame; times never go back. False (see error()) when it cannot be written.
    bool add(qint64 timeMs, quint8 b, quint8 a);
    // Ends the block under way (a live writer calls it once a second).
    bool endBlock();
    // Closes the open chunk: its last block, the end record, the gzip trailer, synced.
    bool close();

    QString error() const { return m_error; }
    QStringList files() const { return m_files; } // every chunk written, full paths
    qint64 frames() const { return m_totalFrames; }
    qint64 bytesWritten() const { return m_bytesWritten; } // compressed, all chunks
    qint64 bytesUnpacked() const { return m_bytesUnpacked; }

private:
    bool openChunk(qint64 fromMs);
    bool closeChunk();
    bool deflateOut(const QByteArray& in, int flush);
    bool fail(const QString& why);

    Options m_options;
    struct Stream;
    std::unique_ptr<Stream> m_z;
    QFile m_file;
    int m_chunk = 0;
    qint64 m_chunkFirstMs = -1;
    qint64 m_chunkFrames = 0;
    qint64 m_lastMs = -1;
    std::vector<qint64> m_times;
    QByteArray m_highs, m_signals, m_others;
    QString m_error;
    QStringList m_files;
    qint64 m_totalFrames = 0;
    qint64 m_bytesWritten = 0;
    qint64 m_bytesUnpacked = 0;
};

// The head of a chunk.
struct Head {
    QString start;
    int chunk = 0;
    int segment = 0;
    qint64 fromMs = 0;
    QString opened;
};

// Reads one chunk as it unpacks, never holding more than a block.
class ChunkReader {
public:
    ChunkReader();
    ~ChunkReader();
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    // Opens the file and reads its head.
    bool open(const QString& path);
    const Head& head() const { return m_head; }
    // The next frame; false at the end or on a fault (error() says which).
    bool next(Frame& frame);
    QString error() const { return m_error; }
    // The chunk had no end record (it was being written when it stopped): its whole blocks
    // were read, what followed them was left out; cutNote() says where.
    bool cutShort() const { return m_cutShort; }
    QString cutNote() const { return m_cutNote; }
    qint64 framesRead() const { return m_framesRead; }

private:
    enum class Need { Ok, More, Fault };
    bool fill();
    Need readHead();
    Need readRecord();
    bool fault(const QString& why, qint64 offset);
    void cut(const QString& why);

    struct Stream;
    std::unique_ptr<Stream> m_z;
    QFile m_file;
    QString m_path;
    Head m_head;
    QByteArray m_data; // unpacked; parsed up to m_pos
    int m_pos = 0;
    qint64 m_dataOffset = 0;    // offset of m_data[m_pos] in the unpacked chunk
    bool m_streamEnded = false; // gzip trailer read and checked
    bool m_inputEnded = false;  // nothing more to unpack
    bool m_endSeen = false;
    bool m_cutShort = false;
    QString m_cutNote;
    QString m_error;
    std::vector<Frame> m_block;
    std::size_t m_blockPos = 0;
    qint64 m_lastMs = -1;
    qint64 m_framesParsed = 0;
    qint64 m_framesRead = 0;
};

// The chunks of one observation read as one capture, in the order of their numbers.
class SetReader {
public:
    // Takes any chunk of a set; the set is played from that chunk on. False with the reason
    // when a number is missing after it or the names do not belong to a set.
    bool open(const QString& chunkPath);
    bool next(Frame& frame);
    QString error() const { return m_error; }
    QStringList chunks() const { return m_paths; }
    // Chunks that ended without their end record, with where.
    QStringList cutNotes() const { return m_cutNotes; }
    // Back to the first chunk.
    bool rewind();

private:
    bool openChunk(int index);

    QStringList m_paths;
    int m_index = -1;
    std::unique_ptr<ChunkReader> m_reader;
    QString m_start;
    qint64 m_lastMs = -1;
    QString m_error;
    QStringList m_cutNotes;
};

// True when the file's first bytes are a gzip stream's.
bool looksCompact(const QString& path);

} // namespace simcapture
