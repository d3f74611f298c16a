#pragma once

#include "review/ObservationRecord.h"

#include <QString>

// The report of an observation as a PDF in Russian, written into its folder: the period and
// its gaps, the detector's identity and settings (at the start and at the end) and the section
// passport, the counts, the nuisance-alarm rate with its 95 % bound against the target, the
// alarms and disturbances by the hour of the day and by day, the table of alarms with their
// causes, the malfunctions, and the SHA-256 digest of every chunk of the capture and of the
// log and causes files, so that a later change of the record shows.
namespace observationreport {

inline constexpr char FileSuffix[] = " Отчёт наблюдения.pdf";

QString PathOf(const ObservationRecord& record);
// False with the Russian reason when the file could not be written.
bool Write(const ObservationRecord& record, double targetPer30Days, QString* reason);

} // namespace observationreport
