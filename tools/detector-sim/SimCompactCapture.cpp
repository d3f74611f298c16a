/*
 * Writes and reads the compact capture: numbered gzip chunks, each holding a text head, then
 * binary block records of frames, then one end record with the chunk's frame count. Writer
 * collects frames in add(), ends a block on time, on size or on an explicit endBlock(), and moves
 * to the next numbered chunk once a chunk spans chunkMs; each block is sync-flushed, so a chunk
 * that stops mid-write still unpacks up to its last whole block. ChunkReader unpacks a little at a
 * time with fill(), parses the head in open(), then decodes one block at a time for next(),
 * keeping a fault (damage, wrong count, time going back) apart from a cut (no end record).
 * SetReader finds the consecutive chunks with the same stamp in one folder and chains a
 * ChunkReader over each, checking every head against its file name and that times never go back
 * across chunks.
 */
#include "SimCompactCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <unistd.h>
#include <zlib.h>

namespace simcapture {

namespace {

// Adding 16 to the window bits makes zlib write and expect a gzip header and trailer instead of a
// bare zlib stream.
constexpr int GzipWindowBits = 15 + 16; // deflate's largest window, with a gzip wrapper
constexpr int MemoryLevel = 8;
// The size of each read from the file and of each output buffer handed to deflate or inflate.
constexpr int IoBytes = 256 * 1024;
// A 64-bit value needs at most ten 7-bit groups, since 10 × 7 = 70 ≥ 64.
constexpr int MaxVarintBytes = 10;
// Compared with the top three bits of a frame's high byte, for example 0x2A >> 5 = 1. Matching
// frames have their low bytes stored in a run of their own.
constexpr int SignalCode = 1;
// If the head's blank line has not turned up within this many unpacked bytes, open() fails instead
// of unpacking on.
constexpr int MaxHeadBytes = 4096;

const QString& stampFormat() {
    // A doubled quote is Qt's escape for a literal apostrophe, so the time reads like
    // 22'00'00.125.
    static const QString format = QStringLiteral("yyyy-MM-dd hh''mm''ss.zzz");
    return format;
}

const QRegularExpression& chunkName() {
    // Group 1 is the stamp and group 2 the chunk number. \d{4,} still matches numbers past 9999.
    static const QRegularExpression name(QStringLiteral(R"(^(.+) Кадры (\d{4,})\.cap\.gz$)"));
    return name;
}

QString hexByte(quint8 byte) {
    // Example: 0xab becomes "0XAB" after toUpper(), then "0xAB" after the replace.
    return QStringLiteral("0x%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper().replace("0X", "0x");
}

} // namespace

QString stampOf(const QDateTime& time) {
    return time.toString(stampFormat());
}

QDateTime timeOfStamp(const QString& stamp) {
    // Qt writes the quotes of the format but reads none: read as colons.
    return QDateTime::fromString(QString(stamp).replace(QLatin1Char('\''), QLatin1Char(':')),
                                 QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString chunkFileName(const QString& stamp, int number) {
    // The number is padded to four digits: chunk 7 gives "… 0007.cap.gz", while 12345 keeps all
    // five digits.
    return QStringLiteral("%1 Кадры %2.cap.gz").arg(stamp).arg(number, 4, 10, QLatin1Char('0'));
}

// Seven bits per byte, low group first, with the high bit set on every byte but the last. For
// example, 300 is written as 0xAC 0x02.
void appendVarint(QByteArray& out, quint64 value) {
    while (value >= 0x80) {
        out.append(char(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    out.append(char(value));
}

// Only the two gzip magic bytes are checked. A file that cannot be opened, or is shorter than two
// bytes, counts as not compact.
bool looksCompact(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray magic = file.read(2);
    return magic == QByteArray("\x1F\x8B", 2);
}

// --- Writer -------------------------------------------------------------------------------

struct Writer::Stream {
    // live says whether deflateInit2 succeeded and deflateEnd is still due.
    z_stream z{};
    bool live = false;
};

Writer::Writer(Options options) : m_options(std::move(options)), m_z(std::make_unique<Stream>()) {
    // openChunk() increments before it builds the name, so the first chunk gets firstChunk.
    m_chunk = m_options.firstChunk - 1;
}

// An open chunk is finished here with its end record and gzip trailer, so the destructor alone
// still leaves a complete chunk.
Writer::~Writer() {
    if (m_file.isOpen())
        close();
    if (m_z->live)
        deflateEnd(&m_z->z);
}

// Only the first reason is kept. It always returns false, so callers can write return fail(...).
bool Writer::fail(const QString& why) {
    if (m_error.isEmpty())
        m_error = why;
    return false;
}

bool Writer::openChunk(qint64 fromMs) {
    ++m_chunk;
    const QString stamp = stampOf(m_options.start);
    const QString path = QDir(m_options.folder).filePath(chunkFileName(stamp, m_chunk));
    m_file.setFileName(path);
    // A chunk already there is another observation's, or this one's: never written over.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(QStringLiteral("cannot create %1: %2").arg(path, m_file.errorString()));
    // The stream is reset because the previous chunk's deflateEnd left the old state unusable.
    m_z->z = z_stream{};
    if (deflateInit2(&m_z->z, m_options.level, Z_DEFLATED, GzipWindowBits, MemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return fail(QStringLiteral("zlib cannot start a stream"));
    m_z->live = true;
    m_files << path;
    m_chunkFirstMs = -1;
    m_chunkFrames = 0;
    // The head lists the format line, the start stamp, the chunk number, the segment, from-ms and
    // the wall time that from-ms falls on. It ends with an empty line, and the reader looks for
    // that empty line as the head's end.
    const QByteArray head =
        QStringLiteral("%1\nstart %2\nchunk %3\nsegment %4\nfrom-ms %5\nopened %6\n\n")
            .arg(QString::fromLatin1(FormatLine), stamp)
            .arg(m_chunk)
            .arg(m_options.segment)
            .arg(fromMs)
            .arg(stampOf(m_options.start.addMSecs(fromMs)))
            .toLatin1();
    // Counts bytes before compression. bytesWritten() counts them after.
    m_bytesUnpacked += head.size();
    // The head goes out at once: a chunk cut before its first block still says what it is.
    return deflateOut(head, Z_SYNC_FLUSH);
}

// Hands all of `in` to deflate and writes every filled output buffer to the file, adding it to
// bytesWritten.
bool Writer::deflateOut(const QByteArray& in, int flush) {
    z_stream& z = m_z->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    QByteArray out(IoBytes, Qt::Uninitialized);
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        const int result = deflate(&z, flush);
        if (result == Z_STREAM_ERROR)
            return fail(QStringLiteral("zlib refused the data"));
        const qint64 produced = out.size() - qint64(z.avail_out);
        if (produced > 0) {
            if (m_file.write(out.constData(), produced) != produced)
                return fail(QStringLiteral("cannot write %1: %2")
                                .arg(m_file.fileName(), m_file.errorString()));
            m_bytesWritten += produced;
        }
        // With Z_FINISH the loop runs until Z_STREAM_END, meaning the trailer is out. Otherwise it
        // stops once the input is used up and deflate left room in the buffer. A full buffer may
        // mean more output is pending, so the loop goes round again.
        const bool done =
            flush == Z_FINISH ? result == Z_STREAM_END : z.avail_out != 0 && z.avail_in == 0;
        if (done)
            break;
    }
    return true;
}

bool Writer::add(qint64 timeMs, quint8 b, quint8 a) {
    if (!m_error.isEmpty())
        return false;
    // Equal times pass; only a step back is refused, as is a frame before options.fromMs. After a
    // failure every later add() returns false at once.
    if (timeMs < m_lastMs || timeMs < m_options.fromMs)
        return fail(QStringLiteral("frame time %1 ms is before the time %2 ms written already")
                        .arg(timeMs)
                        .arg(std::max(m_lastMs, m_options.fromMs)));
    if (!m_file.isOpen()) {
        // The writer's first chunk records options.fromMs in its head. A chunk opened after
        // close() records the time of the frame that opens it.
        if (!openChunk(m_files.isEmpty() ? m_options.fromMs : timeMs))
            return false;
    } else if (m_chunkFirstMs >= 0 && timeMs >= m_chunkFirstMs + m_options.chunkMs) {
        if (!closeChunk() || !openChunk(timeMs))
            return false;
    }
    // The block under way is ended before this frame if the frame lies blockMs or more past the
    // block's first frame, or if the block is full. With a block starting at 1000 and blockMs
    // 1000, a frame at 1999 joins the block and one at 2000 starts a new one.
    if (!m_times.empty() &&
        (timeMs >= m_times.front() + m_options.blockMs || m_times.size() >= MaxBlockFrames) &&
        !endBlock())
        return false;
    if (m_chunkFirstMs < 0)
        m_chunkFirstMs = timeMs;
    m_times.push_back(timeMs);
    m_highs.append(char(b));
    ((b >> 5) == SignalCode ? m_signals : m_others).append(char(a));
    m_lastMs = timeMs;
    ++m_chunkFrames;
    ++m_totalFrames;
    return true;
}

bool Writer::endBlock() {
    // An empty block writes nothing; the return value then only reports whether an earlier error
    // is on record.
    if (m_times.empty())
        return m_error.isEmpty();
    // Record layout: 'F', the frame count, the first time, the delta from each previous time, all
    // high bytes, then the Signal low bytes, then the other low bytes. Times 100, 130, 130 give
    // 'F' 3 100 30 0.
    QByteArray record;
    record.reserve(int(m_times.size()) * 3 + 16);
    record.append(BlockRecord);
    appendVarint(record, m_times.size());
    appendVarint(record, quint64(m_times.front()));
    for (std::size_t i = 1; i < m_times.size(); ++i)
        appendVarint(record, quint64(m_times[i] - m_times[i - 1]));
    record += m_highs;
    record += m_signals;
    record += m_others;
    m_times.clear();
    m_highs.clear();
    m_signals.clear();
    m_others.clear();
    m_bytesUnpacked += record.size();
    // A sync flush ends the deflate output on a byte boundary, so everything up to this block
    // unpacks even if the file stops right after it.
    if (!deflateOut(record, Z_SYNC_FLUSH))
        return false;
    // fsync makes the block survive a crash of the whole machine, not just of this program.
    if (m_options.syncEachBlock && (!m_file.flush() || ::fsync(m_file.handle()) != 0))
        return fail(QStringLiteral("cannot sync %1 to the disk").arg(m_file.fileName()));
    return true;
}

bool Writer::closeChunk() {
    if (!endBlock())
        return false;
    // The end record carries the frame count of this chunk only. The reader compares it with the
    // frames it parsed.
    QByteArray end(1, EndRecord);
    appendVarint(end, quint64(m_chunkFrames));
    m_bytesUnpacked += end.size();
    // Z_FINISH also writes the gzip trailer with its CRC and length, which inflate checks on
    // reading.
    if (!deflateOut(end, Z_FINISH))
        return false;
    deflateEnd(&m_z->z);
    m_z->live = false;
    if (!m_file.flush() || ::fsync(m_file.handle()) != 0)
        return fail(QStringLiteral("cannot sync %1 to the disk").arg(m_file.fileName()));
    m_file.close();
    return true;
}

bool Writer::close() {
    // With no chunk open, close() only reports the error state, so calling it twice is harmless.
    if (!m_file.isOpen())
        return m_error.isEmpty();
    const bool closed = closeChunk();
    m_file.close();
    return closed;
}

// --- ChunkReader --------------------------------------------------------------------------

struct ChunkReader::Stream {
    z_stream z{};
    bool live = false;
    // Holds the last read from the file. z.next_in points into it, so it must stay unchanged until
    // inflate has used it up.
    QByteArray in;
    bool fileEnded = false;
    // The text is matched by prefix in next(), so changing its wording changes which problems
    // count as faults.
    QString problem; // why unpacking stopped before the gzip trailer
};

ChunkReader::ChunkReader() : m_z(std::make_unique<Stream>()) {}

ChunkReader::~ChunkReader() {
    if (m_z->live)
        inflateEnd(&m_z->z);
}

// An offset of -1 leaves the position out of the message.
bool ChunkReader::fault(const QString& why, qint64 offset) {
    m_error = offset >= 0 ? QStringLiteral("%1: %2 at offset %3 of the unpacked data")
                                .arg(QFileInfo(m_path).fileName(), why)
                                .arg(offset)
                          : QStringLiteral("%1: %2").arg(QFileInfo(m_path).fileName(), why);
    return false;
}

// A cut is not an error: error() stays empty, and next() just stops.
void ChunkReader::cut(const QString& why) {
    m_cutShort = true;
    m_cutNote = QStringLiteral("%1: %2").arg(QFileInfo(m_path).fileName(), why);
}

bool ChunkReader::open(const QString& path) {
    m_path = path;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return fault(QStringLiteral("cannot read it: %1").arg(m_file.errorString()), -1);
    if (inflateInit2(&m_z->z, GzipWindowBits) != Z_OK)
        return fault(QStringLiteral("zlib cannot start a stream"), -1);
    m_z->live = true;
    // Unpacks until the head's empty line is there, or the head turns out bad or too long.
    for (;;) {
        const Need need = readHead();
        if (need == Need::Ok)
            return true;
        if (need == Need::Fault)
            return false;
        if (!fill())
            return fault(m_z->problem.isEmpty() ? QStringLiteral("it ends inside its head")
                                                : m_z->problem,
                         m_dataOffset + m_data.size());
    }
}

// Unpacks some more; false when nothing more comes (the stream's end, a cut or damage).
bool ChunkReader::fill() {
    Stream& s = *m_z;
    if (m_inputEnded)
        return false;
    // Parsed bytes are dropped before more are added. m_dataOffset stays right, because m_pos
    // drops to 0 along with them.
    if (m_pos > 0) {
        m_data.remove(0, m_pos);
        m_pos = 0;
    }
    QByteArray out(IoBytes, Qt::Uninitialized);
    for (;;) {
        if (s.z.avail_in == 0 && !s.fileEnded) {
            s.in = m_file.read(IoBytes);
            s.fileEnded = s.in.isEmpty();
            s.z.next_in = reinterpret_cast<Bytef*>(s.in.data());
            s.z.avail_in = uInt(s.in.size());
        }
        // The file ended without a gzip trailer, as when a chunk was still being written.
        if (s.z.avail_in == 0 && s.fileEnded) {
            m_inputEnded = true;
            s.problem = QStringLiteral("the gzip stream stops short");
            return false;
        }
        s.z.next_out = reinterpret_cast<Bytef*>(out.data());
        s.z.avail_out = uInt(out.size());
        const int result = inflate(&s.z, Z_NO_FLUSH);
        const int produced = out.size() - int(s.z.avail_out);
        m_data.append(out.constData(), produced);
        // The trailer has been checked. Anything after it in the file is noted as a problem.
        if (result == Z_STREAM_END) {
            m_inputEnded = true;
            m_streamEnded = true;
            if (s.z.avail_in > 0 || !m_file.atEnd())
                s.problem = QStringLiteral("bytes follow the gzip stream");
            return produced > 0;
        }
        // Z_BUF_ERROR only means there was no progress without more input, so the loop reads more.
        // Any other code is damage.
        if (result != Z_OK && result != Z_BUF_ERROR) {
            m_inputEnded = true;
            s.problem = QStringLiteral("the gzip data is damaged (%1)")
                            .arg(QString::fromLatin1(s.z.msg ? s.z.msg : "zlib error"));
            return produced > 0;
        }
        // Returns as soon as anything has been unpacked. Otherwise it keeps feeding input.
        if (produced > 0)
            return true;
    }
}

ChunkReader::Need ChunkReader::readHead() {
    const int end = m_data.indexOf("\n\n");
    if (end < 0)
        return m_data.size() > MaxHeadBytes
                   ? (fault(QStringLiteral("no end of the head"), m_data.size()), Need::Fault)
                   : Need::More;
    const QList<QByteArray> lines = m_data.left(end).split('\n');
    // The first line must equal the format line byte for byte.
    if (lines.first() != FormatLine) {
        fault(QStringLiteral("it is not a compact capture (the first line is \"%1\")")
                  .arg(QString::fromLatin1(lines.first().left(60))),
              -1);
        return Need::Fault;
    }
    // Unknown keys, and the format line itself, are skipped. A line without a space has left(-1)
    // give the whole line as its key, which matches nothing.
    for (const QByteArray& line : lines) {
        const int space = line.indexOf(' ');
        const QByteArray key = line.left(space);
        const QString value = QString::fromLatin1(line.mid(space + 1));
        if (key == "start")
            m_head.start = value;
        else if (key == "chunk")
            m_head.chunk = value.toInt();
        else if (key == "segment")
            m_head.segment = value.toInt();
        else if (key == "from-ms")
            m_head.fromMs = value.toLongLong();
        else if (key == "opened")
            m_head.opened = value;
    }
    if (m_head.start.isEmpty() || m_head.chunk < 1) {
        fault(QStringLiteral("its head has no start or chunk number"), -1);
        return Need::Fault;
    }
    // m_pos has stayed 0 while the head was read, so end + 2 is both the index in m_data and the
    // offset in the unpacked chunk.
    m_pos = end + 2;
    m_dataOffset = end + 2;
    return Need::Ok;
}

namespace {

// A varint at `pos`; false when the data ends first. `tooLong` when it runs past ten bytes.
bool readVarint(const QByteArray& data, int& pos, quint64& value, bool& tooLong) {
    // pos moves only on success, so a varint split across two fill() calls is read again whole.
    value = 0;
    for (int i = 0; i < MaxVarintBytes; ++i) {
        if (pos + i >= data.size())
            return false;
        const auto byte = quint8(data[pos + i]);
        value |= quint64(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            pos += i + 1;
            return true;
        }
    }
    // Ten bytes all had the continuation bit set.
    tooLong = true;
    return true;
}

} // namespace

ChunkReader::Need ChunkReader::readRecord() {
    // Nothing is consumed until a whole record has parsed. On More, the caller unpacks more and
    // the record is parsed again from m_pos.
    if (m_pos >= m_data.size())
        return Need::More;
    // The offset of the record's kind byte, used in fault messages.
    const qint64 at = m_dataOffset;
    const auto kind = quint8(m_data[m_pos]);
    int pos = m_pos + 1;
    quint64 value = 0;
    bool tooLong = false;
    const auto number = [&](quint64& v) {
        const int from = pos;
        if (!readVarint(m_data, pos, v, tooLong))
            return Need::More;
        if (tooLong) {
            fault(QStringLiteral("a number longer than ten bytes"), at + (from - m_pos));
            return Need::Fault;
        }
        return Need::Ok;
    };
    const auto consume = [&] {
        m_dataOffset += pos - m_pos;
        m_pos = pos;
    };
    if (kind == quint8(EndRecord)) {
        if (const Need n = number(value); n != Need::Ok)
            return n;
        // The count must equal the frames of all blocks parsed in this chunk.
        if (qint64(value) != m_framesParsed) {
            fault(QStringLiteral("the end record counts %1 frames, the chunk holds %2")
                      .arg(value)
                      .arg(m_framesParsed),
                  at);
            return Need::Fault;
        }
        consume();
        m_endSeen = true;
        return Need::Ok;
    }
    if (kind != quint8(BlockRecord)) {
        fault(QStringLiteral("record %1 is neither F nor E").arg(hexByte(kind)), at);
        return Need::Fault;
    }
    quint64 count = 0, first = 0;
    if (const Need n = number(count); n != Need::Ok)
        return n;
    // A count of 0 or above MaxBlockFrames is refused before any frames are allocated.
    if (count < 1 || count > quint64(MaxBlockFrames)) {
        fault(QStringLiteral("a block of %1 frames (1 to %2)").arg(count).arg(MaxBlockFrames), at);
        return Need::Fault;
    }
    if (const Need n = number(first); n != Need::Ok)
        return n;
    const int n = int(count);
    std::vector<Frame> frames(static_cast<std::size_t>(n));
    frames[0].timeMs = qint64(first);
    for (int i = 1; i < n; ++i) {
        if (const Need need = number(value); need != Need::Ok)
            return need;
        // Each delta is added to the previous time, so times build up from the first.
        frames[std::size_t(i)].timeMs = frames[std::size_t(i) - 1].timeMs + qint64(value);
    }
    // The high bytes, then the low bytes of the Signal frames, then those of the others.
    if (m_data.size() - pos < 2LL * n)
        return Need::More;
    // The Signal frames are counted first, since the other low bytes start right after their run.
    int signalFrames = 0;
    for (int i = 0; i < n; ++i) {
        frames[std::size_t(i)].b = quint8(m_data[pos + i]);
        signalFrames += (frames[std::size_t(i)].b >> 5) == SignalCode;
    }
    pos += n;
    // With codes 1, 0, 1, the two Signal low bytes are at pos and pos+1, and the other one is at
    // pos+2.
    int signalAt = pos, otherAt = pos + signalFrames;
    for (Frame& f : frames)
        f.a = quint8(m_data[(f.b >> 5) == SignalCode ? signalAt++ : otherAt++]);
    pos += n;
    // Only the block's first time is checked against the previous block and the head's from-ms;
    // later times are built from deltas added to it.
    if (frames[0].timeMs < std::max(m_lastMs, m_head.fromMs)) {
        fault(QStringLiteral("the block's time %1 ms is before %2 ms")
                  .arg(frames[0].timeMs)
                  .arg(std::max(m_lastMs, m_head.fromMs)),
              at);
        return Need::Fault;
    }
    m_lastMs = frames.back().timeMs;
    m_framesParsed += n;
    m_block = std::move(frames);
    m_blockPos = 0;
    consume();
    return Need::Ok;
}

bool ChunkReader::next(Frame& frame) {
    // Loops until a block holds an unread frame, parsing records and unpacking as needed.
    while (m_blockPos >= m_block.size()) {
        if (!m_error.isEmpty() || m_cutShort)
            return false;
        if (m_endSeen) {
            // Nothing may follow the end record, and the gzip stream must check out.
            while (m_pos >= m_data.size() && fill()) {
            }
            if (m_pos < m_data.size())
                return fault(QStringLiteral("bytes after the end record"), m_dataOffset);
            // Damage and bytes after the trailer are faults. A stream that merely stops after the
            // end record just ends reading.
            if (m_z->problem.startsWith(QLatin1String("the gzip data is damaged")) ||
                m_z->problem.startsWith(QLatin1String("bytes follow")))
                return fault(m_z->problem, -1);
            return false;
        }
        const Need need = readRecord();
        if (need == Need::Fault)
            return false;
        // Unparsed bytes that cannot become a whole record are left out and reported in the cut
        // note.
        if (need == Need::More && !fill()) {
            // Nothing more will come: what is left is a block cut short.
            cut(QStringLiteral("no end record after %1 frames (%2; %3 bytes of a block left out)")
                    .arg(m_framesParsed)
                    .arg(m_z->problem.isEmpty() ? QStringLiteral("the gzip stream ends")
                                                : m_z->problem)
                    .arg(m_data.size() - m_pos));
            return false;
        }
    }
    frame = m_block[m_blockPos++];
    ++m_framesRead;
    return true;
}

// --- SetReader ----------------------------------------------------------------------------

bool SetReader::open(const QString& chunkPath) {
    m_paths.clear();
    m_cutNotes.clear();
    m_error.clear();
    const QFileInfo info(chunkPath);
    const QRegularExpressionMatch m = chunkName().match(info.fileName());
    if (!m.hasMatch()) {
        m_error = QStringLiteral("%1 is not a chunk of a compact capture "
                                 "(\"<stamp> Кадры NNNN.cap.gz\")")
                      .arg(info.fileName());
        return false;
    }
    m_start = m.captured(1);
    const int firstNumber = m.captured(2).toInt();
    QList<int> numbers;
    // Collects the numbers of files in the same folder with the same stamp, from the given chunk's
    // number up.
    for (const QString& name : info.absoluteDir().entryList(QDir::Files)) {
        const QRegularExpressionMatch other = chunkName().match(name);
        if (other.hasMatch() && other.captured(1) == m_start &&
            other.captured(2).toInt() >= firstNumber)
            numbers << other.captured(2).toInt();
    }
    std::sort(numbers.begin(), numbers.end());
    if (numbers.isEmpty() || numbers.first() != firstNumber) {
        m_error = QStringLiteral("cannot read %1: no such file").arg(chunkPath);
        return false;
    }
    // The numbers must run without gaps. With chunks 3, 4 and 6 found from 3, the reader fails
    // naming chunk 5.
    for (int i = 0; i < numbers.size(); ++i) {
        if (numbers[i] != firstNumber + i) {
            m_error = QStringLiteral("%1 is missing: the chunks of %2 go on with %3")
                          .arg(chunkFileName(m_start, firstNumber + i), m_start,
                               chunkFileName(m_start, numbers[i]));
            return false;
        }
        m_paths << info.absoluteDir().filePath(chunkFileName(m_start, numbers[i]));
    }
    return rewind();
}

bool SetReader::rewind() {
    m_lastMs = -1;
    m_cutNotes.clear();
    m_error.clear();
    return openChunk(0);
}

bool SetReader::openChunk(int index) {
    m_index = index;
    // Each chunk gets a fresh reader, which frees the previous one.
    m_reader = std::make_unique<ChunkReader>();
    if (!m_reader->open(m_paths[index])) {
        m_error = m_reader->error();
        return false;
    }
    const QString name = QFileInfo(m_paths[index]).fileName();
    const Head& head = m_reader->head();
    // The head's start and chunk number must agree with the file name.
    if (head.start != m_start) {
        m_error =
            QStringLiteral("%1 belongs to another observation (start %2)").arg(name, head.start);
        return false;
    }
    if (head.chunk != chunkName().match(name).captured(2).toInt()) {
        m_error = QStringLiteral("%1 says it is chunk %2").arg(name).arg(head.chunk);
        return false;
    }
    return true;
}

bool SetReader::next(Frame& frame) {
    if (!m_error.isEmpty() || !m_reader)
        return false;
    for (;;) {
        if (m_reader->next(frame)) {
            // Times must not go back across chunk boundaries either; m_lastMs carries over from
            // chunk to chunk.
            if (frame.timeMs < m_lastMs) {
                m_error = QStringLiteral("%1: frame time %2 ms is before %3 ms of the chunk before")
                              .arg(QFileInfo(m_paths[m_index]).fileName())
                              .arg(frame.timeMs)
                              .arg(m_lastMs);
                return false;
            }
            m_lastMs = frame.timeMs;
            return true;
        }
        if (!m_reader->error().isEmpty()) {
            m_error = m_reader->error();
            return false;
        }
        // A cut chunk does not stop the set. Its note is kept and reading goes on with the next
        // chunk.
        if (m_reader->cutShort())
            m_cutNotes << m_reader->cutNote();
        // Past the last chunk, next() returns false with an empty error.
        if (m_index + 1 >= m_paths.size())
            return false;
        if (!openChunk(m_index + 1))
            return false;
    }
}

} // namespace simcapture
