#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// One good telemetry frame of a capture: its time since the capture's start and its two data
// bytes (the frame on the line was 00 B A C, C = A + B).
struct CapturedFrame {
    qint64 ms = 0;
    std::uint8_t A = 0;
    std::uint8_t B = 0;
    bool operator==(const CapturedFrame&) const = default;
};

// The compact capture of an observation: hour-long chunks, each a gzip stream of a text head
// and binary blocks of frames (docs/capture-format.md). This is the format itself, without
// files: the head, a block and the end record as bytes, and a parser of the unpacked bytes.
namespace compactcapture {

inline constexpr char FormatLine[] = "VelmoraTuner capture 2";
// "<stamp> Кадры 0001.cap.gz"
inline constexpr char NameInfix[] = " Кадры ";
inline constexpr char NameSuffix[] = ".cap.gz";
inline constexpr int NumberDigits = 4;
inline constexpr qint64 ChunkSpanMs = 3'600'000;
inline constexpr int MaxBlockFrames = 65535;
inline constexpr char BlockTag = 'F';
inline constexpr char EndTag = 'E';
inline constexpr unsigned SignalCode = 1;

struct Head {
    QString start; // the observation's start stamp, local time
    int chunk = 1;
    int segment = 1;
    qint64 fromMs = 0; // since the observation's start
    QString opened;    // local time the chunk was opened
    bool operator==(const Head&) const = default;
};

QString ChunkName(const QString& startStamp, int number);
// The chunk's number from its file name; none when the name is not a chunk's.
std::optional<int> ChunkNumberOf(const QString& fileName, QString* startStamp = nullptr);

QByteArray HeadText(const Head& head);
// Appends one block of frames (1 to MaxBlockFrames, times not decreasing).
void AppendBlock(QByteArray& out, const CapturedFrame* frames, int count);
void AppendEnd(QByteArray& out, qint64 frames);

// Reads the unpacked bytes of one chunk as they come: the head, then block after block. Bytes
// are handed in pieces of any size; whole records are taken, a record cut by the end of what
// was handed waits for more.
class ChunkParser {
public:
    enum class State { Head, Records, Ended, Failed };

    void feed(QByteArrayView bytes) { m_buffer.append(bytes.data(), bytes.size()); }
    // Takes the head and whole blocks from what was fed, appending their frames. False when the
    // chunk is damaged (error() says where).
    bool parse(QList<CapturedFrame>& frames);

    State state() const { return m_state; }
    const Head& head() const { return m_head; }
    // Frames taken so far, and the count the end record gave (none before it).
    qint64 frames() const { return m_frames; }
    std::optional<qint64> endCount() const { return m_endCount; }
    // Unpacked bytes fed but not yet taken (a record cut short when the data ended).
    qsizetype unparsedBytes() const { return m_buffer.size() - m_pos; }
    const QString& error() const { return m_error; }

private:
    bool parseHead();
    enum class Take { Done, NeedMore, Bad };
    Take parseBlock(QList<CapturedFrame>& frames);
    Take parseEnd();
    bool fail(const QString& what);
    void compact();

    State m_state = State::Head;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_consumed = 0; // bytes dropped from the buffer's front so far
    Head m_head;
    qint64 m_frames = 0;
    qint64 m_lastMs = -1;
    std::optional<qint64> m_endCount;
    QString m_error;
};

} // namespace compactcapture
