/*
 * Wraps zlib for gzip files. GzipWriter deflates bytes straight into a file, and optional sync
 * flushes make what was written so far decodable and push it to the disk; finish() adds the
 * trailer. GzipReader inflates a file back a piece at a time and tells a stream that ended
 * properly (finished) from one that just stops. Each class owns its z_stream through a Stream
 * struct that ends it only after a successful init.
 */
#include "capture/GzipStream.h"

#include "common/SafeSave.h"

#include <cerrno>
#include <zlib.h>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// deflateInit2's window bits: 15 for a 32 KB window, plus 16 for the gzip wrapper.
constexpr int GzipWindowBits = 15 + 16;
constexpr int MemoryLevel = 8;
constexpr int OutPiece = 16 * 1024;

// _commit and fsync ask the OS to write the file's data to the device, not just keep it in its
// cache.
bool syncToDisk(QFile& file) {
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

} // namespace

struct GzipWriter::Stream {
    z_stream z{};
    bool initialised = false;
    ~Stream() {
        if (initialised)
            deflateEnd(&z);
    }
};

GzipWriter::GzipWriter() = default;
GzipWriter::~GzipWriter() {
    // A writer destroyed before finish() leaves its file without a trailer.
    abandon();
}

// Unlike the chunk classes, each failure overwrites m_error. Closing the file makes later write()
// and finish() calls return false.
bool GzipWriter::fail(const QString& reason) {
    m_error = reason;
    m_z.reset();
    m_file.close();
    return false;
}

bool GzipWriter::open(const QString& path) {
    abandon();
    m_path = path;
    m_error.clear();
    m_written = 0;
    m_z = std::make_unique<Stream>();
    if (deflateInit2(&m_z->z, Level, Z_DEFLATED, GzipWindowBits, MemoryLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return fail(QStringLiteral("не хватает памяти для сжатия"));
    m_z->initialised = true;
    m_file.setFileName(path);
    // errno is cleared before each call, so ReasonText sees only what that call set.
    errno = 0;
    // Unbuffered sends each QFile write straight to the OS, so the sync that follows covers all of
    // it.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return fail(safesave::ReasonText(errno, m_file.error()));
    return true;
}

bool GzipWriter::deflateAll(QByteArrayView bytes, int flush) {
    z_stream& z = m_z->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    m_out.resize(OutPiece);
    int status = Z_OK;
    // Loops while deflate fills the whole 16 KB buffer, since more output may be waiting. With
    // Z_FINISH it loops until zlib reports the stream's end.
    do {
        z.next_out = reinterpret_cast<Bytef*>(m_out.data());
        z.avail_out = uInt(m_out.size());
        status = deflate(&z, flush);
        if (status == Z_STREAM_ERROR)
            return fail(QStringLiteral("ошибка сжатия"));
        const qint64 packed = m_out.size() - qint64(z.avail_out);
        errno = 0;
        if (packed > 0 && m_file.write(m_out.constData(), packed) != packed)
            return fail(safesave::ReasonText(errno, m_file.error()));
        m_written += packed;
    } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    return true;
}

bool GzipWriter::write(QByteArrayView bytes, bool sync) {
    if (!m_file.isOpen() || failed())
        return false;
    // Z_SYNC_FLUSH ends the pending output on a byte boundary, so a reader can decode everything
    // up to here even if the file later stops without its trailer.
    if (!deflateAll(bytes, sync ? Z_SYNC_FLUSH : Z_NO_FLUSH))
        return false;
    errno = 0;
    if (sync && !syncToDisk(m_file))
        return fail(safesave::ReasonText(errno, m_file.error()));
    return true;
}

bool GzipWriter::finish() {
    if (!m_file.isOpen() || failed())
        return false;
    if (!deflateAll({}, Z_FINISH))
        return false;
    errno = 0;
    if (!syncToDisk(m_file))
        return fail(safesave::ReasonText(errno, m_file.error()));
    m_z.reset();
    m_file.close();
    return true;
}

void GzipWriter::abandon() {
    m_z.reset();
    if (m_file.isOpen())
        m_file.close();
}

struct GzipReader::Stream {
    z_stream z{};
    bool initialised = false;
    ~Stream() {
        if (initialised)
            inflateEnd(&z);
    }
};

GzipReader::GzipReader() = default;
GzipReader::~GzipReader() = default;

bool GzipReader::open(const QString& path) {
    if (m_file.isOpen())
        m_file.close();
    m_z = std::make_unique<Stream>();
    m_atEnd = m_finished = false;
    m_packedRead = 0;
    m_error.clear();
    m_in.clear();
    if (inflateInit2(&m_z->z, GzipWindowBits) != Z_OK) {
        m_error = QStringLiteral("не хватает памяти для распаковки");
        return false;
    }
    m_z->initialised = true;
    m_file.setFileName(path);
    errno = 0;
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = safesave::ReasonText(errno, m_file.error());
        return false;
    }
    return true;
}

QByteArray GzipReader::read() {
    QByteArray out;
    if (m_atEnd || failed() || !m_z)
        return out;
    z_stream& z = m_z->z;
    out.resize(PieceBytes * 4);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // Fills up to four times PieceBytes of output. m_in is a member because z.next_in keeps
    // pointing into it between calls.
    while (z.avail_out > 0) {
        if (z.avail_in == 0) {
            m_in = m_file.read(PieceBytes);
            m_packedRead += m_in.size();
            // A file that runs out before Z_STREAM_END sets m_atEnd but not m_finished, which is
            // the mark of a cut chunk.
            if (m_in.isEmpty()) {
                // The stream ends here without its trailer: what was written before is whole.
                m_atEnd = true;
                break;
            }
            z.next_in = reinterpret_cast<Bytef*>(m_in.data());
            z.avail_in = uInt(m_in.size());
        }
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            m_atEnd = m_finished = true;
            // Only one gzip member is read; any bytes after its trailer, buffered or still in the
            // file, are an error.
            if (z.avail_in > 0 || !m_file.atEnd())
                m_error = QStringLiteral("данные после конца сжатого потока");
            break;
        }
        // No progress for lack of input, so the next pass reads more from the file.
        if (status == Z_BUF_ERROR && z.avail_in == 0)
            continue;
        if (status != Z_OK) {
            m_error = status == Z_DATA_ERROR ? QStringLiteral("сжатые данные повреждены")
                                             : QStringLiteral("ошибка распаковки");
            m_atEnd = true;
            break;
        }
    }
    out.resize(out.size() - qsizetype(z.avail_out));
    return out;
}
