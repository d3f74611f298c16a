/*
 * Exercises SerialGate over pseudo-terminal pairs from PtyPair, where the slave end acts as the
 * serial device and the master end plays the far side of the line. Ports are reached either by
 * number, after catalog overrides map numbers to slave paths, or by path through openDevice. The
 * tests cover reading and writing, the wake threshold (VMIN), the line settings forced on open,
 * argument guards, each open failure kind and its text, hang-up handling and a backed-up line.
 * Each test builds its own pty and gate, so no state carries between tests. QTRY macros and waits
 * turn the event loop so the gate's notifiers can move data.
 */
#include "serial/SerialGate.h"
#include "serial/SystemPort.h"

#include "PtyPair.h"

#include <QtTest>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Port number that the overrides map to the pty slave; any number works as long as the override
// and the open call use the same one.
constexpr int kPtyPort = 7;

// Data rows keep OpenFailure in an int column; this casts it back so it compares against the
// gate's enum.
SerialGate::OpenFailure failureOf(int value) {
    return static_cast<SerialGate::OpenFailure>(value);
}

// Builds 256 bytes, 0 through 255 in order, so every byte value, control characters included,
// appears exactly once.
QByteArray allByteValues() {
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes;
}

// A single read of up to 512 bytes; callers send at most 256, so one call takes everything the
// gate holds.
QByteArray readAll(SerialGate& gate) {
    char buffer[512];
    const qint64 n = gate.read(buffer, sizeof buffer);
    return QByteArray(buffer, int(n));
}

// Runs the code as another user when the test runs as root, whom file permissions never stop.
class EffectiveUser {
public:
    // Saves the current effective uid before switching so the destructor can restore it; if
    // seteuid fails, switched() stays false and the destructor does nothing.
    explicit EffectiveUser(uid_t uid) : m_saved(::geteuid()) { m_switched = ::seteuid(uid) == 0; }
    ~EffectiveUser() {
        if (m_switched)
            (void)::seteuid(m_saved);
    }
    bool switched() const { return m_switched; }

private:
    uid_t m_saved;
    bool m_switched = false;
};

// Counts socket notifier activations: a port that keeps reporting errors shows up here.
class SocketActivityCounter : public QObject {
public:
    int count = 0;

protected:
    // Counts SockAct events for any watched object and never swallows them, because the base
    // eventFilter returns false.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::SockAct)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestSerialGate : public QObject {
    Q_OBJECT

private slots:
    // After opening by number, the gate must report the slave path, return 0 while nothing has
    // arrived, and raise readyRead once data comes in.
    void readsOnlyWhatHasArrived() {
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialGate gate;
        gate.catalog().setOverrides({{kPtyPort, pty.slavePath()}});
        QSignalSpy arrived(&gate, &SerialGate::readyRead);

        QVERIFY2(gate.open(kPtyPort), qPrintable(gate.openFailureText()));
        QVERIFY(gate.isOpen());
        QCOMPARE(gate.openFailure(), SerialGate::OpenFailure::None);
        QCOMPARE(gate.devicePath(), pty.slavePath());

        char buffer[100];
        // Nothing has been sent yet, so read must return 0 at once rather than wait.
        QCOMPARE(gate.read(buffer, 100), 0);

        QVERIFY(pty.send(QByteArray("\x00\x21\x05\x26\x00", 5)));
        // QTRY_COMPARE turns the event loop until its timeout, which lets the gate pick up the
        // bytes.
        QTRY_COMPARE(gate.bytesAvailable(), 5);
        QVERIFY(arrived.count() >= 1);
        QCOMPARE(gate.read(buffer, 100), 5);
        QCOMPARE(QByteArray(buffer, 5), QByteArray("\x00\x21\x05\x26\x00", 5));
        QCOMPARE(gate.read(buffer, 100), 0);

        // A short read leaves the rest for the next one.
        QVERIFY(pty.send("0123456789"));
        QTRY_COMPARE(gate.bytesAvailable(), 10);
        // Asks for 4 of the 10 bytes; the next call asks for 100 but gets only the 6 that are
        // left.
        QCOMPARE(gate.read(buffer, 4), 4);
        QCOMPARE(gate.read(buffer + 4, 100), 6);
        QCOMPARE(QByteArray(buffer, 10), QByteArray("0123456789"));
    }

    // The port wakes its reader only once the count asked for has arrived.
    void wakeThreshold_data() {
        // threshold is passed to setWakeThreshold, bytes is how many the master sends, and
        // readable is whether poll must report POLLIN.
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("readable");
        QTest::newRow("every byte") << 1 << 1 << true;
        QTest::newRow("one short") << 4 << 3 << false;
        QTest::newRow("reached") << 4 << 4 << true;
        QTest::newRow("the most the program asks, one short") << 64 << 63 << false;
        QTest::newRow("the most the program asks") << 64 << 64 << true;
        // A c_cc slot is a cc_t and holds at most 255, so this row expects a threshold of 1000 to
        // wake once 255 bytes are waiting.
        QTest::newRow("beyond what the port counts") << 1000 << 255 << true;
        // Zero must act like 1, so a single byte already wakes poll.
        QTest::newRow("none asked is every byte") << 0 << 1 << true;
    }

    void wakeThreshold() {
        QFETCH(int, threshold);
        QFETCH(int, bytes);
        QFETCH(bool, readable);
        PtyPair pty;
        QVERIFY(pty.isValid());
        // Opens the slave without SerialGate so that systemport::setWakeThreshold is tested alone;
        // O_NONBLOCK lets the drain loop below end on EAGAIN instead of blocking.
        const int fd = ::open(pty.slavePath().toLocal8Bit().constData(),
                              O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QVERIFY(systemport::setWakeThreshold(fd, threshold));
        QVERIFY(pty.send(QByteArray(bytes, 'x')));
        // The bytes have reached the reader's side (the terminal moves them there on its own).
        int waiting = 0;
        // Waits until FIONREAD reports all the bytes queued, so the poll check below cannot race
        // the terminal's transfer.
        QTRY_VERIFY((::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == bytes));
        pollfd pfd{fd, POLLIN, 0};
        // A timeout of 0 makes poll a pure check; a result of 1 means the one descriptor is
        // readable.
        QCOMPARE(::poll(&pfd, 1, 0) == 1, readable);
        // Nothing is lost below the count: reads take what is there (in pieces of the
        // terminal's own size).
        qint64 taken = 0;
        char buffer[256];
        // Ends when read returns 0, or -1 with EAGAIN once the queue is empty.
        for (ssize_t n = 0; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            taken += n;
        QCOMPARE(taken, qint64(bytes));
        ::close(fd);
    }

    void bytesBelowTheWakeThresholdAreNotLost() {
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialGate gate;
        // Set before the open; the VMIN check that follows requires the gate to apply the stored
        // value while opening.
        gate.setWakeThreshold(64); // kept for the open
        QVERIFY2(gate.openDevice(pty.slavePath()), qPrintable(gate.openFailureText()));
        QCOMPARE(pty.slaveSettings().c_cc[VMIN], cc_t(64));
        // Ten bytes is below the threshold of 64, so they stay in the driver and do not wake the
        // gate.
        QVERIFY(pty.send("0123456789"));
        // Asking for every byte again lets them in.
        gate.setWakeThreshold(1);
        // On an open gate the new threshold must reach VMIN at once, after which the 10 queued
        // bytes get through.
        QCOMPARE(pty.slaveSettings().c_cc[VMIN], cc_t(1));
        QTRY_COMPARE(gate.bytesAvailable(), 10);
        QCOMPARE(readAll(gate), QByteArray("0123456789"));
    }

    void writeReachesTheLineWithoutTheEventLoop() {
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialGate gate;
        QVERIFY2(gate.openDevice(pty.slavePath()), qPrintable(gate.openFailureText()));

        // No event loop turn between write() and the check: the bytes went out at once.
        QCOMPARE(gate.write("\xA1\x0F\xB0", 3), 3);
        QCOMPARE(pty.receive(3), QByteArray("\xA1\x0F\xB0", 3));
    }

    void binaryBytesPassUnchanged() {
        // XON/XOFF, CR/LF and the other control bytes are ordinary frame bytes.
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialGate gate;
        QVERIFY2(gate.openDevice(pty.slavePath()), qPrintable(gate.openFailureText()));
        const QByteArray bytes = allByteValues();

        // Round trip in both directions; any input or output translation left on, such as IXON or
        // ICRNL, would alter or drop bytes and fail these comparisons.
        QCOMPARE(gate.write(bytes.constData(), bytes.size()), bytes.size());
        QCOMPARE(pty.receive(bytes.size()), bytes);

        QVERIFY(pty.send(bytes));
        QTRY_COMPARE(gate.bytesAvailable(), bytes.size());
        QCOMPARE(readAll(gate), bytes);
    }

    void guards_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("nullBuffer");
        QTest::addColumn<int>("count");

        // Closed gate with a valid buffer and count 3; the other rows are open gates with one bad
        // argument each.
        QTest::newRow("closed gate") << false << false << 3;
        QTest::newRow("null buffer") << true << true << 3;
        QTest::newRow("count 0") << true << false << 0;
        QTest::newRow("negative count") << true << false << -1;
    }

    // In every row, write and read must both return 0 without touching the buffer or the line.
    void guards() {
        QFETCH(bool, open);
        QFETCH(bool, nullBuffer);
        QFETCH(int, count);

        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialGate gate;
        if (open)
            QVERIFY2(gate.openDevice(pty.slavePath()), qPrintable(gate.openFailureText()));
        // Sent even to a closed gate, so the final check shows that a closed gate reports 0 bytes
        // available.
        QVERIFY(pty.send("abc"));
        if (open)
            QTRY_COMPARE(gate.bytesAvailable(), 3);

        // The sentinel at buffer[0] shows that read copied nothing in.
        char buffer[8] = {'x', 'y', 'z'};
        char* target = nullBuffer ? nullptr : buffer;
        QCOMPARE(gate.write(target, count), 0);
        QCOMPARE(gate.read(target, count), 0);
        QCOMPARE(buffer[0], 'x');
        // Nothing was sent and nothing received was consumed.
        QCOMPARE(pty.receive(1, 50), QByteArray());
        QCOMPARE(gate.bytesAvailable(), open ? 3 : 0);
    }

    void lineSettings_data() {
        QTest::addColumn<bool>("hardwareFlowBefore");
        QTest::newRow("no hardware flow control") << false;
        QTest::newRow("hardware flow control kept") << true;
    }

    // Starts from leftover settings and checks that open forces 57600 baud, 8 data bits, no
    // parity, one stop bit and no XON/XOFF, while CRTSCTS keeps its earlier state.
    void lineSettings() {
        QFETCH(bool, hardwareFlowBefore);

        PtyPair pty;
        QVERIFY(pty.isValid());
        termios before = pty.slaveSettings();
        // Settings another program may have left: 7E2 at 9600 with XON/XOFF.
        cfsetispeed(&before, B9600);
        cfsetospeed(&before, B9600);
        // CSIZE is cleared first because the size bits form a field, not independent flags.
        before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
        before.c_iflag |= IXON | IXOFF;
        if (hardwareFlowBefore)
            before.c_cflag |= CRTSCTS;
        else
            before.c_cflag &= ~CRTSCTS;
        // Set through the master; the test relies on the slave reporting the same settings when
        // they are read back.
        QCOMPARE(tcsetattr(pty.masterFd(), TCSANOW, &before), 0);

        SerialGate gate;
        QVERIFY2(gate.openDevice(pty.slavePath()), qPrintable(gate.openFailureText()));
        const termios after = pty.slaveSettings();
        QCOMPARE(cfgetospeed(&after), speed_t(B57600));
        QCOMPARE(cfgetispeed(&after), speed_t(B57600));
        QCOMPARE(after.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(after.c_cflag & PARENB, tcflag_t(0));
        QCOMPARE(after.c_cflag & CSTOPB, tcflag_t(0));
        QCOMPARE(after.c_iflag & (IXON | IXOFF), tcflag_t(0));
        QCOMPARE((after.c_cflag & CRTSCTS) != 0, hardwareFlowBefore);
    }

    // Reopening the same number must succeed, and switching to port 2 must release port 1, so
    // another gate can then take the first pty but not the second.
    void reopenReleasesThePreviousPort() {
        PtyPair first;
        PtyPair second;
        QVERIFY(first.isValid() && second.isValid());
        SerialGate gate;
        gate.catalog().setOverrides({{1, first.slavePath()}, {2, second.slavePath()}});

        QVERIFY2(gate.open(1), qPrintable(gate.openFailureText()));
        QVERIFY2(gate.open(1),
                 qPrintable(gate.openFailureText())); // the port this gate already holds
        QVERIFY2(gate.open(2), qPrintable(gate.openFailureText()));
        QCOMPARE(gate.devicePath(), second.slavePath());

        SerialGate other;
        QVERIFY2(other.openDevice(first.slavePath()), qPrintable(other.openFailureText()));
        // Refused because the first gate now holds the second pty.
        QVERIFY(!other.openDevice(second.slavePath()));

        // The gate talks to the second port only.
        QCOMPARE(gate.write("ok", 2), 2);
        QCOMPARE(second.receive(2), QByteArray("ok"));
        QCOMPARE(first.receive(1, 50), QByteArray());
    }

    void openFailures_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("failure");

        // The "number 0" row has no override at all, while port 9 is overridden to a path that
        // does not exist; all the rows except the plain file expect Absent.
        QTest::newRow("missing device") << "missing" << int(SerialGate::OpenFailure::Absent);
        QTest::newRow("dangling symlink") << "dangling" << int(SerialGate::OpenFailure::Absent);
        QTest::newRow("number without a device")
            << "number 0" << int(SerialGate::OpenFailure::Absent);
        QTest::newRow("configured port not there")
            << "number 9" << int(SerialGate::OpenFailure::Absent);
        QTest::newRow("not a terminal") << "regular file" << int(SerialGate::OpenFailure::Other);
    }

    void openFailures() {
        QFETCH(QString, kind);
        QFETCH(int, failure);

        // missing names a file never created inside the temporary directory, so nothing is found
        // at that path.
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("ttyUSB9"));
        SerialGate gate;
        gate.catalog().setOverrides({{9, missing}});
        bool opened = true;
        if (kind == QLatin1String("missing")) {
            opened = gate.openDevice(missing);
        } else if (kind == QLatin1String("dangling")) {
            const QString link = dir.filePath(QStringLiteral("detector"));
            // The link points at missing, so it dangles; the gate must still report Absent rather
            // than Other.
            QVERIFY(QFile::link(missing, link));
            opened = gate.openDevice(link);
        } else if (kind == QLatin1String("number 0")) {
            opened = gate.open(0);
        } else if (kind == QLatin1String("number 9")) {
            opened = gate.open(9);
        } else {
            // An empty regular file opens as a file but is not a terminal, and the gate must class
            // it as Other.
            QFile file(dir.filePath(QStringLiteral("plain")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            opened = gate.openDevice(file.fileName());
        }

        QVERIFY(!opened);
        QVERIFY(!gate.isOpen());
        QCOMPARE(gate.openFailure(), failureOf(failure));
        // openFailureText must begin with the text from describe() for the same kind; the
        // plain-file row checks the full text, which adds detail after it.
        QVERIFY(gate.openFailureText().startsWith(SerialGate::describe(failureOf(failure))));
        if (kind == QLatin1String("regular file"))
            QCOMPARE(gate.openFailureText(),
                     QStringLiteral("не удалось открыть порт: устройство не является "
                                    "последовательным портом"));
        // A failed open must leave read and write returning 0.
        char buffer[4] = {};
        QCOMPARE(gate.read(buffer, 4), 0);
        QCOMPARE(gate.write(buffer, 4), 0);
    }

    void failureTexts() {
        // describe(None) is empty, so an empty text stands for no failure.
        QCOMPARE(SerialGate::describe(SerialGate::OpenFailure::None), QString());
        QCOMPARE(SerialGate::describe(SerialGate::OpenFailure::Absent),
                 QStringLiteral("порт отсутствует"));
        QCOMPARE(SerialGate::describe(SerialGate::OpenFailure::Busy),
                 QStringLiteral("порт занят другой программой"));
        QCOMPARE(SerialGate::describe(SerialGate::OpenFailure::NoPermission),
                 QStringLiteral("нет прав доступа: добавьте пользователя в группу dialout"));
    }

    // The holder opens through a symlink; a second gate must get Busy through both the real path
    // and the link.
    void busyWhileAnotherGateHoldsIt() {
        PtyPair pty;
        QVERIFY(pty.isValid());
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("detector"));
        QVERIFY(QFile::link(pty.slavePath(), link));

        SerialGate holder;
        QVERIFY2(holder.openDevice(link), qPrintable(holder.openFailureText()));

        // Under its own name and through the link alike.
        for (const QString& path : {pty.slavePath(), link}) {
            SerialGate second;
            QVERIFY(!second.openDevice(path));
            QCOMPARE(second.openFailure(), SerialGate::OpenFailure::Busy);
            QCOMPARE(second.openFailureText(), QStringLiteral("порт занят другой программой"));
        }

        // The failed attempts did not disturb the holder.
        QVERIFY(holder.isOpen());
        QCOMPARE(holder.write("x", 1), 1);
        QCOMPARE(pty.receive(1), QByteArray("x"));
    }

    void noPermission() {
        PtyPair pty;
        QVERIFY(pty.isValid());
        const QByteArray device = QFile::encodeName(pty.slavePath());
        // Mode 0 clears every permission bit on the slave device node.
        QCOMPARE(::chmod(device.constData(), 0), 0);

        SerialGate gate;
        bool opened = true;
        {
            // Root passes every permission check; look at the device as user "nobody".
            EffectiveUser nobody(::geteuid() == 0 ? 65534 : ::geteuid());
            if (!nobody.switched())
                QSKIP("cannot change the effective user");
            // Opened inside the block, so the effective uid is restored as soon as the block ends,
            // whether it runs to the end or returns early through QSKIP.
            opened = gate.openDevice(pty.slavePath());
        }
        QVERIFY(!opened);
        QCOMPARE(gate.openFailure(), SerialGate::OpenFailure::NoPermission);
        QVERIFY(gate.openFailureText().contains(QStringLiteral("dialout")));
    }

    void hangUpClosesOnceAndQuietly() {
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialGate gate;
        QVERIFY2(gate.openDevice(pty.slavePath()), qPrintable(gate.openFailureText()));
        QSignalSpy closed(&gate, &SerialGate::closedByError);
        QVERIFY(pty.send(QByteArray("\x00\x21\x05\x26", 4)));
        QTRY_COMPARE(gate.bytesAvailable(), 4);

        pty.closeMaster(); // the simulator quits, or the adapter is pulled
        // closedByError carries the reason as its first argument, compared with closeReason below;
        // the wait allows up to 10 s.
        QVERIFY(closed.wait(10000));
        QVERIFY(!gate.isOpen());
        QVERIFY(!gate.closeReason().isEmpty());
        QCOMPARE(closed.at(0).at(0).toString(), gate.closeReason());
        char buffer[8];
        QCOMPARE(gate.read(buffer, 8), 0);
        QCOMPARE(gate.write(buffer, 8), 0);

        // Once closed, the dead port no longer wakes the event loop.
        SocketActivityCounter activity;
        // Installed on the application, the filter sees socket notifier events for every object.
        // Fewer than 5 in 300 ms means the closed port's notifier has stopped firing on the
        // hung-up descriptor.
        QCoreApplication::instance()->installEventFilter(&activity);
        QTest::qWait(300);
        QCoreApplication::instance()->removeEventFilter(&activity);
        QVERIFY2(activity.count < 5, qPrintable(QString::number(activity.count)));
        // Exactly one signal, even though the dead descriptor kept reporting errors before the
        // close.
        QCOMPARE(closed.count(), 1);

        // The next open attempt reports the port as unusable instead of opening a dead line.
        QVERIFY(!gate.openDevice(pty.slavePath()));
        // A new open attempt clears the earlier close reason, even when it fails.
        QVERIFY(gate.closeReason().isEmpty());
    }

    void writeRefusesWhileTheLineIsBackedUp() {
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialGate gate;
        QVERIFY2(gate.openDevice(pty.slavePath()), qPrintable(gate.openFailureText()));

        // Nobody reads the other side: the driver buffer fills, then the gate's own queue.
        QByteArray sent;
        bool refused = false;
        for (int frame = 0; frame < 100000 && !refused; ++frame) {
            // Frames are 8-digit zero-padded counters (frame 42 gives "00000042"), so any loss or
            // reordering shows in the final comparison.
            const QByteArray bytes = QByteArray::number(frame).rightJustified(8, '0');
            // Only a write that takes the whole frame counts; a short or zero result ends the loop
            // and adds nothing to sent.
            if (gate.write(bytes.constData(), bytes.size()) == bytes.size())
                sent += bytes;
            else
                refused = true;
        }
        QVERIFY(refused);
        QVERIFY2(gate.isOpen(), qPrintable(gate.closeReason())); // a full buffer is no error

        // Reading the other side lets everything accepted go out, in order.
        QByteArray received;
        QElapsedTimer timer;
        timer.start();
        // Drains the master while letting the gate flush its own queue through the event loop, for
        // at most 10 s.
        while (received.size() < sent.size() && timer.elapsed() < 10000) {
            received += pty.drain();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QCOMPARE(received.size(), sent.size());
        QVERIFY(received == sent);

        // Once the line has drained, the gate accepts writes again.
        QCOMPARE(gate.write("again", 5), 5);
        QCOMPARE(pty.receive(5), QByteArray("again"));
    }
};

// Runs the tests under a QCoreApplication without a GUI, which the event filter and the socket
// notifier events need.
QTEST_GUILESS_MAIN(TestSerialGate)
#include "tst_serial_gate.moc"
