// The user's guide against the program it describes: the keys, pages and texts it names exist
// in the program, its links and pictures resolve, and Qt reads its Markdown as written.

#include "GuideCheck.h"
#include "MainWindowParts.h"
#include "connection/MemoryChannel.h"
#include "crossing/CrossingWindow.h"
#include "window/GuideLocation.h"
#include "window/WindowPages.h"

#include <QAction>
#include <QShortcut>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString GuideFolder = QStringLiteral(VELMORA_GUIDE_DIR);
const QString ProgramSources = QStringLiteral(VELMORA_PROGRAM_SOURCES);

// Texts the guide already names while the program is about to show them (none now). Each
// must leave this list as soon as the program shows it.
const QStringList TextsAhead{};

// Every problem in the test's output (a failure message is cut short), then the failure.
#define VERIFY_NONE(problems)                                                                      \
    do {                                                                                           \
        for (const QString& problem : problems)                                                    \
            qWarning().noquote() << problem;                                                       \
        QVERIFY2(problems.isEmpty(),                                                               \
                 qPrintable(QStringLiteral("%1 problems, listed above").arg(problems.size())));    \
    } while (false)

// The first heading of a chapter, as read.
QString titleOf(const QString& chapter) {
    for (const QString& line :
         guide_check::readText(QDir(GuideFolder).filePath(chapter)).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("# ")))
            return guide_check::unescaped(line.mid(2)).trimmed();
    return {};
}

// The program's window with its own pages, on a link fed from memory, in a scratch folder.
struct ProgramWindow {
    QTemporaryDir dir;
    QString oldDir = QDir::currentPath();
    MemoryChannel channel;
    std::unique_ptr<DetectorSession> session;
    std::unique_ptr<TfmMain> window;

    ProgramWindow() {
        QDir::setCurrent(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("dev"));
        QDir(dir.path()).mkpath(QStringLiteral("sys"));
        DetectorSession::Setup setup;
        setup.portRoots.dev = dir.filePath(QStringLiteral("dev"));
        setup.portRoots.sysClassTty = dir.filePath(QStringLiteral("sys"));
        setup.channel = &channel;
        session = std::make_unique<DetectorSession>(setup);
        window = std::make_unique<TfmMain>(*session, false);
        new WindowPages(*window);
    }
    ~ProgramWindow() {
        window.reset();
        session.reset();
        QDir::setCurrent(oldDir);
    }

    // Every key the program binds: its window's actions and shortcuts, its other windows'
    // (the crossing test's) among them.
    QStringList keys() const {
        QStringList keys;
        for (const QAction* action : window->findChildren<QAction*>())
            for (const QKeySequence& key : action->shortcuts())
                keys << key.toString(QKeySequence::PortableText);
        for (const QShortcut* shortcut : window->findChildren<QShortcut*>())
            keys << shortcut->key().toString(QKeySequence::PortableText);
        keys.removeDuplicates();
        return keys;
    }
};

} // namespace

class GuideTest : public QObject {
    Q_OBJECT
private slots:
    void readerOfProgramTexts_data();
    void readerOfProgramTexts();
    void checksFindFaults();
    void linksAndPicturesResolve();
    void qtReadsTheMarkdownAsWritten();
    void programTextsNamedInTheGuideExist();
    void keysOfTheGuideAreTheProgramKeys();
    void everyPlaceOpensAChapterAboutIt();
};

// The reader sees a text as the compiler does, and nothing that is not one.
void GuideTest::readerOfProgramTexts_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("adjacent literals, a comment between")
        << QStringLiteral("f(\"Порт \" // why\n  \"занят\");") << QStringList{"Порт занят"};
    QTest::newRow("a comment's quotes are no text")
        << QStringLiteral("// \"Другой порт…\"\n/* \"Сохр.\" */ g();") << QStringList{};
    QTest::newRow("escapes and character literals")
        << QStringLiteral("a('\"'); b(u'\"', \"\\\"x\\\"\\n\"); c(1'000, \"y\");")
        << QStringList{"\"x\"\n", "y"};
    QTest::newRow("separate arguments stay apart")
        << QStringLiteral("QStringList{\"a\", \"b\"}") << QStringList{"a", "b"};
}

void GuideTest::readerOfProgramTexts() {
    QFETCH(QString, code);
    QFETCH(QStringList, texts);
    QCOMPARE(program_texts::literalsOf(code), texts);
}

// A small guide with a fault of each kind: every check names it.
void GuideTest::checksFindFaults() {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("images"));
    QImage(8, 8, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("images/used.png")));
    QImage(8, 8, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("images/unused.png")));
    const auto write = [&dir](const char* name, const char* text) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("index.md", "# Содержание\n\n[Порт](port.md), [нет](gone.md), [якорь](port.md#x)\n\n"
                      "![Окно](images/used.png) ![Нет](images/missing.png) ![](images/used.png)\n"
                      "![Окно «Настройки \\<F3>»](images/used.png)\n");
    write("port.md", "# Порт\n\nКнопка «Настройки <F3>» и сообщение «Порт … занят», "
                     "`«не текст»`.\n");
    write("orphan.md", "# Ничья глава\n");

    const QStringList links = guide_check::linkProblems(dir.path(), QStringLiteral("index.md"));
    QCOMPARE(links, (QStringList{"index.md: gone.md is not a chapter of the guide",
                                 "index.md: port.md#x has an anchor, which Qt cannot reach",
                                 "index.md: images/missing.png is not a picture that loads",
                                 "index.md: images/used.png has no description",
                                 "index.md: images/used.png has markup in its description",
                                 "orphan.md is not reached from index.md",
                                 "images/unused.png is shown by no chapter"}));
    QCOMPARE(guide_check::htmlProblems(dir.path()),
             QStringList{"port.md: a \"<\" is read as HTML; write it \"\\<\""});
    const QStringList program{"Настройки <F3>", "Порт COM5 занят другой программой"};
    QCOMPARE(guide_check::textProblems(dir.path(), program), QStringList{});
    QCOMPARE(guide_check::textProblems(dir.path(), {"Настройки <F3>", "Порт отсутствует"}),
             QStringList{"port.md: «Порт … занят» is no text of the program"});
    QStringList notKeys;
    QCOMPARE(guide_check::keysOf("| Клавиша | Что |\n|---|---|\n| F12 | справка |\n"
                                 "| Ctrl+P | паспорт |\n| Пробел | пересечение |\n"
                                 "| Кнопка | нет |\n\n| F5 | не таблица клавиш |\n",
                                 &notKeys),
             (QStringList{"F12", "Ctrl+P", "Space"}));
    QCOMPARE(notKeys, QStringList{"«Кнопка» is not a key"});
}

void GuideTest::linksAndPicturesResolve() {
    QVERIFY(!guide_check::chapters(GuideFolder).isEmpty());
    const QStringList problems =
        guide_check::linkProblems(GuideFolder, QString::fromLatin1(guide::ContentsChapter));
    VERIFY_NONE(problems);
}

void GuideTest::qtReadsTheMarkdownAsWritten() {
    const QStringList problems = guide_check::htmlProblems(GuideFolder);
    VERIFY_NONE(problems);
}

void GuideTest::programTextsNamedInTheGuideExist() {
    const QStringList texts = program_texts::programTexts(ProgramSources);
    QVERIFY(texts.size() > 100);
    QStringList problems = guide_check::textProblems(GuideFolder, texts, TextsAhead);
    // A caption of its own when it comes: a longer text that contains it does not count.
    for (const QString& ahead : TextsAhead)
        if (texts.contains(ahead))
            problems << QStringLiteral("«") + ahead +
                            QStringLiteral("» is in the program now: take it off TextsAhead");
    VERIFY_NONE(problems);
}

// The chapter of the keys lists every key the program binds, and no other.
void GuideTest::keysOfTheGuideAreTheProgramKeys() {
    QStringList problems;
    QStringList listed = guide_check::keysOf(
        guide_check::readText(QDir(GuideFolder).filePath(QStringLiteral("keys.md"))), &problems);
    listed.removeDuplicates();
    const ProgramWindow program;
    const QStringList bound = program.keys();
    QVERIFY(bound.contains(QStringLiteral("F12")));
    for (const QString& key : std::as_const(listed))
        if (!bound.contains(key))
            problems
                << QStringLiteral("keys.md lists %1, which the program does not bind").arg(key);
    for (const QString& key : bound)
        if (!listed.contains(key))
            problems
                << QStringLiteral("the program binds %1, which keys.md does not list").arg(key);
    VERIFY_NONE(problems);
}

// F12 opens a chapter of the guide wherever the engineer is, and the chapter of a page names
// that page as its tab does.
void GuideTest::everyPlaceOpensAChapterAboutIt() {
    const ProgramWindow program;
    const auto* tabs = program.window->findChild<QTabWidget*>(QStringLiteral("pcMain"));
    const struct {
        DisplayPage page;
        int tab;
    } pages[] = {{DisplayPage::TuneUp, 1}, {DisplayPage::Range, 2}, {DisplayPage::Params, 3}};
    for (const auto& p : pages) {
        const QString chapter = guide::chapterFor(p.page, true, false);
        QVERIFY2(titleOf(chapter).contains(tabs->tabText(p.tab)),
                 qPrintable(chapter + QStringLiteral(" is titled ") + titleOf(chapter)));
    }
    const QString crossing = guide::chapterFor(DisplayPage::Range, true, true);
    const auto* test = program.window->findChild<CrossingWindow*>();
    QVERIFY(test);
    QVERIFY2(titleOf(crossing).contains(test->windowTitle()), qPrintable(titleOf(crossing)));
    for (const bool connected : {false, true})
        QVERIFY(!titleOf(guide::chapterFor(DisplayPage::About, connected, false)).isEmpty());
}

QTEST_MAIN(GuideTest)
#include "tst_guide.moc"
