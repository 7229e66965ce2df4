/*
 * Guards an account change by asking for the current password. confirm builds a fresh window for
 * each request and runs it; OK leads to checkPassword, which either accepts, making confirm return
 * true, or throws without closing the window. The login and user id are set at construction, and
 * both take part in the check.
 */
#include "ConfirmDialog.h"

#include "DataModule.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "TranslateWindow.h"
#include "widgets/DialogForm.h"
#include "widgets/FieldNavigation.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int PasswordMaxLength = 32;

} // namespace

ConfirmDialog::ConfirmDialog(const QString& login, qint64 userId) : m_login(login), m_userId(userId)
{
    buildComponents();
    makeEyeButton(*speedButtonShowPassword, *editPassword);
    // checkPassword reports a wrong password by throwing, and exceptions must not pass through
    // Qt's signal delivery, so this click is connected with connectGuarded.
    connectGuarded(buttonOk, &QPushButton::clicked, this, [this] { checkPassword(); });
    connect(buttonCancel, &QPushButton::clicked, this, &ConfirmDialog::reject);
    new FieldNavigation({editPassword, buttonOk}, FieldNavigation::Arrows::Off, this);
}

bool ConfirmDialog::confirm(const QString& login, qint64 userId)
{
    ConfirmDialog form(login, userId);
    translateWindow(form);
    return form.exec() == QDialog::Accepted;
}

void ConfirmDialog::buildComponents()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Confirm"));

    labelInformation = new QLabel(
        QStringLiteral("An attempt to change personal information has been detected! Enter your "
                       "current password to confirm the transaction."));
    labelInformation->setAlignment(Qt::AlignCenter);
    labelInformation->setWordWrap(true);
    labelCurrentPassword = new QLabel(QStringLiteral("Current password"));
    editPassword = new QLineEdit;
    editPassword->setEchoMode(QLineEdit::Password);
    editPassword->setMaxLength(PasswordMaxLength);
    labelCurrentPassword->setBuddy(editPassword);
    speedButtonShowPassword = new QToolButton;

    auto* fields = new QGridLayout;
    fields->setColumnMinimumWidth(1, 200);
    fields->addWidget(labelCurrentPassword, 0, 0);
    fields->addWidget(editPassword, 0, 1);
    fields->addWidget(speedButtonShowPassword, 0, 2);

    // Index 0 puts the notice ahead of what the call has already laid out.
    layOutOkCancelForm(*this, fields, buttonOk, buttonCancel)->insertWidget(0, labelInformation);
    buttonOk->setText(QStringLiteral("Ok"));
    buttonCancel->setText(QStringLiteral("Cancel"));
    labelInformation->setFixedWidth(360);
}

void ConfirmDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show made by the program sets the focus, not one sent by the window system.
    if (!event->spontaneous())
        editPassword->setFocus();
}

void ConfirmDialog::checkPassword()
{
    // The lookup answers with a user id, so a match must also be for this account: with m_userId
    // 7, an answer of 8 is refused like any other mismatch.
    if (dataModule->isExistsUserWithGivenPassword(m_login, editPassword->text()) != m_userId) {
        // The focus moves before the throw, as nothing after it runs.
        editPassword->setFocus();
        throw Exception(messageText(msg::IncorrectPassword));
    }
    accept();
}
