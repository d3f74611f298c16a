#include "app/ErrorBox.h"
#include "app/Main.h"
#include "app/Password.h"
#include "app/ProgramIcon.h"
#include "app/TerminationSignals.h"
#include "app/VelmoraApplication.h"
#include "app/WindowPages.h"

#include <exception>

int main(int argc, char** argv) {
    VelmoraApplication app(argc, argv);
    // Installed before anything else: a kill that comes while the window is being built waits
    // in the handler's socket until the event loop runs, and then closes the window like its
    // close button, instead of ending the program on the spot.
    TerminationSignals terminations;
    app.setWindowIcon(programIcon());
    try {
        TfmMain fmMain;
        new WindowPages(fmMain); // the window owns its pages
        TfrmPassword frmPassword(&fmMain);
        fmMain.setPasswordDialog(&frmPassword);
        // A kill, Ctrl-C, a hang-up or the end of the desktop session close the window the
        // same way as its close button.
        QObject::connect(&terminations, &TerminationSignals::terminationRequested, &fmMain,
                         &TfmMain::closeForTermination);
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &fmMain,
                         &TfmMain::closeForTermination);
        fmMain.show();
        return app.exec();
    } catch (const std::exception& e) {
        ShowErrorBoxNow(QString::fromLocal8Bit(e.what()));
        return 1;
    } catch (...) {
        ShowErrorBoxNow(QString());
        return 1;
    }
}
