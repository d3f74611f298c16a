#pragma once

#include <QHash>
#include <QPalette>
#include <QSize>
#include <QUrl>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QTextBrowser;

// The user's guide in a window of its own. Qt shows the Markdown chapters that are installed
// beside the program, pictures included: no network and no other program are needed. The
// engineer has the contents, back and forward, links between the chapters and a search in the
// chapter shown; a picture wider than the window is scaled down to its width.
class GuideWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr char Title[] = "Руководство пользователя VelmoraTuner";

    explicit GuideWindow(QWidget* parent = nullptr);

    // Shows `chapter` of the guide in `folder` and brings the window up. Returns why it cannot
    // (no guide in the folder, no such chapter), for the engineer; empty when shown.
    QString showChapter(const QString& folder, const QString& chapter);

    // The chapter shown (a local path), the pictures it links and those that did not load.
    QString chapterPath() const;
    int imageCount() const;
    QStringList missingImages() const;
    QTextBrowser* browser() const { return m_browser; }

    // Whether `text` is the window's title, with or without the chapter after it.
    static bool isGuideTitle(const QString& text);

Q_SIGNALS:
    // A chapter is shown: opened by the program or reached by a link, back or forward.
    void chapterShown(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSourceChanged(const QUrl& chapter);
    void styleDocument();
    void fitImages();
    QSize naturalSize(const QString& name);
    void findNext();
    void placeOverProgram();

    QTextBrowser* m_browser = nullptr;
    QPushButton* m_contents = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_forward = nullptr;
    QLineEdit* m_find = nullptr;
    QPalette m_findPalette; // the search field's own; red while a text is not found
    QString m_folder;
    QUrl m_chapter;
    bool m_placed = false;
    QHash<QString, QSize> m_imageSizes; // of the chapter shown; an empty size: did not load
};
