/*
 * A LinkView for tests that turns each callback into a text entry, with its argument folded in,
 * such as SetNote(4) or Record(label). Tests can then compare the exact order and count of calls
 * the poll cycle made. The moments of signal and average reactions are kept apart. IsRecording
 * reports whatever a test sets in recording.
 */
#pragma once

#include "connection/LinkView.h"

#include <QStringList>

// A LinkView that writes down every call the poll cycle makes, in order.
class RecordingView : public LinkView {
public:
    QStringList calls;
    QList<LineMoment> moments; // of the judged messages, in order
    bool recording = false;
    // Empty by default, so ReselectPort then only records its call. Tests set it to count how
    // often the port is reopened.
    std::function<void()> onReselect;

    void ShowMode(unsigned mode) override { calls << QStringLiteral("ShowMode(%1)").arg(mode); }
    void ShowSignal(const LineMoment& at) override {
        calls << QStringLiteral("ShowSignal");
        moments << at;
    }
    void ReactToAverage(const LineMoment& at) override {
        calls << QStringLiteral("ReactToAverage");
        moments << at;
    }
    void ReactToSensitivity() override { calls << QStringLiteral("ReactToSensitivity"); }
    void ReactToSection() override { calls << QStringLiteral("ReactToSection"); }
    void ReactToSpeed() override { calls << QStringLiteral("ReactToSpeed"); }
    void ShowAverageLevel() override { calls << QStringLiteral("ShowAverageLevel"); }
    void ReactToIdentity() override { calls << QStringLiteral("ReactToIdentity"); }
    void ReactToPower() override { calls << QStringLiteral("ReactToPower"); }
    void ShowPosition() override { calls << QStringLiteral("ShowPosition"); }
    void IdentifyDetector() override { calls << QStringLiteral("IdentifyDetector"); }
    void ActivateAlignmentPage() override { calls << QStringLiteral("ActivateAlignmentPage"); }
    void ShowLinkReset() override { calls << QStringLiteral("ShowLinkReset"); }
    void SetNote(int index) override { calls << QStringLiteral("SetNote(%1)").arg(index); }
    void UpdatePages(DeviceState state) override {
        // The state is written as its integer, so a reset shows as UpdatePages(0).
        calls << QStringLiteral("UpdatePages(%1)").arg(int(state));
    }
    void ReselectPort() override {
        calls << QStringLiteral("ReselectPort");
        if (onReselect)
            onReselect();
    }
    bool IsRecording() const override { return recording; }
    void RecordLinkEvent(LinkEvent event) override {
        calls << QStringLiteral("Record(%1)").arg(linkEventLabel(event));
    }
    void ShowError(const QString& message) override {
        calls << QStringLiteral("Error(%1)").arg(message);
    }

    // Counts whole entries only, so "ShowMode" does not match "ShowMode(6)". Calls that take
    // arguments must be counted with the argument text included.
    int count(const QString& call) const { return int(calls.count(call)); }
};
