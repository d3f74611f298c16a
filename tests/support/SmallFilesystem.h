#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// A real, small file system of its own (tmpfs) for the lifetime of the object, which a test
// can fill to the last byte to see what the program does on a full disk. Mounting needs root;
// otherwise mounted() is false and skipReason() says why, for QSKIP.
class SmallFilesystem {
public:
    explicit SmallFilesystem(int kilobytes = 256) {
        if (geteuid() != 0) {
            m_skipReason = QStringLiteral("a full file system needs a tmpfs, mounted only as root");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0777";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                    options.constData()) != 0) {
            m_skipReason = QStringLiteral("tmpfs cannot be mounted here: ") +
                           QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~SmallFilesystem() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& skipReason() const { return m_skipReason; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Takes every free byte with a file of its own; false if the disk never said it was full.
    bool fill() {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        for (int i = 0; i < 1 << 20; ++i) {
            if (filler.write(block) != block.size())
                break;
        }
        // The last partial block, byte by byte.
        while (filler.write("x", 1) == 1) {
        }
        return errno == ENOSPC;
    }
    // Room again.
    void free() { QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return m_dir.filePath(QStringLiteral(".filler")); }

    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_skipReason;
};
