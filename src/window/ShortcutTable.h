#pragma once

#include "analysis/HintChoice.h"

#include <QList>
#include <QObject>
#include <functional>
#include <optional>

class DetectorSession;
class QAction;
class QWidget;

// The window's keyboard actions (F1 ... F12, Ctrl+Q/W/A/S/Z), enabled once a detector is
// identified; the guide's F12 acts always. Each key runs what the pages bound to it: on one
// page only, or on any page.
class ShortcutTable final : public QObject {
    Q_OBJECT
public:
    ShortcutTable(QWidget& window, DetectorSession& session);

    // `handler` runs when the action's key is pressed while `page` is shown (any page when
    // none). A later binding for the same page comes after the earlier ones.
    void bind(const char* action, std::optional<DisplayPage> page, std::function<void()> handler);

    QAction* action(const QString& objectName) const;
    bool active() const { return m_active; }
    // Enables the keys that act on a detector, or suspends them (F12 stays).
    void setActive(bool active);

private:
    struct Binding {
        QAction* action;
        std::optional<DisplayPage> page;
        std::function<void()> handler;
    };
    void run(QAction* action);

    DetectorSession& m_session;
    QList<QAction*> m_actions;
    QList<Binding> m_bindings;
    bool m_active = false;
};
