#pragma once

#include "passport/Passport.h"

#include <QByteArray>
#include <QString>

#include <variant>

// The passport on disk: an INI-style text in Windows-1251, like the settings file, that a
// person can read and a program can check. Layout and rules: docs/section-passport.md.
namespace passport {

inline constexpr char FileSuffix[] = ".passport.ini";
inline constexpr char FormatName[] = "VelmoraTuner section passport";
// Larger files are refused before they are read: a passport is a few kilobytes.
constexpr qint64 MaxFileBytes = qint64{256} * 1024;

// Why a file was refused: the line (1-based) and the reason in Russian.
struct ReadError {
    int line = 0;
    QString reason;
    bool operator==(const ReadError&) const = default;
};

QByteArray Write(const SectionPassport& p);
// Everything is checked before anything is returned: the format's name and version, every
// section and key, every value's range against the model, the digest, and the end marker of
// a whole file. Nothing half-read ever comes back.
std::variant<SectionPassport, ReadError> Read(const QByteArray& bytes);

// "Паспорт «<file>», строка <n>: <reason>. Ничего не изменено."
QString RefusalText(const QString& path, const ReadError& error);

// Reads a file; a refusal names the file and the line.
std::variant<SectionPassport, QString> Load(const QString& path);
// A checked atomic save (the old file stays on any failure); the failure names the file.
std::optional<QString> Save(const QString& path, const SectionPassport& p);

// "2026-12-12 Объект Участок 3.passport.ini": a name valid on Windows and Linux.
QString SuggestedFileName(const SectionPassport& p);

} // namespace passport
