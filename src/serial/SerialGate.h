#pragma once

#include "serial/PortCatalog.h"

#include <QObject>
#include <QSerialPort>
#include <QString>

// The one serial port of the detector link: opened by COM number with 8N1 line settings,
// read without ever waiting, written without ever blocking the calling thread.
//
// Bytes arrive through the event loop (the poll timer runs in it) and wait in the port's
// buffer until read() takes them. A port that fails while open (USB adapter unplugged, the
// other side of a pseudo-terminal closed) is closed at once and closedByError() says why;
// the link supervision then reopens it through the port list.
class SerialGate : public QObject {
    Q_OBJECT

public:
    enum class OpenFailure { None, Absent, Busy, NoPermission, Other };

    // write() accepts a new frame only while at most this many earlier bytes wait for the
    // line: 64 bytes take about 11 ms at 57600 baud, while the send step puts out one 3-byte
    // command per received frame. More means the line is stalled, and queueing further would
    // only make stale commands arrive late.
    static constexpr qint64 kWriteBacklogLimit = 64;
    static constexpr int kDefaultBaudRate = 57600;
    // readWaitingBytes() takes at most this many reads of what the system holds.
    static constexpr int kMaxWaitingReads = 8;
    // The wake threshold that wakes the program for no received byte.
    static constexpr int kNoWake = 0;

    explicit SerialGate(QObject* parent = nullptr);
    explicit SerialGate(PortCatalog catalog, QObject* parent = nullptr);
    ~SerialGate() override;

    SerialGate(const SerialGate&) = delete;
    SerialGate& operator=(const SerialGate&) = delete;

    // The number -> device mapping used by open(); the owner sets the [Ports] overrides here.
    PortCatalog& catalog() { return m_catalog; }
    const PortCatalog& catalog() const { return m_catalog; }

    // Closes whatever was open, then opens COM<portNumber> as the catalog maps it.
    bool open(int portNumber, int baudRate = kDefaultBaudRate);
    // Closes whatever was open, then opens the device (a symlink is followed) exclusively at
    // baudRate 8N1. Flow control and the DTR/RTS lines stay as the system had them, except
    // that XON/XOFF is always off: the frames are binary and carry those byte values.
    bool openDevice(const QString& devicePath, int baudRate = kDefaultBaudRate);
    // Closing a closed gate does nothing.
    void close();
    bool isOpen() const { return m_open; }

    // The bytes already received, at most count; 0 when none, when closed, when buffer is
    // null or count < 1.
    qint64 read(char* buffer, qint64 count);
    // Queues the whole buffer and hands to the system what it takes right away. Returns count,
    // or 0 when closed, on a null buffer or count < 1, or when more than kWriteBacklogLimit
    // bytes are still waiting (a frame is never accepted in part).
    qint64 write(const char* buffer, qint64 count);
    // Received bytes waiting to be read.
    qint64 bytesAvailable() const;
    // Received bytes not read yet, also those the system still holds below the wake threshold.
    qint64 bytesWaiting() const;
    // Brings what the system holds below the wake threshold into the port's buffer at once
    // (readyRead follows before this returns), so that nothing received is left unread when
    // the port closes. The threshold is 1 afterwards.
    void readWaitingBytes();
    // Wake the event loop for received bytes only once this many (1..255) are waiting, where
    // the system counts them (a Unix terminal; elsewhere every arrival wakes it). Kept for
    // the next open. Bytes below the count wait in the driver, not lost.
    // kNoWake (where canHoldReceivedBytes()): no received byte wakes it (the port stops
    // taking bytes from the system once one is in its buffer); they wait in the driver until
    // takeHeldBytes() or readWaitingBytes() brings them in, or a count is set again.
    void setWakeThreshold(int bytes);
    // Whether the system can hold received bytes back and say how many (a Unix terminal):
    // elsewhere kNoWake is taken as 1, every arrival waking the program.
    static bool canHoldReceivedBytes();
    // While no byte wakes the program (kNoWake): brings what the system holds into the port's
    // buffer at once (readyRead follows before this returns), and the port goes on holding
    // bytes back. Does nothing otherwise.
    void takeHeldBytes();
    int wakeThreshold() const { return m_wakeThreshold; }

    // Path given to the last open attempt (before following symlinks).
    const QString& devicePath() const { return m_devicePath; }
    // Why the last open attempt failed; None after a successful open.
    OpenFailure openFailure() const { return m_openFailure; }
    // The same as a Russian text for the window; empty after a successful open.
    const QString& openFailureText() const { return m_openFailureText; }
    // Why the port was last closed by an error; cleared by the next open attempt.
    const QString& closeReason() const { return m_closeReason; }

    static QString describe(OpenFailure failure);

signals:
    // New bytes have been received.
    void readyRead();
    // The open port failed and has been closed; reason is a Russian text for the log.
    void closedByError(const QString& reason);

private:
    bool failOpen(OpenFailure failure, QSerialPort::SerialPortError error = QSerialPort::NoError);
    void onPortError(QSerialPort::SerialPortError error);
    qint64 bytesWaitingForLine() const;
    // Reads what the system holds into the port's buffer, as far as it reports it readable.
    void readFromSystem();
    // How the port takes bytes from the system for the current wake threshold.
    void applyWakeThreshold();

    PortCatalog m_catalog;
    QSerialPort m_port;
    bool m_open = false;
    QString m_devicePath;
    OpenFailure m_openFailure = OpenFailure::None;
    QString m_openFailureText;
    QString m_closeReason;
    int m_wakeThreshold = 1;
};
