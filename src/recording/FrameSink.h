#pragma once

#include "connection/LineMoment.h"

class TelemetryTable;

// Receives every good telemetry frame right after the poll cycle stored it, before anyone
// reacts to it, with its moment on the line (the session hands it the poll cycle's frames).
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void TelemetryFrame(unsigned code, const TelemetryTable& telemetry,
                                const LineMoment& at) = 0;
};
