#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Where the program keeps its settings file, its log and its recordings.
//
// The working folder, as the program has always done, as long as it can write there and it is
// not the folder the program was installed into: a program installed under Program Files
// (started from its Start menu shortcut, whose working folder is the installation) may not
// write there, and a user does not look for recordings there. Otherwise a folder of the
// program's own under the user's Documents. A portable copy unpacked anywhere else keeps its
// files beside it.
struct DataFolderInputs {
    QString workingFolder;
    // Folders that are never the place for a user's files: Program Files (all of them) and
    // the Windows folder. Empty on Linux.
    QStringList systemFolders;
    // The user's Documents folder; the program's own folder goes below it.
    QString documentsFolder;
    // Whether a file can be created in a folder (the folder exists and takes a new file).
    std::function<bool(const QString&)> canWriteIn;
    // Creates a folder with its parents; true when it exists afterwards.
    std::function<bool(const QString&)> makeFolder;
};

struct DataFolderChoice {
    QString folder;
    // True when the folder is the one under Documents rather than the working folder.
    bool underDocuments = false;
};

// The name of the program's folder under Documents.
inline constexpr char DataFolderName[] = "VelmoraTuner";

DataFolderChoice chooseDataFolder(const DataFolderInputs& inputs);

// The inputs of this computer: the process's working folder, the system's Program Files and
// Windows folders (from the environment, Windows only), the user's Documents, and real checks
// that create and remove a probe file.
DataFolderInputs systemDataFolderInputs();

// True when `path` is `folder` or lies below it (case-insensitive on Windows).
bool isInsideFolder(const QString& path, const QString& folder);
