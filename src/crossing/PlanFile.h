#pragma once

#include "crossing/CrossingPlan.h"

// A crossing plan as a file the engineer saves and loads again: JSON in UTF-8, the kinds of
// crossing by their keys ("walk", "bent", ...), times in seconds.
namespace planfile {

inline constexpr char Suffix[] = ".json";
inline constexpr int FormatVersion = 1;

QByteArray Serialise(const CrossingPlan& plan);

struct LoadResult {
    std::optional<CrossingPlan> plan;
    QString problem; // Russian, naming the file; empty when loaded
};
// Reads and checks a whole plan; anything damaged or out of range refuses the file.
LoadResult Load(const QString& path);
// Parses the contents of a file; `problem` says what is wrong (without the file's name).
std::optional<CrossingPlan> Parse(const QByteArray& bytes, QString* problem);

// Saves through a checked save: the old file stays when anything fails. Returns the Russian
// problem naming the file, or an empty text.
QString Save(const QString& path, const CrossingPlan& plan);

} // namespace planfile
