#pragma once

// Checks of the user's guide (docs/guide: Markdown chapters and their pictures) that need no
// window: its links and pictures, its Markdown as Qt reads it, and the program's texts it
// quotes. Each returns the problems found, one line each, empty when there are none.
//
// The guide's convention: a text of the program (a caption, a message, a page) is written in
// «guillemets», exactly as the program shows it, with "…" where the program puts a name, a
// number or a reason; nothing else is written in «». A "<" the program shows is written "\<".

#include "ProgramTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>
#include <algorithm>

namespace guide_check {

inline QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline QStringList chapters(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
}

// The chapter without its code: fenced blocks and `spans` name files and commands, not texts.
inline QString withoutCode(const QString& markdown) {
    static const QRegularExpression fenced(QStringLiteral("^```.*?^```"),
                                           QRegularExpression::MultilineOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression span(QStringLiteral("`[^`]*`"));
    return QString(markdown).remove(fenced).remove(span);
}

// Markdown's backslash escapes ("\<", "\*") read as the characters they stand for.
inline QString unescaped(const QString& text) {
    static const QRegularExpression escape(QStringLiteral("\\\\([!-/:-@\\[-`{-~])"));
    return QString(text).replace(escape, QStringLiteral("\\1"));
}

struct Link {
    bool image;
    QString text;
    QString target;
};

inline QList<Link> linksOf(const QString& markdown) {
    static const QRegularExpression link(
        QStringLiteral("(!?)\\[([^\\]]*)\\]\\(([^)\\s]+)(?:\\s+\"[^\"]*\")?\\)"));
    QList<Link> links;
    for (auto it = link.globalMatch(withoutCode(markdown)); it.hasNext();) {
        const auto m = it.next();
        links.append({!m.captured(1).isEmpty(), m.captured(2).trimmed(), m.captured(3)});
    }
    return links;
}

// Every link leads to a chapter of the guide (no anchor: Qt's Markdown gives its headings
// none), every picture is a file of the guide that loads and has a description of plain text,
// every chapter is reached from the contents, and every picture of the folder is shown
// somewhere.
inline QStringList linkProblems(const QString& folder, const QString& contents) {
    QStringList problems;
    const QDir dir(folder);
    QSet<QString> pictures;
    QHash<QString, QStringList> linked;
    for (const QString& chapter : chapters(folder)) {
        for (const Link& link : linksOf(readText(dir.filePath(chapter)))) {
            const QString where = chapter + QStringLiteral(": ") + link.target;
            const QString path = QDir::cleanPath(dir.filePath(link.target));
            if (link.target.contains(QLatin1Char(':')) ||
                link.target.startsWith(QLatin1Char('/')) ||
                !path.startsWith(QDir::cleanPath(folder) + QLatin1Char('/'))) {
                problems << where + QStringLiteral(" leads out of the guide");
            } else if (link.target.contains(QLatin1Char('#'))) {
                problems << where + QStringLiteral(" has an anchor, which Qt cannot reach");
            } else if (link.image) {
                pictures << path;
                if (QImage(path).isNull())
                    problems << where + QStringLiteral(" is not a picture that loads");
                if (link.text.isEmpty()) // Qt's Markdown shows no picture without one
                    problems << where + QStringLiteral(" has no description");
                // ... and one picture for each piece of a description cut by markup.
                static const QRegularExpression markup(QStringLiteral("[\\\\*_`]"));
                if (link.text.contains(markup))
                    problems << where + QStringLiteral(" has markup in its description");
            } else if (!link.target.endsWith(QLatin1String(".md")) || !QFileInfo(path).isFile()) {
                problems << where + QStringLiteral(" is not a chapter of the guide");
            } else {
                linked[chapter] << QFileInfo(path).fileName();
            }
        }
    }
    QSet<QString> reached{contents};
    QStringList next{contents};
    while (!next.isEmpty())
        for (const QString& target : linked.value(next.takeFirst()))
            if (!reached.contains(target)) {
                reached << target;
                next << target;
            }
    for (const QString& chapter : chapters(folder))
        if (!reached.contains(chapter))
            problems << chapter + QStringLiteral(" is not reached from ") + contents;
    QDirIterator files(folder, {QStringLiteral("*.png"), QStringLiteral("*.jpg")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = QDir::cleanPath(files.next());
        if (!pictures.contains(path))
            problems << dir.relativeFilePath(path) + QStringLiteral(" is shown by no chapter");
    }
    return problems;
}

// Qt reads a "<" that looks like a tag as HTML and swallows what follows (<F3> is such a
// tag): every chapter must read the same with HTML switched off.
inline QStringList htmlProblems(const QString& folder) {
    QStringList problems;
    for (const QString& chapter : chapters(folder)) {
        const QString markdown = readText(QDir(folder).filePath(chapter));
        QTextDocument asShown;
        asShown.setMarkdown(markdown);
        QTextDocument plain;
        plain.setMarkdown(markdown,
                          QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub) |
                              QTextDocument::MarkdownNoHTML);
        if (asShown.toPlainText() != plain.toPlainText())
            problems << chapter + QStringLiteral(": a \"<\" is read as HTML; write it \"\\<\"");
    }
    return problems;
}

// The texts in «» of a chapter (nested «» kept inside), unescaped and normalized.
inline QStringList quotedTexts(const QString& markdown) {
    QStringList quotes;
    const QString text = withoutCode(markdown);
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'«') {
            if (depth++ == 0)
                start = i + 1;
        } else if (text[i] == u'»' && depth > 0 && --depth == 0) {
            quotes << program_texts::normalized(unescaped(text.mid(start, i - start)));
        }
    }
    return quotes;
}

// Whether the program can show `quote`: each part between the "…" that stand for a name, a
// number or a reason is part of one of its texts.
inline bool programShows(const QString& quote, const QStringList& programTexts) {
    bool any = false;
    for (const QString& part : quote.split(u'…')) {
        const QString fragment = part.trimmed();
        if (fragment.isEmpty())
            continue;
        any = true;
        const bool found = std::any_of(programTexts.cbegin(), programTexts.cend(),
                                       [&](const QString& t) { return t.contains(fragment); });
        if (!found)
            return false;
    }
    return any;
}

inline QStringList textProblems(const QString& folder, const QStringList& programTexts,
                                const QStringList& ahead = {}) {
    QStringList problems;
    for (const QString& chapter : chapters(folder))
        for (const QString& quote : quotedTexts(readText(QDir(folder).filePath(chapter))))
            if (!ahead.contains(quote) && !programShows(quote, programTexts))
                problems << chapter + QStringLiteral(": «") + quote +
                                QStringLiteral("» is no text of the program");
    return problems;
}

// The keys of the chapter's tables: the first cell of every row under a header whose first
// cell is "Клавиша". Written as the program's captions write them ("F5", "Ctrl+P"), the
// space bar as "Пробел"; `problems` gets the cells that name no key.
inline QStringList keysOf(const QString& markdown, QStringList* problems) {
    QStringList keys;
    bool inKeyTable = false;
    for (const QString& line : markdown.split(QLatin1Char('\n'))) {
        const QString row = line.trimmed();
        if (!row.startsWith(QLatin1Char('|'))) {
            inKeyTable = false;
            continue;
        }
        const QString cell = unescaped(row.section(QLatin1Char('|'), 1, 1)).trimmed();
        if (cell == QStringLiteral("Клавиша")) {
            inKeyTable = true;
            continue;
        }
        if (!inKeyTable || cell.startsWith(QLatin1Char('-')))
            continue;
        QString name = cell;
        name.replace(QStringLiteral("Пробел"), QStringLiteral("Space"));
        const QKeySequence key = QKeySequence::fromString(name, QKeySequence::PortableText);
        if (key.isEmpty() || key[0].key() == Qt::Key_unknown)
            *problems << QStringLiteral("«") + cell + QStringLiteral("» is not a key");
        else
            keys << key.toString(QKeySequence::PortableText);
    }
    return keys;
}

} // namespace guide_check
