#pragma once

#include "analysis/HintChoice.h"

// What the alignment page needs around it: the page shown and the hint line (the window's
// pages answer through the session).
class SignalDisplayHost {
public:
    virtual ~SignalDisplayHost() = default;
    virtual DisplayPage ActivePage() const = 0;
    // Hint line entry i (text and colour).
    virtual void SetNote(int index) = 0;
};
