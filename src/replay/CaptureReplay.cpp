/*
 * Parses a text capture of frames and plays the frames back as a read-only serial channel timed by
 * a monotonic clock. ReplayChannel keeps a look-ahead of frames read from a CaptureSource. It
 * counts which frames are due from the time since start() or skipTo(), scaled by the speed, and
 * read() hands out their bytes, even part of a frame at a time. A single-shot timer set for the
 * next frame emits bytesArrived. read() refills the look-ahead and reschedules, and finished is
 * posted once, when the source is exhausted and every frame has been read.
 */
#include "replay/CaptureReplay.h"

#include "common/Clock.h"
#include "recording/FrameCapture.h"
#include "replay/CaptureSource.h"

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
            // Only the "# start " comment is kept, as the text after those eight characters. Other
            // comment lines are ignored.
            if (line.startsWith("# start "))
                result.start = QString::fromLatin1(line.mid(8)).trimmed();
            continue;
        }
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A frame line is the time followed by exactly FrameBytes fields, each of two hex digits.
        bool ok = fields.size() == 1 + ReplayChannel::FrameBytes;
        const qint64 ms = ok ? fields[0].toLongLong(&ok) : 0;
        char frame[ReplayChannel::FrameBytes] = {};
        for (int i = 0; ok && i < ReplayChannel::FrameBytes; ++i) {
            const uint byte = fields[i + 1].toUInt(&ok, 16);
            ok = ok && fields[i + 1].size() == 2;
            frame[i] = char(byte);
        }
        // A bad line, or a time going back, clears everything parsed so far. The error names the
        // line, counted from one, and quotes its first 60 characters.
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
    : ReplayChannel(clock, std::make_unique<TextCaptureSource>(std::move(frames)), speed, parent) {}

ReplayChannel::ReplayChannel(const Clock& clock, std::unique_ptr<CaptureSource> source,
                             double speed, QObject* parent)
    : QObject(parent), m_clock(clock), m_source(std::move(source)),
      m_speed(speed > 0 ? speed : 1.0) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (bytesAvailable() > 0)
            emit bytesArrived();
        scheduleNext();
    });
    refill();
}

ReplayChannel::~ReplayChannel() = default;

qint64 ReplayChannel::frameCount() const {
    return m_source->frameCount();
}

QString ReplayChannel::error() const {
    return m_source->error();
}

void ReplayChannel::refill() {
    // Nothing is read while at least LookAhead frames remain unread. Below that, reading goes on
    // until twice that many are held or the source ends.
    if (m_sourceDone || m_ahead.size() - m_head >= LookAhead)
        return;
    // The frames already read go first, so the look-ahead stays the size of a few reads.
    if (m_head > 0) {
        m_ahead.remove(0, m_head);
        m_head = 0;
    }
    while (m_ahead.size() < LookAhead * 2)
        if (!m_source->read(m_ahead)) {
            m_sourceDone = true;
            break;
        }
}

void ReplayChannel::start() {
    m_startMs = m_clock.nowMs();
    m_originMs = 0;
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

void ReplayChannel::skipTo(qint64 ms) {
    // A frame cut half-way stays whole: the jump waits for its end.
    while (true) {
        refill();
        if (m_head >= m_ahead.size())
            break;
        if (m_ahead[m_head].ms >= ms && m_byteInFrame == 0)
            break;
        m_byteInFrame = 0;
        ++m_head;
    }
    // The origin becomes the target time and the clock count restarts, so the first frame kept is
    // due at once.
    m_originMs = ms;
    m_startMs = m_clock.nowMs();
    scheduleNext();
    if (bytesAvailable() > 0)
        emit bytesArrived();
}

qint64 ReplayChannel::dueMs() const {
    // For example, at speed 2 and 1500 ms after the start, capture time origin + 3000 is due.
    const double elapsed = double(m_clock.nowMs() - m_startMs) * m_speed;
    return m_originMs + qint64(std::floor(elapsed));
}

qsizetype ReplayChannel::dueFrames() const {
    if (!m_playing)
        return 0;
    const qint64 due = dueMs();
    // Frames are in time order: the first one still in the future ends what is due.
    const auto first = m_ahead.cbegin() + m_head;
    const auto next = std::upper_bound(first, m_ahead.cend(), due,
                                       [](qint64 t, const CapturedFrame& f) { return t < f.ms; });
    return next - first;
}

qint64 ReplayChannel::bytesAvailable() const {
    // This is the due frames' bytes less the bytes of the head frame already read.
    return qint64(dueFrames()) * FrameBytes - m_byteInFrame;
}

qint64 ReplayChannel::positionMs() const {
    return m_head < m_ahead.size() ? m_ahead[m_head].ms : m_lastReadMs;
}

bool ReplayChannel::atEnd() const {
    return m_sourceDone && m_head >= m_ahead.size();
}

qint64 ReplayChannel::read(char* buffer, qint64 count) {
    if (!buffer || count < 1)
        return 0;
    qint64 n = 0;
    qsizetype due = dueFrames();
    while (n < count && due > 0) {
        const CapturedFrame& f = m_ahead[m_head];
        // Each frame's four bytes are rebuilt from the fields of the captured frame.
        const char frame[FrameBytes] = {0, char(f.B), char(f.A), char(std::uint8_t(f.A + f.B))};
        const qint64 take = std::min<qint64>(count - n, FrameBytes - m_byteInFrame);
        std::memcpy(buffer + n, frame + m_byteInFrame, size_t(take));
        n += take;
        m_byteInFrame += int(take);
        if (m_byteInFrame == FrameBytes) {
            m_byteInFrame = 0;
            m_lastReadMs = f.ms;
            ++m_head;
            ++m_framesRead;
            // When the due frames run out, the look-ahead is refilled and counted again, because
            // the source may hold more frames whose time has already come.
            if (--due == 0) {
                refill();
                due = dueFrames();
            }
        }
    }
    refill();
    scheduleNext();
    if (atEnd() && !m_finishedSent) {
        m_finishedSent = true;
        m_timer.stop();
        // Not from inside the reader's call: the poll cycle is in the middle of a tick.
        QTimer::singleShot(0, this, &ReplayChannel::finished);
    }
    return n;
}

// The bytes are only counted in bytesHeldBack, and 0 is reported as written.
qint64 ReplayChannel::write(const char*, qint64 count) {
    if (count > 0)
        m_heldBack += count;
    return 0;
}

void ReplayChannel::scheduleNext() {
    if (!m_playing)
        return;
    const qsizetype due = dueFrames();
    // When every held frame is already due, no timer is set; the next read() refills the
    // look-ahead and calls this again.
    if (m_head + due >= m_ahead.size())
        return;
    const double atMs = double(m_ahead[m_head + due].ms - m_originMs) / m_speed;
    // For example, a next frame at 5000 with origin 0 and speed 2 is due 2500 ms after the start.
    // At 1000 ms the timer waits 1500 ms, and the wait is clamped to between zero and a minute.
    const qint64 wait = qint64(std::ceil(atMs)) - (m_clock.nowMs() - m_startMs);
    m_timer.start(int(std::clamp<qint64>(wait, 0, 60'000)));
}
