/*
 * Builds the real main window over a DetectorSession for window tests, with probe structs standing
 * in for the program's pages. start writes the settings file from ports, creates the session with
 * the rig's manual clock and memory channel, builds the window, then subscribes the probes. The
 * probes turn session signals and shortcut presses into notes or flags. feed, silence, showActive
 * and the widget lookups all need start to have run, since session and window are null until then.
 * answerPasswordDialog drives the modal password dialog through timer callbacks that are queued
 * before the key press that opens it.
 */
#pragma once

#include "MainWindowParts.h"
#include "TestFiles.h"
#include "common/Clock.h"
#include "connection/MemoryChannel.h"
#include "connection/PollCycle.h"
#include "protocol/DevicePanel.h"
#include "window/Password.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <stdexcept>

// Stand-ins for the pages: they subscribe to the session and bind the window's keys as the
// program's pages do, and write down what reached them.
struct PageProbe {
    // Notes in arrival order; tests compare the whole list.
    QStringList calls;
    void note(const QString& call) { calls << call; }
};

// lists is copied from thresholdListsChanged, letterEditable from identityReported and
// addressEditorVisible from panelChanged. clearEnabled gates the Range actClear binding, and
// throwOnShow makes entering Range throw; the test sets both.
struct RangeProbe : PageProbe {
    panel::IdentificationLists lists;
    bool clearEnabled = false;
    bool letterEditable = false;
    bool addressEditorVisible = false;
    bool throwOnShow = false;
};

// Set true by detectorIdentified, then by linkStateChanged to whether the state is above EDevNone.
struct ParamsProbe : PageProbe {
    bool applyEnabled = false;
};

// A main window in a fresh working folder, with a manual clock and a link fed from memory.
// The settings file names COM5 (a device path that does not exist) as the remembered port.
class WindowRig {
public:
    static constexpr qint64 StartMs = 1765440000000; // a fixed moment, 2025-12-11

    QTemporaryDir dir;
    ManualClock clock{StartMs};
    MemoryChannel channel;
    // Passed to the TfmMain constructor in start, so it must be set before start to have any
    // effect.
    bool polling = false;
    // Port number to device path, written as COMn=path lines under [Ports]; QMap writes them in
    // ascending number order.
    QMap<int, QString> ports;
    PageProbe tuneUp;
    RangeProbe range;
    ParamsProbe params;
    PageProbe oscillogram;
    std::unique_ptr<DetectorSession> session;
    std::unique_ptr<TfmMain> window;

    // m_oldDir is taken in the initialiser list, before the body switches folders; dev and sys are
    // created as empty port roots.
    WindowRig() : m_oldDir(QDir::currentPath()) {
        QDir::setCurrent(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("dev"));
        QDir(dir.path()).mkpath(QStringLiteral("sys"));
        // COM5 points at a file in the folder that is never created, and start writes ComPort=5 to
        // match.
        ports.insert(5, portPath(5));
    }
    // The window goes first: it holds the session it was built on, as window->session() shows.
    ~WindowRig() {
        window.reset();
        session.reset();
        QDir::setCurrent(m_oldDir);
    }

    QString portPath(int number) const {
        return dir.filePath(QStringLiteral("ttyMissing%1").arg(number));
    }
    void addPort(int number, const QString& path) { ports.insert(number, path); }
    // Opening for WriteOnly creates an empty file or empties an existing one; the temporary QFile
    // closes it at once.
    void enableLog() {
        QFile(dir.filePath(QStringLiteral("VelmoraTuner.log"))).open(QIODevice::WriteOnly);
    }

    // Rewrites the settings file on every call, so addPort and polling must come before start.
    TfmMain& start() {
        QFile ini(dir.filePath(QStringLiteral("VelmoraTuner.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write("[Connection]\nComPort=5\n[Ports]\n");
        for (auto it = ports.cbegin(); it != ports.cend(); ++it)
            ini.write(QStringLiteral("COM%1=%2\n").arg(it.key()).arg(it.value()).toUtf8());
        ini.close();
        DetectorSession::Setup setup;
        setup.clock = &clock;
        setup.portRoots.dev = dir.filePath(QStringLiteral("dev"));
        setup.portRoots.sysClassTty = dir.filePath(QStringLiteral("sys"));
        setup.channel = &channel;
        session = std::make_unique<DetectorSession>(setup);
        window = std::make_unique<TfmMain>(*session, polling);
        subscribeProbes();
        return *window;
    }

    // Connections use the window as context, so they end when the window is destroyed.
    void subscribeProbes() {
        using P = DisplayPage;
        DetectorSession* s = session.get();
        QObject* w = window.get();
        // The Range handler notes "show" before it throws, so a test still sees that the page was
        // reached when the handler fails.
        QObject::connect(s, &DetectorSession::pageEntered, w, [this](P page) {
            if (page == P::TuneUp)
                tuneUp.note(QStringLiteral("show"));
            if (page == P::Params)
                params.note(QStringLiteral("show"));
            if (page == P::Range) {
                range.note(QStringLiteral("show"));
                if (range.throwOnShow)
                    throw std::runtime_error("page failed");
            }
        });
        QObject::connect(s, &DetectorSession::pageLeft, w, [this](P page) {
            if (page == P::TuneUp)
                tuneUp.note(QStringLiteral("hide"));
            if (page == P::Range)
                range.note(QStringLiteral("hide"));
        });
        // Leaving alignment counts as the Range page being shown, with the same "show" note that
        // pageEntered gives.
        QObject::connect(s, &DetectorSession::alignmentLeft, w, [this] {
            tuneUp.note(QStringLiteral("leftAlignment"));
            range.note(QStringLiteral("show"));
        });
        // TuneUp charts only while the session is connected and the telemetry is in ModeAlignment;
        // Range charts on every judged signal.
        QObject::connect(s, &DetectorSession::signalJudged, w, [this, s] {
            if (s->page() == P::TuneUp && s->connected() && s->telemetry().state() == ModeAlignment)
                tuneUp.note(QStringLiteral("chart"));
            if (s->page() == P::Range)
                range.note(QStringLiteral("chart"));
        });
        // Only the step into ModeAlarm on the Range page counts; a verdict whose previous mode was
        // already ModeAlarm notes nothing.
        QObject::connect(s, &DetectorSession::averageJudged, w,
                         [this, s](const SignalVerdict&, unsigned mode, unsigned previous) {
                             if (previous != ModeAlarm && mode == ModeAlarm &&
                                 s->page() == P::Range) {
                                 oscillogram.note(QStringLiteral("pauseAtAlarm"));
                                 range.note(QStringLiteral("chart"));
                             }
                         });
        QObject::connect(s, &DetectorSession::thresholdListsChanged, w,
                         [this](const panel::IdentificationLists& l) { range.lists = l; });
        QObject::connect(s, &DetectorSession::identityReported, w,
                         [this](bool editable) { range.letterEditable = editable; });
        // addressShown is optional; when it is absent, the last known visibility stays.
        QObject::connect(s, &DetectorSession::panelChanged, w, [this](const PanelValues& v) {
            if (v.addressShown)
                range.addressEditorVisible = *v.addressShown;
        });
        QObject::connect(s, &DetectorSession::positionReported, w,
                         [this](unsigned symbol, unsigned number) {
                             range.note(QStringLiteral("position %1 %2").arg(symbol).arg(number));
                         });
        QObject::connect(s, &DetectorSession::linkReset, w,
                         [this] { range.note(QStringLiteral("clearPosition")); });
        QObject::connect(s, &DetectorSession::detectorIdentified, w,
                         [this] { params.applyEnabled = true; });
        // This can switch apply off again after detectorIdentified switched it on.
        QObject::connect(s, &DetectorSession::linkStateChanged, w,
                         [this](DeviceState state) { params.applyEnabled = state > EDevNone; });
        // actApply and actClear are bound per page to different probes; std::nullopt binds a key
        // without a page.
        ShortcutTable& keys = window->shortcuts();
        // The probe is captured by reference. The probes are rig members declared before window,
        // so they outlive the window's bindings.
        const auto noting = [](PageProbe& probe, const char* call) {
            return [&probe, call] { probe.note(QString::fromLatin1(call)); };
        };
        keys.bind("actApply", P::Range, noting(range, "apply"));
        keys.bind("actApply", P::Params, noting(params, "apply"));
        keys.bind("actSaveTrv", P::Range, noting(range, "toggleRecording"));
        keys.bind("actClear", P::TuneUp, noting(tuneUp, "clear"));
        // With clearEnabled false, the key still reaches the binding but notes nothing.
        keys.bind("actClear", P::Range, [this] {
            if (range.clearEnabled)
                range.note(QStringLiteral("clearRecording"));
        });
        keys.bind("actPlayChange", std::nullopt, noting(oscillogram, "play"));
        keys.bind("actAutoYScale", std::nullopt, noting(oscillogram, "autoY"));
        keys.bind("actBottomAxisSlow", std::nullopt, noting(oscillogram, "slower"));
        keys.bind("actBottomAxisFast", std::nullopt, noting(oscillogram, "faster"));
        keys.bind("actLeftAxisUp", std::nullopt, noting(oscillogram, "up"));
        keys.bind("actLeftAxisDown", std::nullopt, noting(oscillogram, "down"));
    }

    // The detector's bytes arrive; ticks run until all are taken.
    void feed(const QByteArray& bytes) {
        channel.push(bytes);
        while (channel.bytesAvailable() > 0)
            window->session().pollCycle().Tick();
    }
    // Time passes without a byte; then one tick.
    void silence(qint64 ms) {
        clock.advance(ms);
        window->session().pollCycle().Tick();
    }

    // False if the window is not active before QTest::qWaitFor's default timeout runs out.
    bool showActive() {
        window->show();
        window->activateWindow();
        return QTest::qWaitFor([this] { return QApplication::activeWindow() == window.get(); });
    }

    // findChild returns null when no child of that type and name exists; text and the tab helpers
    // use the result unchecked, so the name must exist.
    template <typename T> T* findTyped(const char* name) const {
        return window->findChild<T*>(QLatin1String(name));
    }
    QWidget* widget(const char* name) const { return findTyped<QWidget>(name); }
    QLabel* label(const char* name) const { return findTyped<QLabel>(name); }
    QString text(const char* name) const { return label(name)->text(); }

    // Captions of the visible tabs, in tab order.
    QStringList visibleTabs() const {
        auto* tabs = findTyped<QTabWidget>("pcMain");
        QStringList result;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i))
                result << tabs->tabText(i);
        return result;
    }
    // Clicks the centre of every tab whose caption matches; nothing happens if none does.
    void clickTab(const QString& caption) const {
        auto* tabs = findTyped<QTabWidget>("pcMain");
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == caption)
                QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                                  tabs->tabBar()->tabRect(i).center());
    }

    QByteArray settingsText() const {
        return readFile(dir.filePath(QStringLiteral("VelmoraTuner.ini")));
    }
    QByteArray logText() const {
        return readFile(dir.filePath(QStringLiteral("VelmoraTuner.log")));
    }

    // F10, type `code`, press "Проверить". Returns "caption: text" of the message box when one
    // came (it is closed, and the dialog, which must still be open with the typed text, is
    // left with Esc), or an empty text when the dialog closed on the code.
    QString answerPasswordDialog(const QString& code) {
        // Shared by this method and the nested callbacks, which run later from the event loop the
        // modal dialog spins.
        struct Outcome {
            QString message;
            bool dialogSeen = false;
            bool stayedOpen = false;
        };
        auto outcome = std::make_shared<Outcome>();
        // Queued before F10 so that it fires once the dialog's own event loop runs; if no
        // TfrmPassword is then the active modal widget, dialogSeen stays false.
        QTimer::singleShot(0, [outcome, code] {
            auto* dialog = qobject_cast<TfrmPassword*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            outcome->dialogSeen = true;
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("ePassword"));
            edit->setText(code);
            // Queued before btnOk is clicked. If the click opens a message box, this runs inside
            // the box's loop; if the click closes the dialog, no box is found and message stays
            // empty.
            QTimer::singleShot(0, [outcome, dialog, edit, code] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box)
                    return;
                outcome->message = box->windowTitle() + QStringLiteral(": ") + box->text();
                // Queued before the box's Ok click, so it runs after the box has closed: it checks
                // that the dialog is still shown with the typed code, then leaves it with Esc.
                QTimer::singleShot(0, [outcome, dialog, edit, code] {
                    outcome->stayedOpen = dialog->isVisible() && edit->text() == code;
                    QTest::keyClick(dialog, Qt::Key_Escape);
                });
                box->button(QMessageBox::Ok)->click();
            });
            dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
        QTest::keyClick(window.get(), Qt::Key_F10);
        QCoreApplication::processEvents();
        // The main window takes the keyboard back once the dialog is gone.
        showActive();
        // Three outcomes: no dialog at all; a box that came but left the dialog closed or with
        // other text, which gets the suffix; otherwise the box's text, or an empty text when the
        // code closed the dialog.
        if (!outcome->dialogSeen)
            return QStringLiteral("[no dialog]");
        if (!outcome->message.isEmpty() && !outcome->stayedOpen)
            return outcome->message + QStringLiteral(" [dialog closed]");
        return outcome->message;
    }

private:
    QString m_oldDir;
};
