/*
 * Builds one QAction for each entry of Keys on the window, named after a design action, and routes
 * its trigger to the handlers registered with bind. Every action except the Always one stays
 * disabled until setActive(true). When an action fires, run picks the bindings whose page is unset
 * or equals the session's current page.
 */
#include "window/ShortcutTable.h"

#include "session/DetectorSession.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>
#include <algorithm>

namespace {

// Most keys act on a detector and wait for its identification. The guide's key acts from the
// start, whether or not a detector answers, and in every window of the program that no
// dialog blocks (the crossing test's among them).
enum class Reach { IdentifiedDetector, Always };

// One shortcut: the action's object name, its key, and whether it waits for the detector's
// identification.
struct Key {
    const char* name;
    QKeySequence key;
    Reach reach = Reach::IdentifiedDetector;
};

// Named as the design's actions.
const Key Keys[] = {
    {"actAboutSelect", Qt::Key_F1},
    {"actTuneUpSelect", Qt::Key_F2},
    {"actSetupSelect", Qt::Key_F3},
    {"actApply", Qt::Key_F5},
    {"actSaveTrv", Qt::Key_F6},
    {"actPlayChange", Qt::Key_F7},
    {"actClear", Qt::Key_F8},
    {"actParamsSelect", Qt::Key_F9},
    {"actEnterPassword", Qt::Key_F10},
    {"actAutoYScale", QKeySequence(Qt::CTRL | Qt::Key_Z)},
    {"actCrossingTest", Qt::Key_F11},
    {"actBottomAxisSlow", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    {"actBottomAxisFast", QKeySequence(Qt::CTRL | Qt::Key_W)},
    {"actLeftAxisUp", QKeySequence(Qt::CTRL | Qt::Key_A)},
    {"actLeftAxisDown", QKeySequence(Qt::CTRL | Qt::Key_S)},
    {"actGuide", Qt::Key_F12, Reach::Always},
};

// The action is matched by object name against Keys, so it counts as always on only if its name is
// listed there with Reach::Always.
bool actsAlways(const QAction* action) {
    return std::any_of(std::begin(Keys), std::end(Keys), [action](const Key& key) {
        return key.reach == Reach::Always && action->objectName() == QLatin1String(key.name);
    });
}

} // namespace

ShortcutTable::ShortcutTable(QWidget& window, DetectorSession& session)
    : QObject(&window), m_session(session) {
    for (const Key& key : Keys) {
        auto* act = new QAction(&window);
        act->setObjectName(QLatin1String(key.name));
        act->setShortcut(key.key);
        const bool always = key.reach == Reach::Always;
        // Always keys act in any active window of the application; the others act only while their
        // own window is active.
        act->setShortcutContext(always ? Qt::ApplicationShortcut : Qt::WindowShortcut);
        // Only Always keys start enabled.
        act->setEnabled(always);
        connect(act, &QAction::triggered, this, [this, act] { run(act); });
        window.addAction(act);
        m_actions << act;
    }
    action(QStringLiteral("actEnterPassword"))->setText(QStringLiteral("Введите пароль"));
    action(QStringLiteral("actGuide"))->setText(QStringLiteral("Справка"));
}

// An unknown name is ignored without error. Several bindings may share one action, and no page
// means any page.
void ShortcutTable::bind(const char* name, std::optional<DisplayPage> page,
                         std::function<void()> handler) {
    if (QAction* act = action(QLatin1String(name)))
        m_bindings.append({act, page, std::move(handler)});
}

QAction* ShortcutTable::action(const QString& objectName) const {
    const auto found = std::find_if(m_actions.cbegin(), m_actions.cend(),
                                    [&](QAction* act) { return act->objectName() == objectName; });
    // Returns nullptr when no action has that name.
    return found == m_actions.cend() ? nullptr : *found;
}

// Always actions are skipped, so they stay enabled whatever active is.
void ShortcutTable::setActive(bool active) {
    m_active = active;
    for (QAction* act : std::as_const(m_actions))
        if (!actsAlways(act))
            act->setEnabled(active);
}

void ShortcutTable::run(QAction* action) {
    // A binding runs when it has no page or its page is the one shown now, and the handlers run in
    // the order they were bound.
    const DisplayPage shown = m_session.page();
    // A handler may switch pages: the bindings are chosen before any runs.
    QList<std::function<void()>> handlers;
    for (const Binding& binding : std::as_const(m_bindings))
        if (binding.action == action && (!binding.page || *binding.page == shown))
            handlers << binding.handler;
    for (const auto& handler : handlers)
        handler();
}
