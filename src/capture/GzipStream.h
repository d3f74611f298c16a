#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <memory>

// A gzip file written as it grows: every write() compresses and, with `sync`, ends with a
// deflate sync flush, writes what is packed to the file and syncs it to the disk, so that
// everything written so far unpacks even if the program or the machine stops right after.
// finish() writes the gzip trailer (CRC-32 and length). The first failure gives the file up;
// failed() and error() say why, in Russian.
class GzipWriter {
public:
    static constexpr int Level = 6;

    GzipWriter();
    ~GzipWriter();
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    // Creates the file (an existing one is replaced).
    bool open(const QString& path);
    bool write(QByteArrayView bytes, bool sync);
    bool finish();
    // Closes without the trailer (the file stays as a stream cut short).
    void abandon();

    bool isOpen() const { return m_file.isOpen(); }
    const QString& path() const { return m_path; }
    // Packed bytes written to the file so far.
    qint64 bytesWritten() const { return m_written; }
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private:
    bool deflateAll(QByteArrayView bytes, int flush);
    bool fail(const QString& reason);

    struct Stream;
    std::unique_ptr<Stream> m_z;
    QFile m_file;
    QString m_path;
    QByteArray m_out;
    qint64 m_written = 0;
    QString m_error;
};

// Reads a gzip file piece by piece without holding it whole. A stream that ends without its
// trailer (the writer stopped) is not an error: atEnd() and finished() tell the two apart.
class GzipReader {
public:
    static constexpr qint64 PieceBytes = 64 * 1024;

    GzipReader();
    ~GzipReader();
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;

    bool open(const QString& path);
    // The next unpacked piece (empty at the end or on a failure).
    QByteArray read();

    bool atEnd() const { return m_atEnd; }
    // The trailer was read and its CRC-32 and length matched.
    bool finished() const { return m_finished; }
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    qint64 packedBytesRead() const { return m_packedRead; }

private:
    struct Stream;
    std::unique_ptr<Stream> m_z;
    QFile m_file;
    QByteArray m_in;
    qint64 m_packedRead = 0;
    bool m_atEnd = false;
    bool m_finished = false;
    QString m_error;
};
