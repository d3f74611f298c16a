#include "serial/SystemPort.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <cwchar>
#include <qt_windows.h>
#include <vector>
#endif

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace systemport {

#ifdef Q_OS_UNIX

QString resolveDevice(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

bool accessDenied(const QString& devicePath) {
    const QByteArray native = QFile::encodeName(devicePath);
    if (::faccessat(AT_FDCWD, native.constData(), R_OK | W_OK, AT_EACCESS) == 0)
        return false;
    return errno == EACCES || errno == EPERM;
}

qint64 driverOutputQueue(qintptr handle) {
    int queued = 0;
    if (handle < 0 || ::ioctl(int(handle), TIOCOUTQ, &queued) != 0 || queued < 0)
        return 0;
    return queued;
}

qint64 driverInputQueue(qintptr handle) {
    int received = 0;
    if (handle < 0 || ::ioctl(int(handle), FIONREAD, &received) != 0 || received < 0)
        return 0;
    return received;
}

bool acceptsBytesNow(qintptr handle) {
    pollfd pfd{int(handle), POLLOUT, 0};
    return handle >= 0 && ::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLOUT | POLLERR | POLLHUP));
}

bool setWakeThreshold(qintptr handle, int bytes) {
    termios settings{};
    if (::tcgetattr(int(handle), &settings) != 0)
        return false;
    settings.c_cc[VMIN] = cc_t(std::clamp(bytes, 1, 255));
    settings.c_cc[VTIME] = 0; // a timer would make every byte wake the reader again
    return ::tcsetattr(int(handle), TCSANOW, &settings) == 0;
}

QStringList dosComPortNames() {
    return {};
}

FlowControlProbe::FlowControlProbe(const QString& devicePath) {
    m_fd = ::open(QFile::encodeName(devicePath).constData(),
                  O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios settings{};
    if (m_fd >= 0 && ::tcgetattr(m_fd, &settings) == 0 && (settings.c_cflag & CRTSCTS))
        m_flowControl = QSerialPort::HardwareControl;
}

FlowControlProbe::~FlowControlProbe() {
    if (m_fd >= 0)
        ::close(m_fd);
}

#else

QString resolveDevice(const QString& path) {
    return path;
}

bool accessDenied(const QString&) {
    return false;
}

qint64 driverOutputQueue(qintptr) {
    return 0;
}

// Qt's Windows backend reads whatever arrives at once: nothing waits below a count there.
qint64 driverInputQueue(qintptr) {
    return 0;
}

// Qt's Windows backend writes with overlapped I/O: flush() never blocks there.
bool acceptsBytesNow(qintptr) {
    return true;
}

bool setWakeThreshold(qintptr, int) {
    return false;
}

QStringList dosComPortNames() {
    // The list of all DOS device names, each ended by a zero, the list by a second zero. It
    // grows with every drive and device; the buffer doubles until it fits.
    std::vector<wchar_t> names(16 * 1024);
    DWORD length = 0;
    while ((length = ::QueryDosDeviceW(nullptr, names.data(), DWORD(names.size()))) == 0) {
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || names.size() > (1u << 24))
            return {};
        names.resize(names.size() * 2);
    }
    QStringList ports;
    for (const wchar_t* name = names.data(); *name && name < names.data() + length;
         name += wcslen(name) + 1) {
        const QString text = QString::fromWCharArray(name);
        if (text.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
            ports << text.toUpper();
    }
    return ports;
}

FlowControlProbe::FlowControlProbe(const QString&) {}

FlowControlProbe::~FlowControlProbe() = default;

#endif

} // namespace systemport
