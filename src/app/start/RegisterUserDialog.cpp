/*
 * Builds the registration window, translates its captions and runs the checks behind OK. The
 * constructor creates the widgets first, because the eye buttons, strength gauge, button
 * connections and field navigation all use pointers set there. OK leads to registerUser, which
 * runs checkFields and then confirmEmail. Both work on the global newClientUser, so the mail step
 * relies on the address that the field step has just stored.
 */
#include "RegisterUserDialog.h"

#include "DataModule.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "TranslateWindow.h"
#include "TrimBlanks.h"
#include "widgets/DialogForm.h"
#include "widgets/FieldNavigation.h"
#include "widgets/NewPassword.h"
#include "widgets/TessarinApplication.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUuid>

// A refused or cancelled attempt leaves the values read so far in here, so the content alone does
// not show that a registration succeeded.
ClientUser newClientUser;

namespace {

// Also limits the phone, login and both password fields. With the lower bound below, an accepted
// login has 9 to 32 characters.
constexpr int NameMaxLength = 32;
constexpr int EmailMaxLength = 255;
// A login must be longer than this.
constexpr int LoginMinExcludedLength = 8;

void setRegisterUserCaptions(RegisterUserDialog& form)
{
    form.setWindowTitle(messageText(msg::RegisterNewUser));
    form.labelSurname->setText(messageText(msg::Surname));
    form.labelName->setText(messageText(msg::Name));
    form.labelPatronymic->setText(messageText(msg::Patronymic));
    form.labelTel->setText(messageText(msg::Tel));
    form.labelEmail->setText(messageText(msg::Email));
    form.labelLogin->setText(messageText(msg::Login));
    form.labelPassword->setText(messageText(msg::Password));
    form.labelConfirm->setText(messageText(msg::Confirm));
    form.labelComplexity->setText(messageText(msg::Complexity));
    // The two marker lists mirror checkFields: these four fields are refused when empty, while
    // patronymic and phone are stored unchecked. Keep both places in step.
    for (QLabel* marker : {form.labelSurnameImportant, form.labelNameImportant,
                           form.labelEmailImportant, form.labelLoginImportant})
        marker->setText(messageText(msg::Important));
    for (QLabel* marker : {form.labelPatronymicImportant, form.labelTelImportant})
        marker->setText(messageText(msg::NotImportant));
    form.buttonOk->setText(messageText(msg::Ok));
    form.buttonCancel->setText(messageText(msg::Cancel));
}

// The constructor sets no captions itself; this object ties the setter to the window's key during
// static initialisation.
const CaptionSetterRegistration<RegisterUserDialog>
    registerUserCaptions(TranslatedWindow::RegisterUser, &setRegisterUserCaptions);

void showMessage(int row)
{
    prompts().showMessage(messageText(row));
}

} // namespace

RegisterUserDialog::RegisterUserDialog()
{
    // Has to come first: the widget pointers used below are uninitialised until it returns.
    buildComponents();
    makeEyeButton(*speedButtonShowPassword, *editPassword);
    makeEyeButton(*speedButtonShowConfirmPassword, *editConfirm);
    followPasswordStrength(*editPassword, *gaugeDifficult);
    connectGuarded(buttonOk, &QPushButton::clicked, this, [this] { registerUser(); });
    connect(buttonCancel, &QPushButton::clicked, this, &RegisterUserDialog::reject);
    new FieldNavigation({editSurname, editName, editPatronymic, editTel, editEmail, editLogin,
                         editPassword, editConfirm, buttonOk},
                        FieldNavigation::Arrows::On, this);
}

void RegisterUserDialog::buildComponents()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    // label and edit are references to the class's pointer members, so assigning through them sets
    // those members. marker is a pointer because the password rows have none.
    struct Field
    {
        QLabel*& label;
        QLineEdit*& edit;
        int maxLength;
        QLabel** marker;
    };
    // The order here gives both the grid rows and the Tab order.
    const Field fields[] = {
        {labelSurname, editSurname, NameMaxLength, &labelSurnameImportant},
        {labelName, editName, NameMaxLength, &labelNameImportant},
        {labelPatronymic, editPatronymic, NameMaxLength, &labelPatronymicImportant},
        {labelTel, editTel, NameMaxLength, &labelTelImportant},
        {labelEmail, editEmail, EmailMaxLength, &labelEmailImportant},
        {labelLogin, editLogin, NameMaxLength, &labelLoginImportant},
        {labelPassword, editPassword, NameMaxLength, nullptr},
        {labelConfirm, editConfirm, NameMaxLength, nullptr},
    };
    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(1, 240);
    int row = 0;
    for (const Field& field : fields) {
        field.label = new QLabel;
        field.edit = new QLineEdit;
        field.edit->setMaxLength(field.maxLength);
        field.label->setBuddy(field.edit);
        grid->addWidget(field.label, row, 0);
        grid->addWidget(field.edit, row, 1);
        if (field.marker) {
            *field.marker = new QLabel;
            grid->addWidget(*field.marker, row, 2);
        }
        ++row;
    }
    editPassword->setEchoMode(QLineEdit::Password);
    editConfirm->setEchoMode(QLineEdit::Password);
    speedButtonShowPassword = new QToolButton;
    speedButtonShowConfirmPassword = new QToolButton;
    // Counting from surname in row 0, password is row 6 and confirm row 7. Column 2 is free there
    // because these rows have no marker. A field inserted above them means changing both numbers.
    grid->addWidget(speedButtonShowPassword, 6, 2, Qt::AlignLeft);
    grid->addWidget(speedButtonShowConfirmPassword, 7, 2, Qt::AlignLeft);

    labelComplexity = new QLabel;
    gaugeDifficult = new QProgressBar;
    // After eight fields row is 8, the first free line below them.
    grid->addWidget(labelComplexity, row, 0);
    grid->addWidget(gaugeDifficult, row, 1);

    layOutOkCancelForm(*this, grid, buttonOk, buttonCancel);

    // The fields are created without a parent, and Qt links a Tab order only between widgets of
    // one window, so this follows the layout call. The chain runs through the fields in table
    // order, then OK, then Cancel.
    QWidget* previous = nullptr;
    for (const Field& field : fields) {
        if (previous)
            setTabOrder(previous, field.edit);
        previous = field.edit;
    }
    setTabOrder(previous, buttonOk);
    setTabOrder(buttonOk, buttonCancel);
}

void RegisterUserDialog::registerUser()
{
    // The short circuit keeps a mail from being sent while a field is refused. If either step
    // fails, the window stays open for another try.
    if (checkFields() && confirmEmail())
        accept();
}

bool RegisterUserDialog::checkFields()
{
    ClientUser& rec = newClientUser;
    // Each value is stored before it is tested, so even a refused one replaces what the record
    // held.
    rec.surname = trimBlanks(editSurname->text());
    if (rec.surname.isEmpty())
        return refuseField(editSurname);
    rec.name = trimBlanks(editName->text());
    if (rec.name.isEmpty())
        return refuseField(editName);
    rec.patronymic = trimBlanks(editPatronymic->text());
    rec.tel = trimBlanks(editTel->text());
    rec.email = trimBlanks(editEmail->text());
    if (rec.email.isEmpty() || !TessarinUtils::isValidEmail(rec.email))
        return refuseField(editEmail);
    // Asked only once the address is known to be non-empty and well formed, which spares a lookup
    // for the rest.
    if (dataModule->isExistsEmail(rec.email))
        return refuseField(editEmail, messageText(msg::EmailAlreadyRegistered));
    rec.login = trimBlanks(editLogin->text());
    // The trimmed length counts: 8 characters are refused (8 <= 8), 9 pass.
    if (rec.login.size() <= LoginMinExcludedLength)
        return refuseField(editLogin, messageText(msg::LoginTooShort));
    if (dataModule->isExistsUser(rec.login))
        return refuseField(editLogin, messageText(msg::LoginAlreadyTaken));
    rec.pass = editPassword->text();
    return acceptNewPassword(*editPassword, *editConfirm);
}

bool RegisterUserDialog::confirmEmail()
{
    // Each attempt makes its own GUID, and the typed code is compared with this one, not with an
    // earlier attempt's.
    const QUuid guid = QUuid::createUuid();
    newClientUser.guid = TessarinUtils::guidToNativeStr(guid);
    if (!TessarinUtils::sendKeyWordToEmail(newClientUser.email, newClientUser.guid,
                                           languageIndex())) {
        showMessage(msg::ConfirmationEmailNotSent);
        return false;
    }
    QString code;
    // Cancelling the prompt ends the attempt without a message, unlike a failed mail or a wrong
    // code.
    if (!prompts().inputQuery(messageText(msg::EnterConfirmationCode),
                              messageText(msg::EnterConfirmationCodeFromEmail), code))
        return false;
    // Compared as typed: a code with a blank is not the code.
    if (code != TessarinUtils::getKeyWordResFromGuid(guid)) {
        // There is one try per mail: pressing OK again sends a code for another GUID.
        showMessage(msg::ConfirmationCodeIncorrect);
        return false;
    }
    return true;
}
