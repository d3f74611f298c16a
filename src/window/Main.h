#pragma once

#include "analysis/HintChoice.h"
#include "window/CloseSequence.h"

#include <QWidget>

namespace Ui {
class TfmMain;
}

class AboutPage;
class DetectorSession;
class GuideWindow;
class HintLine;
class InfoPanel;
class PageNavigation;
class PortSelector;
class ShortcutTable;
class TfrmPassword;

// The main window over a detector session: the form and the parts that draw what the session
// publishes, each connecting itself to it (information panel, hint line, port list, page
// control, close, keyboard actions). The pages are built elsewhere; they connect themselves to
// the session and are placed into the window's tabs.
class TfmMain final : public QWidget {
    Q_OBJECT
public:
    using Page = DisplayPage;
    using IfStillAligned = CloseSequence::IfStillAligned;
    static constexpr char DesignCaption[] = "Программа настройки радиоволновых извещателей";
    static constexpr char DeveloperSuffix[] = " : Допуск разработчика";
    static constexpr qint64 CloseWaitMs = CloseSequence::WaitMs;

    // `session` outlives the window. The poll timer starts unless `startPolling` is false (a
    // test runs the ticks itself).
    explicit TfmMain(DetectorSession& session, bool startPolling = true, QWidget* parent = nullptr);
    ~TfmMain() override;

    // --- Pages built elsewhere go into the tabs and the left panel --------------------------
    void installTuneUpPage(QWidget* content);
    void installRangePage(QWidget* content);
    void installParamsPage(QWidget* content);
    void installOscillogramControls(QWidget* content);
    // The dialog of F10; the program entry creates it after the window.
    void setPasswordDialog(TfrmPassword* dialog);

    // --- The window's parts -----------------------------------------------------------------
    DetectorSession& session() const { return m_session; }
    PageNavigation& pages() const { return *m_pages; }
    HintLine& hintLine() const { return *m_hint; }
    PortSelector& ports() const { return *m_ports; }
    ShortcutTable& shortcuts() const { return *m_shortcuts; }
    CloseSequence& closing() const { return *m_close; }
    QString baseTitle() const { return m_baseTitle; }

    // --- The user's guide ---------------------------------------------------------------------
    // The folder of the guide's chapters; found beside the program at start-up.
    QString guideFolder() const { return m_guideFolder; }
    void setGuideFolder(const QString& folder) { m_guideFolder = folder; }
    // The guide's window once it has been opened, otherwise null.
    GuideWindow* guideWindow() const { return m_guide; }

public Q_SLOTS:
    // F12 and "Справка" on "О нас": the guide at the chapter of what the engineer looks at
    // (the page shown, or the crossing test's window). A guide that cannot be shown is
    // reported in the error box.
    void showGuide();

    // A termination signal or the end of the session: the same close as the close button,
    // then the program ends. Nobody is there to answer a question: a detector that stays in
    // alignment mode is waited for as by the close button, then the program ends all the
    // same (a close already running, or its open question, is answered the same way).
    void closeForTermination();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Minimised, hidden or seen again: the session is told (it reads a hidden window's
    // telemetry in batches).
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void bindOwnShortcuts();
    void enterPassword();
    void showTitle();
    void onDetectorIdentified();
    void focusAfterPortList();
    void tellVisibility();

    Ui::TfmMain* ui;
    DetectorSession& m_session;
    AboutPage* m_about = nullptr;
    InfoPanel* m_panel = nullptr;
    HintLine* m_hint = nullptr;
    PortSelector* m_ports = nullptr;
    PageNavigation* m_pages = nullptr;
    ShortcutTable* m_shortcuts = nullptr;
    CloseSequence* m_close = nullptr;
    TfrmPassword* m_password = nullptr;
    GuideWindow* m_guide = nullptr;
    QString m_guideFolder;
    QString m_baseTitle;
};
