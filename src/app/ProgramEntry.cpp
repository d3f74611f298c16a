#include "app/TerminationSignals.h"
#include "app/VelmoraApplication.h"
#include "common/DataFolder.h"
#include "recording/RecordingBox.h"
#include "session/DetectorSession.h"
#include "window/ErrorBox.h"
#include "window/Main.h"
#include "window/Password.h"
#include "window/PortSelector.h"
#include "window/ProgramIcon.h"
#include "window/WindowPages.h"

#include <QDir>
#include <QTimer>
#include <exception>

int main(int argc, char** argv) {
    VelmoraApplication app(argc, argv);
    // Installed before anything else: a kill that comes while the window is being built waits
    // in the handler's socket until the event loop runs, and then closes the window like its
    // close button, instead of ending the program on the spot.
    TerminationSignals terminations;
    app.setWindowIcon(programIcon());
    // The settings file, the log and the recordings are named relative to the working folder;
    // an installed program started in its installation folder keeps them under Documents.
    const QString startFolder = QDir::currentPath(); // a relative path given names a file here
    QDir::setCurrent(chooseDataFolder(systemDataFolderInputs()).folder);
    try {
        DetectorSession session;
        TfmMain fmMain(session);
        auto* pages = new WindowPages(fmMain); // the window owns its pages
        TfrmPassword frmPassword(&fmMain);
        fmMain.setPasswordDialog(&frmPassword);
        // A kill, Ctrl-C, a hang-up or the end of the desktop session close the window the
        // same way as its close button.
        QObject::connect(&terminations, &TerminationSignals::terminationRequested, &fmMain,
                         &TfmMain::closeForTermination);
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &fmMain,
                         &TfmMain::closeForTermination);
        fmMain.show();
        // "--guide": the user's guide opens with the window, as F12 opens it.
        const QStringList args = app.arguments();
        if (args.contains(QStringLiteral("--guide")))
            fmMain.showGuide();
        // "--replay <capture> [--replay-speed <x>]": the office that receives a recording
        // plays it at once, without a detector.
        const qsizetype replayAt = args.indexOf(QStringLiteral("--replay"));
        if (replayAt > 0 && replayAt + 1 < args.size()) {
            const qsizetype speedAt = args.indexOf(QStringLiteral("--replay-speed"));
            const double speed =
                speedAt > 0 && speedAt + 1 < args.size() ? args[speedAt + 1].toDouble() : 1.0;
            const QString problem = fmMain.ports().startReplay(
                QDir(startFolder).absoluteFilePath(args[replayAt + 1]), speed > 0 ? speed : 1.0);
            if (!problem.isEmpty())
                ShowErrorBox(problem, &fmMain);
        } else {
            // An observation the program left running (closed, killed, the machine off) is
            // offered to go on, once the window is there.
            QTimer::singleShot(0, &fmMain, [pages] {
                pages->recordingBox()->offerUnfinishedObservation(QDir::currentPath());
            });
        }
        return app.exec();
    } catch (const std::exception& e) {
        ShowErrorBoxNow(QString::fromLocal8Bit(e.what()));
        return 1;
    } catch (...) {
        ShowErrorBoxNow(QString());
        return 1;
    }
}
