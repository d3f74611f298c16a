/*
 * Shows an error as a critical message box, or hands it to the handler set by SetErrorBoxHandler
 * when one is set. The handler lives in a function-local static, created on first use, and an
 * empty handler restores the message box.
 */
#include "app/ErrorBox.h"

#include "app/Main.h"

#include <QApplication>
#include <QMessageBox>

namespace {

ErrorBoxHandler& handler() {
    static ErrorBoxHandler instance;
    return instance;
}

} // namespace

void ShowErrorBox(const QString& message, QWidget* parent) {
    if (handler()) {
        handler()(message);
        return;
    }
    QMessageBox::critical(parent ? parent : QApplication::activeWindow(),
                          QString::fromUtf8(TfmMain::DesignCaption), message);
}

void SetErrorBoxHandler(ErrorBoxHandler newHandler) {
    handler() = std::move(newHandler);
}
