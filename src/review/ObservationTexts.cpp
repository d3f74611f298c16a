/*
 * Turns an observation record and its figures into the Russian sentences that the review window
 * and the report both show: the period with its observed time, one line per gap, the counts of
 * alarms, disturbances and faults, and the nuisance-alarm rate with its verdict against the
 * target. Moments are printed as the journal start plus a millisecond offset, and each length goes
 * through Length, so every text uses the same units.
 */
#include "review/ObservationTexts.h"

#include <QLocale>

namespace observationtext {

namespace {

constexpr qint64 MinuteMs = 60'000;
constexpr qint64 HourMs = 60 * MinuteMs;
constexpr qint64 DayMs = 24 * HourMs;
const char* const DateTimeFormat = "dd.MM.yyyy HH:mm";

QString number(double value, int decimals) {
    return QLocale(QLocale::Russian).toString(value, 'f', decimals);
}

// Offsets are milliseconds from journal.start; an offset of 0 prints the start itself.
QString at(const ObservationRecord& r, qint64 ms) {
    return r.journal.start.addMSecs(ms).toString(QString::fromLatin1(DateTimeFormat));
}

} // namespace

// Uses the largest unit that fits and drops what is below the next one: 194 400 000 ms gives "2
// сут 6 ч", 59 999 ms gives "59 с", and a negative length gives "0 с".
QString Length(qint64 ms) {
    ms = std::max<qint64>(ms, 0);
    if (ms >= DayMs)
        return QStringLiteral("%1 сут %2 ч").arg(ms / DayMs).arg(ms % DayMs / HourMs);
    if (ms >= HourMs)
        return QStringLiteral("%1 ч %2 мин").arg(ms / HourMs).arg(ms % HourMs / MinuteMs);
    if (ms >= MinuteMs)
        return QStringLiteral("%1 мин").arg(ms / MinuteMs);
    return QStringLiteral("%1 с").arg(ms / 1000);
}

QString Period(const ObservationRecord& r) {
    return QStringLiteral("с %1 по %2 (%3), наблюдалось %4")
        .arg(at(r, 0), at(r, r.spanMs()), Length(r.spanMs()), Length(r.observedMs()));
}

QStringList Gaps(const ObservationRecord& r) {
    QStringList lines;
    for (const ObservationGap& g : r.journal.gaps)
        lines << QStringLiteral("%1 – %2 (%3): %4")
                     .arg(at(r, g.fromMs), at(r, g.toMs), Length(g.lengthMs()),
                          gapReasonText(g.reason));
    return lines;
}

// The disturbances-without-alarm figure subtracts the alarms, so the alarms are counted among the
// disturbances.
QString Counts(const ObservationFigures& f) {
    QString text = QStringLiteral("Тревог: %1").arg(f.alarms);
    // The parenthesis only appears with at least one alarm; the unexplained count is added to the
    // nuisance part rather than becoming a part of its own.
    if (f.alarms > 0) {
        QStringList parts{QStringLiteral("ложных %1").arg(f.nuisanceAlarms)};
        if (f.unexplained > 0)
            parts.last() += QStringLiteral(", из них без причины %1").arg(f.unexplained);
        if (f.testAlarms > 0)
            parts << QStringLiteral("проход человека %1").arg(f.testAlarms);
        text += QStringLiteral(" (%1)").arg(parts.join(QStringLiteral("; ")));
    }
    text += QStringLiteral(". Возмущений без тревоги: %1. Неисправностей: %2.")
                .arg(f.disturbances - f.alarms)
                .arg(f.faults);
    return text;
}

QString Rate(const nuisance::Rate& r, double target) {
    // With no upper bound there is nothing to compare with the target, so no figures are printed
    // at all.
    if (!r.upperPer30Days)
        return QStringLiteral("Частоту ложных тревог оценить нельзя: время наблюдения не набрано.");
    QString text = QStringLiteral("Ложных тревог: %1 за %2, то есть %3 на 30 сут; верхняя граница "
                                  "(доверие 95 %): %4 на 30 сут.")
                       .arg(r.alarms)
                       .arg(Length(qint64(std::llround(r.observedDays * double(DayMs)))),
                            number(r.per30Days, 2), number(*r.upperPer30Days, 2));
    const QString goal = QStringLiteral("не больше %1 на 30 сут").arg(number(target, 1));
    if (r.meetsTarget)
        return text + QStringLiteral(" Требование «%1» подтверждено.").arg(goal);
    // The extra quiet days are rounded up to whole days: 12.3 becomes 13.
    return text + QStringLiteral(" Требование «%1» этим наблюдением не подтверждено: нужно ещё "
                                 "не меньше %2 сут без ложных тревог.")
                      .arg(goal, number(std::ceil(r.quietDaysMore()), 0));
}

} // namespace observationtext
