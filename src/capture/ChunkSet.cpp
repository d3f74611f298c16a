/*
 * Reads one observation's compact capture. FindChunkSet lists the numbered chunk files found
 * beside any one of them. ChunkStream unpacks and parses a single chunk a piece at a time through
 * GzipReader and ChunkParser. ChunkSetReader chains those streams in number order, checking heads
 * and time order, and CutFrames picks one time window out of the set. Each reader keeps its first
 * error and then stops.
 */
#include "capture/ChunkSet.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

// Only the first reason is kept, so a failure that follows from it does not hide it, and m_done
// stops the read loop.
bool ChunkStream::fail(const QString& reason) {
    if (m_error.isEmpty())
        m_error = reason;
    m_done = true;
    return false;
}

bool ChunkStream::open(const QString& path) {
    m_path = path;
    m_parser = {};
    m_done = false;
    m_error.clear();
    if (!m_gzip.open(path))
        return fail(m_gzip.error());
    return true;
}

bool ChunkStream::closed() const {
    return m_parser.state() == compactcapture::ChunkParser::State::Ended && m_gzip.finished() &&
           !m_gzip.failed();
}

// Each pass unpacks one piece and feeds it to the parser, returning as soon as that piece yielded
// frames. A piece holding only the head or part of a block is kept by the parser, and the loop
// goes on.
bool ChunkStream::read(QList<CapturedFrame>& frames) {
    while (!m_done) {
        const qsizetype before = frames.size();
        const QByteArray piece = m_gzip.read();
        m_parser.feed(piece);
        if (!m_parser.parse(frames))
            return fail(m_parser.error());
        if (m_gzip.failed())
            return fail(m_gzip.error());
        // There are three endings: no head at all is a fault, and a gzip trailer without an end
        // record is a fault. A stream that stops without its trailer ends quietly and leaves cut()
        // true.
        if (m_gzip.atEnd()) {
            m_done = true;
            if (m_parser.state() == compactcapture::ChunkParser::State::Head)
                return fail(QStringLiteral("нет заголовка"));
            if (m_gzip.finished() && m_parser.state() != compactcapture::ChunkParser::State::Ended)
                return fail(QStringLiteral("сжатый поток закончен, а записи конца нет"));
            return frames.size() > before;
        }
        if (frames.size() > before)
            return true;
    }
    return false;
}

ChunkSetFiles FindChunkSet(const QString& anyChunkPath) {
    ChunkSetFiles set;
    const QFileInfo info(anyChunkPath);
    if (!compactcapture::ChunkNumberOf(info.fileName(), &set.startStamp)) {
        set.error = QStringLiteral("имя файла не похоже на часть сжатой записи кадров");
        return set;
    }
    const QDir dir = info.absoluteDir();
    QMap<int, QString> byNumber;
    // The glob only narrows the listing. Each name is parsed again, because "*" also matches names
    // that carry no valid number or whose parsed stamp differs.
    const QString pattern = set.startStamp + QString::fromUtf8(compactcapture::NameInfix) +
                            QLatin1Char('*') + QString::fromLatin1(compactcapture::NameSuffix);
    for (const QString& name : dir.entryList({pattern}, QDir::Files)) {
        QString stamp;
        const auto number = compactcapture::ChunkNumberOf(name, &stamp);
        if (number && stamp == set.startStamp)
            byNumber.insert(*number, dir.filePath(name));
    }
    // Numbers must run 1, 2, 3 and so on. With files 1, 2 and 4, the loop meets key 4 while
    // expecting 3, names the missing chunk 3 and the file found in its place, and returns no
    // paths.
    int expected = 1;
    for (auto it = byNumber.cbegin(); it != byNumber.cend(); ++it, ++expected) {
        if (it.key() != expected) {
            set.error = QStringLiteral("нет части %1 (есть часть %2)")
                            .arg(compactcapture::ChunkName(set.startStamp, expected),
                                 QFileInfo(it.value()).fileName());
            set.paths.clear();
            return set;
        }
        set.paths << it.value();
    }
    if (set.paths.isEmpty())
        set.error = QStringLiteral("частей записи не найдено");
    return set;
}

// Moving the index past the last path makes atEnd() true, so every later read() returns false at
// once.
bool ChunkSetReader::fail(const QString& reason) {
    if (m_error.isEmpty())
        m_error = reason;
    m_index = int(m_files.paths.size());
    return false;
}

bool ChunkSetReader::open(const QString& anyChunkPath) {
    m_files = FindChunkSet(anyChunkPath);
    m_index = 0;
    m_streamOpen = false;
    m_lastMs = -1;
    m_cut.clear();
    m_error = m_files.error;
    return m_error.isEmpty();
}

bool ChunkSetReader::openNext() {
    const QString& path = m_files.paths[m_index];
    if (!m_stream.open(path))
        return fail(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), m_stream.error()));
    m_streamOpen = true;
    return true;
}

// Returns after the first stream call that yields frames. A stream that ends with none moves on to
// the next chunk, so empty or cut chunks are stepped over within one call.
bool ChunkSetReader::read(QList<CapturedFrame>& frames) {
    while (!atEnd()) {
        if (!m_streamOpen && !openNext())
            return false;
        const qsizetype before = frames.size();
        const bool more = m_stream.read(frames);
        const QString name = QFileInfo(m_stream.path()).fileName();
        if (!m_stream.error().isEmpty())
            return fail(QStringLiteral("%1: %2").arg(name, m_stream.error()));
        // Chunk N of the list must name itself chunk N of the same start stamp, so a file renamed
        // from another observation is caught.
        if (m_stream.headRead()) {
            const compactcapture::Head& head = m_stream.head();
            if (head.start != m_files.startStamp || head.chunk != m_index + 1)
                return fail(
                    QStringLiteral("%1: заголовок называет другую запись или часть").arg(name));
        }
        if (frames.size() > before) {
            // Only the first new frame is compared with the last one handed out. The parser
            // already rejects time going back inside a chunk, so this catches a chunk that starts
            // before the previous one ended.
            if (frames[before].ms < m_lastMs)
                return fail(QStringLiteral("%1: время кадров идёт назад").arg(name));
            m_lastMs = frames.last().ms;
            return true;
        }
        if (!more) {
            if (m_stream.cut())
                m_cut << name;
            m_streamOpen = false;
            ++m_index;
        }
    }
    return false;
}

QList<CapturedFrame> CutFrames(const QString& anyChunkPath, qint64 fromMs, qint64 toMs,
                               QString* error) {
    QList<CapturedFrame> cut;
    const ChunkSetFiles set = FindChunkSet(anyChunkPath);
    if (!set.error.isEmpty()) {
        if (error)
            *error = set.error;
        return cut;
    }
    // The last chunk opened at or before the start of the cut.
    qsizetype first = 0;
    // Reads only as much of each chunk as its head needs. Example: with chunks starting at 0,
    // 3,600,000 and 7,200,000 ms and fromMs 5,000,000, first ends as 1. The scan stops at the
    // first chunk that starts later, cannot be opened or has no head.
    for (qsizetype i = 0; i < set.paths.size(); ++i) {
        ChunkStream head;
        QList<CapturedFrame> frames;
        if (!head.open(set.paths[i]))
            break;
        while (!head.headRead() && head.read(frames)) {
        }
        if (!head.headRead() || head.head().fromMs > fromMs)
            break;
        first = i;
    }
    for (qsizetype i = first; i < set.paths.size(); ++i) {
        ChunkStream stream;
        QList<CapturedFrame> frames;
        if (!stream.open(set.paths[i])) {
            if (error)
                *error = stream.error();
            return cut;
        }
        while (stream.read(frames)) {
            for (const CapturedFrame& f : std::as_const(frames))
                if (f.ms >= fromMs && f.ms <= toMs)
                    cut << f;
            // Frame times do not decrease, so once a piece ends past toMs no later frame can fall
            // inside the window.
            const bool past = !frames.isEmpty() && frames.last().ms > toMs;
            frames.clear();
            if (past)
                return cut;
        }
        if (!stream.error().isEmpty()) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(QFileInfo(set.paths[i]).fileName(),
                                                      stream.error());
            return cut;
        }
    }
    return cut;
}
