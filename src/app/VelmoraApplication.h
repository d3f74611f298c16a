#pragma once

#include <QApplication>
#include <QTranslator>

// The application object: an exception that escapes an event handler ends up here and is
// shown in the standard error box; the program goes on. It also gives Qt's own buttons and
// dialogs (OK, Cancel, Yes, No) their Russian texts, whatever the system language, and the
// window its light colours, whatever the desktop theme.
class VelmoraApplication : public QApplication {
public:
    VelmoraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // True when Qt's Russian translations were found and installed.
    bool qtTextsInRussian() const { return m_qtTextsInRussian; }

private:
    bool installQtTranslations();

    QTranslator m_qtBase;
    QTranslator m_qtSerialPort;
    bool m_qtTextsInRussian = false;
};
