#pragma once

// The signal displays as the main window drives them: the alignment page and the oscillogram's
// controls. Every hook does nothing by default, so the window runs with a display still
// missing.

// The alignment page (tab "Юстировка <F2>").
class TuneUpPart {
public:
    virtual ~TuneUpPart() = default;
    virtual void tsTuneUpShow() {}
    virtual void tsTuneUpHide() {}
    // A Signal message while the page is active and the detector reports alignment.
    virtual void UpdateTuneUpChart() {}
    // F8 on the page.
    virtual void btnTuneUpClearClick() {}
    // The detector left alignment for normal guarding or alarm while the page was shown:
    // the readings become "---" until the next alignment.
    virtual void DetectorLeftAlignment() {}
};

// The oscillogram controls `gbOscillogram` in the left panel and their shortcuts.
class OscillogramPart {
public:
    virtual ~OscillogramPart() = default;
    virtual void actPlayChangeExecute() {}  // F7
    virtual void actAutoYScaleExecute() {}  // Ctrl+Z
    virtual void sbBottomAxisSlowClick() {} // Ctrl+Q
    virtual void sbBottomAxisFastClick() {} // Ctrl+W
    virtual void sbLeftAxisUpClick() {}     // Ctrl+A
    virtual void sbLeftAxisDownClick() {}   // Ctrl+S
    // An alarm begins on the Range page: in "show before alarm" the playback pauses.
    virtual void PauseIfShowingBeforeAlarm() {}
    // A Signal message reached the alignment page: the oscillogram's thinning starts anew
    // from now.
    virtual void TouchLastPlotTime() {}
};
