#include "DetectorFrames.h"
#include "WindowRig.h"

#include "capture/ChunkWriter.h"
#include "connection/PollCycle.h"
#include "pages/PropertiesPage.h"
#include "protocol/CommandSlots.h"
#include "replay/CaptureReplay.h"
#include "window/AccessCodes.h"
#include "window/ErrorBox.h"
#include "window/Password.h"
#include "window/PortComboBox.h"
#include "window/WindowPages.h"

#include <QAction>
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using Page = TfmMain::Page;

class MainWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void startUpLook();
    void noShortcutBeforeIdentification();
    void identificationAtLevelOne();
    void functionKeysAfterIdentification();
    void developerCodeAddsPropertiesPage();
    void wrongCodeKeepsDialogOpen();
    void linkLossSuspendsShortcuts();
    void alignmentModeSwitchesPages();
    void alignmentBeforeIdentificationHasNoTab();
    void panelAfterCycles_data();
    void panelAfterCycles();
    void panelEdgeCases();
    void identificationSurvivesBadThresholdCell();
    void hintLine();
    void portListShowsPathAndReason();
    void otherPortIsAddedAndOpened();
    void portsEditedByHandAreListed();
    void propertiesCaptionsAreWholeAtSmallestSize();
    void errorInTickShowsErrorBox();
    void closeInNormalModeIsImmediate();
    void minimisedOrHiddenWindowTellsTheSession();
    void closeWaitsUntilDetectorReportsNormal();
    void closeAsksWhenDetectorStaysInAlignment_data();
    void closeAsksWhenDetectorStaysInAlignment();
    void detectorBackWhileAskedClosesTheWindow();
    void recordingPlaysThroughTheReceivePath();
    void unplayableRecordingIsRefused();
    void damagedCaptureSaysWhereThePlayingStopped();

private:
    // The window with a detector identified in alignment mode (report.state becomes 2).
    TfmMain& startInAlignment(DetectorReport& report) {
        TfmMain& w = rig->start();
        report.state = 2;
        rig->feed(telemetryCycle(report));
        return w;
    }

    std::unique_ptr<WindowRig> rig;
};

void MainWindowTest::init() {
    rig = std::make_unique<WindowRig>();
}

void MainWindowTest::cleanup() {
    rig.reset();
    SetErrorBoxHandler({});
    QLocale::setDefault(QLocale::c());
}

void MainWindowTest::startUpLook() {
    TfmMain& w = rig->start();
    QCOMPARE(w.windowTitle(),
             QStringLiteral("Программа настройки радиоволновых извещателей 1.56.0.0"));
    QVERIFY(w.minimumSize() == QSize(820, 455));
    QCOMPARE(rig->widget("pLeft")->maximumWidth(), 153);
    QCOMPARE(rig->widget("gbInfo")->maximumHeight(), 272);
    QCOMPARE(rig->widget("pNote")->maximumHeight(), 23);
    QCOMPARE(rig->label("lState")->maximumSize(), QSize(85, 15));
    QCOMPARE(rig->visibleTabs(), QStringList{QStringLiteral("О нас <F1>")});
    QCOMPARE(w.pages().activePage(), Page::About);
    for (const char* name : {"lModel", "lProg", "lOutType", "lLetter", "lDist", "lRegul", "lSens",
                             "lSpeed", "lAver", "lPower"})
        QCOMPARE(rig->text(name), QStringLiteral("---"));
    QCOMPARE(rig->text("lState"), QStringLiteral("Нет связи"));
    QCOMPARE(rig->label("lState")->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0x00));
    QVERIFY(rig->label("lPosition")->isHidden());
    QVERIFY(rig->label("lAddress")->isHidden());
    QCOMPARE(rig->text("Label48"), QStringLiteral("Подключение... <F4>"));
    // The remembered COM5 is configured but missing: the open fails.
    QCOMPARE(w.hintLine().index(), 5);
    QCOMPARE(w.hintLine().text(), QStringLiteral("Невозможно открыть выбранный COM-порт !!!"));
    QVERIFY(!w.shortcuts().active());
    QVERIFY(rig->widget("gbOscillogram")->isHidden());
}

void MainWindowTest::noShortcutBeforeIdentification() {
    TfmMain& w = rig->start();
    QVERIFY(rig->showActive());
    const int note = w.hintLine().index();
    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_F1), QKeySequence(Qt::Key_F2), QKeySequence(Qt::Key_F3),
          QKeySequence(Qt::Key_F5), QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F9),
          QKeySequence(Qt::Key_F10), QKeySequence(Qt::CTRL | Qt::Key_Z),
          QKeySequence(Qt::CTRL | Qt::Key_A)}) {
        QTest::keySequence(&w, key);
        QCOMPARE(w.pages().activePage(), Page::About);
        QCOMPARE(w.hintLine().index(), note);
    }
    QVERIFY(rig->oscillogram.calls.isEmpty());
}

void MainWindowTest::identificationAtLevelOne() {
    TfmMain& w = rig->start();
    rig->feed(telemetryCycle(DetectorReport{}));
    QCOMPARE(w.session().deviceState(), EDevDetect);
    QCOMPARE(rig->visibleTabs(),
             (QStringList{QStringLiteral("О нас <F1>"), QStringLiteral("Юстировка <F2>"),
                          QStringLiteral("Настройки <F3>")}));
    QCOMPARE(w.pages().activePage(), Page::Range);
    QVERIFY(w.shortcuts().active());
    QVERIFY(!rig->widget("gbOscillogram")->isHidden());
    QCOMPARE(rig->range.lists.sensitivity.size(), 33);
    // The detector's port is remembered.
    QVERIFY(rig->settingsText().contains("ComPort=5"));
    // Automatic regulation is not requested for a detector in manual mode.
    QVERIFY(!w.session().commands().HasPendingCommands());
}

void MainWindowTest::functionKeysAfterIdentification() {
    TfmMain& w = rig->start();
    QVERIFY(rig->showActive());
    rig->feed(telemetryCycle(DetectorReport{}));

    QTest::keyClick(&w, Qt::Key_F2);
    QCOMPARE(w.pages().activePage(), Page::TuneUp);
    QVERIFY(rig->tuneUp.calls.contains(QStringLiteral("show")));
    QTest::keyClick(&w, Qt::Key_F8);
    QVERIFY(rig->tuneUp.calls.contains(QStringLiteral("clear")));

    QTest::keyClick(&w, Qt::Key_F9); // level 1: nothing
    QCOMPARE(w.pages().activePage(), Page::TuneUp);

    QTest::keyClick(&w, Qt::Key_F3);
    QCOMPARE(w.pages().activePage(), Page::Range);
    QVERIFY(rig->tuneUp.calls.contains(QStringLiteral("hide")));
    QVERIFY(!rig->widget("gbOscillogram")->isHidden());
    QTest::keyClick(&w, Qt::Key_F5);
    QTest::keyClick(&w, Qt::Key_F6);
    QTest::keyClick(&w, Qt::Key_F8); // the recording's reset button is disabled
    QCOMPARE(rig->range.calls.count(QStringLiteral("apply")), 1);
    QCOMPARE(rig->range.calls.count(QStringLiteral("toggleRecording")), 1);
    QCOMPARE(rig->range.calls.count(QStringLiteral("clearRecording")), 0);
    rig->range.clearEnabled = true;
    QTest::keyClick(&w, Qt::Key_F8);
    QCOMPARE(rig->range.calls.count(QStringLiteral("clearRecording")), 1);

    for (const auto& [key, call] : {std::pair{QKeySequence(Qt::Key_F7), "play"},
                                    std::pair{QKeySequence(Qt::CTRL | Qt::Key_Z), "autoY"},
                                    std::pair{QKeySequence(Qt::CTRL | Qt::Key_Q), "slower"},
                                    std::pair{QKeySequence(Qt::CTRL | Qt::Key_W), "faster"},
                                    std::pair{QKeySequence(Qt::CTRL | Qt::Key_A), "up"},
                                    std::pair{QKeySequence(Qt::CTRL | Qt::Key_S), "down"}}) {
        QTest::keySequence(&w, key);
        QCOMPARE(rig->oscillogram.calls.last(), QString::fromLatin1(call));
    }

    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(w.pages().activePage(), Page::About);
    QCOMPARE(w.hintLine().text(), QStringLiteral("Выберете режим 'Юстировка' или 'Настройка'."));
    QVERIFY(rig->widget("gbOscillogram")->isHidden());
    // About shown by a tab click while connected: an empty hint.
    w.pages().setActivePage(Page::Range);
    rig->clickTab(QStringLiteral("О нас <F1>"));
    QCOMPARE(w.pages().activePage(), Page::About);
    QCOMPARE(w.hintLine().index(), 0);
    QCOMPARE(w.hintLine().text(), QString());
}

void MainWindowTest::developerCodeAddsPropertiesPage() {
    TfmMain& w = rig->start();
    QVERIFY(rig->showActive());
    rig->feed(telemetryCycle(DetectorReport{}));
    const QString result = rig->answerPasswordDialog(QString::fromLatin1(access_codes::Developer));
    QCOMPARE(result, QString());
    QCOMPARE(int(w.pages().access()), 2);
    QVERIFY(w.windowTitle().endsWith(QStringLiteral(" : Допуск разработчика")));
    QCOMPARE(rig->visibleTabs().last(), QStringLiteral("Свойства <F9>"));
    QCOMPARE(w.pages().activePage(), Page::Params);
    QCOMPARE(rig->params.applyEnabled, true);

    QTest::keyClick(&w, Qt::Key_F3);
    QCOMPARE(w.pages().activePage(), Page::Range);
    QTest::keyClick(&w, Qt::Key_F9);
    QCOMPARE(w.pages().activePage(), Page::Params);
    QTest::keyClick(&w, Qt::Key_F5);
    QCOMPARE(rig->params.calls.count(QStringLiteral("apply")), 1);

    // Typing the code again keeps the title as it is.
    rig->answerPasswordDialog(QString::fromLatin1(access_codes::Developer));
    QCOMPARE(w.windowTitle(), w.baseTitle() + QStringLiteral(" : Допуск разработчика"));

    // The level survives a link loss; the tab comes back with the next detector.
    rig->silence(2600);
    rig->silence(3600);
    QCOMPARE(rig->visibleTabs(), QStringList{QStringLiteral("О нас <F1>")});
    QCOMPARE(rig->params.applyEnabled, false);
    rig->feed(telemetryCycle(DetectorReport{}));
    QCOMPARE(rig->visibleTabs().last(), QStringLiteral("Свойства <F9>"));
    // Identification itself ends on the Range page.
    QCOMPARE(w.pages().activePage(), Page::Range);
}

void MainWindowTest::wrongCodeKeepsDialogOpen() {
    TfmMain& w = rig->start();
    QVERIFY(rig->showActive());
    rig->feed(telemetryCycle(DetectorReport{}));
    QTest::keyClick(&w, Qt::Key_F2);
    for (const QString& code :
         {QString(), QStringLiteral(" ") + QLatin1String(access_codes::Developer),
          QLatin1String(access_codes::Developer) + QStringLiteral(" "), QStringLiteral("000")}) {
        const QString message = rig->answerPasswordDialog(code);
        QCOMPARE(message, QStringLiteral("Ошибка: Неправильный пароль!!!"));
    }
    // Codes A and C close the dialog silently and change nothing.
    QCOMPARE(rig->answerPasswordDialog(QString::fromLatin1(access_codes::CodeA)), QString());
    QCOMPARE(rig->answerPasswordDialog(QString::fromLatin1(access_codes::CodeC)), QString());
    QCOMPARE(int(w.pages().access()), 1);
    QCOMPARE(w.windowTitle(), w.baseTitle());
    // Whatever the result, the page rules ran: the Range page is active.
    QCOMPARE(w.pages().activePage(), Page::Range);
    QVERIFY(!rig->visibleTabs().contains(QStringLiteral("Свойства <F9>")));
}

void MainWindowTest::linkLossSuspendsShortcuts() {
    TfmMain& w = rig->start();
    QVERIFY(rig->showActive());
    rig->feed(telemetryCycle(DetectorReport{}) + frameOf(DetectorReport{}, 1));
    QCOMPARE(w.session().deviceState(), EDevWork);

    rig->silence(2600);
    QCOMPARE(w.session().deviceState(), EDevPause);
    QCOMPARE(rig->text("lState"), QStringLiteral("Пауза"));
    QVERIFY(w.shortcuts().active());

    rig->silence(3600);
    QCOMPARE(w.session().deviceState(), EDevNone);
    QCOMPARE(rig->text("lState"), QStringLiteral("Нет связи"));
    QCOMPARE(rig->text("lModel"), QStringLiteral("---"));
    QCOMPARE(rig->visibleTabs(), QStringList{QStringLiteral("О нас <F1>")});
    QCOMPARE(w.pages().activePage(), Page::About);
    QCOMPARE(w.hintLine().text(), QStringLiteral("Ожидание ответа извещателя ..."));
    QVERIFY(!w.shortcuts().active());
    QVERIFY(rig->range.calls.contains(QStringLiteral("clearPosition")));
    QTest::keyClick(&w, Qt::Key_F3);
    QCOMPARE(w.pages().activePage(), Page::About);

    // The next detector restores them.
    rig->feed(telemetryCycle(DetectorReport{}));
    QVERIFY(w.shortcuts().active());
    QTest::keyClick(&w, Qt::Key_F2);
    QCOMPARE(w.pages().activePage(), Page::TuneUp);
}

void MainWindowTest::alignmentModeSwitchesPages() {
    TfmMain& w = rig->start();
    DetectorReport report;
    rig->feed(telemetryCycle(report));
    QCOMPARE(w.pages().activePage(), Page::Range);

    report.state = 2; // the detector enters alignment
    rig->feed(frameOf(report, 2));
    QCOMPARE(w.pages().activePage(), Page::TuneUp);
    QCOMPARE(rig->text("lState"), QStringLiteral("Юстировка"));
    rig->feed(frameOf(report, 5));
    QCOMPARE(rig->text("lAver"), QStringLiteral("---"));
    rig->feed(frameOf(report, 1));
    QCOMPARE(rig->tuneUp.calls.count(QStringLiteral("chart")), 1);

    report.state = 0; // ... and leaves it: readings reset, the Range page's show handler runs
    const int rangeShows = int(rig->range.calls.count(QStringLiteral("show")));
    rig->feed(frameOf(report, 2));
    QVERIFY(rig->tuneUp.calls.contains(QStringLiteral("leftAlignment")));
    QCOMPARE(rig->range.calls.count(QStringLiteral("show")), rangeShows + 1);
    QCOMPARE(w.pages().activePage(), Page::TuneUp);

    // An alarm beginning on the Range page pauses "show before alarm" and redraws once.
    w.pages().setActivePage(Page::Range);
    const int charts = int(rig->range.calls.count(QStringLiteral("chart")));
    report.state = 1;
    rig->feed(frameOf(report, 2));
    QVERIFY(rig->oscillogram.calls.contains(QStringLiteral("pauseAtAlarm")));
    QCOMPARE(rig->range.calls.count(QStringLiteral("chart")), charts + 1);
    QCOMPARE(w.hintLine().text(), QStringLiteral("Тревога!"));
    rig->feed(frameOf(report, 5));
    QCOMPARE(rig->text("lAver"), QStringLiteral("---"));
}

void MainWindowTest::alignmentBeforeIdentificationHasNoTab() {
    TfmMain& w = rig->start();
    DetectorReport report;
    report.state = 2;
    rig->feed(frameOf(report, 2));
    QCOMPARE(w.pages().activePage(), Page::TuneUp);
    QCOMPARE(rig->visibleTabs(), QStringList{QStringLiteral("О нас <F1>")});
    QCOMPARE(rig->findTyped<QTabWidget>("pcMain")->currentWidget(), rig->widget("tsTuneUp"));
    // Nobody completes a cycle: the port is tried again and the page control returns to "О нас".
    rig->silence(1300);
    QCOMPARE(w.pages().activePage(), Page::About);
    QCOMPARE(rig->findTyped<QTabWidget>("pcMain")->currentWidget(), rig->widget("tsAbout"));
    QVERIFY(rig->tuneUp.calls.contains(QStringLiteral("hide")));
}

void MainWindowTest::panelAfterCycles_data() {
    QTest::addColumn<unsigned>("dev");
    QTest::addColumn<unsigned>("freq");
    QTest::addColumn<unsigned>("out");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("outType");
    QTest::addColumn<bool>("address");
    QTest::newRow("Ведрис-100, relay") << 4u << 1u << 0u << "Ведрис-100"
                                       << "Реле" << false;
    QTest::newRow("first band variant") << 7u << 0u << 2u << "Ведрис-300 (9)"
                                        << "Радиоканал" << false;
    QTest::newRow("OFDM output") << 0u << 0u << 1u << "KVRS 10"
                                 << "OFDM" << true;
    QTest::newRow("model 2 is OFDM") << 2u << 1u << 0u << "VTQ/M 24"
                                     << "OFDM" << true;
}

void MainWindowTest::panelAfterCycles() {
    QFETCH(unsigned, dev);
    QFETCH(unsigned, freq);
    QFETCH(unsigned, out);
    QFETCH(QString, model);
    QFETCH(QString, outType);
    QFETCH(bool, address);
    rig->start();
    DetectorReport report;
    report.dev = dev;
    report.freq = freq;
    report.out = out;
    report.adr = 9;
    rig->feed(telemetryCycle(report));
    // The identifying cycle leaves the model and the address for the next one.
    QCOMPARE(rig->text("lModel"), QStringLiteral("---"));
    QCOMPARE(rig->text("lOutType"), outType);
    QVERIFY(rig->label("lAddress")->isHidden());
    rig->feed(telemetryCycle(report));
    QCOMPARE(rig->text("lModel"), model);
    QCOMPARE(!rig->label("lAddress")->isHidden(), address);
    QCOMPARE(!rig->label("lAddressLabel")->isHidden(), address);
    QCOMPARE(rig->text("lAddress"), address ? QStringLiteral("9") : QString());
    QCOMPARE(rig->range.addressEditorVisible, address);
    QCOMPARE(rig->range.letterEditable, dev < 2);
}

void MainWindowTest::panelEdgeCases() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    rig->start();
    DetectorReport report;
    report.reg = 1;
    report.ctrl_pp_mp = 1;
    report.dist = 0;
    report.cs = 0;
    report.prog = 1;
    report.letter = 3;
    rig->feed(telemetryCycle(report));
    QCOMPARE(rig->text("lRegul"), QStringLiteral("Спец.2"));
    QCOMPARE(rig->text("lSens"), QStringLiteral("---"));
    QCOMPARE(rig->text("lDist"), QStringLiteral("0  м"));
    QCOMPARE(rig->text("lProg"), QStringLiteral("0.1"));
    QCOMPARE(rig->text("lLetter"), QStringLiteral("4"));
    QCOMPARE(rig->text("lSpeed"), QStringLiteral("0,4...10  м/с"));
    QCOMPARE(rig->text("lPower"), QStringLiteral("15,5  В"));
    QCOMPARE(rig->text("lAver"), QStringLiteral("4,444  мВ"));
    QCOMPARE(rig->range.lists.sensitivity.size(), 20);

    report.state = 5;
    rig->feed(frameOf(report, 2));
    QCOMPARE(rig->text("lState"), QStringLiteral("state5"));
    QCOMPARE(rig->label("lState")->palette().color(QPalette::Window),
             QApplication::palette().color(QPalette::Button));

    // The position designation appears with the first Position message and stays.
    report.symbol = 14;
    report.number = 7;
    rig->feed(frameOf(report, 0));
    QVERIFY(!rig->label("lPosition")->isHidden());
    QCOMPARE(rig->text("lPosition"), QStringLiteral("O07"));
    QCOMPARE(rig->range.calls.last(), QStringLiteral("position 14 7"));
}

void MainWindowTest::identificationSurvivesBadThresholdCell() {
    rig->enableLog();
    TfmMain& w = rig->start();
    w.session().scaleTables().setThresholdCell(ThresholdKind::BP, 3, QStringLiteral("abc"));
    DetectorReport report;
    report.reg = 3; // found in "Авто.3": switched to "Авто." by the identification
    rig->feed(telemetryCycle(report));
    QCOMPARE(rig->range.lists.bp.size(), 32);
    QCOMPARE(rig->range.lists.bp.at(3), QStringLiteral("28")); // (3 + 15) * 100 / 64 = 28.125
    QCOMPARE(rig->range.lists.sensitivity.last(), QStringLiteral("---"));
    QVERIFY(w.shortcuts().active());
    QCOMPARE(w.pages().activePage(), Page::Range);
    QVERIFY(w.session().commands().HasPendingCommands());
    QVERIFY(rig->logText().contains("Threshold cell BP3 \"abc\" is not a number"));
}

void MainWindowTest::hintLine() {
    TfmMain& w = rig->start();
    QVERIFY(rig->showActive());
    auto* memo = rig->findTyped<QLineEdit>("memoNote");
    const auto colour = [memo] { return memo->palette().color(QPalette::Text); };
    w.hintLine().show(10);
    QCOMPARE(w.hintLine().text(), QStringLiteral("Сигнал выше допустимого значения!"));
    QCOMPARE(colour(), QColor(255, 0, 0));
    QCOMPARE(memo->font().pixelSize(), 15);
    QVERIFY(memo->font().bold() && memo->font().italic());
    // Entry 18 has no colour of its own: the line keeps red.
    w.hintLine().show(18);
    QCOMPARE(w.hintLine().text(), QString());
    QCOMPARE(colour(), QColor(255, 0, 0));
    w.hintLine().show(17);
    QCOMPARE(w.hintLine().text(), QStringLiteral("Тревога!"));
    QCOMPARE(colour(), QColor(0, 0, 255));
    // The longest entry is set smaller so that it stays on one visible line.
    w.hintLine().show(12);
    QVERIFY(w.hintLine().text().startsWith(QStringLiteral("Выберите длину участка.")));
    QVERIFY(memo->font().pixelSize() < 15);
    QVERIFY(QFontMetrics(memo->font()).horizontalAdvance(w.hintLine().text()) <
            memo->contentsRect().width());
    w.hintLine().show(6);
    QCOMPARE(memo->font().pixelSize(), 15);
}

void MainWindowTest::portListShowsPathAndReason() {
    rig->addPort(3, rig->dir.filePath(QStringLiteral("ttyMissing3")));
    TfmMain& w = rig->start();
    QVERIFY(rig->showActive());
    auto* box = rig->findTyped<PortComboBox>("cbComPort");
    const auto details = [box](int i) { return box->itemData(i, PortComboBox::DetailsRole); };
    QCOMPARE(box->count(), 4);
    QCOMPARE(box->itemText(0), QStringLiteral("COM3"));
    QCOMPARE(box->itemText(3), QStringLiteral("Другой порт…"));
    QCOMPARE(box->currentText(), QStringLiteral("COM5"));
    QCOMPARE(details(1).toString(), rig->portPath(5));
    QVERIFY(box->itemData(1, Qt::ToolTipRole).toString().contains(rig->portPath(5)));
    QVERIFY(box->toolTip().contains(rig->portPath(5)));
    QCOMPARE(w.hintLine().text(), QStringLiteral("Невозможно открыть выбранный COM-порт !!!"));
    QVERIFY(w.ports().problem().contains(QStringLiteral("COM5")));
    QVERIFY(w.ports().problem().contains(QStringLiteral("порт отсутствует")));
    // The reason has its own place in the left panel: the hint line stays whole.
    QLabel* problem = rig->label("lPortProblem");
    QVERIFY(!problem->isHidden());
    const QRect problemArea(problem->mapTo(&w, QPoint()), problem->size());
    QWidget* note = rig->widget("memoNote");
    const QRect noteArea(note->mapTo(&w, QPoint()), note->size());
    QVERIFY(!problemArea.intersects(noteArea));
    QVERIFY(problem->width() <= rig->widget("pLeft")->width());

    // A port that appears is in the list the next time it drops down (F4 or a click), with
    // the device it stands for beside its name.
    QDir(rig->dir.path()).mkpath(QStringLiteral("sys/ttyS3"));
    QFile(rig->dir.filePath(QStringLiteral("dev/ttyS3"))).open(QIODevice::WriteOnly);
    box->showPopup();
    box->hidePopup();
    QCOMPARE(box->count(), 5);
    QCOMPARE(box->itemText(1), QStringLiteral("COM4"));
    QCOMPARE(box->currentText(), QStringLiteral("COM5"));
    QVERIFY(details(1).toString().endsWith(QStringLiteral("dev/ttyS3")));
    QVERIFY(box->itemData(1, Qt::ToolTipRole).toString().endsWith(QStringLiteral("dev/ttyS3")));
    QCOMPARE(box->itemText(3), QStringLiteral("Воспроизвести запись…"));
    QCOMPARE(box->itemText(4), QStringLiteral("Другой порт…"));

    // Picking another entry drops the link, shows the waiting hint and refreshes.
    box->setCurrentIndex(0);
    emit box->activated(0);
    QCOMPARE(w.session().portNumber(), 3);
    QVERIFY(w.ports().problem().contains(QStringLiteral("COM3")));
    // Any other hint takes the reason away.
    w.hintLine().show(4);
    QVERIFY(rig->label("lPortProblem")->isHidden());
}

// "Другой порт…": the typed device path goes into [Ports] under a free number, is selected
// and opened at once; cancelling goes back to the port in use.
void MainWindowTest::otherPortIsAddedAndOpened() {
    // An adapter that is not plugged in yet: it is added all the same and tried at once.
    const QString link = rig->dir.filePath(QStringLiteral("dev/usb-Adapter_X-if00"));
    TfmMain& w = rig->start();
    QVERIFY(rig->showActive());
    auto* box = rig->findTyped<PortComboBox>("cbComPort");

    const auto pickOther = [&](const QString& typed) {
        const int other = box->count() - 1;
        [&] { QVERIFY(box->isOtherPortEntry(other)); }();
        const int before = w.session().portNumber();
        QString prompt;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            prompt = dialog->windowTitle();
            // The poll cycle's retry while the dialog is open keeps the port in use.
            emit w.session().reselectPortNeeded();
            QCOMPARE(w.session().portNumber(), before);
            if (typed.isNull()) {
                dialog->reject();
                return;
            }
            dialog->setTextValue(typed);
            dialog->accept();
        });
        box->setCurrentIndex(other);
        emit box->activated(other);
        return prompt;
    };

    QCOMPARE(pickOther(QString()), QStringLiteral("Другой порт…"));
    QCOMPARE(box->currentText(), QStringLiteral("COM5"));
    QCOMPARE(w.session().portNumber(), 5);

    pickOther(QStringLiteral("  ") + link);
    // COM1 is the lowest number nothing uses.
    QCOMPARE(w.session().portNumber(), 1);
    QCOMPARE(box->currentText(), QStringLiteral("COM1"));
    QCOMPARE(w.ports().problem(), QStringLiteral("COM1 (%1): порт отсутствует").arg(link));
    QCOMPARE(box->itemData(box->currentIndex(), PortComboBox::DetailsRole).toString(), link);
    QVERIFY(rig->settingsText().contains(("COM1=" + link).toUtf8()));
    QVERIFY(box->isOtherPortEntry(box->count() - 1));

    // The same path again keeps its number rather than taking a second one.
    pickOther(link);
    QCOMPARE(w.session().portNumber(), 1);
    QCOMPARE(rig->settingsText().count("usb-Adapter_X-if00"), 1);
}

// [Ports] edited in the settings file while the program runs: the next re-listing has it.
void MainWindowTest::portsEditedByHandAreListed() {
    TfmMain& w = rig->start();
    auto* box = rig->findTyped<PortComboBox>("cbComPort");
    QByteArray text = rig->settingsText();
    text.replace("[Ports]\n", "[Ports]\nCOM7=/dev/pts/made-by-hand\n");
    {
        QFile ini(rig->dir.filePath(QStringLiteral("VelmoraTuner.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(text);
    }
    emit w.session().reselectPortNeeded();
    QCOMPARE(box->itemText(1), QStringLiteral("COM7"));
    QCOMPARE(box->itemData(1, PortComboBox::DetailsRole).toString(),
             QStringLiteral("/dev/pts/made-by-hand"));
    QCOMPARE(w.session().portNumber(), 5);

    // A file broken while being edited changes nothing.
    {
        QFile ini(rig->dir.filePath(QStringLiteral("VelmoraTuner.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("\0\1garbage", 9));
    }
    emit w.session().reselectPortNeeded();
    QCOMPARE(box->itemText(1), QStringLiteral("COM7"));
}

// At the window's smallest size every caption of the properties page is shown whole, the
// check box "Отображать сигнал во время трквоги" included.
void MainWindowTest::propertiesCaptionsAreWholeAtSmallestSize() {
    QTemporaryDir dir;
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        DetectorSession::Setup setup;
        setup.portRoots.dev = dir.filePath(QStringLiteral("dev"));
        setup.portRoots.sysClassTty = dir.filePath(QStringLiteral("sys"));
        DetectorSession session(setup);
        TfmMain w(session, false);
        new WindowPages(w);
        w.show();
        w.resize(w.minimumSize());
        w.pages().setActivePage(TfmMain::Page::Params);
        auto* check = w.findChild<QCheckBox*>(QStringLiteral("cbDisplaySignalDuringAlarm"));
        QVERIFY(check);
        QTRY_VERIFY(check->isVisible());
        auto* page = w.findChild<PropertiesPage*>();
        QVERIFY(page);
        QList<QAbstractButton*> captions = page->findChildren<QAbstractButton*>();
        for (QAbstractButton* caption : std::as_const(captions)) {
            if (!qobject_cast<QCheckBox*>(caption) && !qobject_cast<QRadioButton*>(caption))
                continue;
            QVERIFY2(caption->width() >= caption->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 px of %3")
                                    .arg(caption->text())
                                    .arg(caption->width())
                                    .arg(caption->sizeHint().width())));
        }
    }
    QDir::setCurrent(oldDir);
}

void MainWindowTest::errorInTickShowsErrorBox() {
    QStringList shown;
    SetErrorBoxHandler([&](const QString& message) { shown << message; });
    TfmMain& w = rig->start();
    rig->range.throwOnShow = true;
    rig->feed(telemetryCycle(DetectorReport{}));
    QCOMPARE(shown, QStringList{QStringLiteral("page failed")});
    // The next tick runs as usual.
    rig->feed(frameOf(DetectorReport{}, 2));
    QCOMPARE(rig->text("lState"), QStringLiteral("Норма"));
    QVERIFY(w.session().connected());
}

void MainWindowTest::closeInNormalModeIsImmediate() {
    TfmMain& w = rig->start();
    rig->feed(telemetryCycle(DetectorReport{}));
    rig->channel.clearWritten();
    QVERIFY(w.close());
    QCOMPARE(w.hintLine().index(), 0);
    QVERIFY(rig->channel.written().isEmpty());
    QCOMPARE(rig->clock.nowMs(), ManualClock::MonotonicStartMs); // no time passed
}

// Minimised or hidden, the window tells the session, which reads the line in batches then;
// restored or shown, it tells it again.
void MainWindowTest::minimisedOrHiddenWindowTellsTheSession() {
    using receive_pace::Visibility;
    TfmMain& w = rig->start();
    DetectorSession& session = w.session();
    w.show();
    QCOMPARE(session.windowVisibility(), Visibility::Shown);
    w.showMinimized();
    QCOMPARE(session.windowVisibility(), Visibility::Hidden);
    w.showNormal();
    QCOMPARE(session.windowVisibility(), Visibility::Shown);
    w.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
    QCOMPARE(session.windowVisibility(), Visibility::Hidden);
    w.setWindowState(Qt::WindowMaximized);
    QCOMPARE(session.windowVisibility(), Visibility::Shown);
    w.hide();
    QCOMPARE(session.windowVisibility(), Visibility::Hidden);
    w.show();
    QCOMPARE(session.windowVisibility(), Visibility::Shown);
}

// The close waits for the detector's own telemetry to show normal mode, not merely for the
// command to have gone out three times.
void MainWindowTest::closeWaitsUntilDetectorReportsNormal() {
    DetectorReport report;
    TfmMain& w = startInAlignment(report);
    rig->channel.clearWritten();
    // The detector keeps talking while the window waits; each arrival runs a tick. It takes the
    // command only well after the third transmission.
    int signalsAfterThirdSend = 0;
    QTimer talk;
    connect(&talk, &QTimer::timeout, [&] {
        if (rig->channel.written().size() >= 9 && ++signalsAfterThirdSend == 30)
            report.state = 0;
        rig->feed(frameOf(report, 1) + frameOf(report, 2));
    });
    talk.start(2);
    QVERIFY(w.close());
    talk.stop();
    QVERIFY(w.closing().done());
    QCOMPARE(w.session().telemetry().state(), 0u);
    QVERIFY(!w.session().commands().slot(CommandCode::Mode).awaiting);
    QCOMPARE(w.session().commands().slot(CommandCode::Mode).o_state(), 0u);
    QCOMPARE(rig->clock.nowMs(), ManualClock::MonotonicStartMs); // no time passed
}

namespace {

// Answers the close question with the button captioned `button` as soon as it is open, and
// keeps its text and the moment it was seen. An empty caption leaves the question open.
struct CloseQuestionAnswer {
    QTimer poll;
    QString text;
    QStringList buttons;
    qint64 seenAtMs = 0;

    CloseQuestionAnswer(const QString& button, const Clock& clock) {
        QObject::connect(&poll, &QTimer::timeout, [this, button, &clock] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !text.isEmpty())
                return;
            seenAtMs = clock.nowMs();
            text = box->windowTitle() + QStringLiteral(": ") + box->text();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            for (QAbstractButton* b : box->buttons())
                if (!button.isEmpty() && b->text() == button)
                    b->click();
        });
        poll.start(5);
    }
};

} // namespace

void MainWindowTest::closeAsksWhenDetectorStaysInAlignment_data() {
    QTest::addColumn<QString>("detector");
    QTest::newRow("refuses the command") << "refuses";
    QTest::newRow("link lost during the wait") << "lost";
    QTest::newRow("silent") << "silent";
}

// The detector does not come back: after the 10 s the engineer is asked, and "Не закрывать"
// keeps the program and the link running; a second close asked the same way can close.
void MainWindowTest::closeAsksWhenDetectorStaysInAlignment() {
    QFETCH(QString, detector);
    rig->enableLog();
    DetectorReport report;
    TfmMain& w = startInAlignment(report);
    QTimer link;
    connect(&link, &QTimer::timeout, [&] {
        if (detector == "refuses")
            rig->feed(telemetryCycle(report) + frameOf(report, 1));
        else if (detector == "lost")
            rig->silence(100); // pause after 2.5 s, loss 3.5 s later
        rig->clock.advance(100);
    });
    link.start(1);
    const qint64 before = rig->clock.nowMs();
    {
        CloseQuestionAnswer keep(QStringLiteral("Не закрывать"), rig->clock);
        QVERIFY(!w.close());
        QVERIFY(keep.text.contains(QStringLiteral("возможно, остался в режиме юстировки")));
        QCOMPARE(keep.buttons.size(), 2);
        // Asked once the wait is over; the link went on meanwhile.
        const qint64 waited = keep.seenAtMs - before;
        QVERIFY2(waited > TfmMain::CloseWaitMs && waited <= TfmMain::CloseWaitMs + 1000,
                 qPrintable(QString::number(waited)));
    }
    QVERIFY(!w.closing().done());
    if (detector == "refuses") {
        QVERIFY(w.session().connected());
        QVERIFY(!rig->channel.written().isEmpty());
    }
    QVERIFY(rig->logText().contains("it may still be in alignment mode"));
    QVERIFY(rig->logText().contains("Close: the program stays open"));

    // Asked again, unless the link is gone by now: nothing can reach the detector then, and
    // the engineer has been told.
    CloseQuestionAnswer closeAnyway(QStringLiteral("Закрыть"), rig->clock);
    QVERIFY(w.close());
    link.stop();
    QVERIFY(w.closing().done());
    QCOMPARE(closeAnyway.text.isEmpty(), detector == "lost");
}

// The detector comes back while the question is open: the question answers itself.
void MainWindowTest::detectorBackWhileAskedClosesTheWindow() {
    DetectorReport report;
    TfmMain& w = startInAlignment(report);
    QTimer link;
    connect(&link, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget())
            report.state = 0; // the engineer reads the question; the detector gives in
        rig->feed(telemetryCycle(report));
        rig->clock.advance(250);
    });
    link.start(1);
    CloseQuestionAnswer nobodyAnswers(QString(), rig->clock);
    QVERIFY(w.close());
    link.stop();
    QVERIFY(!nobodyAnswers.text.isEmpty());
    QCOMPARE(w.session().telemetry().state(), 0u);
}

namespace {

// A capture as a recording writes it: the frames of `bytes`, four bytes a line, at `ms`.
QByteArray captureLines(const QByteArray& bytes, qint64 ms) {
    QByteArray text;
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4)
        text += QByteArray::number(ms) + ' ' + bytes.mid(i, 4).toHex(' ').toUpper() + '\n';
    return text;
}

} // namespace

// A recording's capture played instead of the port: the detector is identified from it, the
// window says what plays, nothing is sent, the port list's retries leave it alone, and picking
// the link back ends it.
void MainWindowTest::recordingPlaysThroughTheReceivePath() {
    TfmMain& w = rig->start();
    auto* box = rig->findTyped<PortComboBox>("cbComPort");
    const QString path = rig->dir.filePath(QStringLiteral("2025-12-11 10'00'00.000 Кадры.txt"));
    DetectorReport later;
    later.aver = 500;
    writeFile(path, "# VelmoraTuner capture 1\n# start 2025-12-11 10'00'00.000\n" +
                        captureLines(telemetryCycle(DetectorReport{}), 0) +
                        captureLines(telemetryCycle(later), 500));
    QCOMPARE(w.ports().startReplay(path, 2.0), QString());
    QVERIFY(w.session().replaying());
    const auto tickWhileDue = [&] {
        while (w.session().replay()->bytesAvailable() > 0)
            w.session().pollCycle().Tick();
    };
    tickWhileDue();
    QCOMPARE(w.session().deviceState(), EDevDetect);
    QVERIFY(w.windowTitle().endsWith(QStringLiteral("воспроизведение записи ") +
                                     QFileInfo(path).fileName()));
    QVERIFY(!rig->label("lReplay")->isHidden());
    QVERIFY(rig->text("lReplay").contains(QStringLiteral("Воспроизводится запись")));
    QVERIFY(rig->text("lReplay").contains(QStringLiteral("Команды извещателю не отправляются")));
    QVERIFY(box->isReplayEntry(box->currentIndex()));

    // The retry of a port while no detector answers does not end the playing.
    emit w.session().reselectPortNeeded();
    QVERIFY(w.session().replaying());

    // A command the window asks for goes out after the next frames, and there nowhere: not
    // to the port, not back into the link. The second cycle (500 ms into the recording)
    // comes after 250 ms at double speed.
    CommandSet chosen;
    chosen.section = SectionArgs{1, 2, 11, 2};
    w.session().commands().apply(chosen);
    rig->clock.advance(249);
    QCOMPARE(w.session().replay()->bytesAvailable(), 0);
    rig->clock.advance(1);
    tickWhileDue();
    QCOMPARE(w.session().telemetry().aver(), 500u);
    QVERIFY(rig->channel.written().isEmpty());
    QVERIFY(w.session().replay()->bytesHeldBack() > 0);
    QVERIFY(w.session().replay()->atEnd());
    QTRY_VERIFY(rig->text("lReplay").contains(QStringLiteral("Воспроизведение окончено")));

    // Picking the port again: back to the link, the playing forgotten.
    const int port = box->findText(QStringLiteral("COM5"));
    box->setCurrentIndex(port);
    emit box->activated(port);
    QVERIFY(!w.session().replaying());
    QVERIFY(rig->label("lReplay")->isHidden());
    QVERIFY(!w.windowTitle().contains(QStringLiteral("воспроизведение")));
    QCOMPARE(w.session().deviceState(), EDevNone);
    rig->feed(telemetryCycle(DetectorReport{}));
    QCOMPARE(w.session().deviceState(), EDevDetect);
}

void MainWindowTest::unplayableRecordingIsRefused() {
    TfmMain& w = rig->start();
    const QString log = rig->dir.filePath(QStringLiteral("VelmoraTuner.log"));
    writeFile(log, "10:00:00.000  Inp: 00 21 55 76\n");
    QVERIFY(w.ports().startReplay(log).contains(QStringLiteral("не воспроизводится")));
    QVERIFY(w.ports()
                .startReplay(rig->dir.filePath(QStringLiteral("absent Кадры.txt")))
                .startsWith(QStringLiteral("Не удалось открыть запись")));
    QVERIFY(!w.session().replaying());
    QVERIFY(rig->label("lReplay")->isHidden());
    QCOMPARE(w.session().portNumber(), 5);
}

// An observation's capture whose second chunk was damaged on the disk: it opens and plays up
// to the damage, and the window says that the playing broke off there and why, instead of
// "окончено" as if the recording ended there.
void MainWindowTest::damagedCaptureSaysWhereThePlayingStopped() {
    TfmMain& w = rig->start();
    ChunkWriter writer;
    ChunkWriter::Start start;
    start.folder = rig->dir.path();
    start.startStamp = QStringLiteral("2026-12-14 08'00'00.000");
    start.spanMs = 1000;
    writer.start(start, {});
    const QByteArray cycle = telemetryCycle(DetectorReport{});
    for (qint64 ms = 0; ms < 3000; ms += 100)
        for (qsizetype i = 0; i + 4 <= cycle.size(); i += 4)
            writer.addFrame(ms, std::uint8_t(cycle[i + 2]), std::uint8_t(cycle[i + 1]));
    writer.stop();
    const QString second =
        QDir(start.folder).filePath(compactcapture::ChunkName(start.startStamp, 2));
    QByteArray bytes = readFile(second);
    QVERIFY(bytes.size() > 100);
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5A);
    writeFile(second, bytes);

    const QString first =
        QDir(start.folder).filePath(compactcapture::ChunkName(start.startStamp, 1));
    QCOMPARE(w.ports().startReplay(first), QString());
    const ReplayChannel& replay = *w.session().replay();
    for (int step = 0; step < 100 && !replay.atEnd(); ++step) {
        rig->clock.advance(100);
        while (replay.bytesAvailable() > 0)
            w.session().pollCycle().Tick();
    }
    QVERIFY(replay.atEnd());
    QVERIFY(replay.framesRead() > 0);
    QVERIFY(!replay.error().isEmpty());
    QTRY_VERIFY(rig->text("lReplay").contains(QStringLiteral("Воспроизведение прервано")));
    QVERIFY2(rig->text("lReplay").contains(QStringLiteral("Кадры 0002.cap.gz")),
             qPrintable(rig->text("lReplay")));
    QVERIFY(!rig->text("lReplay").contains(QStringLiteral("окончено")));
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
