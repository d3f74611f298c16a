#pragma once

#include "connection/LinkView.h"

class TelemetryTable;

// Receives every good telemetry frame right after the poll cycle stored it, before the window
// reacts to it.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void TelemetryFrame(unsigned code, const TelemetryTable& telemetry) = 0;
};

// Stands between the poll cycle and the window: passes every reaction on unchanged and shows
// each good frame to the sink first. The poll cycle calls exactly one per-code reaction for
// every good frame (the Speed frame's second call, ShowAverageLevel, is not a frame of its
// own), so the sink sees each frame once.
class FrameTap final : public LinkView {
public:
    explicit FrameTap(LinkView& view) : m_view(view) {}

    void setTelemetry(const TelemetryTable* telemetry) { m_telemetry = telemetry; }
    void setSink(FrameSink* sink) { m_sink = sink; }

    void ShowMode(unsigned mode) override { m_view.ShowMode(mode); }
    void ShowSignal() override { pass(1, &LinkView::ShowSignal); }
    void ReactToAverage() override { pass(2, &LinkView::ReactToAverage); }
    void ReactToSensitivity() override { pass(3, &LinkView::ReactToSensitivity); }
    void ReactToSection() override { pass(4, &LinkView::ReactToSection); }
    void ReactToSpeed() override { pass(5, &LinkView::ReactToSpeed); }
    void ShowAverageLevel() override { m_view.ShowAverageLevel(); }
    void ReactToIdentity() override { pass(6, &LinkView::ReactToIdentity); }
    void ReactToPower() override { pass(7, &LinkView::ReactToPower); }
    void ShowPosition() override { pass(0, &LinkView::ShowPosition); }
    void IdentifyDetector() override { m_view.IdentifyDetector(); }
    void ActivateAlignmentPage() override { m_view.ActivateAlignmentPage(); }
    void ShowLinkReset() override { m_view.ShowLinkReset(); }
    void SetNote(int index) override { m_view.SetNote(index); }
    void UpdatePages(DeviceState state) override { m_view.UpdatePages(state); }
    void ReselectPort() override { m_view.ReselectPort(); }
    bool IsRecording() const override { return m_view.IsRecording(); }
    void RecordLinkEvent(LinkEvent event) override { m_view.RecordLinkEvent(event); }
    void ShowError(const QString& message) override { m_view.ShowError(message); }

private:
    void pass(unsigned code, void (LinkView::*reaction)()) {
        if (m_sink && m_telemetry)
            m_sink->TelemetryFrame(code, *m_telemetry);
        (m_view.*reaction)();
    }

    LinkView& m_view;
    const TelemetryTable* m_telemetry = nullptr;
    FrameSink* m_sink = nullptr;
};
