#include "SimulatorWindowRig.h"

#include "common/Clock.h"
#include "pages/RangeSettingsStrip.h"
#include "passport/PassportBox.h"
#include "passport/PassportFile.h"
#include "protocol/CommandSlots.h"
#include "protocol/Telemetry.h"
#include "window/ErrorBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int TimeoutMs = 30000;

// A special-1 detector with an OFDM output (its address can be set) and its own thresholds, so
// that nothing the page shows is filled in from the length table.
void setUnit(DetectorSimulator& sim, const QList<std::pair<const char*, int>>& fields) {
    for (const auto& [name, value] : fields) {
        QString error;
        QVERIFY2(sim.setField(QLatin1String(name), value, &error), qPrintable(error));
    }
}

const QList<std::pair<const char*, int>> Commissioned{
    {"dev", 4},     {"freq", 1},    {"reg", 1},    {"ctrl_pp_mp", 0}, {"senspp", 10},
    {"sensmp", 11}, {"sensbp", 12}, {"dist", 11},  {"vel_min", 1},    {"vel_max", 2},
    {"out", 1},     {"adr", 3},     {"symbol", 2}, {"number", 15}};

struct PassportRig : SimulatorRig {
    TfmMain* w = nullptr;
    WindowPages* pages = nullptr;

    bool startUnit(const QList<std::pair<const char*, int>>& fields) {
        setUnit(*sim, fields);
        w = &start(&SystemClock::instance(), true);
        pages = w->findChild<WindowPages*>();
        return pages != nullptr;
    }
    PassportBox& box() const { return *pages->passportBox(); }
    RangeSettingsStrip& strip() const { return *pages->strip(); }
    bool anyAwaiting() const {
        for (CommandCode code : {CommandCode::Mode, CommandCode::Threshold, CommandCode::Section,
                                 CommandCode::Position})
            if (w->session().commands().slot(code).awaiting)
                return true;
        return false;
    }
    QStringList differing() const {
        QStringList names;
        for (const auto& row : box().comparison())
            if (row.differs)
                names << row.name;
        return names;
    }
    // On the Range page with nothing left to confirm (the page's normal-mode request).
    bool settled() const {
        return w->session().connected() && w->pages().activePage() == TfmMain::Page::Range &&
               !anyAwaiting() && w->session().telemetry().number() != 0;
    }
};

// Presses Ctrl+key on the window and closes the modal dialog it opens; returns the dialog's
// name (its class when it has none), empty when none opened.
QString dialogOpenedBy(QWidget* window, Qt::Key key) {
    QString seen;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        seen = modal->objectName().isEmpty() ? QString::fromLatin1(modal->metaObject()->className())
                                             : modal->objectName();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    poll.start();
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, key, Qt::ControlModifier);
    return seen;
}

} // namespace

class PassportEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_errors.clear();
        SetErrorBoxHandler([this](const QString& message) { m_errors << message; });
    }
    void cleanup() { SetErrorBoxHandler({}); }
    void saveCompareRestoreAndReplace();
    void letterIsShownAndMarkedBeforeItIsSent();
    void boxSaysWhatTheGuideSays();
    void anotherModelIsRefusedAndBadFilesChangeNothing();
    void baselineAndDrift();

private:
    QTemporaryDir m_files; // passports live outside the rigs' working folders
    QStringList m_errors;
};

// Commissioning, a change at the detector, the visit that puts it back by Apply, and a
// replacement unit that gets its predecessor's settings.
void PassportEndToEndTest::saveCompareRestoreAndReplace() {
    const QString path = m_files.filePath(QStringLiteral("Склад 1 Участок 3.passport.ini"));
    {
        PassportRig rig;
        QVERIFY(rig.ready);
        QVERIFY(rig.startUnit(Commissioned));
        QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), TimeoutMs);
        QCOMPARE(rig.box().savePassport(path, QStringLiteral("Склад 1"),
                                        QStringLiteral("Участок 3"), QString()),
                 std::nullopt);
        QVERIFY(rig.differing().isEmpty());

        // Somebody changes the section length and the top speed with the detector's own
        // controls.
        SimSettings changed = rig.sim->settings();
        changed.dist = 6;
        changed.vel_max = 0;
        rig.sim->changeAtDetector(changed, 300);
        QTRY_COMPARE_WITH_TIMEOUT(
            rig.differing(),
            QStringList({QStringLiteral("Длина участка"), QStringLiteral("Скорость цели")}),
            TimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(rig.w->session().telemetry().state(), unsigned(ModeNormal),
                                  TimeoutMs);

        // Loaded as an edit: the two lists are marked and nothing goes out until Apply, for
        // as long as several complete telemetry cycles take.
        const qsizetype commandsBefore = rig.sim->receivedCommands().size();
        QCOMPARE(rig.box().restorePassport(), std::nullopt);
        QCOMPARE(rig.strip().markedSelectors(),
                 QStringList({QStringLiteral("cbDistRange"), QStringLiteral("cbNewMaxSpeed")}));
        QVERIFY(rig.strip().isEdited());
        QCOMPARE(rig.w->findChild<QComboBox*>(QStringLiteral("cbDistRange"))->currentText(),
                 QStringLiteral("100"));
        const qint64 powerBefore = rig.sim->counters().frames[7];
        QTRY_VERIFY_WITH_TIMEOUT(rig.sim->counters().frames[7] >= powerBefore + 5, TimeoutMs);
        QCOMPARE(rig.sim->receivedCommands().size(), commandsBefore);
        QVERIFY(!rig.w->session().commands().HasPendingCommands());

        rig.w->shortcuts().action(QStringLiteral("actApply"))->trigger(); // F5 on the Range page
        QTRY_VERIFY_WITH_TIMEOUT(rig.differing().isEmpty() && !rig.anyAwaiting(), TimeoutMs);
        QCOMPARE(rig.sim->settings().dist, 11);
        QCOMPARE(rig.sim->settings().vel_max, 2);
        QVERIFY(rig.strip().markedSelectors().isEmpty());
        // Only the section command went out: the others were equal.
        for (qsizetype i = commandsBefore; i < rig.sim->receivedCommands().size(); ++i)
            QCOMPARE((quint8(rig.sim->receivedCommands()[i].at(0)) >> 5) & 3, 2);
    }
    {
        // A replacement unit of the same model straight from the box.
        PassportRig rig;
        QVERIFY(rig.ready);
        QVERIFY(rig.startUnit({{"dev", 4},
                               {"freq", 1},
                               {"prog", 5},
                               {"reg", 2},
                               {"out", 1},
                               {"adr", 1},
                               {"symbol", 0},
                               {"number", 1}}));
        QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), TimeoutMs);
        QCOMPARE(rig.box().openPassport(path), std::nullopt);
        QVERIFY(rig.differing().contains(QStringLiteral("Версия")));
        QVERIFY(rig.differing().contains(QStringLiteral("Адрес")));
        QCOMPARE(rig.box().restorePassport(), std::nullopt);
        rig.strip().btnApplyRangeClick();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.anyAwaiting(), TimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(rig.differing(), QStringList({QStringLiteral("Версия")}),
                                  TimeoutMs);
        const SimSettings& s = rig.sim->settings();
        QCOMPARE((QList<int>{s.reg, s.senspp, s.sensmp, s.sensbp, s.dist, s.vel_min, s.vel_max,
                             s.adr, s.symbol, s.number}),
                 (QList<int>{1, 10, 11, 12, 11, 1, 2, 3, 2, 15}));
    }
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
}

// Model 0 takes its letter ("Unit ID") by command: a passport whose only difference is the
// letter shows it, marked, before Apply sends it; nothing else is marked or sent.
void PassportEndToEndTest::letterIsShownAndMarkedBeforeItIsSent() {
    const QString path = m_files.filePath(QStringLiteral("Unit ID.passport.ini"));
    QList<std::pair<const char*, int>> unit = Commissioned;
    unit << std::pair<const char*, int>{"dev", 0} << std::pair<const char*, int>{"letter", 0};
    {
        PassportRig rig;
        QVERIFY(rig.ready);
        QVERIFY(rig.startUnit(unit));
        QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), TimeoutMs);
        QCOMPARE(rig.box().savePassport(path, {}, {}, {}), std::nullopt);
    }
    PassportRig rig; // the second unit: letter 3
    QVERIFY(rig.ready);
    unit << std::pair<const char*, int>{"letter", 2};
    QVERIFY(rig.startUnit(unit));
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), TimeoutMs);
    QCOMPARE(rig.box().openPassport(path), std::nullopt);
    QCOMPARE(rig.differing(), QStringList{QStringLiteral("Unit ID")});

    const qsizetype commandsBefore = rig.sim->receivedCommands().size();
    QCOMPARE(rig.box().restorePassport(), std::nullopt);
    auto* letter = rig.w->findChild<QComboBox*>(QStringLiteral("cbNewLetter"));
    QCOMPARE(rig.strip().markedSelectors(), QStringList{QStringLiteral("cbNewLetter")});
    QVERIFY(letter->isVisibleTo(rig.w));
    QCOMPARE(letter->currentText(), QStringLiteral("1"));
    QVERIFY(rig.box().statusText().contains(QStringLiteral("Примен.<F5>")));
    QCOMPARE(rig.sim->receivedCommands().size(), commandsBefore);

    rig.w->shortcuts().action(QStringLiteral("actApply"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(rig.differing().isEmpty() && !rig.anyAwaiting(), TimeoutMs);
    QCOMPARE(rig.sim->settings().letter, 0);
    // Only the threshold command, with the thresholds the unit had.
    for (qsizetype i = commandsBefore; i < rig.sim->receivedCommands().size(); ++i)
        QCOMPARE((quint8(rig.sim->receivedCommands()[i].at(0)) >> 5) & 3, 1);
    QCOMPARE((QList<int>{rig.sim->settings().sensmp, rig.sim->settings().sensbp}),
             (QList<int>{11, 12}));
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
}

// The engineer reads the guide and the box: the menu's items carry exactly the names of the
// guide's table, each whole on screen; the title names the file, the date and the fingerprint.
void PassportEndToEndTest::boxSaysWhatTheGuideSays() {
    const QString guidePath = QFINDTESTDATA("../../docs/section-passport.md");
    QVERIFY(!guidePath.isEmpty());
    QFile guide(guidePath);
    QVERIFY(guide.open(QIODevice::ReadOnly));
    QStringList named;
    bool inTable = false;
    for (const QString& line : QString::fromUtf8(guide.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("| Menu item |")))
            inTable = true;
        else if (inTable && !line.startsWith(QLatin1Char('|')))
            break;
        else if (inTable && line.startsWith(QLatin1String("| \"")))
            for (const QString& cell :
                 line.section(QLatin1Char('|'), 1, 1).split(QStringLiteral(" / ")))
                named << cell.trimmed().remove(QLatin1Char('"'));
    }
    QCOMPARE(named.size(), 7);

    PassportRig rig;
    QVERIFY(rig.ready);
    QVERIFY(rig.startUnit(Commissioned));
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), TimeoutMs);
    auto* menu = rig.box().findChild<QMenu*>(QStringLiteral("mnuPassport"));
    QVERIFY(menu);
    QStringList shown;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            shown << action->text();
    rig.box().startBaseline(baseline::MaxDurationMs); // the item reads "Остановить" meanwhile
    for (const QAction* action : menu->actions())
        if (action->objectName() == QLatin1String("actBaseline"))
            shown << action->text();
    rig.box().cancelBaseline();
    named.sort();
    shown.sort();
    QCOMPARE(shown, named);
    for (QAction* action : menu->actions()) // whole, not cut
        QVERIFY2(menu->actionGeometry(action).width() >
                     menu->fontMetrics().horizontalAdvance(action->text()),
                 qPrintable(action->text()));

    const QString path = m_files.filePath(QStringLiteral("2026-12-12 Склад 1.passport.ini"));
    QCOMPARE(rig.box().savePassport(path, {}, {}, {}), std::nullopt);
    const auto* title = rig.box().findChild<QLabel*>(QStringLiteral("lPassport"));
    const QString fingerprint = passport::FingerprintOf(*rig.box().openedPassport());
    QCOMPARE(title->text(),
             QStringLiteral("2026-12-12 Склад 1\nот %1\n%2")
                 .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")), fingerprint));
    QVERIFY(title->fontMetrics().horizontalAdvance(fingerprint) <= title->contentsRect().width());
    // The detector's own fingerprint is the passport's: the same unit, the same settings.
    QCOMPARE(fingerprint, fingerprint::Of(IdentityOf(rig.w->session().telemetry()),
                                          SettingsOf(rig.w->session().telemetry())));
}

void PassportEndToEndTest::anotherModelIsRefusedAndBadFilesChangeNothing() {
    const QString path = m_files.filePath(QStringLiteral("модель 4.passport.ini"));
    PassportRig rig;
    QVERIFY(rig.ready);
    QVERIFY(rig.startUnit(Commissioned));
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), TimeoutMs);
    // The keys of the Range page ask first: nothing is saved or opened without an answer.
    QCOMPARE(dialogOpenedBy(rig.w, Qt::Key_P), QStringLiteral("dlgPassportDetails"));
    QCOMPARE(dialogOpenedBy(rig.w, Qt::Key_O), QStringLiteral("QFileDialog"));
    QVERIFY(!rig.box().openedPassport());
    QCOMPARE(rig.box().savePassport(path, {}, {}, {}), std::nullopt);

    // The same passport read back as if another model had written it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    SectionPassport other = std::get<SectionPassport>(passport::Read(file.readAll()));
    file.close();
    other.identity.dev = 3;
    other.settings.dist = 6;
    const QString otherPath = m_files.filePath(QStringLiteral("модель 3.passport.ini"));
    QCOMPARE(passport::Save(otherPath, other), std::nullopt);
    QCOMPARE(rig.box().openPassport(otherPath), std::nullopt);
    QCOMPARE(rig.differing().first(), QStringLiteral("Извещатель"));
    const auto refusal = rig.box().restorePassport();
    QVERIFY(refusal);
    QVERIFY2(refusal->contains(QStringLiteral("другой модели")), qPrintable(*refusal));
    QVERIFY(!rig.strip().isEdited());
    QVERIFY(rig.strip().markedSelectors().isEmpty());

    // A damaged file is refused with its name and line; the passport open before stays open.
    const QString damaged = m_files.filePath(QStringLiteral("повреждён.passport.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    bytes.replace("\r\nDist=11\r\n", "\r\nDist=99\r\n");
    QFile out(damaged);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    out.close();
    const auto badOpen = rig.box().openPassport(damaged);
    QVERIFY(badOpen);
    QVERIFY2(badOpen->contains(QStringLiteral("повреждён.passport.ini")) &&
                 badOpen->contains(QStringLiteral("строка ")) &&
                 badOpen->contains(QStringLiteral("Dist=99")),
             qPrintable(*badOpen));
    QCOMPARE(rig.box().openedPath(), otherPath);
    QVERIFY(!rig.strip().isEdited());
}

// A baseline of the quiet section goes into the open passport's file; with more noise on the
// simulator the page shows how far it has drifted, and the report carries the passport.
void PassportEndToEndTest::baselineAndDrift() {
    const QString path = m_files.filePath(QStringLiteral("фон.passport.ini"));
    PassportRig rig;
    QVERIFY(rig.ready);
    QVERIFY(rig.startUnit(Commissioned));
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), TimeoutMs);
    QCOMPARE(rig.box().savePassport(path, {}, {}, {}), std::nullopt);

    rig.box().startBaseline(baseline::MinDurationMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.box().baselineRecorder().status() !=
                                 baseline::Recorder::Status::Running,
                             baseline::MinDurationMs + TimeoutMs);
    QCOMPARE(rig.box().baselineRecorder().status(), baseline::Recorder::Status::Done);
    QVERIFY(rig.box().openedPassport()->baseline);
    QVERIFY(!rig.box().unsavedBaseline());
    const auto inFile = passport::Load(path);
    QVERIFY(std::holds_alternative<SectionPassport>(inFile));
    const PassportBaseline written = *std::get<SectionPassport>(inFile).baseline;
    QCOMPARE(written, *rig.box().openedPassport()->baseline);
    QVERIFY(written.figures.durationMs >= baseline::MinDurationMs);
    QVERIFY(written.figures.spreadPercent > 0.5 && written.figures.spreadPercent < 3.0);
    QCOMPARE(written.recorded.date(), QDate::currentDate());

    rig.sim->setSignalNoise(6.0);
    QTRY_VERIFY_WITH_TIMEOUT(rig.box().driftText().startsWith(QStringLiteral("шум вырос на")),
                             TimeoutMs);
    QVERIFY(rig.box().driftText().endsWith(
        QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));

    const auto report = rig.box().reportPassport();
    QVERIFY(report);
    QCOMPARE(report->fingerprint, passport::FingerprintOf(*rig.box().openedPassport()));
    QCOMPARE(report->fileName, QStringLiteral("фон.passport.ini"));
    QVERIFY(report->drift.startsWith(QStringLiteral("шум вырос на")));
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
}

QTEST_MAIN(PassportEndToEndTest)
#include "tst_passport_e2e.moc"
