/*
 * Maps what the window shows to a guide chapter file, and finds the guide folder. Candidate
 * folders are built from the program folder, and the first one holding the contents chapter is
 * chosen.
 */
#include "window/GuideLocation.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Set by the build from the install layout: share/doc/velmora-tuner/guide seen from bin.
#ifndef VELMORA_GUIDE_FROM_PROGRAM
#define VELMORA_GUIDE_FROM_PROGRAM "../share/doc/velmora-tuner/guide"
#endif

constexpr char BesideProgram[] = "guide";

} // namespace

namespace guide {

QString chapterFor(DisplayPage page, bool connected, bool crossingTestActive) {
    // The crossing test overrides the page; on the About page the chapter depends on whether a
    // detector is connected.
    if (crossingTestActive)
        return QString::fromLatin1(CrossingChapter);
    switch (page) {
    case DisplayPage::About:
        return QString::fromLatin1(connected ? ContentsChapter : ConnectionChapter);
    case DisplayPage::TuneUp:
        return QString::fromLatin1(AlignmentChapter);
    case DisplayPage::Range:
        return QString::fromLatin1(RangeChapter);
    case DisplayPage::Params:
        return QString::fromLatin1(PropertiesChapter);
    }
    return QString::fromLatin1(ContentsChapter);
}

QStringList folderCandidates(const QString& programFolder) {
    const QDir program(programFolder);
    // cleanPath resolves the "..": a program folder /opt/x/bin gives
    // /opt/x/share/doc/velmora-tuner/guide.
    return {QDir::cleanPath(program.filePath(QString::fromLatin1(BesideProgram))),
            QDir::cleanPath(program.filePath(QString::fromLatin1(VELMORA_GUIDE_FROM_PROGRAM)))};
}

QString findFolder(const QString& programFolder) {
    // Only the contents chapter is checked; the other chapters are not looked for here.
    for (const QString& folder : folderCandidates(programFolder))
        if (QFileInfo(QDir(folder).filePath(QString::fromLatin1(ContentsChapter))).isFile())
            return folder;
    return {};
}

QString notFoundText(const QStringList& folders) {
    QStringList shown;
    for (const QString& folder : folders)
        shown << QStringLiteral("«%1»").arg(QDir::toNativeSeparators(folder));
    return QStringLiteral("Руководство пользователя не найдено: его нет в папках %1. Оно входит в "
                          "установку программы: установите программу заново.")
        .arg(shown.join(QStringLiteral(", ")));
}

} // namespace guide
