#include "RecordingView.h"
#include "TelemetryFrames.h"
#include "common/Clock.h"
#include "connection/MemoryChannel.h"
#include "connection/PollCycle.h"
#include "connection/PollScheduler.h"
#include "connection/ReceivePace.h"

#include <QElapsedTimer>
#include <QtTest>

class PollSchedulerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void idleWakesOnlyForSupervision();
    void bytesAreHandledAtOnceAndBurstsDrained();
    void ticksDoNotNest();
    void wakeThresholdFollowsTheRate_data();
    void wakeThresholdFollowsTheRate();
    void readsInPacesAndAtOnceForACommand();
    void aCommandWaitsForTelemetryThatCameAfterIt();
    void telemetryFromBeforeACommandDoesNotConfirmIt();
};

void PollSchedulerTest::idleWakesOnlyForSupervision() {
    MemoryChannel channel;
    RecordingView view;
    PollCycle cycle(channel, SystemClock::instance(), view);
    PollScheduler scheduler(cycle, channel);
    QElapsedTimer sinceStart;
    qint64 firstReselectMs = -1;
    view.onReselect = [&] {
        if (firstReselectMs < 0)
            firstReselectMs = sinceStart.elapsed();
    };
    sinceStart.start();
    scheduler.start();
    QVERIFY(QTest::qWaitFor([&] { return view.count("ReselectPort") >= 2; }, 4000));
    // Nobody answers: a new attempt every 1.2 s, each on time, with no ticks in between.
    QVERIFY2(firstReselectMs >= 1200, qPrintable(QString::number(firstReselectMs)));
    QVERIFY(scheduler.tickCount() <= 4);
    scheduler.stop();
}

void PollSchedulerTest::bytesAreHandledAtOnceAndBurstsDrained() {
    MemoryChannel channel;
    RecordingView view;
    PollCycle cycle(channel, SystemClock::instance(), view);
    PollScheduler scheduler(cycle, channel);
    scheduler.start();
    QByteArray burst;
    for (int i = 0; i < 2000; ++i)
        burst += telemetryFrame(1, unsigned(i));
    channel.push(burst);
    scheduler.onBytesArrived();
    // Far more than one read's worth: the rest is taken without waiting for new bytes.
    QVERIFY(QTest::qWaitFor([&] { return channel.bytesAvailable() == 0; }, 1000));
    QCOMPARE(view.count("ShowSignal"), 2000);
}

namespace {
// A reaction that runs a nested event loop, as an error box does.
class PumpingView : public RecordingView {
public:
    PollScheduler* scheduler = nullptr;
    int depth = 0;
    int deepest = 0;
    void ShowSignal(const LineMoment& at) override {
        ++depth;
        deepest = std::max(deepest, depth);
        scheduler->onBytesArrived(); // another request arrives while this tick runs
        QCoreApplication::processEvents();
        --depth;
        RecordingView::ShowSignal(at);
    }
};
} // namespace

void PollSchedulerTest::ticksDoNotNest() {
    MemoryChannel channel;
    channel.setReadLimit(4);
    PumpingView view;
    PollCycle cycle(channel, SystemClock::instance(), view);
    PollScheduler scheduler(cycle, channel);
    view.scheduler = &scheduler;
    scheduler.start();
    channel.push(telemetryFrame(1, 1) + telemetryFrame(1, 2) + telemetryFrame(1, 3));
    scheduler.onBytesArrived();
    QVERIFY(QTest::qWaitFor([&] { return view.count("ShowSignal") == 3; }, 1000));
    QCOMPARE(view.deepest, 1);
}

void PollSchedulerTest::wakeThresholdFollowsTheRate_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<bool>("commandWaiting");
    QTest::addColumn<int>("expected");
    // 57600 baud brings 5760 bytes a second: 1440 over 250 ms, 115 in a 20-ms pace.
    QTest::newRow("full line rate") << qint64(1440) << qint64(250) << false << 64;
    QTest::newRow("a command waits") << qint64(1440) << qint64(250) << true << 1;
    QTest::newRow("slow detector") << qint64(100) << qint64(250) << false << 8;
    QTest::newRow("half the line rate") << qint64(720) << qint64(250) << false << 57;
    QTest::newRow("a trickle") << qint64(20) << qint64(250) << false << 1;
    QTest::newRow("silence") << qint64(0) << qint64(250) << false << 1;
    QTest::newRow("no time measured") << qint64(1440) << qint64(0) << false << 1;
}

void PollSchedulerTest::wakeThresholdFollowsTheRate() {
    QFETCH(qint64, bytes);
    QFETCH(qint64, elapsedMs);
    QFETCH(bool, commandWaiting);
    QFETCH(int, expected);
    QCOMPARE(receive_pace::wakeThreshold(bytes, elapsedMs, commandWaiting), expected);
}

void PollSchedulerTest::readsInPacesAndAtOnceForACommand() {
    MemoryChannel channel;
    RecordingView view;
    PollCycle cycle(channel, SystemClock::instance(), view);
    PollScheduler scheduler(cycle, channel);
    QList<int> asked;
    scheduler.setWakeControl([&](int bytes) { asked.append(bytes); });
    QCOMPARE(asked, QList<int>{1});
    scheduler.start();

    // About the full line rate: a telemetry cycle of a detector with cs = 1 and eight Signal
    // frames every 10 ms.
    const QByteArray cycleFrames = telemetryFrame(2, 0x55, 0x01) + telemetryFrame(3, 10, 10) +
                                   telemetryFrame(4, 10, 9) + telemetryFrame(5, 0x05, 0x01) +
                                   telemetryFrame(6, 0x00, 0x11) + telemetryFrame(7, 0x90, 0x11);
    const auto signalFrames = [](int count) {
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += telemetryFrame(1, 0x58, 0x02);
        return bytes;
    };
    // Batches after which a command waited while the port still waited for a count.
    int pacedWhileWaiting = 0;
    QTimer line;
    connect(&line, &QTimer::timeout, [&] {
        channel.push(cycleFrames + signalFrames(8));
        scheduler.onBytesArrived();
        if (cycle.commands().HasPendingCommands() && scheduler.wakeThreshold() > 1)
            ++pacedWhileWaiting;
    });
    line.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(scheduler.wakeThreshold() > 1, 5000);
    QCOMPARE(asked.last(), scheduler.wakeThreshold());
    QCOMPARE(cycle.state(), EDevWork);

    // Telemetry waits below the count when a command is made (no event loop turn from here
    // on, so no timer interferes): every byte wakes the program again at once, but what
    // waited came before the command and lets nothing out; the next frame does.
    line.stop();
    channel.clearWritten();
    channel.push(signalFrames(10));
    cycle.commands().EncodePositionCommand(1, 5);
    QCOMPARE(scheduler.wakeThreshold(), 1);
    QCOMPARE(asked.last(), 1);
    scheduler.onBytesArrived();
    QCOMPARE(channel.bytesAvailable(), 0);
    QCOMPARE(channel.written(), QByteArray());
    channel.push(signalFrames(1));
    scheduler.onBytesArrived();
    QCOMPARE(channel.written().size(), 3);

    // Whenever the command waits to go out again (an untaken position command goes out after
    // every Position frame), every byte wakes the program.
    line.start(10);
    const qint64 ticks = scheduler.tickCount();
    QTRY_VERIFY(scheduler.tickCount() > ticks + 30);
    QCOMPARE(pacedWhileWaiting, 0);

    // No command left: paced again.
    cycle.commands().ClearAll();
    QTRY_VERIFY_WITH_TIMEOUT(scheduler.wakeThreshold() > 1, 5000);

    // The line falls silent: what may wait below the count is read at once.
    line.stop();
    QTRY_COMPARE_WITH_TIMEOUT(scheduler.wakeThreshold(), 1, 5000);
    scheduler.stop();
}

namespace {
// A port that keeps received bytes back until as many as it was asked for have come, as a
// terminal's minimum count does, and wakes the program only when the test says its wake-up
// comes: a tick that the supervision timer runs meanwhile finds nothing to read.
class CountingPort final : public SerialChannel {
public:
    PollScheduler* scheduler = nullptr;
    int wakeCount = 1;
    QByteArray held;   // in the system, below the count
    QByteArray buffer; // in the port's buffer, readable
    QByteArray written;

    void arrive(const QByteArray& bytes) { held += bytes; }
    bool countReached() const { return !held.isEmpty() && held.size() >= wakeCount; }
    // The port's wake-up: what the system holds becomes readable and the program runs.
    void wake() {
        buffer += held;
        held.clear();
        scheduler->onBytesArrived();
    }

    qint64 read(char* out, qint64 count) override {
        const qint64 n = std::min<qint64>(count, buffer.size());
        std::memcpy(out, buffer.constData(), size_t(n));
        buffer.remove(0, n);
        return n;
    }
    qint64 write(const char* data, qint64 count) override {
        written.append(data, count);
        return count;
    }
    qint64 bytesAvailable() const override { return buffer.size(); }
    qint64 bytesWaiting() const override { return buffer.size() + held.size(); }
};
} // namespace

namespace {
// A detector of cs = 1 in normal mode: a telemetry cycle, and Signal frames.
const QByteArray CycleFrames = telemetryFrame(2, 0x55, 0x01) + telemetryFrame(3, 10, 10) +
                               telemetryFrame(4, 10, 9) + telemetryFrame(5, 0x05, 0x01) +
                               telemetryFrame(6, 0x00, 0x11) + telemetryFrame(7, 0x90, 0x11);
QByteArray signalFrames(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += telemetryFrame(1, 0x58, 0x02);
    return bytes;
}

// The poll cycle and its scheduler on a CountingPort, the detector near the full line rate
// until the port waits for a count of bytes.
struct PacedLink {
    ManualClock clock;
    CountingPort port;
    RecordingView view;
    PollCycle cycle{port, clock, view};
    PollScheduler scheduler{cycle, port};

    bool start() {
        port.scheduler = &scheduler;
        scheduler.setWakeControl([this](int bytes) { port.wakeCount = bytes; });
        scheduler.start();
        QTimer line;
        QObject::connect(&line, &QTimer::timeout, [this] {
            port.arrive(CycleFrames + signalFrames(8));
            if (port.countReached())
                port.wake();
        });
        line.start(10);
        const bool paced = QTest::qWaitFor([this] { return scheduler.wakeThreshold() > 32; }, 5000);
        line.stop();
        if (port.countReached())
            port.wake();
        port.written.clear();
        return paced && cycle.state() == EDevWork;
    }
    // The supervision timer runs a tick (its deadline is now: 2.5 s after the last frame).
    bool superviseNow() {
        clock.advance(cycle.packetTimeMs() + PollCycle::PauseAfterMs - clock.nowMs());
        const qint64 ticks = scheduler.tickCount();
        scheduler.supervisionChanged();
        return QTest::qWaitFor([&] { return scheduler.tickCount() > ticks; }, 5000) &&
               cycle.state() == EDevWork;
    }
};
} // namespace

// Telemetry waits below the port's count when a command is made, and the supervision timer
// runs a tick before the port wakes the program for it: that tick reads nothing, and what the
// port then hands over still came before the command. Only a frame that came after the
// command lets it out.
void PollSchedulerTest::aCommandWaitsForTelemetryThatCameAfterIt() {
    PacedLink link;
    QVERIFY(link.start());
    // Two frames wait below the count when the command is made.
    link.port.arrive(signalFrames(2));
    QVERIFY(!link.port.countReached());
    link.cycle.commands().EncodePositionCommand(1, 5);
    QCOMPARE(link.port.wakeCount, 1);
    QVERIFY(link.superviseNow());
    // Then the port wakes the program for the two frames: they came before the command.
    link.port.wake();
    QCOMPARE(link.port.bytesWaiting(), 0);
    QCOMPARE(link.port.written, QByteArray());
    // The next frame came after it.
    link.port.arrive(signalFrames(1));
    link.port.wake();
    QCOMPARE(link.port.written.size(), 3);
}

// The detector's telemetry that waited when a command was made shows it as it was before,
// whatever it has done since (taken an earlier command, say): it does not confirm the command,
// and a whole cycle of it does not count against the command. Telemetry after the command's
// transmission does.
void PollSchedulerTest::telemetryFromBeforeACommandDoesNotConfirmIt() {
    PacedLink link;
    QVERIFY(link.start());
    link.port.arrive(CycleFrames);
    QVERIFY(!link.port.countReached());
    // Normal mode with the detector's own values: what the waiting cycle shows.
    CommandSlots& commands = link.cycle.commands();
    commands.RequestNormalMode();
    QVERIFY(link.superviseNow());
    link.port.wake();
    QVERIFY(commands.slot(CommandCode::Mode).awaiting);
    QCOMPARE(commands.unconfirmedCycles(CommandCode::Mode), 0);
    QCOMPARE(link.port.written, QByteArray());

    link.port.arrive(signalFrames(1));
    link.port.wake();
    QCOMPARE(link.port.written.size(), 3);
    link.port.arrive(CycleFrames);
    link.port.wake();
    QVERIFY(!commands.slot(CommandCode::Mode).awaiting);
}

QTEST_GUILESS_MAIN(PollSchedulerTest)
#include "tst_pollscheduler.moc"
