/*
 * Turns failed file operations into Russian reasons and writes whole files through QSaveFile,
 * whose temporary file replaces the target only at commit. ReasonText tries the errno value first
 * and Qt's coarser error kind second. SaveWhole zeroes errno before each step, so a value left by
 * an earlier call is not blamed on the step that failed.
 */
#include "common/SafeSave.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace safesave {

QString ReasonText(int errorNumber, QFileDevice::FileError kind) {
    // A known errno wins over Qt's kind: ENOSPC during a write gives the disk-space text, not the
    // general write error.
    switch (errorNumber) {
    case ENOSPC:
        return QStringLiteral("нет места на диске");
#ifdef EDQUOT
    // Guarded because not every platform's errno header defines EDQUOT.
    case EDQUOT:
        return QStringLiteral("превышена дисковая квота");
#endif
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на запись");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case ENOENT:
        return QStringLiteral("папка не существует");
    case ENOTDIR:
        return QStringLiteral("в пути есть файл вместо папки");
    case EEXIST:
        return QStringLiteral("на месте папки находится файл");
    case EISDIR:
        return QStringLiteral("на месте файла находится папка");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода устройства");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя файла");
    default:
        break;
    }
    // Reached for errno 0 and for numbers not listed above.
    switch (kind) {
    case QFileDevice::OpenError:
        return QStringLiteral("файл не открывается для записи");
    case QFileDevice::WriteError:
        return QStringLiteral("ошибка записи");
    case QFileDevice::RenameError:
        return QStringLiteral("не удалось заменить прежний файл новым");
    case QFileDevice::PermissionsError:
        return QStringLiteral("нет прав на запись");
    case QFileDevice::ResourceError:
        return QStringLiteral("нет места на диске или других ресурсов системы");
    default:
        return QStringLiteral("причина неизвестна");
    }
}

QString ProblemText(const QString& what, const QString& path, const QString& reason) {
    return QStringLiteral("%1 «%2»: %3")
        .arg(what, QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), reason);
}

Result SaveWhole(const QString& path, const QByteArray& bytes,
                 const std::function<bool()>& beforeCommit) {
    QSaveFile file(path);
    // The reason is taken before cancelWriting discards the temporary file.
    const auto fail = [&file](int errorNumber) {
        const Result result{false, ReasonText(errorNumber, file.error())};
        file.cancelWriting();
        return result;
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return fail(errno);
    errno = 0;
    // Comparing with the full size catches both an error (-1) and a short write.
    if (file.write(bytes) != bytes.size())
        return fail(errno);
    // The buffered tail goes out here; a full disk shows itself at the latest now. Qt 6.4 would
    // commit after a failed flush and leave an empty file in place of the old one.
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return fail(errno);
    if (beforeCommit && !beforeCommit()) {
        // Cancelled before commit, so the old file stays as it was.
        file.cancelWriting();
        return Result{false, {}};
    }
    errno = 0;
    if (!file.commit()) {
        // errno is saved before ReasonText or anything else can change it.
        const int errorNumber = errno;
        return Result{false, ReasonText(errorNumber, file.error())};
    }
    return {};
}

} // namespace safesave
