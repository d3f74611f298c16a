/*
 * Picks the folder for the program's files from the facts gathered in DataFolderInputs. The
 * working folder wins when it lies outside every system folder and a probe write succeeds;
 * otherwise a folder under Documents is created and probed; failing that, the working folder is
 * used anyway. systemDataFolderInputs() fills those facts from this machine, so chooseDataFolder
 * itself touches no disk.
 */
#include "common/DataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

QString cleanFolder(const QString& path) {
    // Separators are unified before cleanPath, so backslash and slash forms compare equal, and
    // trailing slashes and '.' parts drop out.
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

} // namespace

bool isInsideFolder(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty())
        return false;
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    const QString p = cleanFolder(path);
    QString f = cleanFolder(folder);
    if (p.compare(f, cs) == 0)
        return true;
    // The added slash keeps a sibling such as /opt/app2 from counting as inside /opt/app.
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return p.startsWith(f, cs);
}

DataFolderChoice chooseDataFolder(const DataFolderInputs& inputs) {
    const QString working = cleanFolder(inputs.workingFolder);
    bool systemPlace = false;
    // With no system folders, as on Linux, systemPlace stays false.
    for (const QString& folder : inputs.systemFolders)
        systemPlace = systemPlace || isInsideFolder(working, folder);
    if (!working.isEmpty() && !systemPlace && inputs.canWriteIn(working))
        return {working, false};
    if (!inputs.documentsFolder.isEmpty()) {
        const QString own =
            cleanFolder(inputs.documentsFolder) + QLatin1Char('/') + QLatin1String(DataFolderName);
        // makeFolder comes first because canWriteIn is false for a folder that does not exist.
        if (inputs.makeFolder(own) && inputs.canWriteIn(own))
            return {own, true};
    }
    // Nowhere better: the working folder, where a failed write is reported as it happens.
    return {working, false};
}

DataFolderInputs systemDataFolderInputs() {
    DataFolderInputs inputs;
    inputs.workingFolder = QDir::currentPath();
#ifdef Q_OS_WIN
    for (const char* name : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)", "SystemRoot"}) {
        const QString folder = qEnvironmentVariable(name);
        if (!folder.isEmpty())
            inputs.systemFolders << folder;
    }
#endif
    inputs.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // QFileInfo::isWritable() does not read Windows' access lists; a probe file tells for sure.
    inputs.canWriteIn = [](const QString& folder) {
        if (!QFileInfo(folder).isDir())
            return false;
        QTemporaryFile probe(folder + QStringLiteral("/.velmora-probe-XXXXXX"));
        return probe.open();
    };
    inputs.makeFolder = [](const QString& folder) { return QDir().mkpath(folder); };
    return inputs;
}
