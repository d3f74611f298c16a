#pragma once

#include "charts/DisplayParts.h"
#include "charts/SignalAnalysis.h"
#include "connection/LinkView.h"
#include "protocol/DevicePanel.h"

#include <QString>

// The window's pages are built as widgets of their own and installed into the main window
// (TfmMain::installTuneUpPage and its siblings). The window drives each page through one of
// the small interfaces below. Every hook does nothing by default, so the window runs with any
// page still missing, and a page overrides only what it takes part in.

// The Range page (tab "Настройки <F3>"): settings strip, oscillogram and alarm recording.
class RangePart {
public:
    virtual ~RangePart() = default;
    virtual void tsRangeShow() {}
    virtual void tsRangeHide() {}
    // A message while the page is active, with what the analysis made of it; also once when
    // an alarm begins on it. True when it became a point of the oscillogram.
    virtual bool UpdateRangeChart(const SignalVerdict& /*verdict*/) { return false; }
    // The events the analysis found in one message, to be recorded in order.
    virtual void RecordEvents(const QStringList& /*labels*/) {}
    // F5 on the page.
    virtual void btnApplyRangeClick() {}
    // F8 on the page runs the recording's reset only while its button is enabled.
    virtual bool btnClearTrvRangeEnabled() const { return false; }
    virtual void btnClearTrvRangeClick() {}
    // The recording box "Сохр. <F6>": its state, the F6 toggle, and the stop at window close.
    virtual bool IsRecording() const { return false; }
    virtual void ToggleRecording() {}
    virtual void StopRecording() {}
    // One snapshot and counter for a condition of the link (called only while recording).
    virtual void RecordLinkEvent(LinkEvent /*event*/) {}
    // Identification (and the properties page's Apply) rebuild the threshold lists.
    virtual void SetThresholdLists(const panel::IdentificationLists& /*lists*/) {}
    // The letter can be changed on models 0 and 1 only.
    virtual void SetLetterEditable(bool /*editable*/) {}
    // The address editor follows the panel's address labels.
    virtual void SetAddressEditorVisible(bool /*visible*/) {}
    // The detector reported its position designation: the editor shows it (unless an edit
    // is in progress) and becomes visible for the rest of the run.
    virtual void ShowPositionEditor(unsigned /*symbol*/, unsigned /*number*/) {}
    // Link reset: the designation selectors lose their selection.
    virtual void ClearPositionEditor() {}
};

// The properties page (tab "Свойства <F9>", access level 2).
class ParamsPart {
public:
    virtual ~ParamsPart() = default;
    virtual void tsParamsShow() {}
    virtual void tsParamsHide() {}
    // F5 on the page.
    virtual void btnApplayParamsClick() {}
    // Apply is possible only while a detector is connected.
    virtual void SetApplyEnabled(bool /*enabled*/) {}
};
