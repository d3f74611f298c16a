#include "window/ErrorBox.h"

#include "window/Main.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {

ErrorBoxHandler& handler() {
    static ErrorBoxHandler instance;
    return instance;
}

struct PendingBox {
    QString message;
    QPointer<QWidget> parent;
};

// Boxes waiting to be shown, the one on screen included; shown one after another from the
// event loop, so the code that raised an error (a poll tick, a reaction of the link) returns
// first and the link goes on while a box is open.
struct BoxQueue {
    QList<PendingBox> waiting;
    QString showing;
    bool isShowing = false;
    bool scheduled = false;
};

BoxQueue& queue() {
    static BoxQueue instance;
    return instance;
}

void showBox(const QString& message, QWidget* parent) {
    QMessageBox::critical(parent ? parent : QApplication::activeWindow(),
                          QString::fromUtf8(TfmMain::DesignCaption), message);
}

void showWaitingBoxes() {
    BoxQueue& q = queue();
    q.scheduled = false;
    if (q.isShowing)
        return; // the loop below, further up the stack, takes the rest
    q.isShowing = true;
    while (!q.waiting.isEmpty()) {
        const PendingBox box = q.waiting.takeFirst();
        q.showing = box.message;
        showBox(box.message, box.parent);
    }
    q.isShowing = false;
}

bool alreadyWaiting(const QString& message) {
    const BoxQueue& q = queue();
    if (q.isShowing && q.showing == message)
        return true;
    for (const PendingBox& box : q.waiting)
        if (box.message == message)
            return true;
    return false;
}

} // namespace

void ShowErrorBox(const QString& message, QWidget* parent) {
    if (handler()) {
        handler()(message);
        return;
    }
    if (!qApp) {
        ShowErrorBoxNow(message, parent);
        return;
    }
    // The same error raised again while its box is open or waiting (a reaction failing at every
    // tick) does not pile up boxes.
    if (alreadyWaiting(message))
        return;
    BoxQueue& q = queue();
    q.waiting.append({message, parent});
    if (!q.scheduled && !q.isShowing) {
        q.scheduled = true;
        QTimer::singleShot(0, qApp, showWaitingBoxes);
    }
}

void ShowErrorBoxNow(const QString& message, QWidget* parent) {
    if (handler())
        handler()(message);
    else
        showBox(message, parent);
}

void SetErrorBoxHandler(ErrorBoxHandler newHandler) {
    handler() = std::move(newHandler);
}
