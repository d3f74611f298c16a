#pragma once

#include "recording/RecordingReport.h"

// The report of a recording as a PDF in Russian: a summary page (the recording's times, the
// counters, the detector at the start and at the end, the whole recording's signal with the
// thresholds and the alarm spans), then the events with their times and a thumbnail of each
// snapshot, as many pages as they need.
class PdfReportWriter final : public ReportWriter {
public:
    bool WriteReport(const RecordingReportData& data, QString* reason) override;

    // Pages the events take after the summary page.
    static int EventPages(int eventCount);
};
