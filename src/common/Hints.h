#pragma once

#include <QString>
#include <QtGlobal>

// The hint line's messages: text and font colour always travel together.
enum class HintColour {
    Blue, // RGB 0000FF
    Red,  // RGB FF0000
    None, // the last entry has no colour of its own: the line keeps the one it has
};

struct HintEntry {
    QString text;
    HintColour colour = HintColour::Blue;
};

constexpr int HintCount = 19;

// The entries by name. Some are never shown by any operation; they keep their numbers so that
// every other entry keeps its own.
namespace hint {
constexpr int Empty = 0;
constexpr int LowInputLevel = 1;
constexpr int HighInputLevel = 2;
constexpr int ChoosePort = 3;
constexpr int WaitingForDetector = 4;
constexpr int PortNotOpened = 5;
constexpr int ChooseMode = 6;
constexpr int DoAlignment = 7;
constexpr int NoSignal = 8;
constexpr int ExchangeError = 9;
constexpr int SignalTooHigh = 10;
constexpr int LowSupply = 11;
constexpr int AutomaticSetUp = 12;
constexpr int RegulateSensitivity = 13;
constexpr int ManualSetUp = 14;
constexpr int SignalTooHighAgain = 15;
constexpr int SignalTooLow = 16;
constexpr int Alarm = 17;
constexpr int Blank = 18; // no text and no colour of its own
} // namespace hint

// Entries of the hint line by number. Numbers outside 0..18 give an empty entry without colour.
HintEntry hintEntry(int index);

// 0xRRGGBB of a hint colour; None gives the value of `fallback`.
quint32 hintColourRgb(HintColour colour, quint32 fallback = 0x0000FF);
