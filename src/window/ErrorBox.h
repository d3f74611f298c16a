#pragma once

#include <QString>
#include <functional>

class QWidget;

// The standard error box: how the program shows an exception that escaped an event handler or
// a poll tick, and a failure it must tell the engineer about. The program goes on afterwards.
// Inside the event loop the box opens after the current event has been handled, never inside
// it: a poll tick that reports an error returns first, and ticks go on while the box is open.
void ShowErrorBox(const QString& message, QWidget* parent = nullptr);
// At once, for when no event loop will run any more (start-up failed, the program is ending).
void ShowErrorBoxNow(const QString& message, QWidget* parent = nullptr);

// Replaces the box (tests record the messages instead of showing a modal box); an empty
// function restores it.
using ErrorBoxHandler = std::function<void(const QString& message)>;
void SetErrorBoxHandler(ErrorBoxHandler handler);
