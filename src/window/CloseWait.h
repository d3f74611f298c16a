#pragma once

#include "connection/LinkView.h"

class CommandSlots;
class TelemetryTable;

// What the window's close decides about a detector that may be in alignment mode: in that mode
// it does not guard, so the close asks it back to normal guarding (through the session's
// commands, which know whether it may be aligning) and waits for its answer.
namespace close_wait {

// The detector's own telemetry, on a live link, shows a mode other than alignment, and the
// mode command is confirmed, or has gone unconfirmed through a complete cycle in which the
// detector kept reporting that mode (a command it refuses for other settings must not keep the
// window open when the detector guards).
bool DetectorBackToNormal(DeviceState link, const TelemetryTable& telemetry,
                          const CommandSlots& commands);

// The question when the detector did not come back within the wait.
inline constexpr char QuestionTitle[] = "Закрытие программы";
inline constexpr char QuestionText[] =
    "Извещатель не подтвердил возврат в дежурный режим и, возможно, остался в режиме "
    "юстировки (в этом режиме он не охраняет рубеж).\n\nЗакрыть программу?";
inline constexpr char CloseButton[] = "Закрыть";
inline constexpr char KeepOpenButton[] = "Не закрывать";

} // namespace close_wait
