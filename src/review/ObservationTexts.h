#pragma once

#include "review/ObservationRecord.h"

#include <QString>
#include <QStringList>

// What the review window and the observation report say of an observation, in the same words.
namespace observationtext {

// "с 13.12.2026 22:00 по 16.12.2026 04:00 (2 сут 6 ч), наблюдалось 2 сут 0 ч"
QString Period(const ObservationRecord& record);
// One line per gap: "14.12.2026 22:00–15.12.2026 04:00 (6 ч): компьютер спал".
QStringList Gaps(const ObservationRecord& record);
// "Тревог: 3 (ложных 2, из них без причины 1; проход человека 1). Возмущений без тревоги: 2.
// Неисправностей: 1."
QString Counts(const ObservationFigures& figures);
// The rate, its 95 % upper bound and the verdict against the target, and how many quiet days
// would show it.
QString Rate(const nuisance::Rate& rate, double targetPer30Days);
// "2 сут 6 ч", "5 ч 12 мин", "40 мин".
QString Length(qint64 ms);

} // namespace observationtext
