#include "serial/DeviceFolderWatch.h"

#include <QFile>
#include <utility>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#ifdef Q_OS_LINUX

namespace {

// Entries made, removed or renamed; udev replaces a link by renaming a new one over it. A
// node's own reads, writes and permissions do not change the list.
constexpr uint32_t kListChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

} // namespace

DeviceFolderWatch::DeviceFolderWatch(QString devRoot)
    : m_devRoot(std::move(devRoot)), m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

DeviceFolderWatch::~DeviceFolderWatch() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DeviceFolderWatch::changedSinceAsked() {
    if (m_fd < 0)
        return true;
    bool changed = !m_watching;
    // Every event (an overflow of the queue included) means "changed"; their details do not
    // matter, since the whole list is read again.
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, events, sizeof events);
        if (n > 0) {
            changed = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    // A link folder made since is watched from now on (an existing watch is kept as it is).
    if (changed)
        m_watching = watch();
    return changed;
}

bool DeviceFolderWatch::watch() {
    const QByteArray root = QFile::encodeName(m_devRoot);
    if (inotify_add_watch(m_fd, root.constData(), kListChanges) < 0)
        return false;
    // The link folders come and go with the adapters; /dev, then /dev/serial, tell when.
    for (const char* folder : {"/serial", "/serial/by-id", "/serial/by-path"})
        inotify_add_watch(m_fd, (root + folder).constData(), kListChanges);
    return true;
}

#else

DeviceFolderWatch::DeviceFolderWatch(QString devRoot) : m_devRoot(std::move(devRoot)) {}

DeviceFolderWatch::~DeviceFolderWatch() = default;

bool DeviceFolderWatch::changedSinceAsked() {
    return true;
}

bool DeviceFolderWatch::watch() {
    return false;
}

#endif
