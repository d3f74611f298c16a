#pragma once

#include "analysis/HintChoice.h"

#include <QString>
#include <QStringList>

// The user's guide: a folder of Markdown chapters with their pictures, installed with the
// program. Where the program finds it, and which chapter each place of the window opens.
namespace guide {

// The chapters the window opens by itself; the contents link the others.
inline constexpr char ContentsChapter[] = "index.md";
inline constexpr char ConnectionChapter[] = "connection.md";
inline constexpr char AlignmentChapter[] = "alignment.md";
inline constexpr char RangeChapter[] = "range.md";
inline constexpr char PropertiesChapter[] = "properties.md";
inline constexpr char CrossingChapter[] = "crossing.md";

// The chapter about what the engineer looks at: the crossing test's window when it is the
// active window, otherwise the page shown. The "О нас" page leads to connecting a detector
// while none is connected, and to the contents once one is.
QString chapterFor(DisplayPage page, bool connected, bool crossingTestActive);

// The folders that may hold the guide, in the order they are tried: "guide" beside the program
// (the Windows folder, the build tree), then the documentation folder of the Unix
// installation, reached from the program's "bin" folder.
QStringList folderCandidates(const QString& programFolder);

// The first candidate that holds the contents chapter, or an empty text.
QString findFolder(const QString& programFolder);

// What the engineer is told when no candidate holds the guide: the folders looked in.
QString notFoundText(const QStringList& folders);

} // namespace guide
