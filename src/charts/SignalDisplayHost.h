#pragma once

#include "analysis/HintChoice.h"

// What the alignment page needs of the main window around it. The window implements it.
class SignalDisplayHost {
public:
    virtual ~SignalDisplayHost() = default;
    virtual DisplayPage ActivePage() const = 0;
    // Hint line entry i (text and colour).
    virtual void SetNote(int index) = 0;
    // The averaged-level label of the information panel shows "---" on the alignment page.
    virtual void ShowAverageLevelUnknown() {}
};
