// The user's guide from the window: F12 and "Справка <F12>" open it at the chapter of what the
// engineer looks at, with or without a detector; where the program finds it; what it reports
// when the guide is missing; pictures scaled to the window.

#include "DetectorFrames.h"
#include "MainWindowParts.h"
#include "TestFiles.h"
#include "connection/MemoryChannel.h"
#include "connection/PollCycle.h"
#include "crossing/CrossingWindow.h"
#include "window/ErrorBox.h"
#include "window/GuideLocation.h"
#include "window/GuideWindow.h"
#include "window/WindowPages.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <memory>

namespace {

using Page = DisplayPage;

// A guide of its own for the test: each chapter the window opens, titled by its file name,
// with one small picture.
void writeGuide(const QString& folder) {
    QDir().mkpath(folder);
    QImage(40, 20, QImage::Format_RGB32).save(QDir(folder).filePath(QStringLiteral("pic.png")));
    for (const char* chapter :
         {guide::ContentsChapter, guide::ConnectionChapter, guide::AlignmentChapter,
          guide::RangeChapter, guide::PropertiesChapter, guide::CrossingChapter})
        writeFile(QDir(folder).filePath(QLatin1String(chapter)),
                  QByteArray("# ") + chapter + "\n\nText.\n\n![Окно](pic.png)\n");
}

// The program's window with its own pages, on a link fed from memory, in a scratch folder
// whose diagnostic log is on; its guide is the test's.
struct Rig {
    QTemporaryDir dir;
    QString oldDir = QDir::currentPath();
    MemoryChannel channel;
    std::unique_ptr<DetectorSession> session;
    std::unique_ptr<TfmMain> window;
    WindowPages* pages = nullptr;
    QStringList errorBoxes;

    Rig() {
        QDir::setCurrent(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("dev"));
        QDir(dir.path()).mkpath(QStringLiteral("sys"));
        writeFile(dir.filePath(QStringLiteral("VelmoraTuner.log")), {});
        writeGuide(dir.filePath(QStringLiteral("guide")));
        SetErrorBoxHandler([this](const QString& message) { errorBoxes << message; });
        DetectorSession::Setup setup;
        setup.portRoots.dev = dir.filePath(QStringLiteral("dev"));
        setup.portRoots.sysClassTty = dir.filePath(QStringLiteral("sys"));
        setup.channel = &channel;
        session = std::make_unique<DetectorSession>(setup);
        window = std::make_unique<TfmMain>(*session, false);
        pages = new WindowPages(*window);
        window->setGuideFolder(dir.filePath(QStringLiteral("guide")));
        window->show();
        window->activateWindow();
    }
    ~Rig() {
        window.reset();
        session.reset();
        SetErrorBoxHandler({});
        QDir::setCurrent(oldDir);
    }

    bool activeIs(QWidget* w) {
        w->activateWindow();
        return QTest::qWaitFor([w] { return QApplication::activeWindow() == w; });
    }
    void identify() {
        channel.push(telemetryCycle(DetectorReport{}));
        while (channel.bytesAvailable() > 0)
            session->pollCycle().Tick();
    }
    QString shownChapter() const {
        GuideWindow* guide = window->guideWindow();
        return guide && guide->isVisible() ? QFileInfo(guide->chapterPath()).fileName() : QString();
    }
    QByteArray log() const { return readFile(dir.filePath(QStringLiteral("VelmoraTuner.log"))); }
};

} // namespace

class GuideWindowTest : public QObject {
    Q_OBJECT
private slots:
    void chapterOfEachPlace_data();
    void chapterOfEachPlace();
    void guideBesideTheProgramOrInstalled();
    void openedBeforeAnyDetector();
    void openedAtThePageShown();
    void missingGuideIsReported();
    void picturesFitTheWindow();
};

void GuideWindowTest::chapterOfEachPlace_data() {
    QTest::addColumn<Page>("page");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("crossingTest");
    QTest::addColumn<QString>("chapter");
    QTest::newRow("О нас, no detector") << Page::About << false << false << "connection.md";
    QTest::newRow("О нас, a detector") << Page::About << true << false << "index.md";
    QTest::newRow("Юстировка") << Page::TuneUp << true << false << "alignment.md";
    QTest::newRow("Настройки") << Page::Range << true << false << "range.md";
    QTest::newRow("Свойства") << Page::Params << true << false << "properties.md";
    QTest::newRow("crossing test over any page") << Page::Range << true << true << "crossing.md";
    QTest::newRow("crossing test, link lost") << Page::About << false << true << "crossing.md";
}

void GuideWindowTest::chapterOfEachPlace() {
    QFETCH(Page, page);
    QFETCH(bool, connected);
    QFETCH(bool, crossingTest);
    QFETCH(QString, chapter);
    QCOMPARE(guide::chapterFor(page, connected, crossingTest), chapter);
}

// Beside the program first (Windows, the build tree), then the Unix install layout from bin.
void GuideWindowTest::guideBesideTheProgramOrInstalled() {
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("usr/bin"));
    QDir().mkpath(bin);
    QCOMPARE(guide::findFolder(bin), QString());
    const QString installed = root.filePath(QStringLiteral("usr/share/doc/velmora-tuner/guide"));
    writeGuide(installed);
    QCOMPARE(guide::findFolder(bin), installed);
    const QString beside = root.filePath(QStringLiteral("usr/bin/guide"));
    QDir().mkpath(beside);
    QCOMPARE(guide::findFolder(bin), installed); // a folder without the contents is no guide
    writeGuide(beside);
    QCOMPARE(guide::findFolder(bin), beside);
}

// Before a detector answers every key waits for one, but F12 and the button of "О нас" open
// the chapter on connecting, and so after a link reset.
void GuideWindowTest::openedBeforeAnyDetector() {
    Rig rig;
    QVERIFY(rig.activeIs(rig.window.get()));
    QVERIFY(!rig.window->shortcuts().active());
    QTest::keyClick(rig.window.get(), Qt::Key_F12);
    QTRY_COMPARE(rig.shownChapter(), QStringLiteral("connection.md"));
    GuideWindow* guide = rig.window->guideWindow();
    QVERIFY(GuideWindow::isGuideTitle(guide->windowTitle()));
    QVERIFY(guide->windowTitle().endsWith(QStringLiteral("connection.md")));
    QVERIFY2(rig.log().contains("Guide: shown " +
                                QDir::toNativeSeparators(guide->chapterPath()).toUtf8() +
                                ", images: 1, missing: 0"),
             rig.log().constData());
    QCOMPARE(rig.window->pages().activePage(), Page::About); // F12 is no page key

    guide->close();
    auto* button = rig.window->findChild<QPushButton*>(QStringLiteral("btnGuide"));
    QVERIFY(button && button->isVisible());
    QCOMPARE(button->text(), QStringLiteral("Справка <F12>"));
    button->click();
    QTRY_COMPARE(rig.shownChapter(), QStringLiteral("connection.md"));

    guide->close();
    rig.identify();
    QVERIFY(rig.window->shortcuts().active());
    rig.session->resetLink();
    QVERIFY(!rig.window->shortcuts().active());
    QVERIFY(rig.activeIs(rig.window.get()));
    QTest::keyClick(rig.window.get(), Qt::Key_F12);
    QTRY_COMPARE(rig.shownChapter(), QStringLiteral("connection.md"));
    QVERIFY(rig.errorBoxes.isEmpty());
}

// With a detector, F12 opens the chapter of the page shown, and in the crossing test's window
// the crossing test's; in the guide itself it leaves the chapter being read.
void GuideWindowTest::openedAtThePageShown() {
    Rig rig;
    rig.identify();
    QCOMPARE(rig.window->pages().activePage(), Page::Range);
    QVERIFY(rig.activeIs(rig.window.get()));
    QTest::keyClick(rig.window.get(), Qt::Key_F12);
    QTRY_COMPARE(rig.shownChapter(), QStringLiteral("range.md"));

    QVERIFY(rig.activeIs(rig.window.get()));
    QTest::keyClick(rig.window.get(), Qt::Key_F2);
    QCOMPARE(rig.window->pages().activePage(), Page::TuneUp);
    QTest::keyClick(rig.window.get(), Qt::Key_F12);
    QTRY_COMPARE(rig.shownChapter(), QStringLiteral("alignment.md"));

    GuideWindow* guide = rig.window->guideWindow();
    QVERIFY(rig.activeIs(guide));
    guide->browser()->setSource(QUrl::fromLocalFile(
        QDir(rig.window->guideFolder()).filePath(QStringLiteral("properties.md"))));
    QTest::keyClick(guide->browser(), Qt::Key_F12);
    QCOMPARE(rig.shownChapter(), QStringLiteral("properties.md"));

    QVERIFY(rig.activeIs(rig.window.get()));
    QTest::keyClick(rig.window.get(), Qt::Key_F3);
    QTest::keyClick(rig.window.get(), Qt::Key_F11);
    CrossingWindow* crossing = rig.pages->crossing();
    QTRY_VERIFY(crossing->isVisible());
    QVERIFY(rig.activeIs(crossing));
    QTest::keyClick(crossing, Qt::Key_F12);
    QTRY_COMPARE(rig.shownChapter(), QStringLiteral("crossing.md"));
    QVERIFY(rig.errorBoxes.isEmpty());
}

// No guide where the program looks: the engineer is told which file or folders are missing.
void GuideWindowTest::missingGuideIsReported() {
    Rig rig;
    const QString empty = rig.dir.filePath(QStringLiteral("nowhere"));
    rig.window->setGuideFolder(empty);
    QVERIFY(rig.activeIs(rig.window.get()));
    QTest::keyClick(rig.window.get(), Qt::Key_F12);
    QTRY_COMPARE(rig.errorBoxes.size(), 1);
    const QString expected = QDir::toNativeSeparators(
        QDir(empty).filePath(QString::fromLatin1(guide::ConnectionChapter)));
    QVERIFY2(rig.errorBoxes[0].startsWith(QStringLiteral("Руководство пользователя не найдено")),
             qPrintable(rig.errorBoxes[0]));
    QVERIFY2(rig.errorBoxes[0].contains(expected), qPrintable(rig.errorBoxes[0]));
    QVERIFY(rig.log().contains("Guide: not shown"));
    QVERIFY(!rig.window->guideWindow()->isVisible());

    // None found beside the program at start-up: the message names where it was looked for.
    rig.window->setGuideFolder(QString());
    QTest::keyClick(rig.window.get(), Qt::Key_F12);
    QTRY_COMPARE(rig.errorBoxes.size(), 2);
    for (const QString& folder : guide::folderCandidates(QCoreApplication::applicationDirPath()))
        QVERIFY2(rig.errorBoxes[1].contains(QDir::toNativeSeparators(folder)),
                 qPrintable(rig.errorBoxes[1]));
    QVERIFY(!rig.window->guideWindow()->isVisible());
}

// A picture wider than the text is drawn at the text's width, in proportion, and grows back
// with the window up to its own size; a narrow one keeps its size; one that is missing is named.
void GuideWindowTest::picturesFitTheWindow() {
    QTemporaryDir dir;
    QImage(1600, 400, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("wide.png")));
    QImage(100, 50, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("narrow.png")));
    writeFile(dir.filePath(QStringLiteral("index.md")),
              "# Картинки\n\n![Широкая](wide.png)\n\n| а | б |\n|---|---|\n| 1 | 2 |\n\n"
              "![Узкая](narrow.png)\n\n![Нет её](gone.png)\n");
    GuideWindow guide;
    guide.resize(700, 500);
    QCOMPARE(guide.showChapter(dir.path(), QStringLiteral("index.md")), QString());
    QVERIFY(QTest::qWaitForWindowExposed(&guide));
    const auto widths = [&guide] {
        QMap<QString, QSizeF> sizes;
        const QTextDocument* document = guide.browser()->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) {
                    const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
                    sizes[f.name()] = QSizeF(f.width(), f.height());
                }
        return sizes;
    };
    const int room = guide.browser()->viewport()->width();
    QTRY_VERIFY(widths()[QStringLiteral("wide.png")].width() <= room);
    QVERIFY(widths()[QStringLiteral("wide.png")].width() > room - 40);
    QCOMPARE(widths()[QStringLiteral("wide.png")].height(),
             qRound(widths()[QStringLiteral("wide.png")].width() / 4));
    QCOMPARE(widths()[QStringLiteral("narrow.png")], QSizeF(100, 50));
    QCOMPARE(guide.imageCount(), 3);
    QCOMPARE(guide.missingImages(), QStringList{QStringLiteral("gone.png")});

    guide.resize(2400, 500);
    QTRY_COMPARE(widths()[QStringLiteral("wide.png")], QSizeF(1600, 400));
}

QTEST_MAIN(GuideWindowTest)
#include "tst_guidewindow.moc"
