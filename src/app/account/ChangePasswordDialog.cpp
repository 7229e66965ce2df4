/*
 * Collects a new password in two hidden fields and ends with Accepted only once acceptNewPassword
 * has passed the pair. Nothing is stored here: the caller reads editPassword after exec, as
 * OptionsDialog does, so the dialog must still exist then. A gauge follows the first field as it
 * changes.
 */
#include "ChangePasswordDialog.h"

#include "widgets/DialogForm.h"
#include "widgets/FieldNavigation.h"
#include "widgets/NewPassword.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>

namespace {

constexpr int PasswordMaxLength = 32;

} // namespace

ChangePasswordDialog::ChangePasswordDialog()
{
    // Comes first, because the calls below dereference the widgets it creates.
    buildComponents();
    makeEyeButton(*speedButtonShowPassword, *editPassword);
    makeEyeButton(*speedButtonShowConfirmPassword, *editConfirmPassword);
    followPasswordStrength(*editPassword, *gaugeDifficult);
    connect(buttonOk, &QPushButton::clicked, this, [this] {
        if (acceptNewPassword(*editPassword, *editConfirmPassword))
            accept();
    });
    connect(buttonCancel, &QPushButton::clicked, this, &ChangePasswordDialog::reject);
    new FieldNavigation({editPassword, editConfirmPassword, buttonOk}, FieldNavigation::Arrows::Off,
                        this);
}

void ChangePasswordDialog::buildComponents()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Change password"));

    labelPassword = new QLabel(QStringLiteral("Password (@,.,0..9, a..z, A..Z)"));
    editPassword = new QLineEdit;
    labelConfirmPassword = new QLabel(QStringLiteral("Confirm password"));
    editConfirmPassword = new QLineEdit;
    for (QLineEdit* edit : {editPassword, editConfirmPassword}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(PasswordMaxLength);
    }
    labelPassword->setBuddy(editPassword);
    labelConfirmPassword->setBuddy(editConfirmPassword);
    speedButtonShowPassword = new QToolButton;
    speedButtonShowConfirmPassword = new QToolButton;
    labelDifficult = new QLabel(QStringLiteral("Password complexity"));
    gaugeDifficult = new QProgressBar;

    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, 240);
    grid->addWidget(labelPassword, 0, 0, 1, 2);
    grid->addWidget(editPassword, 1, 0);
    grid->addWidget(speedButtonShowPassword, 1, 1);
    grid->addWidget(labelConfirmPassword, 2, 0, 1, 2);
    grid->addWidget(editConfirmPassword, 3, 0);
    grid->addWidget(speedButtonShowConfirmPassword, 3, 1);
    grid->addWidget(labelDifficult, 4, 0, 1, 2);
    grid->addWidget(gaugeDifficult, 5, 0);

    // The two buttons get their objects here, so their captions and the tab order can only follow.
    // The call also brings the fields into this window, and setTabOrder needs both its widgets in
    // the same window.
    layOutOkCancelForm(*this, grid, buttonOk, buttonCancel);
    buttonOk->setText(QStringLiteral("Ok"));
    buttonCancel->setText(QStringLiteral("Cancel"));

    // Tab goes from one password to the other and on to the buttons, without stopping at the eye
    // buttons between them.
    setTabOrder(editPassword, editConfirmPassword);
    setTabOrder(editConfirmPassword, buttonOk);
    setTabOrder(buttonOk, buttonCancel);
}

void ChangePasswordDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window; the
    // focus then stays where the user left it.
    if (!event->spontaneous())
        editPassword->setFocus();
}
