#pragma once

#include "SimInpReplay.h"

// Turns a recording's capture file back into the byte stream it recorded. The file is text:
//
//     # VelmoraTuner capture 1
//     # start 2024-05-01 12'34'56.789
//     0 00 41 55 96
//     11 00 2A 55 7F
//
// one frame a line, its time in milliseconds since the recording started and its four bytes
// in hex; lines starting with "#" and empty lines are comments.
namespace SimCaptureReplay {

// True when the text starts like a capture file.
bool isCapture(const QString& text);

// Frames with the same time go out together. A line that does not read as a frame fails the
// whole file, naming the line, so a damaged capture is never replayed half-way unnoticed.
SimInpReplay::Result parse(const QString& text);

} // namespace SimCaptureReplay
