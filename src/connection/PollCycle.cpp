#include "connection/PollCycle.h"

#include "common/Clock.h"
#include "connection/SerialChannel.h"
#include "log/EventLog.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// "nn:ss.zzz" of a moment's local time of day.
QByteArray minutesSecondsOf(qint64 epochMs) {
    return QDateTime::fromMSecsSinceEpoch(epochMs)
        .time()
        .toString(QStringLiteral("mm:ss.zzz"))
        .toLatin1();
}

// "nn:ss.zzz" of a duration (the part below an hour).
QByteArray minutesSecondsOfDuration(qint64 ms) {
    const auto belowAnHour = int(((ms % 3600000) + 3600000) % 3600000);
    return QTime(0, 0).addMSecs(belowAnHour).toString(QStringLiteral("mm:ss.zzz")).toLatin1();
}

} // namespace

QString linkEventLabel(LinkEvent event) {
    switch (event) {
    case LinkEvent::Pause:
        return QStringLiteral("Pause");
    case LinkEvent::LinkLoss:
        return QStringLiteral("Потеря связи");
    case LinkEvent::Alignment:
        return QStringLiteral("Юстировка");
    case LinkEvent::SettingsChanged:
        return QStringLiteral("Изменились настройки");
    }
    return {};
}

PollCycle::PollCycle(SerialChannel& channel, const Clock& clock, LinkView& view, EventLog* log)
    : m_channel(channel), m_clock(clock), m_view(view), m_log(log), m_packetTimeMs(clock.nowMs()) {}

bool PollCycle::logging() const {
    return m_log && m_log->logEnabled();
}

void PollCycle::log(const QByteArray& line) {
    if (logging())
        m_log->WriteLog(line);
}

void PollCycle::touchPacketTime() {
    m_packetTimeMs = m_clock.nowMs();
}

bool PollCycle::sendingAllowed() const {
    return m_state > EDevNone && m_state != EDevPause && !m_checkAfterPause;
}

void PollCycle::Tick() {
    try {
        if (Recv() && m_freshInRead && sendingAllowed()) {
            CommandSlots::LogLine logLine;
            if (logging())
                logLine = [this](const QByteArray& line) { m_log->WriteLog(line); };
            m_commands.SendPendingCommand(
                [this](const char* data, qint64 count) { return m_channel.write(data, count); },
                logLine);
        }
    } catch (const std::exception& e) {
        m_view.ShowError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        m_view.ShowError(QString());
    }
}

void PollCycle::logSupervision(const char* message, qint64 now, qint64 period, qint64 limit) {
    if (!logging())
        return;
    log(message);
    // The durations are monotonic; the two moments are shown on the wall clock.
    const qint64 wallNow = m_clock.wallMs() + (now - m_clock.nowMs());
    log("Now()=" + minutesSecondsOf(wallNow) + " PacketTime=" + minutesSecondsOf(wallNow - period) +
        " period=" + minutesSecondsOfDuration(period) +
        " const=" + minutesSecondsOfDuration(limit));
}

qint64 PollCycle::msUntilSupervision() const {
    qint64 limit = PauseAfterMs; // a detect state that stays silent pauses long before it hangs
    if (m_state == EDevNone)
        limit = ReselectAfterMs;
    else if (m_state == EDevPause)
        limit = LossAfterMs;
    // The thresholds are strict: act one millisecond past them.
    return std::max<qint64>(1, m_packetTimeMs + limit + 1 - m_clock.nowMs());
}

bool PollCycle::supervise(qint64 now) {
    const qint64 period = now - m_packetTimeMs;
    if (period > HangAfterMs && m_state == EDevDetect) {
        logSupervision(
            "Hung!!! void TfmMain::Recv()|if(dblPeriod>1./24/60/60*12 && eDeviceState == "
            "EDevDetect)",
            now, period, HangAfterMs);
        m_state = EDevNone;
        m_packetTimeMs = now;
        ResetLink();
        return true;
    }
    if (period > LossAfterMs && m_state == EDevPause) {
        logSupervision("Lost!!! void TfmMain::Recv()|if(dblPeriod>1./24/60/60*3.5 && eDeviceState "
                       ">= EDevPause)",
                       now, period, LossAfterMs);
        m_state = EDevNone;
        m_packetTimeMs = now;
        ResetLink();
        if (m_view.IsRecording())
            m_view.RecordLinkEvent(LinkEvent::LinkLoss);
        return true;
    }
    if (period > PauseAfterMs && m_state >= EDevWork && m_state < EDevPause) {
        logSupervision("Pause!!! void TfmMain::Recv()|if(dblPeriod>1./24/60/60*2.5 && eDeviceState "
                       ">= EDevWork && eDeviceState < EDevPause)",
                       now, period, PauseAfterMs);
        m_state = EDevPause;
        m_telemetry.MarkPause();
        m_view.ShowMode(ModePause);
        m_packetTimeMs = now;
        if (m_view.IsRecording())
            m_view.RecordLinkEvent(LinkEvent::Pause);
        return true;
    }
    if (period > ReselectAfterMs && m_state == EDevNone) {
        m_packetTimeMs = now;
        m_view.ReselectPort();
        return true;
    }
    return false;
}

bool PollCycle::Recv() {
    const qint64 now = m_clock.nowMs();
    m_tickNowMs = now;
    m_freshInRead = false;
    if (supervise(now))
        return false;

    // Never more than the buffer's free room, whatever was carried.
    const int room = int(m_rxBuffer.size()) - m_rxCount;
    const qint64 n = m_channel.read(reinterpret_cast<char*>(m_rxBuffer.data()) + m_rxCount,
                                    std::min(ReadChunk, room));
    if (n <= 0)
        return false;
    if (logging())
        log("Recv: " + QByteArray::number(n));
    // A frame that ends past this index came after the commands now waiting.
    const qint64 freshFrom = m_rxCount + m_heldBytes;
    m_heldBytes = std::max<qint64>(0, m_heldBytes - n);
    m_rxCount += int(std::min<qint64>(n, room));
    // Every frame of the read gets its own moment on the line; what still waits came later.
    m_timeline.beginRead({now, m_clock.wallMs()}, n, m_channel.bytesAvailable());

    // The carry runs however the scan ends, so the buffer is always left with at most the
    // bytes of one incomplete frame.
    int index = 0;
    struct CarryOnExit {
        PollCycle& cycle;
        int& index;
        ~CarryOnExit() { cycle.carryUnscannedBytes(index); }
    } carry{*this, index};

    // A reaction that throws must not cost the frames after it in the same read: the scan goes
    // on and the first error is raised once the read is consumed.
    std::exception_ptr firstError;
    bool result = false;
    while (index + 3 < m_rxCount) {
        const std::uint8_t* p = m_rxBuffer.data() + index;
        if (p[0] != 0x00) {
            ++index;
            continue;
        }
        if (logging())
            log(BuildInpLine(p[0], p[1], p[2], p[3]));
        if (!CheckFrame(p[0], p[1], p[2], p[3])) {
            ++index;
            continue;
        }
        const std::uint8_t A = p[2], B = p[1];
        index += 4;
        result = true;
        m_freshInRead = m_freshInRead || index > freshFrom;
        try {
            handleFrame(A, B, m_timeline.place(m_rxCount - index));
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
    return result;
}

void PollCycle::carryUnscannedBytes(int index) {
    // The 0 to 3 bytes of an incomplete frame move to the start of the buffer; should a scan
    // ever stop early, only the last MaxCarried bytes are kept, never more.
    const int carried = std::clamp(m_rxCount - index, 0, MaxCarried);
    std::memmove(m_rxBuffer.data(), m_rxBuffer.data() + (m_rxCount - carried), size_t(carried));
    m_rxCount = carried;
}

void PollCycle::handleFrame(std::uint8_t A, std::uint8_t B, const LineMoment& at) {
    const unsigned code = B >> 5;
    m_packetTimeMs = m_tickNowMs;
    if (m_state == EDevPause) {
        if (m_view.IsRecording())
            *m_reannounce = true;
        m_state = EDevWork;
        m_checkAfterPause = true;
    }
    if (code >= unsigned(TelemetryCode::Average))
        m_cycleKinds |= 1u << code;
    m_telemetry.StoreFrame(code, A, B);
    if (m_frameObserver)
        m_frameObserver(code, at);
    react(code, at);
    m_commands.RefreshSendFlag();
}

void PollCycle::react(unsigned code, const LineMoment& at) {
    switch (TelemetryCode(code)) {
    case TelemetryCode::Position:
        m_view.ShowPosition();
        m_commands.ConfirmCommands(unsigned(TelemetryCode::Position));
        break;
    case TelemetryCode::Signal:
        m_view.ShowSignal(at);
        if (m_state > EDevNone)
            m_state = EDevWork;
        break;
    case TelemetryCode::Average:
        onAverage(at);
        break;
    case TelemetryCode::Sensitivity:
        m_view.ReactToSensitivity();
        m_commands.ConfirmCommands(unsigned(TelemetryCode::Sensitivity));
        break;
    case TelemetryCode::Section:
        m_view.ReactToSection();
        m_commands.ConfirmCommands(unsigned(TelemetryCode::Section));
        break;
    case TelemetryCode::Speed:
        m_view.ReactToSpeed();
        m_view.ShowAverageLevel();
        m_commands.ConfirmCommands(unsigned(TelemetryCode::Speed));
        break;
    case TelemetryCode::Identity:
        m_view.ReactToIdentity();
        m_commands.ConfirmCommands(unsigned(TelemetryCode::Identity));
        break;
    case TelemetryCode::Power:
        onPower();
        break;
    }
}

void PollCycle::onAverage(const LineMoment& at) {
    const unsigned mode = m_telemetry.state();
    const bool changed = mode != m_telemetry.previousState();
    if (changed && mode == ModeAlignment)
        m_view.ActivateAlignmentPage();
    m_view.ReactToAverage(at);
    if ((changed && mode == ModeAlignment) || *m_reannounce) {
        *m_reannounce = false;
        if (m_view.IsRecording())
            m_view.RecordLinkEvent(LinkEvent::Alignment);
    } else if (changed && mode == ModeSettingsChanged && m_view.IsRecording()) {
        m_view.RecordLinkEvent(LinkEvent::SettingsChanged);
    }
    m_commands.ConfirmCommands(unsigned(TelemetryCode::Average));
}

PollCycle::ModelIdentity PollCycle::modelIdentity() const {
    const TelemetryTable& t = m_telemetry;
    return {t.dev(), t.prog(), t.cs(), t.freq(), t.out()};
}

void PollCycle::onPower() {
    // A cycle is complete when one good frame of each code 2 to 7 came in since the previous
    // Power frame; repeated codes do not stand in for missing ones.
    constexpr unsigned allKinds = 0xFCu; // bits 2..7
    const bool complete = m_cycleKinds == allKinds;
    m_cycleKinds = 0;
    if (complete) {
        if (m_state == EDevNone) {
            m_state = EDevDetect;
            *m_reannounce = true;
            m_identified = modelIdentity();
            m_checkAfterPause = false;
            m_view.IdentifyDetector();
            if (m_onIdentified)
                m_onIdentified();
        } else if (modelIdentity() != m_identified) {
            // Another detector on the line: nothing made for the previous one may reach it.
            // It is identified afresh by its next complete cycle.
            m_view.ReactToPower();
            forgetDetector("Another detector answers: link reset");
            return;
        } else {
            m_checkAfterPause = false;
            m_state = EDevParams;
            m_commands.RearmUnconfirmedCommands();
        }
    }
    m_view.ReactToPower();
}

void PollCycle::forgetDetector(const QByteArray& why) {
    log(why);
    m_state = EDevNone;
    ResetLink();
}

void PollCycle::ResetLink() {
    // The detector is forgotten with everything made for it: a half-seen cycle must not
    // identify the next one on a zeroed table, and no command may reach it. This runs last,
    // so that a command a page queues while the displays are reset goes too, and also when a
    // display fails.
    struct ForgetOnExit {
        PollCycle& cycle;
        ~ForgetOnExit() {
            cycle.m_cycleKinds = 0;
            cycle.m_checkAfterPause = false;
            cycle.m_heldBytes = 0;
            cycle.m_commands.ClearAll();
        }
    } forget{*this};
    m_view.ShowLinkReset();
    m_telemetry.Reset();
    m_view.ShowMode(ModeNoLink);
    m_view.SetNote(4);
    m_view.UpdatePages(m_state);
}
