#include "connection/PollScheduler.h"

#include "connection/PollCycle.h"
#include "connection/SerialChannel.h"

#include <algorithm>

PollScheduler::PollScheduler(PollCycle& cycle, SerialChannel& channel, QObject* parent)
    : QObject(parent), m_cycle(cycle), m_channel(channel) {
    m_supervision.setSingleShot(true);
    m_supervision.setTimerType(Qt::PreciseTimer);
    connect(&m_supervision, &QTimer::timeout, this, [this] {
        runTicks();
        armSupervision();
    });
    m_late.setSingleShot(true);
    connect(&m_late, &QTimer::timeout, this, [this] { setWakeBytes(1); });
    m_batch.setInterval(receive_pace::HiddenBatchMs);
    connect(&m_batch, &QTimer::timeout, this, [this] {
        if (m_running)
            runTicks();
    });
    // A new command is let out by the next telemetry: read it the moment it comes. What was
    // received and not read yet (below the count, too) came before the command, and lets
    // nothing out.
    m_cycle.commands().setOnArmed([this] {
        m_cycle.holdSends(m_channel.bytesWaiting());
        setWakeBytes(1);
    });
}

PollScheduler::~PollScheduler() {
    m_cycle.commands().setOnArmed({});
}

void PollScheduler::setWakeControl(WakeControl control, ReceivedPull pull) {
    m_wakeControl = std::move(control);
    m_pull = std::move(pull);
    m_wakeBytes = 1;
    m_batch.stop();
    m_cycle.setLongestPacedGapMs(receive_pace::longestPacedGapMs(1));
    if (m_wakeControl)
        m_wakeControl(1);
    m_rateClock.start();
    m_rateBytes = 0;
    if (m_running)
        repace();
}

void PollScheduler::setVisibility(receive_pace::Visibility visibility) {
    if (visibility == m_visibility)
        return;
    m_visibility = visibility;
    if (m_running)
        repace();
}

void PollScheduler::setWakeBytes(int bytes) {
    if (bytes == receive_pace::NoWake && !m_pull)
        bytes = 1;
    if (!m_wakeControl || bytes == m_wakeBytes)
        return;
    // What the port held back is brought in before it wakes the program again, and read
    // right after (unless a tick runs already): nothing waits for the next arrival.
    const bool leavesBatches = m_wakeBytes == receive_pace::NoWake;
    if (leavesBatches && m_pull)
        m_pull();
    m_wakeBytes = bytes;
    m_cycle.setLongestPacedGapMs(receive_pace::longestPacedGapMs(bytes));
    m_wakeControl(bytes);
    if (bytes == receive_pace::NoWake)
        m_batch.start();
    else
        m_batch.stop();
    if (leavesBatches)
        QTimer::singleShot(0, this, &PollScheduler::drain);
}

void PollScheduler::repace() {
    const bool commandWaiting = m_cycle.commands().HasPendingCommands();
    setWakeBytes(receive_pace::wakeThreshold(m_rateBytes, m_rateClock.elapsed(), commandWaiting,
                                             m_visibility));
    m_rateClock.start();
    m_rateBytes = 0;
    if (m_wakeBytes > 1)
        m_late.start(receive_pace::LateMs);
    else
        m_late.stop();
}

void PollScheduler::paceReads() {
    if (!m_wakeControl)
        return;
    const bool commandWaiting = m_cycle.commands().HasPendingCommands();
    if (commandWaiting || m_rateClock.elapsed() >= receive_pace::RateWindowMs) {
        repace();
        return;
    }
    if (m_wakeBytes > 1)
        m_late.start(receive_pace::LateMs);
    else
        m_late.stop();
}

void PollScheduler::start() {
    m_running = true;
    armSupervision();
    if (m_visibility == receive_pace::Visibility::Hidden)
        repace();
}

void PollScheduler::stop() {
    m_running = false;
    m_supervision.stop();
    m_late.stop();
    setWakeBytes(1);
}

void PollScheduler::armSupervision() {
    // Frames that arrive meanwhile move the deadline on; the timer is not restarted for each
    // of them (that would cost more than the wake-up it saves), it finds out when it fires.
    if (m_running)
        m_supervision.start(int(std::min<qint64>(m_cycle.msUntilSupervision(), 60'000)));
}

void PollScheduler::supervisionChanged() {
    if (m_running && m_supervision.remainingTime() > m_cycle.msUntilSupervision())
        armSupervision();
}

void PollScheduler::onBytesArrived() {
    // While batched, the batch timer reads: what the port hands over meanwhile waits for it.
    if (m_running && !readsInBatches())
        runTicks();
}

void PollScheduler::drain() {
    if (m_running && !m_inTick && m_channel.bytesAvailable() > 0)
        runTicks();
}

void PollScheduler::runTicks() {
    if (m_inTick) {
        m_again = true;
        return;
    }
    m_inTick = true;
    // What the port held back is read with the rest: no tick judges a silence, or lets a
    // command out, while frames wait below it.
    if (readsInBatches() && m_pull)
        m_pull();
    // What came since the last ticks waits in the port's buffer now.
    m_rateBytes += m_channel.bytesAvailable();
    // A tick takes at most one read's worth of bytes; go on while the port holds more, so a
    // burst is consumed at once rather than at the supervision rate.
    int budget = 64;
    do {
        m_again = false;
        m_cycle.Tick();
        ++m_ticks;
    } while ((m_again || m_channel.bytesAvailable() > 0) && --budget > 0 && m_running);
    m_inTick = false;
    paceReads();
    // A tick may have moved the link into a state with a shorter limit (a detector lost, a
    // port picked again): bring the supervision forward when it would come too late.
    if (m_running && m_supervision.remainingTime() > m_cycle.msUntilSupervision())
        armSupervision();
    // Still more waiting: let other events in, then go on without waiting for new bytes.
    if (budget == 0 && m_running)
        QTimer::singleShot(0, this, &PollScheduler::runTicks);
}
