// The application object the program uses: an exception that escapes an event handler reaches
// the standard error box and the program goes on; Qt's own texts are Russian and the box
// carries the program's caption. Runs its own application object.

#include "app/ErrorBox.h"
#include "app/Main.h"
#include "app/VelmoraApplication.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

class ErrorBoxTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void escapedExceptionsAreShown();
    void qtButtonsSpeakRussian();
    void errorBoxCarriesTheCaption();
    void lightColoursWhateverTheDesktop();
};

void ErrorBoxTest::escapedExceptionsAreShown() {
    QStringList shown;
    SetErrorBoxHandler([&](const QString& message) { shown << message; });
    int after = 0;
    QTimer::singleShot(0, [] { throw std::runtime_error("Деление на ноль"); });
    QTimer::singleShot(0, [] { throw 42; });
    QTimer::singleShot(0, [&] { ++after; });
    QTRY_COMPARE(after, 1);
    QCOMPARE(shown, (QStringList{QStringLiteral("Деление на ноль"), QString()}));
    SetErrorBoxHandler({});
}

// Whatever the system language (the tests run in C.UTF-8), Qt's buttons read in Russian.
void ErrorBoxTest::qtButtonsSpeakRussian() {
    auto* app = static_cast<VelmoraApplication*>(QCoreApplication::instance());
    QVERIFY2(app->qtTextsInRussian(), "qtbase_ru.qm not found (Debian: qt6-translations-l10n)");
    const struct {
        QDialogButtonBox::StandardButton button;
        const char* text;
    } cases[] = {{QDialogButtonBox::Cancel, "Отмена"},
                 {QDialogButtonBox::Yes, "Да"},
                 {QDialogButtonBox::No, "Нет"},
                 {QDialogButtonBox::Close, "Закрыть"}};
    QDialogButtonBox box;
    for (const auto& c : cases) {
        QPushButton* button = box.addButton(c.button);
        QCOMPARE(button->text().remove(QLatin1Char('&')), QString::fromUtf8(c.text));
    }
}

// The real box, not the handler: its title is the caption alone, not Qt's display name.
void ErrorBoxTest::errorBoxCarriesTheCaption() {
    QString title;
    QString text;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    ShowErrorBox(QStringLiteral("Файл занят"));
    QCOMPARE(title, QString::fromUtf8(TfmMain::DesignCaption));
    QCOMPARE(text, QStringLiteral("Файл занят"));
}

// Fusion with the light palette: a dark palette handed in by the desktop before start-up (as
// a dark theme's platform plugin does) is replaced, and widgets created afterwards get the
// light colours.
void ErrorBoxTest::lightColoursWhateverTheDesktop() {
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
    QWidget widget;
    QLineEdit field(&widget);
    QCOMPARE(widget.palette().color(QPalette::Window), QColor(0xF0, 0xF0, 0xF0));
    QCOMPARE(widget.palette().color(QPalette::WindowText), QColor(Qt::black));
    QCOMPARE(field.palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(field.palette().color(QPalette::Text), QColor(Qt::black));
}

int main(int argc, char** argv) {
    // What a dark desktop theme would hand to every application.
    QPalette dark(QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    VelmoraApplication app(argc, argv);
    ErrorBoxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorbox.moc"
