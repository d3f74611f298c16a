#pragma once

// The texts the program can show, read from its own sources: every string literal of the C++
// files (adjacent literals joined as the compiler joins them, comments and character literals
// skipped) and every <string> of the forms. A document that names the program's texts is
// checked against these, so there is no second list of texts that could drift.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace program_texts {

// Runs of white space (line breaks included) read as one space, as a wrapped line does.
inline QString normalized(const QString& text) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return QString(text).replace(space, QStringLiteral(" ")).trimmed();
}

// The escape sequence at `code[i]` (just after the backslash); `i` moves past it.
inline QString escape(const QString& code, qsizetype& i) {
    const QChar c = code[i++];
    switch (c.unicode()) {
    case 'n':
        return QStringLiteral("\n");
    case 't':
        return QStringLiteral("\t");
    case 'x': {
        qsizetype end = i;
        while (end < code.size() && QStringLiteral("0123456789abcdefABCDEF").contains(code[end]))
            ++end;
        const QString hex = code.mid(i, end - i);
        i = end;
        return QString(QChar(hex.toUShort(nullptr, 16)));
    }
    default:
        return QString(c); // \" \\ \' \?
    }
}

// Whether the quote at `code[i]` separates digits (1'000, 0x1'F0) rather than opening a
// character literal (u'A'): the word before it starts with a digit.
inline bool isDigitSeparator(const QString& code, qsizetype i) {
    qsizetype start = i;
    while (start > 0 && (code[start - 1].isLetterOrNumber() || code[start - 1] == u'_'))
        --start;
    return start < i && code[start].isDigit();
}

// The string literals of one C++ source, adjacent ones joined.
inline QStringList literalsOf(const QString& code) {
    QStringList literals;
    QString current;
    bool open = false; // `current` may still be continued by an adjacent literal
    const auto close = [&] {
        if (open)
            literals << current;
        current.clear();
        open = false;
    };
    qsizetype i = 0;
    const qsizetype n = code.size();
    while (i < n) {
        const QChar c = code[i];
        const QChar next = i + 1 < n ? code[i + 1] : QChar();
        if (c == u'/' && next == u'/') {
            while (i < n && code[i] != u'\n')
                ++i;
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = code.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'"' && i > 0 && code[i - 1] == u'R') {
            // R"delimiter( ... )delimiter"
            const qsizetype paren = code.indexOf(u'(', i);
            const QString terminator = u')' + code.mid(i + 1, paren - i - 1) + u'"';
            const qsizetype end = code.indexOf(terminator, paren);
            const QString text = code.mid(paren + 1, end - paren - 1);
            current = open ? current + text : text;
            open = true;
            i = end < 0 ? n : end + terminator.size();
        } else if (c == u'"') {
            QString text;
            ++i;
            while (i < n && code[i] != u'"') {
                if (code[i] == u'\\') {
                    ++i;
                    if (i < n)
                        text += escape(code, i);
                } else {
                    text += code[i++];
                }
            }
            ++i;
            current = open ? current + text : text;
            open = true;
        } else if (c == u'\'' && !isDigitSeparator(code, i)) {
            // A character literal ('"' and u'"' among them).
            ++i;
            while (i < n && code[i] != u'\'')
                i += code[i] == u'\\' ? 2 : 1;
            ++i;
        } else {
            if (!c.isSpace())
                close();
            ++i;
        }
    }
    close();
    return literals;
}

// The texts of a form: its <string> elements.
inline QStringList formTexts(const QByteArray& xml) {
    QStringList texts;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() == QLatin1String("string"))
            texts << reader.readElementText();
    }
    return texts;
}

// Every text of the sources below `root` (the program's src/ folder), normalized.
inline QStringList programTexts(const QString& root) {
    QStringList texts;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const QStringList found = path.endsWith(QLatin1String(".ui"))
                                      ? formTexts(bytes)
                                      : literalsOf(QString::fromUtf8(bytes));
        for (const QString& text : found)
            texts << normalized(text);
    }
    return texts;
}

} // namespace program_texts
