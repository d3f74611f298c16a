/*
 * Starts the application with its icon, builds the main window with its pages and password dialog,
 * runs the event loop, and shows an error box when building or running throws.
 */
#include "app/Main.h"
#include "app/ErrorBox.h"
#include "app/Password.h"
#include "app/ProgramIcon.h"
#include "app/VelmoraApplication.h"
#include "app/WindowPages.h"

#include <exception>

int main(int argc, char** argv) {
    VelmoraApplication app(argc, argv);
    app.setWindowIcon(programIcon());
    try {
        TfmMain fmMain;
        new WindowPages(fmMain); // the window owns its pages
        // The dialog lives on the stack beside the window; the window is handed only its address.
        TfrmPassword frmPassword(&fmMain);
        fmMain.setPasswordDialog(&frmPassword);
        fmMain.show();
        return app.exec();
    } catch (const std::exception& e) {
        ShowErrorBoxNow(QString::fromLocal8Bit(e.what()));
        return 0;
    } catch (...) {
        ShowErrorBoxNow(QString());
        return 1;
    }
}
