#pragma once

class TelemetryTable;

// Receives every good telemetry frame right after the poll cycle stored it, before the window
// reacts to it (the window hands it to the poll cycle's frame observer).
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void TelemetryFrame(unsigned code, const TelemetryTable& telemetry) = 0;
};
