// The application object the program uses: an exception that escapes an event handler reaches
// the standard error box and the program goes on; Qt's own texts are Russian, the box carries
// the program's caption, the colours are the light ones whatever the desktop, and numbers are
// never grouped. Runs its own application object, on a Russian system locale.

#include "app/VelmoraApplication.h"
#include "charts/CoalescedPlot.h"
#include "protocol/Scales.h"
#include "window/ErrorBox.h"
#include "window/Main.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

class ApplicationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void escapedExceptionsAreShown();
    void qtButtonsSpeakRussian();
    void errorBoxCarriesTheCaption();
    void lightColoursWhateverTheDesktop();
    void numbersAreNeverGrouped();
};

void ApplicationTest::escapedExceptionsAreShown() {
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
void ApplicationTest::qtButtonsSpeakRussian() {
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
void ApplicationTest::errorBoxCarriesTheCaption() {
    QString title;
    QString text;
    // The box opens once the event loop runs again; it is read and closed from inside its own
    // modal loop.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    watch.start();
    ShowErrorBox(QStringLiteral("Файл занят"));
    QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), 30000);
    QCOMPARE(title, QString::fromUtf8(TfmMain::DesignCaption));
    QCOMPARE(text, QStringLiteral("Файл занят"));
}

// Fusion with the light palette: a dark palette handed in by the desktop before start-up (as
// a dark theme's platform plugin does) is replaced, and widgets created afterwards get the
// light colours.
void ApplicationTest::lightColoursWhateverTheDesktop() {
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
    QWidget widget;
    QLineEdit field(&widget);
    QCOMPARE(widget.palette().color(QPalette::Window), QColor(0xF0, 0xF0, 0xF0));
    QCOMPARE(widget.palette().color(QPalette::WindowText), QColor(Qt::black));
    QCOMPARE(field.palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(field.palette().color(QPalette::Text), QColor(Qt::black));
}

namespace {

class BarePlot : public CoalescedPlot {
protected:
    bool syncFromModel() override { return false; }
};

} // namespace

// In a Russian locale Qt groups thousands with a no-break space: "1 500" in a table cell no
// longer reads back as a number, and log lines and axis labels split. The decimal comma stays.
void ApplicationTest::numbersAreNeverGrouped() {
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
    QCOMPARE(FormatRounded(1500), QStringLiteral("1500"));
    QCOMPARE(FormatFourDecimals(12345.5), QStringLiteral("12345,5"));
    QCOMPARE(ParseReal(FormatRounded(1500)), std::optional<double>(1500));
    QCOMPARE(QLocale().toString(-1500.25, 'f', 4), QStringLiteral("-1500,2500"));

    BarePlot plot;
    plot.resize(300, 400);
    plot.yAxis->setRange(-1000, 2000);
    plot.replot();
    const QVector<QString> labels = plot.yAxis->tickVectorLabels();
    QVERIFY(labels.contains(QStringLiteral("1500")) || labels.contains(QStringLiteral("2000")));
    for (const QString& label : labels)
        QVERIFY2(!label.contains(QChar(0xA0)) && !label.contains(QLatin1Char(' ')),
                 qPrintable(label));
}

int main(int argc, char** argv) {
    // The field's system language; the suite itself runs in C.UTF-8.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    // What a dark desktop theme would hand to every application.
    QPalette dark(QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    VelmoraApplication app(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
