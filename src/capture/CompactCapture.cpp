/*
 * Encodes and decodes the bytes inside one chunk. ChunkName and ChunkNumberOf convert between
 * numbers and file names. HeadText, AppendBlock and AppendEnd build the head, the frame blocks and
 * the end record, and ChunkParser reads them back in that order. The parser keeps fed bytes in
 * m_buffer, with m_pos as its read mark, and moves the mark only past whole records. It keeps
 * m_lastMs and m_frames across blocks to check time order and the end count.
 */
#include "capture/CompactCapture.h"

#include "capture/Varint.h"

#include <QRegularExpression>

namespace compactcapture {

namespace {

constexpr int CodeShift = 5;
constexpr char HeadEnd[] = "\n\n";
// A head longer than this is not a head: the chunk is damaged.
constexpr qsizetype MaxHeadBytes = 4096;

// The top three bits of B are the frame's code. Code 1, meaning B from 32 to 63, marks a signal
// frame, whose A byte is stored apart from the others.
bool isSignal(std::uint8_t B) {
    return unsigned(B >> CodeShift) == SignalCode;
}

} // namespace

// Example: number 7 gives the stamp followed by " Кадры 0007.cap.gz". A number over four digits
// keeps all its digits.
QString ChunkName(const QString& startStamp, int number) {
    return startStamp + QString::fromUtf8(NameInfix) +
           QStringLiteral("%1").arg(number, NumberDigits, 10, QLatin1Char('0')) +
           QString::fromLatin1(NameSuffix);
}

// Accepts four or more digits and rejects 0 and values too large for int. startStamp is written
// only on a match.
std::optional<int> ChunkNumberOf(const QString& fileName, QString* startStamp) {
    static const QRegularExpression pattern(
        QStringLiteral("^(.+)%1(\\d{%2,})%3$")
            .arg(QRegularExpression::escape(QString::fromUtf8(NameInfix)))
            .arg(NumberDigits)
            .arg(QRegularExpression::escape(QString::fromLatin1(NameSuffix))));
    const QRegularExpressionMatch m = pattern.match(fileName);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int number = m.captured(2).toInt(&ok);
    if (!ok || number < 1)
        return std::nullopt;
    if (startStamp)
        *startStamp = m.captured(1);
    return number;
}

QByteArray HeadText(const Head& h) {
    QByteArray out = FormatLine;
    out += "\nstart " + h.start.toUtf8();
    out += "\nchunk " + QByteArray::number(h.chunk);
    out += "\nsegment " + QByteArray::number(h.segment);
    out += "\nfrom-ms " + QByteArray::number(h.fromMs);
    out += "\nopened " + h.opened.toUtf8();
    out += HeadEnd;
    return out;
}

// Layout: the tag, then the count, the first time and count−1 time steps, all as varints. Then
// comes every B byte, then the A bytes of signal frames, then the A bytes of the other frames.
// Example: times 1000, 1005 and 1012 are written as 1000, 5 and 7.
void AppendBlock(QByteArray& out, const CapturedFrame* frames, int count) {
    Q_ASSERT(count >= 1 && count <= MaxBlockFrames);
    out.append(BlockTag);
    varint::Append(out, quint64(count));
    varint::Append(out, quint64(frames[0].ms));
    for (int i = 1; i < count; ++i)
        varint::Append(out, quint64(frames[i].ms - frames[i - 1].ms));
    for (int i = 0; i < count; ++i)
        out.append(char(frames[i].B));
    for (int i = 0; i < count; ++i)
        if (isSignal(frames[i].B))
            out.append(char(frames[i].A));
    for (int i = 0; i < count; ++i)
        if (!isSignal(frames[i].B))
            out.append(char(frames[i].A));
}

void AppendEnd(QByteArray& out, qint64 frames) {
    out.append(EndTag);
    varint::Append(out, quint64(frames));
}

// The offset counts from the start of the unpacked stream, adding the bytes compact() already
// dropped.
bool ChunkParser::fail(const QString& what) {
    m_state = State::Failed;
    m_error = QStringLiteral("%1 (байт %2 распакованных данных)").arg(what).arg(m_consumed + m_pos);
    return false;
}

// Example: with 100 bytes buffered and m_pos at 60, the 60 parsed bytes are removed, m_consumed
// grows by 60 and m_pos returns to 0. With m_pos at 40, nothing moves.
void ChunkParser::compact() {
    // Parsed bytes are dropped now and then, not at every record.
    if (m_pos > 0 && m_pos * 2 >= m_buffer.size()) {
        m_buffer.remove(0, m_pos);
        m_consumed += m_pos;
        m_pos = 0;
    }
}

bool ChunkParser::parseHead() {
    const qsizetype end = m_buffer.indexOf(HeadEnd, m_pos);
    // Until the blank line arrives, up to MaxHeadBytes pending bytes are waited on; anything
    // beyond that fails.
    if (end < 0) {
        if (m_buffer.size() - m_pos > MaxHeadBytes)
            return fail(QStringLiteral("нет конца заголовка"));
        return true;
    }
    const QList<QByteArray> lines = m_buffer.mid(m_pos, end - m_pos).split('\n');
    if (lines.isEmpty() || lines.first() != FormatLine)
        return fail(QStringLiteral("это не сжатая запись кадров (первая строка не «%1»)")
                        .arg(QString::fromLatin1(FormatLine)));
    // Unknown keys are skipped, and missing ones keep Head's defaults. A numeric key whose value
    // is empty or not a number fails.
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        bool ok = true;
        if (key == "start")
            m_head.start = QString::fromUtf8(value);
        else if (key == "chunk")
            m_head.chunk = value.toInt(&ok);
        else if (key == "segment")
            m_head.segment = value.toInt(&ok);
        else if (key == "from-ms")
            m_head.fromMs = value.toLongLong(&ok);
        else if (key == "opened")
            m_head.opened = QString::fromUtf8(value);
        if (!ok)
            return fail(QStringLiteral("строка заголовка «%1» не читается")
                            .arg(QString::fromLatin1(line.left(60))));
    }
    m_pos = end + qsizetype(sizeof(HeadEnd) - 1);
    m_state = State::Records;
    return true;
}

ChunkParser::Take ChunkParser::parseBlock(QList<CapturedFrame>& frames) {
    const QByteArrayView data(m_buffer);
    // Works from a local position after the tag byte. m_pos moves only when the whole block is
    // present, so a block cut short is parsed again from its tag once more bytes arrive.
    qsizetype pos = m_pos + 1;
    quint64 count = 0, first = 0;
    auto status = varint::Take(data, pos, count);
    if (status == varint::Status::Ok)
        status = varint::Take(data, pos, first);
    if (status == varint::Status::Cut)
        return Take::NeedMore;
    if (status == varint::Status::Bad || count < 1 || count > quint64(MaxBlockFrames)) {
        fail(QStringLiteral("блок кадров с неверным числом кадров"));
        return Take::Bad;
    }
    const qsizetype start = frames.size();
    const int n = int(count);
    frames.resize(start + n);
    qint64 ms = qint64(first);
    // Only the first time is compared with the previous block's last time, since later steps are
    // unsigned and cannot go back.
    bool ok = ms >= m_lastMs;
    frames[start].ms = ms;
    for (int i = 1; i < n && ok; ++i) {
        quint64 step = 0;
        status = varint::Take(data, pos, step);
        if (status != varint::Status::Ok)
            break;
        ms += qint64(step);
        frames[start + i].ms = ms;
    }
    // The B bytes and the A bytes each need n bytes. A is read from two cursors, s over the signal
    // part and o over the rest, which restores each frame's A in frame order.
    if (status == varint::Status::Ok && ok && pos + n <= data.size()) {
        int signalFrames = 0;
        for (int i = 0; i < n; ++i) {
            frames[start + i].B = std::uint8_t(data[pos + i]);
            signalFrames += isSignal(frames[start + i].B);
        }
        pos += n;
        if (pos + n <= data.size()) {
            qsizetype s = pos, o = pos + signalFrames;
            for (int i = 0; i < n; ++i)
                frames[start + i].A = std::uint8_t(data[isSignal(frames[start + i].B) ? s++ : o++]);
            m_pos = pos + n;
            m_lastMs = ms;
            m_frames += n;
            return Take::Done;
        }
    }
    // Frames appended for an incomplete or bad block are removed, so the caller never gets part of
    // a block.
    frames.resize(start);
    if (!ok) {
        fail(QStringLiteral("время кадра меньше предыдущего"));
        return Take::Bad;
    }
    if (status == varint::Status::Bad) {
        fail(QStringLiteral("неверный шаг времени"));
        return Take::Bad;
    }
    return Take::NeedMore;
}

ChunkParser::Take ChunkParser::parseEnd() {
    qsizetype pos = m_pos + 1;
    quint64 count = 0;
    const auto status = varint::Take(QByteArrayView(m_buffer), pos, count);
    if (status == varint::Status::Cut)
        return Take::NeedMore;
    if (status == varint::Status::Bad) {
        fail(QStringLiteral("неверная запись конца"));
        return Take::Bad;
    }
    m_pos = pos;
    m_endCount = qint64(count);
    // The end record must count exactly the frames taken from the blocks before it.
    if (*m_endCount != m_frames) {
        fail(QStringLiteral("запись конца называет %1 кадров, а в части их %2")
                 .arg(*m_endCount)
                 .arg(m_frames));
        return Take::Bad;
    }
    m_state = State::Ended;
    return Take::Done;
}

bool ChunkParser::parse(QList<CapturedFrame>& frames) {
    if (m_state == State::Head && !parseHead())
        return false;
    // While the head is incomplete the state stays Head, so no record is looked at.
    while (m_state == State::Records && m_pos < m_buffer.size()) {
        const char tag = m_buffer[m_pos];
        const Take taken = tag == BlockTag ? parseBlock(frames)
                           : tag == EndTag
                               ? parseEnd()
                               : (fail(QStringLiteral("неизвестная запись")), Take::Bad);
        if (taken == Take::Bad)
            return false;
        if (taken == Take::NeedMore)
            break;
    }
    // Any byte after the end record is a fault, including bytes fed in a later call.
    if (m_state == State::Ended && m_pos < m_buffer.size())
        return fail(QStringLiteral("данные после записи конца"));
    compact();
    return m_state != State::Failed;
}

} // namespace compactcapture
