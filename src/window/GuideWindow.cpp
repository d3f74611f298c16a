/*
 * Shows the guide's chapters in a separate top-level window, built around a QTextBrowser that
 * treats .md files as Markdown. showChapter checks the file, places the window over its parent the
 * first time and sets the browser's source. The browser's sourceChanged then drives
 * onSourceChanged, which clears the picture-size cache, restyles the loaded document, scales its
 * pictures and retitles the window from the first heading. When the browser's viewport is resized,
 * the event filter catches it and scales the pictures again. The search field finds the next match
 * with wrap-around and takes the not-found background when there is none, until its text changes
 * or another chapter loads.
 */
#include "window/GuideWindow.h"

#include "window/GuideLocation.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr QSize StartSize(900, 680);
constexpr int ReadingFontPx = 14;
constexpr int SmallestImageWidth = 200;
constexpr int TableCellPadding = 4;
constexpr int HeadingGapAbove = 14;
constexpr int HeadingGapBelow = 4;
constexpr int ParagraphGap = 8;
constexpr int ListItemGap = 2;
// Qt's sizes above the text: "# " three steps, "## " two, "### " one; here one step less.
constexpr int HeadingSizeSteps = 3;
const QColor TableBorder(0xB0, 0xB0, 0xB0);
const QColor NotFoundBackground(0xFF, 0xD0, 0xD0);

// A chapter is Markdown by its name: Qt would otherwise ask its type database, which a build
// without one answers with HTML, and show the chapter as raw text.
class MarkdownBrowser final : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override {
        // Only an unknown type is overridden, so a type the caller names explicitly is kept; the
        // extension test ignores case.
        if (type == QTextDocument::UnknownResource &&
            name.path().endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
            type = QTextDocument::MarkdownResource;
        QTextBrowser::doSetSource(name, type);
    }
};

// One picture of the chapter: where it stands in the document and how it is drawn now.
struct ImageAt {
    // Start and length in document positions, so a cursor can select exactly the picture's
    // fragment.
    int position;
    int length;
    // The format as it is now, including any width and height that fitImages has already set.
    QTextImageFormat format;
};

QList<ImageAt> imagesOf(const QTextDocument& document) {
    QList<ImageAt> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat())
                images.append({fragment.position(), fragment.length(), format.toImageFormat()});
        }
    return images;
}

// The trimmed text of the first heading block, whatever its level, or an empty text when the
// chapter has no heading.
QString firstHeading(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() > 0)
            return block.text().trimmed();
    return {};
}

} // namespace

// Qt::Window makes it a separate top-level window that the parent still owns.
GuideWindow::GuideWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("GuideWindow"));
    setWindowTitle(QString::fromUtf8(Title));
    resize(StartSize);

    const auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    m_contents = button("btnGuideContents", QStringLiteral("Содержание"));
    m_back = button("btnGuideBack", QStringLiteral("Назад"));
    m_forward = button("btnGuideForward", QStringLiteral("Вперёд"));
    // Both stay disabled until the browser reports history through backwardAvailable and
    // forwardAvailable.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("eGuideFind"));
    m_find->setPlaceholderText(QStringLiteral("слово или фраза, Enter — следующее место"));
    m_find->setClearButtonEnabled(true);

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_contents);
    bar->addWidget(m_back);
    bar->addWidget(m_forward);
    bar->addSpacing(12);
    bar->addWidget(new QLabel(QStringLiteral("Найти в главе:"), this));
    bar->addWidget(m_find, 1);

    m_browser = new MarkdownBrowser(this);
    m_browser->setObjectName(QStringLiteral("tbGuide"));
    // The system's own typeface, larger, for reading, with a bold face for headings and tables.
    QFont reading = QGuiApplication::font();
    reading.setPixelSize(ReadingFontPx);
    m_browser->setFont(reading);
    m_browser->setOpenExternalLinks(false);
    // The scroll bar stays, so that scaling a picture never makes it come and go.
    m_browser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Styling and scaling edit the document after every load; with undo off, these edits are not
    // recorded.
    m_browser->document()->setUndoRedoEnabled(false);
    // The viewport's width limits how wide the pictures may be, so eventFilter watches its
    // resizes.
    m_browser->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(m_browser, 1);

    connect(m_browser, &QTextBrowser::sourceChanged, this, &GuideWindow::onSourceChanged);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QWidget::setEnabled);
    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    // Opens the contents from the folder of the last chapter that showChapter accepted.
    connect(m_contents, &QPushButton::clicked, this, [this] {
        m_browser->setSource(QUrl::fromLocalFile(
            QDir(m_folder).filePath(QString::fromLatin1(guide::ContentsChapter))));
    });
    connect(m_find, &QLineEdit::returnPressed, this, &GuideWindow::findNext);
    // The field's own palette, saved before any colouring, is what a new search text or a new
    // chapter restores.
    m_findPalette = m_find->palette();
    connect(m_find, &QLineEdit::textChanged, this, [this] { m_find->setPalette(m_findPalette); });
}

// Returns an empty text on success and the message for the engineer otherwise; an empty folder or
// a missing file leaves m_folder and the view as they were.
QString GuideWindow::showChapter(const QString& folder, const QString& chapter) {
    const QString path = QDir(folder).filePath(chapter);
    if (folder.isEmpty() || !QFileInfo(path).isFile())
        return QStringLiteral("Руководство пользователя не найдено: нет файла «%1». Оно входит в "
                              "установку программы: установите программу заново.")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    m_folder = folder;
    // Placement runs only while the window is hidden, and placeOverProgram acts only once, so a
    // window the engineer has moved stays where it is.
    if (!isVisible())
        placeOverProgram();
    m_browser->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    // Clearing the minimised bit brings back a window that was left minimised, before show and
    // raise.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    return {};
}

QString GuideWindow::chapterPath() const {
    return m_chapter.toLocalFile();
}

int GuideWindow::imageCount() const {
    return int(imagesOf(*m_browser->document()).size());
}

QStringList GuideWindow::missingImages() const {
    QStringList missing;
    auto* self = const_cast<GuideWindow*>(this); // only fills the cache of picture sizes
    for (const ImageAt& image : imagesOf(*m_browser->document()))
        if (self->naturalSize(image.format.name()).isEmpty())
            missing << image.format.name();
    return missing;
}

// The first time, over the middle of the program's window and inside the screen.
void GuideWindow::placeOverProgram() {
    if (m_placed || !parentWidget())
        return;
    m_placed = true;
    QRect frame(QPoint(), size());
    // Centred on the parent's top-level window, not on the parent widget itself.
    frame.moveCenter(parentWidget()->window()->geometry().center());
    if (const QScreen* screen = parentWidget()->screen()) {
        const QRect room = screen->availableGeometry();
        // std::max keeps the upper bound at least the lower one, so a window larger than the
        // screen area sticks to its left or top edge. For example, with an area 0 to 1919 wide, a
        // frame 900 wide centred at 1800 would start at 1350 and is moved to 1019.
        frame.moveLeft(std::clamp(frame.left(), room.left(),
                                  std::max(room.left(), room.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), room.top(),
                                 std::max(room.top(), room.bottom() - frame.height())));
    }
    move(frame.topLeft());
}

bool GuideWindow::isGuideTitle(const QString& text) {
    // A prefix test, because onSourceChanged appends the chapter's heading to the title.
    return text.startsWith(QString::fromUtf8(Title));
}

bool GuideWindow::eventFilter(QObject* watched, QEvent* event) {
    // The event is passed on, never consumed, so the browser still handles the resize itself.
    if (watched == m_browser->viewport() && event->type() == QEvent::Resize)
        fitImages();
    return QWidget::eventFilter(watched, event);
}

// Qt tells the new chapter before its browser's source() says so.
void GuideWindow::onSourceChanged(const QUrl& chapter) {
    m_chapter = chapter;
    // Sizes are cached by picture name, and a different chapter may use the same name for another
    // file.
    m_imageSizes.clear();
    m_find->setPalette(m_findPalette);
    styleDocument();
    fitImages();
    const QString heading = firstHeading(*m_browser->document());
    setWindowTitle(heading.isEmpty() ? QString::fromUtf8(Title)
                                     : QString::fromUtf8(Title) + QStringLiteral(" — ") + heading);
    // Emits the local file path of the chapter just loaded, taken from m_chapter set above.
    emit chapterShown(chapterPath());
}

// Qt sets Markdown tight: headings get room above them, paragraphs a gap after them, the
// headings a size that leaves the text the main thing, and tables one thin grey line round each
// cell instead of Qt's double lines.
void GuideWindow::styleDocument() {
    QTextDocument* document = m_browser->document();
    QTextCursor cursor(document);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        cursor.setPosition(block.position());
        QTextBlockFormat spacing;
        if (const int level = block.blockFormat().headingLevel(); level > 0) {
            // The chapter's first block gets no gap above, so the text starts at the top.
            spacing.setTopMargin(block.position() == 0 ? 0 : HeadingGapAbove);
            spacing.setBottomMargin(HeadingGapBelow);
            QTextCharFormat size;
            // Level 1 gets adjustment 2, level 2 gets 1, and level 3 or deeper gets 0; std::max
            // keeps it from going negative.
            size.setProperty(QTextFormat::FontSizeAdjustment,
                             std::max(0, HeadingSizeSteps - level));
            // The heading's characters are selected, so the size applies to the whole block's
            // text.
            cursor.select(QTextCursor::BlockUnderCursor);
            cursor.mergeCharFormat(size);
        } else if (!cursor.currentTable()) {
            // Items of a list stand close together; its last one is a paragraph's end.
            const QTextList* list = block.textList();
            // If the next block is in the same list, another item follows; a three-item list
            // therefore gets gaps of 2, 2 and then 8 after its last item.
            const bool itemFollows =
                list && block.next().isValid() && block.next().textList() == list;
            spacing.setBottomMargin(itemFollows ? ListItemGap : ParagraphGap);
        }
        // Moving the cursor collapses the selection made for a heading, so the spacing is merged
        // into this one block only.
        cursor.setPosition(block.position());
        cursor.mergeBlockFormat(spacing);
    }
    // Only tables directly under the root frame are restyled; tables nested in other frames keep
    // Qt's format.
    for (QTextFrame* frame : document->rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        // Collapsed borders with zero cell spacing give one line between cells instead of two.
        format.setBorderCollapse(true);
        format.setBorder(1);
        format.setBorderBrush(TableBorder);
        format.setCellSpacing(0);
        format.setCellPadding(TableCellPadding);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBottomMargin(ParagraphGap);
        table->setFormat(format);
    }
}

// A picture wider than the text is drawn at the text's width, keeping its proportions.
void GuideWindow::fitImages() {
    QTextDocument* document = m_browser->document();
    const int margin = int(document->documentMargin());
    // A viewport 700 wide with a margin of 4 leaves 692; a viewport narrower than 208 still allows
    // 200.
    const int available = std::max(SmallestImageWidth, m_browser->viewport()->width() - 2 * margin);
    QTextCursor cursor(document);
    for (const ImageAt& image : imagesOf(*document)) {
        const QSize natural = naturalSize(image.format.name());
        if (natural.isEmpty())
            continue;
        const int width = std::min(natural.width(), available);
        // The height keeps the proportions using integer division: a 1600 x 900 picture at width
        // 692 gets height 389.
        const int height = natural.height() * width / natural.width();
        // A picture already at the wanted size is left alone, so a resize that changes nothing
        // rewrites no formats.
        if (image.format.hasProperty(QTextFormat::ImageWidth) &&
            qRound(image.format.width()) == width && qRound(image.format.height()) == height)
            continue;
        QTextImageFormat format = image.format;
        format.setWidth(width);
        format.setHeight(height);
        // Selecting exactly the picture's fragment and setting its format changes the size of that
        // picture only.
        cursor.setPosition(image.position);
        cursor.setPosition(image.position + image.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
}

QSize GuideWindow::naturalSize(const QString& name) {
    // An empty size is cached too, so a picture that cannot be loaded is not asked for again in
    // this chapter.
    const auto known = m_imageSizes.constFind(name);
    if (known != m_imageSizes.cend())
        return *known;
    const QVariant resource =
        m_browser->document()->resource(QTextDocument::ImageResource, QUrl(name));
    QSize size;
    // The document may hand back an image, a pixmap or raw bytes; any other kind leaves the size
    // empty.
    if (resource.userType() == QMetaType::QImage)
        size = resource.value<QImage>().size();
    else if (resource.userType() == QMetaType::QPixmap)
        size = resource.value<QPixmap>().size();
    else if (resource.userType() == QMetaType::QByteArray)
        size = QImage::fromData(resource.toByteArray()).size();
    m_imageSizes.insert(name, size);
    return size;
}

// The next place of the text in the chapter, from the top again after the last one.
void GuideWindow::findNext() {
    const QString text = m_find->text();
    // An empty field searches for nothing.
    if (text.isEmpty())
        return;
    // Searches forward from the current cursor. On failure the cursor goes to the start and the
    // search runs once more, which wraps around the chapter.
    bool found = m_browser->find(text);
    if (!found) {
        QTextCursor cursor = m_browser->textCursor();
        cursor.movePosition(QTextCursor::Start);
        m_browser->setTextCursor(cursor);
        found = m_browser->find(text);
    }
    if (found) {
        // The place found a third down the view rather than at its edge.
        QScrollBar* bar = m_browser->verticalScrollBar();
        // cursorRect is in viewport coordinates: in a viewport 600 high with the match at 450, the
        // bar moves down by 250, leaving the match at 200, a third of the way down.
        bar->setValue(bar->value() + m_browser->cursorRect().top() -
                      m_browser->viewport()->height() / 3);
    } else {
        // This background stays until the text changes or another chapter loads.
        QPalette palette = m_find->palette();
        palette.setColor(QPalette::Base, NotFoundBackground);
        m_find->setPalette(palette);
    }
}
