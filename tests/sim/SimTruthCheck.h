#pragma once

// Test-side reading of the simulator's truth table, and a second reading of the disturbance
// log's rules over a capture's frames, written apart from the simulator's judge: batch, over
// the list of messages that exceed a threshold or report the alarm.

#include "SimCompactCapture.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <utility>

// One CSV line into fields, quotes as the table writes them.
inline QStringList csvFields(const QString& line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

// The truth table as rows of named fields; `bom` says whether it began with a byte order mark.
inline QList<QHash<QString, QString>> readTruth(const QString& path, bool* bom = nullptr) {
    QFile file(path);
    QList<QHash<QString, QString>> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    QByteArray bytes = file.readAll();
    if (bom)
        *bom = bytes.startsWith("\xEF\xBB\xBF");
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringList lines = QString::fromUtf8(bytes).split('\n', Qt::SkipEmptyParts);
    const QStringList header = csvFields(lines.takeFirst());
    for (const QString& line : lines) {
        const QStringList fields = csvFields(line);
        QHash<QString, QString> row;
        for (int i = 0; i < header.size() && i < fields.size(); ++i)
            row[header[i]] = fields[i];
        rows << row;
    }
    return rows;
}

struct ExpectedRow {
    QString kind;
    QString thresholds;
    qint64 startMs = 0;
    qint64 endMs = 0;
    qint64 alarmMs = -1;
    double fall = 0;
    double rise = 0;
};

// Calls `visit` with every frame of a capture, in order.
using FrameSource = std::function<void(const std::function<void(const simcapture::Frame&)>& visit)>;

// The rows the disturbance log must hold for these frames (all good, times in order), by the
// rules of docs/observation.md with the program's default judging ("flag or level") and its
// default threshold table, percent = (code + 7) · 100 / 64, БП (code + 15) · 100 / 64. Two
// passes: the messages that exceed a threshold or report the alarm, grouped into rows; then
// the deepest fall and highest rise over each row's messages.
inline QList<ExpectedRow> rejudge(const FrameSource& frames) {
    struct Message {
        qint64 t;
        qint64 index;
        bool pp, mp, bp, alarm, onset;
    };
    QList<Message> hits;
    QList<ExpectedRow> malfunctions;
    int aver = 0, lastState = -1, senspp = 0, sensmp = 0, sensbp = 0;
    bool controlOff = false;
    qint64 index = -1;
    const auto percentOf = [&aver](const simcapture::Frame& f) {
        const int value = ((f.b & 3) << 8) | f.a;
        return double(static_cast<long double>(value) / aver * 100 - 100);
    };
    frames([&](const simcapture::Frame& f) {
        ++index;
        switch (f.b >> 5) {
        case 2: {
            const int state = (f.b >> 2) & 7;
            aver = ((f.b & 3) << 8) | f.a;
            if (state == 3 && lastState != 3)
                malfunctions << ExpectedRow{"Неисправность", "", f.timeMs, -1, -1, 0, 0};
            if (state != 3 && lastState == 3)
                malfunctions.last().endMs = f.timeMs;
            if (state == 1)
                hits << Message{f.timeMs, index, false, false, false, true, lastState != 1};
            lastState = state;
            break;
        }
        case 3:
            senspp = f.b & 31;
            sensmp = f.a & 31;
            controlOff = (f.a >> 5) & 1;
            break;
        case 4:
            sensbp = f.b & 31;
            break;
        case 1: {
            if (aver == 0)
                break;
            const double p = percentOf(f);
            const bool pp = !controlOff && ((f.b & 0x04) || p >= (senspp + 7) * 100.0 / 64);
            const bool mp = !controlOff && ((f.b & 0x08) || p <= -(sensmp + 7) * 100.0 / 64);
            const bool bp = (f.b & 0x10) || p <= -(sensbp + 15) * 100.0 / 64;
            if (pp || mp || bp)
                hits << Message{f.timeMs, index, pp, mp, bp, false, false};
            break;
        }
        default:
            break;
        }
    });

    // Hits a gap of 1000 ms or more apart, or a second alarm onset, begin a new row; a row
    // ends at its last hit, or at the onset that splits it.
    struct Group {
        ExpectedRow row;
        QString flags;
        qint64 firstIndex = 0, lastIndex = 0;
    };
    QList<Group> groups;
    bool open = false;
    for (const Message& m : hits) {
        Group* g = open ? &groups.last() : nullptr;
        if (g && m.t - g->row.endMs >= 1000) {
            open = false;
        } else if (g && m.onset && g->row.alarmMs >= 0) {
            g->row.endMs = m.t;
            g->lastIndex = m.index;
            open = false;
        }
        if (!open) {
            groups << Group{};
            groups.last().row.startMs = m.t;
            groups.last().firstIndex = m.index;
            open = true;
        }
        g = &groups.last();
        g->row.endMs = m.t;
        g->lastIndex = m.index;
        for (const auto& [hit, letter] : {std::pair{m.pp, 'p'}, {m.mp, 'm'}, {m.bp, 'b'}})
            if (hit && !g->flags.contains(letter))
                g->flags += letter;
        if (m.alarm && g->row.alarmMs < 0)
            g->row.alarmMs = m.t;
    }

    // Second pass: the extremes of each row's Signal messages.
    index = -1;
    aver = 0;
    int at = 0;
    frames([&](const simcapture::Frame& f) {
        ++index;
        if ((f.b >> 5) == 2)
            aver = ((f.b & 3) << 8) | f.a;
        while (at < groups.size() && groups[at].lastIndex < index)
            ++at;
        if ((f.b >> 5) != 1 || aver == 0)
            return;
        for (int k = at; k < groups.size() && groups[k].firstIndex <= index; ++k) {
            const double p = percentOf(f);
            groups[k].row.fall = std::max(groups[k].row.fall, -p);
            groups[k].row.rise = std::max(groups[k].row.rise, p);
        }
    });

    QList<ExpectedRow> rows;
    for (Group& g : groups) {
        QStringList names;
        if (g.flags.contains('p'))
            names << "ПП";
        if (g.flags.contains('m'))
            names << "МП";
        if (g.flags.contains('b'))
            names << "БП";
        g.row.thresholds = names.join(' ');
        g.row.kind = g.row.alarmMs >= 0     ? "Тревога"
                     : names.contains("БП") ? "Превышение БП"
                     : names.contains("МП") ? "Превышение МП"
                                            : "Превышение ПП";
        rows << g.row;
    }
    rows += malfunctions;
    std::stable_sort(rows.begin(), rows.end(), [](const ExpectedRow& a, const ExpectedRow& b) {
        return a.startMs < b.startMs;
    });
    return rows;
}

// The frames of a capture set, read again at every pass.
inline FrameSource captureSource(const QString& firstChunk, QString* error) {
    return [firstChunk, error](const std::function<void(const simcapture::Frame&)>& visit) {
        simcapture::SetReader reader;
        if (reader.open(firstChunk)) {
            simcapture::Frame f;
            while (reader.next(f))
                visit(f);
        }
        if (!reader.error().isEmpty())
            *error = reader.error();
    };
}

inline FrameSource listSource(const QList<simcapture::Frame>& frames) {
    return [&frames](const std::function<void(const simcapture::Frame&)>& visit) {
        for (const simcapture::Frame& f : frames)
            visit(f);
    };
}

inline QList<simcapture::Frame> readCapture(const QString& firstChunk, QString* error) {
    simcapture::SetReader reader;
    QList<simcapture::Frame> frames;
    if (reader.open(firstChunk)) {
        simcapture::Frame f;
        while (reader.next(f))
            frames << f;
    }
    *error = reader.error();
    return frames;
}

// The truth's rows that the log must show, in the order they start.
inline QList<QHash<QString, QString>> logRowsOf(QList<QHash<QString, QString>> truth) {
    truth.removeIf([](const QHash<QString, QString>& r) { return r["Вид в журнале"] == "—"; });
    std::stable_sort(truth.begin(), truth.end(), [](const auto& a, const auto& b) {
        return a["Начало строки (мс)"].toLongLong() < b["Начало строки (мс)"].toLongLong();
    });
    return truth;
}

// Empty when the truth's log rows are the expected ones, else the first difference.
inline QString compareWithTruth(const QList<ExpectedRow>& expected,
                                const QList<QHash<QString, QString>>& truth) {
    const QList<QHash<QString, QString>> rows = logRowsOf(truth);
    if (rows.size() != expected.size())
        return QStringLiteral("%1 log rows in the truth, %2 by the rules")
            .arg(rows.size())
            .arg(expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        const ExpectedRow& e = expected[i];
        auto r = rows[i];
        const QString alarm = e.alarmMs >= 0 ? QString::number(e.alarmMs) : QString();
        const bool same = r["Вид в журнале"] == e.kind && r["Пороги"] == e.thresholds &&
                          r["Начало строки (мс)"].toLongLong() == e.startMs &&
                          r["Конец строки (мс)"].toLongLong() == e.endMs &&
                          r["Тревога (мс)"] == alarm &&
                          (e.kind == "Неисправность" ||
                           (r["Падение в журнале (%)"] == QString::number(e.fall, 'f', 2) &&
                            r["Подъём в журнале (%)"] == QString::number(e.rise, 'f', 2)));
        if (!same)
            return QStringLiteral(
                       "row %1: truth %2 %3 %4..%5 alarm %6 fall %7 rise %8; rules %9 %10 "
                       "%11..%12 alarm %13 fall %14 rise %15")
                .arg(i + 1)
                .arg(r["Вид в журнале"], r["Пороги"], r["Начало строки (мс)"],
                     r["Конец строки (мс)"], r["Тревога (мс)"], r["Падение в журнале (%)"],
                     r["Подъём в журнале (%)"], e.kind, e.thresholds)
                .arg(e.startMs)
                .arg(e.endMs)
                .arg(alarm)
                .arg(e.fall, 0, 'f', 2)
                .arg(e.rise, 0, 'f', 2);
    }
    return {};
}
