#include "replay/CaptureReplay.h"

#include "common/Clock.h"
#include "recording/FrameCapture.h"

#include <QList>
#include <algorithm>
#include <cmath>
#include <cstring>

CaptureFrames parseCapture(const QByteArray& text) {
    CaptureFrames result;
    if (!text.startsWith(capture::FirstLine)) {
        result.error = QStringLiteral("файл не является записью кадров (первая строка не «%1»)")
                           .arg(QString::fromLatin1(capture::FirstLine));
        return result;
    }
    const QList<QByteArray> lines = text.split('\n');
    qint64 lastMs = 0;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray line = lines[n].trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith('#')) {
            if (line.startsWith("# start "))
                result.start = QString::fromLatin1(line.mid(8)).trimmed();
            continue;
        }
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool ok = fields.size() == 1 + ReplayChannel::FrameBytes;
        const qint64 ms = ok ? fields[0].toLongLong(&ok) : 0;
        char frame[ReplayChannel::FrameBytes] = {};
        for (int i = 0; ok && i < ReplayChannel::FrameBytes; ++i) {
            const uint byte = fields[i + 1].toUInt(&ok, 16);
            ok = ok && fields[i + 1].size() == 2;
            frame[i] = char(byte);
        }
        if (!ok || ms < lastMs) {
            result = CaptureFrames{};
            result.error = QStringLiteral("строка %1 не является кадром в порядке времени: «%2»")
                               .arg(n + 1)
                               .arg(QString::fromLatin1(line.left(60)));
            return result;
        }
        lastMs = ms;
        result.offsetsMs.append(ms);
        result.bytes.append(frame, ReplayChannel::FrameBytes);
    }
    if (result.offsetsMs.isEmpty())
        result.error = QStringLiteral("в записи нет ни одного кадра");
    return result;
}

ReplayChannel::ReplayChannel(const Clock& clock, CaptureFrames frames, double speed,
                             QObject* parent)
    : QObject(parent), m_clock(clock), m_frames(std::move(frames)),
      m_speed(speed > 0 ? speed : 1.0) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (bytesAvailable() > 0)
            emit bytesArrived();
        scheduleNext();
    });
}

void ReplayChannel::start() {
    m_startMs = m_clock.nowMs();
    m_readPos = 0;
    m_playing = true;
    m_finishedSent = false;
    scheduleNext();
    if (bytesAvailable() > 0)
        emit bytesArrived();
}

void ReplayChannel::stop() {
    m_playing = false;
    m_timer.stop();
}

qint64 ReplayChannel::dueEnd() const {
    if (!m_playing)
        return m_readPos;
    const double elapsed = double(m_clock.nowMs() - m_startMs) * m_speed;
    // Frames are in time order: the first one still in the future ends what is due.
    const auto next = std::upper_bound(m_frames.offsetsMs.cbegin(), m_frames.offsetsMs.cend(),
                                       qint64(std::floor(elapsed)));
    return qint64(next - m_frames.offsetsMs.cbegin()) * FrameBytes;
}

qint64 ReplayChannel::bytesAvailable() const {
    return dueEnd() - m_readPos;
}

qint64 ReplayChannel::read(char* buffer, qint64 count) {
    if (!buffer || count < 1)
        return 0;
    const qint64 n = std::min(count, bytesAvailable());
    if (n <= 0)
        return 0;
    std::memcpy(buffer, m_frames.bytes.constData() + m_readPos, size_t(n));
    m_readPos += n;
    if (atEnd() && !m_finishedSent) {
        m_finishedSent = true;
        m_timer.stop();
        // Not from inside the reader's call: the poll cycle is in the middle of a tick.
        QTimer::singleShot(0, this, &ReplayChannel::finished);
    }
    return n;
}

qint64 ReplayChannel::write(const char*, qint64 count) {
    if (count > 0)
        m_heldBack += count;
    return 0;
}

void ReplayChannel::scheduleNext() {
    if (!m_playing)
        return;
    const qint64 due = dueEnd() / FrameBytes;
    if (due >= m_frames.frameCount())
        return;
    const double atMs = double(m_frames.offsetsMs[due]) / m_speed;
    const qint64 wait = qint64(std::ceil(atMs)) - (m_clock.nowMs() - m_startMs);
    m_timer.start(int(std::clamp<qint64>(wait, 0, 60'000)));
}
