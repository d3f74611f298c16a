/*
 * A reused modal dialog that turns the typed text into a result through CheckCode and closes with
 * it. A wrong code leaves it open, and each time it is shown it starts with an empty, focused
 * field.
 */
#include "window/Password.h"

#include "ui_Password.h"
#include "window/AccessCodes.h"

#include <QKeyEvent>
#include <QMessageBox>

TfrmPassword::TfrmPassword(QWidget* parent) : QDialog(parent), ui(new Ui::TfrmPassword) {
    ui->setupUi(this);
    connect(ui->btnOk, &QPushButton::clicked, this, &TfrmPassword::btnOkClick);
    connect(ui->bntCancel, &QPushButton::clicked, this, [this] { done(Cancel); });
}

TfrmPassword::~TfrmPassword() {
    delete ui;
}

// The text is compared in a fixed order against the three access codes, and only an exact,
// case-sensitive match counts.
std::optional<TfrmPassword::Result> TfrmPassword::CheckCode(const QString& typed) {
    if (typed == QLatin1String(access_codes::CodeA))
        return Ok;
    if (typed == QLatin1String(access_codes::Developer))
        return Yes;
    if (typed == QLatin1String(access_codes::CodeC))
        return Retry;
    return std::nullopt;
}

void TfrmPassword::btnOkClick() {
    if (const auto result = CheckCode(ui->ePassword->text())) {
        done(*result);
        return;
    }
    // The dialog stays open with the typed text, for another try.
    QMessageBox::critical(this, QString::fromUtf8(WrongCodeCaption),
                          QString::fromUtf8(WrongCodeText), QMessageBox::Ok);
}

// The field is cleared on every show because the one dialog is reused, so the text of an earlier
// attempt never carries over.
void TfrmPassword::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TfrmPassword::FormShow() {
    ui->ePassword->clear();
    ui->ePassword->setFocus();
}

void TfrmPassword::keyPressEvent(QKeyEvent* event) {
    if (!FormKeyPress(event))
        QDialog::keyPressEvent(event);
}

// Only Esc is handled here; every other key returns false and goes on to QDialog's own handling.
bool TfrmPassword::FormKeyPress(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape)
        return false;
    done(Cancel);
    return true;
}
