#include "app/VelmoraApplication.h"

#include "window/ErrorBox.h"
#include "window/WindowPalette.h"

#include <QLibraryInfo>
#include <QLocale>
#include <exception>

VelmoraApplication::VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    m_qtTextsInRussian = installQtTranslations();
    window_palette::applyTo(*this);
    // Numbers follow the system's decimal separator but are never grouped: "1 500" in a
    // Russian locale would not read back from a table cell, and log lines and axis labels
    // keep one token per number.
    QLocale numbers = QLocale::system();
    numbers.setNumberOptions(numbers.numberOptions() | QLocale::OmitGroupSeparator);
    QLocale::setDefault(numbers);
}

// The program speaks Russian only, so Qt's texts follow it rather than the system language.
// They come from Qt's own translations folder (Debian: qt6-translations-l10n), or from a
// "translations" folder beside the program where a Windows deployment puts them.
bool VelmoraApplication::installQtTranslations() {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                              applicationDirPath() + QStringLiteral("/translations")};
    bool baseLoaded = false;
    for (const QString& folder : folders) {
        if (!baseLoaded &&
            m_qtBase.load(russian, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            installTranslator(&m_qtBase);
            baseLoaded = true;
            // The serial port's own texts are optional; the program words its port errors
            // itself.
            if (m_qtSerialPort.load(russian, QStringLiteral("qtserialport"), QStringLiteral("_"),
                                    folder))
                installTranslator(&m_qtSerialPort);
        }
    }
    return baseLoaded;
}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowErrorBox(QString());
    }
    return false;
}
