/*
 * Matches scenario events with the closed rows of the disturbance log and writes the result as a
 * CSV table. SimTruthBook keeps one pending entry per started event, and eventEnded marks it over.
 * disturbance() attaches each closed log row to the entry whose span holds the row's start, or
 * else opens an entry of unknown cause. advance() settles entries once they have been quiet long
 * enough, and settle() hands one truth row per log row to the sink; finish() gives out whatever is
 * left. SimTruthCsv writes the header on open, then one flushed line per append.
 */
#include "SimTruth.h"

#include "SimCompactCapture.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr char Unknown[] = "неизвестно";

// A field is quoted only when it holds a comma, a quote or a newline. Inner quotes are doubled, so
// a"b becomes "a""b".
QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString percent(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

} // namespace

QString SimTruthRow::cause() const {
    return event ? event->cause() : QString::fromUtf8(Unknown);
}

QString SimTruthRow::description() const {
    return event ? event->description() : QStringLiteral("возмущение без события сценария");
}

void SimTruthBook::eventStarted(int number, const simscenario::Event& event, qint64 lineStartMs) {
    Pending p;
    p.base.eventNumber = number;
    p.base.event = event;
    p.base.startMs = lineStartMs;
    // -1 means the end is not yet known. eventEnded sets it, and finish() sets it to the start for
    // an event that never ended.
    p.base.endMs = -1;
    p.base.scenarioMs = event.startMs;
    p.base.model = simscenario::extremesOf(event);
    m_pending.append(p);
}

void SimTruthBook::eventEnded(int number, qint64 lineEndMs) {
    for (Pending& p : m_pending)
        if (p.base.eventNumber == number && p.base.event) {
            p.ended = true;
            p.base.endMs = lineEndMs;
        }
}

void SimTruthBook::disturbance(const SimDisturbance& row) {
    // The innermost event that holds the row's start: what happens in the rain, else the rain.
    Pending* owner = nullptr;
    for (Pending& p : m_pending) {
        // An entry covers a row starting at or after its own start. Once the entry has ended, the
        // row must also start no later than its end, while a running entry covers every later
        // start. Unknown entries never take rows.
        if (!p.base.event || row.startMs < p.base.startMs ||
            (p.ended && row.startMs > p.base.endMs))
            continue;
        // The first covering entry is kept unless a later one is a foreground event and the kept
        // one is background. So a row inside an event during rain goes to that event.
        if (!owner || (owner->base.event->isBackground() && !p.base.event->isBackground()))
            owner = &p;
    }
    if (owner) {
        owner->rows.append(row);
        return;
    }
    Pending p;
    // Unknown entries are numbered after the scenario's events, from scenarioEvents + 1 as set in
    // the constructor.
    p.base.eventNumber = m_nextUnknown++;
    p.base.startMs = row.startMs;
    p.base.endMs = row.endMs;
    // The scenario time is rebuilt from line time plus the quiet stretch skipped so far.
    p.base.scenarioMs = row.startMs + m_skippedMs;
    p.ended = true;
    p.rows.append(row);
    m_pending.append(p);
}

void SimTruthBook::advance(qint64 lineMs, std::optional<qint64> openRowStartMs) {
    for (int i = 0; i < m_pending.size();) {
        Pending& p = m_pending[i];
        // An ended event settles once HoldMs has passed since its end and no open row began at or
        // before that end. For example, an event ending at 5000 settles at line ms 5000 + HoldMs
        // if any open row started after 5000.
        const bool quietSince = p.ended && lineMs >= p.base.endMs + SimDisturbanceJudge::HoldMs &&
                                (!openRowStartMs || *openRowStartMs > p.base.endMs);
        // An unknown disturbance is whole once its row is closed.
        if (quietSince || (!p.base.event && p.ended)) {
            settle(p);
            // After removeAt, i is not advanced, so the element that moved into slot i is checked
            // next.
            m_pending.removeAt(i);
            continue;
        }
        ++i;
    }
}

void SimTruthBook::finish(const QString& note) {
    for (Pending& p : m_pending) {
        // An event still running at the end gets the note and a zero-length span, its end set
        // equal to its start.
        if (!p.ended) {
            p.base.note = note;
            p.base.endMs = p.base.startMs;
        }
        settle(p);
    }
    m_pending.clear();
}

void SimTruthBook::settle(Pending& p) {
    // An entry with no log rows gives out a single truth row with no row set. The table writes
    // that row with kind "—".
    if (p.rows.isEmpty()) {
        m_sink(p.base);
        return;
    }
    // Rows are given out in order of their start, whatever order they closed in.
    std::sort(p.rows.begin(), p.rows.end(), [](const SimDisturbance& a, const SimDisturbance& b) {
        return a.startMs < b.startMs;
    });
    for (const SimDisturbance& row : p.rows) {
        SimTruthRow t = p.base;
        t.row = row;
        if (row.gapNearHoldMs >= 0) {
            const QString gap = QStringLiteral("промежуток %1 мс у выдержки %2 мс")
                                    .arg(row.gapNearHoldMs)
                                    .arg(SimDisturbanceJudge::HoldMs);
            // The gap remark is joined to any existing note with a semicolon.
            t.note = t.note.isEmpty() ? gap : t.note + QStringLiteral("; ") + gap;
        }
        m_sink(t);
    }
}

// --- The table ----------------------------------------------------------------------------

QString SimTruthCsv::fileName(const QDateTime& start) {
    return simcapture::stampOf(start) + QStringLiteral(" Сценарий.csv");
}

QString SimTruthCsv::header() {
    return QStringLiteral(
        "№,Событие,Причина,Описание,Время сценария,Начало (мс),Конец (мс),Начало,Конец,"
        "Падение (%),Подъём (%),Вид в журнале,Пороги,Начало строки (мс),Конец строки (мс),"
        "Длительность строки (мс),Тревога (мс),Тревога,Падение в журнале (%),"
        "Подъём в журнале (%),Связь,Примечание");
}

QString SimTruthCsv::line(int number, const SimTruthRow& t) const {
    const auto clock = [this](qint64 ms) {
        return m_lineStart.addMSecs(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    };
    QStringList f;
    // Scenario time wraps at 24 hours before being added to the scenario's time of day, so the
    // column shows a clock time even on long runs.
    f << QString::number(number) << QString::number(t.eventNumber) << t.cause() << t.description()
      << m_scenarioStart.addMSecs(int(t.scenarioMs % (24LL * 3600 * 1000)))
             .toString(QStringLiteral("hh:mm:ss.zzz"))
      << QString::number(t.startMs) << QString::number(t.endMs) << clock(t.startMs)
      << clock(t.endMs);
    // The model's fall and rise columns stay empty for unknown disturbances, which carry no event.
    if (t.event)
        f << percent(t.model.fall, 1) << percent(t.model.rise, 1);
    else
        f << QString() << QString();
    if (!t.row) {
        f << QStringLiteral("—");
        // Nine empty fields after "—" keep the column count equal to the header's: kind plus nine
        // row columns, then the note.
        for (int i = 0; i < 9; ++i)
            f << QString();
    } else {
        const SimDisturbance& r = *t.row;
        f << r.kindText() << r.thresholdsText() << QString::number(r.startMs)
          << QString::number(r.endMs) << QString::number(r.endMs - r.startMs);
        if (r.alarmOnsetMs >= 0)
            f << QString::number(r.alarmOnsetMs) << clock(r.alarmOnsetMs);
        else
            f << QString() << QString();
        f << percent(r.deepestFall, 2) << percent(r.highestRise, 2)
          << (r.cutByPause ? QStringLiteral("прервано паузой связи") : QStringLiteral("норма"));
    }
    f << t.note;
    // Every field, the note included, passes through csvField.
    for (QString& field : f)
        field = csvField(field);
    return f.join(QLatin1Char(','));
}

bool SimTruthCsv::open(const QString& path, QString* error) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, m_file.errorString());
        return false;
    }
    // Row numbers restart at 1 in each opened file, because append pre-increments.
    m_rows = 0;
    // The byte order mark precedes the header, matching the format described for this table.
    const QByteArray head = QByteArray("\xEF\xBB\xBF") + header().toUtf8() + '\n';
    if (m_file.write(head) != head.size() || !m_file.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

bool SimTruthCsv::append(const SimTruthRow& row) {
    // Each line is flushed at once, so rows already appended leave QFile's buffer immediately. A
    // short write or a failed flush returns false.
    const QByteArray bytes = line(++m_rows, row).toUtf8() + '\n';
    return m_file.write(bytes) == bytes.size() && m_file.flush();
}
