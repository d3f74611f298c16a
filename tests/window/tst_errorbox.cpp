// The application object the program uses: an exception that escapes an event handler reaches
// the standard error box and the program goes on; Qt's own texts are Russian. Runs its own
// application object.

#include "app/ErrorBox.h"
#include "app/VelmoraApplication.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

class ErrorBoxTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void escapedExceptionsAreShown();
    void qtButtonsSpeakRussian();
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

int main(int argc, char** argv) {
    VelmoraApplication app(argc, argv);
    ErrorBoxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorbox.moc"
