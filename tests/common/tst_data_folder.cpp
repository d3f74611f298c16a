/*
 * Tests chooseDataFolder over a made-up file system and tests isInsideFolder on its own. Each row
 * of choice_data gives the working folder, the exact folder strings that accept writes, and
 * whether the Documents subfolder can be made. choice wires these into DataFolderInputs as
 * lambdas, then checks the chosen folder and its underDocuments flag. The rows expect the working
 * folder when it is writable and outside the listed system folders. Otherwise they expect the
 * Documents subfolder if it can be made and written, and failing that the working folder again.
 */
#include "common/DataFolder.h"

#include <QSet>
#include <QTest>

// The choice of the folder for settings, log and recordings, over a made-up file system: which
// folders take files is given per case.
class TestDataFolder : public QObject {
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
    void insideFolder_data();
    void insideFolder();
};

// The columns are the working folder, the exact strings canWriteIn answers true for, what
// makeFolder returns, the expected choice, and whether that choice is the Documents one.
void TestDataFolder::choice_data() {
    QTest::addColumn<QString>("working");
    QTest::addColumn<QStringList>("writable");
    QTest::addColumn<bool>("documentsCanBeMade");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("underDocuments");

    // This is the subfolder expected in every row that lands under Documents. It must equal the
    // string chooseDataFolder builds from the documentsFolder set in choice, because canWriteIn
    // matches strings exactly.
    const QString docs = QStringLiteral("C:/Users/eng/Documents/VelmoraTuner");
    QTest::newRow("portable copy keeps its files beside it")
        << "D:/tools/VelmoraTuner" << QStringList{"D:/tools/VelmoraTuner"} << true
        << "D:/tools/VelmoraTuner" << false;
    // A Start menu shortcut starts the installed program in its installation folder, which
    // an administrator (or Wine) may well be able to write: still not the place.
    QTest::newRow("installed, folder writable")
        << "C:/Program Files/VelmoraTuner" << QStringList{"C:/Program Files/VelmoraTuner", docs}
        << true << docs << true;
    QTest::newRow("installed, folder read-only")
        << "C:/Program Files/VelmoraTuner" << QStringList{docs} << true << docs << true;
    // This row uses a lowercase path under Program Files (x86). On Windows the match must ignore
    // case; elsewhere choice adds a lowercase system folder so the row still holds.
    QTest::newRow("32-bit Program Files, other case")
        << "c:/program files (x86)/VelmoraTuner"
        << QStringList{"c:/program files (x86)/VelmoraTuner", docs} << true << docs << true;
    QTest::newRow("started from the Windows folder")
        << "C:/windows/system32" << QStringList{"C:/windows/system32", docs} << true << docs
        << true;
    QTest::newRow("read-only working folder elsewhere")
        << "E:/data" << QStringList{docs} << true << docs << true;
    // This folder shares a string prefix with C:/Program Files but not a path component, so it is
    // not inside a system folder and, being writable, is kept.
    QTest::newRow("a sibling of Program Files is not inside it")
        << "C:/Program Files Data" << QStringList{"C:/Program Files Data"} << true
        << "C:/Program Files Data" << false;
    // makeFolder fails, so the Documents choice is dropped even though the working folder can't be
    // written either. The working folder comes back with underDocuments false.
    QTest::newRow("Documents cannot be made: working folder after all")
        << "C:/Program Files/VelmoraTuner" << QStringList{} << false
        << "C:/Program Files/VelmoraTuner" << false;
    // makeFolder succeeds but canWriteIn refuses the new folder, which also falls back to the
    // working folder.
    QTest::newRow("Documents made but not writable: working folder")
        << "E:/data" << QStringList{} << true << "E:/data" << false;
}

void TestDataFolder::choice() {
    QFETCH(QString, working);
    QFETCH(QStringList, writable);
    QFETCH(bool, documentsCanBeMade);
    QFETCH(QString, expected);
    QFETCH(bool, underDocuments);

    DataFolderInputs inputs;
    inputs.workingFolder = working;
    inputs.systemFolders = {"C:/Program Files", "C:/Program Files (x86)", "C:/windows"};
#ifndef Q_OS_WIN
    // Names compare case-sensitively off Windows; the row in other case is Windows' own.
    inputs.systemFolders << "c:/program files (x86)";
#endif
    inputs.documentsFolder = "C:/Users/eng/Documents";
    const QSet<QString> canWrite(writable.cbegin(), writable.cend());
    QStringList made;
    // Both lambdas capture locals by reference and are used only during the chooseDataFolder call
    // below.
    inputs.canWriteIn = [&](const QString& folder) { return canWrite.contains(folder); };
    // Records every folder chooseDataFolder asks to make and answers with the row's flag.
    inputs.makeFolder = [&](const QString& folder) {
        made << folder;
        return documentsCanBeMade;
    };

    const DataFolderChoice choice = chooseDataFolder(inputs);
    QCOMPARE(choice.folder, expected);
    QCOMPARE(choice.underDocuments, underDocuments);
    // When the choice lands under Documents, exactly one folder was requested, and it was that
    // subfolder. Rows that stay in the working folder don't check made.
    if (underDocuments)
        QCOMPARE(made, QStringList{"C:/Users/eng/Documents/VelmoraTuner"});
}

void TestDataFolder::insideFolder_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("inside");
    QTest::newRow("same") << "/a/b"
                          << "/a/b" << true;
    // A trailing slash on the path still counts as the folder itself.
    QTest::newRow("same, trailing slash") << "/a/b/"
                                          << "/a/b" << true;
    QTest::newRow("below") << "/a/b/c"
                           << "/a/b" << true;
    QTest::newRow("prefix of a name only") << "/a/bc"
                                           << "/a/b" << false;
#ifdef Q_OS_WIN
    QTest::newRow("native separators") << "C:\\P\\x"
                                       << "C:/P" << true;
    QTest::newRow("case") << "c:/program files/x"
                          << "C:/Program Files" << true;
#endif
    // The row expects .. to be resolved: /a/b/../c is /a/c, which lies outside /a/b even though
    // the text begins with /a/b/.
    QTest::newRow("dot-dot leaves it") << "/a/b/../c"
                                       << "/a/b" << false;
    // An empty folder string contains no path at all.
    QTest::newRow("empty folder") << "/a"
                                  << "" << false;
}

void TestDataFolder::insideFolder() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(bool, inside);
    QCOMPARE(isInsideFolder(path, folder), inside);
}

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_data_folder.moc"
