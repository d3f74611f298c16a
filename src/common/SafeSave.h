#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

// Saving a file so that it never lies: every write and the flush are checked before the new
// contents replace the old file, the old file stays when anything failed, and the failure
// comes back as a Russian reason, never as the system's English text.
namespace safesave {

// The reason for a failed file operation, in Russian, from the C library's error number (what
// the failing system call left in errno) and, when that says nothing, Qt's error kind.
QString ReasonText(int errorNumber, QFileDevice::FileError kind = QFileDevice::UnspecifiedError);

// "<what> «<path>»: <reason>", the path absolute and in the platform's separators. `what` says
// what failed, for example "не удалось сохранить файл настроек".
QString ProblemText(const QString& what, const QString& path, const QString& reason);

struct Result {
    bool ok = true;
    QString reason; // Russian, empty when ok
};

// Writes `bytes` as the whole new contents of `path`: a temporary file beside it, renamed over
// it only when every write and the flush succeeded. `beforeCommit`, when given, runs once the
// new contents are safely written and before they replace the old file; false from it cancels
// the save (the result then has no reason: the step reports its own).
Result SaveWhole(const QString& path, const QByteArray& bytes,
                 const std::function<bool()>& beforeCommit = {});

} // namespace safesave
