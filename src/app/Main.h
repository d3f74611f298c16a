#pragma once

#include "app/WindowParts.h"
#include "charts/HintChoice.h"
#include "serial/PortCatalog.h"
#include "session/DetectorSession.h"

#include <QDateTime>
#include <QList>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

namespace Ui {
class TfmMain;
}

class AboutPage;
class QAction;
class QLabel;
class TfrmPassword;

// The main window over a detector session: it subscribes to what the session publishes and
// draws it (information panel, hint line, port list, pages), and holds the access level. The
// pages built elsewhere are installed into it and driven through the interfaces of
// WindowParts.h.
class TfmMain final : public QWidget {
    Q_OBJECT
public:
    // The pages in tab order: "О нас", "Юстировка", "Настройки", "Свойства".
    using Page = DisplayPage;
    static constexpr int PageCount = 4;

    static constexpr char DesignCaption[] = "Программа настройки радиоволновых извещателей";
    static constexpr char DeveloperSuffix[] = " : Допуск разработчика";
    // The close waits at most this long for a detector in alignment mode to report normal mode.
    static constexpr qint64 CloseWaitMs = 10000;

    // `session` outlives the window. The poll timer starts unless `startPolling` is false (a
    // test runs the ticks itself).
    explicit TfmMain(DetectorSession& session, bool startPolling = true, QWidget* parent = nullptr);
    ~TfmMain() override;

    // --- Pages built elsewhere -------------------------------------------------------------
    // `content` goes into the page (or the left panel's oscillogram box); `part` (often the
    // same object) receives the page's calls. Neither is owned beyond Qt's parenting.
    void installTuneUpPage(QWidget* content, TuneUpPart* part);
    void installRangePage(QWidget* content, RangePart* part);
    void installParamsPage(QWidget* content, ParamsPart* part);
    void installOscillogramControls(QWidget* content, OscillogramPart* part);
    // The dialog of F10; the program entry creates it after the window.
    void setPasswordDialog(TfrmPassword* dialog);

    // The session the window draws.
    DetectorSession& session() const { return m_session; }
    bool connected() const { return m_session.connected(); }
    int accessLevel() const { return m_accessLevel; }
    QString baseTitle() const { return m_baseTitle; }

    Page activePage() const { return m_activePage; }
    bool isTabOffered(Page page) const { return m_offered[std::size_t(page)]; }
    // Makes a page active as a click on its tab does: the hide handler of the page left, then
    // the show handler of the new one. A page whose tab is not offered is shown without a tab.
    void setActivePage(Page page);
    bool shortcutsActive() const { return m_shortcutsActive; }
    QAction* action(const QString& objectName) const;

    // The hint line now: entry number and text.
    int noteIndex() const { return m_noteIndex; }
    QString noteText() const;
    // Why the last open of the port failed; empty after a successful open.
    QString portProblem() const;

    // The hint line shows entry `index` (hint:: constants).
    void SetNote(int index);
    // The averaged level reads "---" (the alignment page shows the signal instead).
    void ShowAverageLevelUnknown();
    void UpdatePages();
    void UpdatePages(DeviceState state);

    // --- Playing a recording ---------------------------------------------------------------
    // Plays a recording's capture ("... Кадры.txt") through the receive path instead of the
    // port, at `speed` times its pace: the detector is identified from it, the pages, the
    // judging and a new recording work as with a live detector, and nothing is ever sent. The
    // port is closed meanwhile. Returns why the file cannot be played (empty when it plays).
    QString startReplay(const QString& capturePath, double speed = 1.0);
    // Back to the port (reopened unless `reopenPort` is false).
    void stopReplay(bool reopenPort = true);

    // --- Close -----------------------------------------------------------------------------
    // What to do when the detector has not reported normal mode within CloseWaitMs.
    enum class IfStillAligned { Ask, Close };
    // The orderly close, the one way the program ends (the window's close runs it): a detector
    // that may be in alignment mode is asked back to normal guarding and the close waits, with
    // the poll ticks going on, until its telemetry shows normal mode, at most CloseWaitMs; if it
    // does not, the engineer is asked whether to close anyway. Then the poll stops, the port
    // closes and a running recording is stopped. Returns false when the engineer keeps the
    // program open. Runs once: later calls return true. A call while a close is running returns
    // false; with IfStillAligned::Close it also answers an open question with "close".
    bool FormClose(IfStillAligned ifStillAligned = IfStillAligned::Ask);
    bool closeDone() const { return m_closeDone; }

Q_SIGNALS:
    // F11 on the Range page: the crossing test is asked for.
    void crossingTestRequested();

public Q_SLOTS:
    // A termination signal or the end of the session: the same close as the close button,
    // then the program ends. Nobody is there to answer a question: a detector that stays in
    // alignment mode is waited for as by the close button, then the program ends all the
    // same (a close already running, or its open question, is answered the same way).
    void closeForTermination();
    // Port list.
    void cbComPortDropDown();
    void cbComPortChange();
    // Pages.
    void tsAboutShow();
    // Keyboard actions.
    void actAboutSelectExecute();
    void actTuneUpSelectExecute();
    void actSetupSelectExecute();
    void actApplyExecute();
    void actSaveTrvExecute();
    void actPlayChangeExecute();
    void actClearExecute();
    void actParamsSelectExecute();
    void actEnterPasswordExecute();
    void actAutoYScaleExecute();
    void actCrossingTestExecute();
    void sbBottomAxisSlowClick();
    void sbBottomAxisFastClick();
    void sbLeftAxisUpClick();
    void sbLeftAxisDownClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(bool startPolling);
    void subscribe();
    // --- What the session published ----------------------------------------------------------
    void showMode(unsigned mode);
    void showPanel(const PanelValues& values);
    void onSignalJudged(const SignalVerdict& verdict);
    void onAverageJudged(const SignalVerdict& verdict, unsigned mode, unsigned previous);
    void onEventsFound(const QStringList& labels);
    void onDetectorIdentified();
    void onLinkReset();
    void onLinkEvent(LinkEvent event);
    void waitForNormalMode();
    bool askCloseAnyway();
    void buildActions();
    void setShortcutsActive(bool active);
    void applyNote(int index);
    void showHint(std::optional<int> choice);
    void fitNoteFont();
    void showPortProblem(const QString& text);
    void fillPortList(const QList<int>& numbers, int selected, const ComPortTable& table);
    void chooseOtherPort();
    void chooseReplay();
    void showReplayState();
    void applyOfferedTabs(const std::array<bool, PageCount>& offered);
    void runPageShow(Page page);
    void runPageHide(Page page);
    void runRangeShow();
    void focusAfterPortList();
    QWidget* pageWidget(Page page) const;
    Page pageOfIndex(int index) const;
    void onTabChanged(int index);

    Ui::TfmMain* ui;
    DetectorSession& m_session;
    QLabel* m_replayLabel = nullptr;

    TuneUpPart m_noTuneUp;
    RangePart m_noRange;
    ParamsPart m_noParams;
    OscillogramPart m_noOscillogram;
    TuneUpPart* m_tuneUp = &m_noTuneUp;
    RangePart* m_range = &m_noRange;
    ParamsPart* m_params = &m_noParams;
    OscillogramPart* m_oscillogram = &m_noOscillogram;
    TfrmPassword* m_password = nullptr;
    AboutPage* m_about = nullptr;

    QList<QAction*> m_actions;
    bool m_shortcutsActive = false;
    std::array<bool, PageCount> m_offered{true, false, false, false};
    Page m_activePage = Page::About;
    bool m_switchingPages = false;

    quint8 m_accessLevel = 1;
    QString m_baseTitle;
    int m_noteIndex = -1;
    bool m_closing = false;
    bool m_closeDone = false;
    bool m_terminating = false; // a termination signal came: no question is asked
    class QMessageBox* m_closeQuestion = nullptr;
};
