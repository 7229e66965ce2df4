#include "UnitRegisterUser.h"

#include "FieldNavigation.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "TranslateForm.h"
#include "TrimBlanks.h"
#include "UnitDataModule.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

TClientUserRec NewUserRec;

namespace {

constexpr int NameMaxLength = 32;
constexpr int EmailMaxLength = 255;
// A login must be longer than this.
constexpr int LoginMinExcludedLength = 8;
// A password must be stronger than this.
constexpr int PasswordMinExcludedStrength = 2;

void SetRegisterUserCaptions(TFormRegisterUser& Form)
{
    Form.setWindowTitle(MessageText(msg::RegisterNewUser));
    Form.LabelSurname->setText(MessageText(msg::Surname));
    Form.LabelName->setText(MessageText(msg::Name));
    Form.LabelPatronymic->setText(MessageText(msg::Patronymic));
    Form.LabelTel->setText(MessageText(msg::Tel));
    Form.LabelEmail->setText(MessageText(msg::Email));
    Form.LabelLogin->setText(MessageText(msg::Login));
    Form.LabelPassword->setText(MessageText(msg::Password));
    Form.LabelConfirm->setText(MessageText(msg::Confirm));
    Form.LabelComplexity->setText(MessageText(msg::Complexity));
    for (QLabel* marker : {Form.LabelSurnameImportant, Form.LabelNameImportant,
                           Form.LabelEmailImportant, Form.LabelLoginImportant})
        marker->setText(MessageText(msg::Important));
    for (QLabel* marker : {Form.LabelPatronymicImportant, Form.LabelTelImportant})
        marker->setText(MessageText(msg::NotImportant));
    Form.ButtonOk->setText(MessageText(msg::Ok));
    Form.ButtonCancel->setText(MessageText(msg::Cancel));
}

const TCaptionSetterRegistration<TFormRegisterUser>
    registerUserCaptions(TTranslatedWindow::FormRegisterUser, &SetRegisterUserCaptions);

void ShowMessage(int row)
{
    Prompts().ShowMessage(MessageText(row));
}

// Focuses a refused field; always false, so that a check can end with it.
bool Refuse(QLineEdit* field, int messageRow = -1)
{
    if (messageRow >= 0)
        ShowMessage(messageRow);
    field->setFocus();
    return false;
}

} // namespace

TFormRegisterUser::TFormRegisterUser()
{
    BuildComponents();
    MakeEyeButton(*SpeedButtonShowPassword, *EditPassword);
    MakeEyeButton(*SpeedButtonShowConfirmPassword, *EditConfirm);
    connect(EditPassword, &QLineEdit::textChanged, this, &TFormRegisterUser::EditPasswordChange);
    connect(ButtonOk, &QPushButton::clicked, this, &TFormRegisterUser::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormRegisterUser::reject);
    new TFieldNavigation({EditSurname, EditName, EditPatronymic, EditTel, EditEmail, EditLogin,
                          EditPassword, EditConfirm, ButtonOk},
                         TFieldNavigation::TArrows::On, this);
}

void TFormRegisterUser::BuildComponents()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    struct TField
    {
        QLabel*& Label;
        QLineEdit*& Edit;
        int MaxLength;
        QLabel** Marker;
    };
    const TField fields[] = {
        {LabelSurname, EditSurname, NameMaxLength, &LabelSurnameImportant},
        {LabelName, EditName, NameMaxLength, &LabelNameImportant},
        {LabelPatronymic, EditPatronymic, NameMaxLength, &LabelPatronymicImportant},
        {LabelTel, EditTel, NameMaxLength, &LabelTelImportant},
        {LabelEmail, EditEmail, EmailMaxLength, &LabelEmailImportant},
        {LabelLogin, EditLogin, NameMaxLength, &LabelLoginImportant},
        {LabelPassword, EditPassword, NameMaxLength, nullptr},
        {LabelConfirm, EditConfirm, NameMaxLength, nullptr},
    };
    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(1, 240);
    int row = 0;
    for (const TField& field : fields) {
        field.Label = new QLabel;
        field.Edit = new QLineEdit;
        field.Edit->setMaxLength(field.MaxLength);
        field.Label->setBuddy(field.Edit);
        grid->addWidget(field.Label, row, 0);
        grid->addWidget(field.Edit, row, 1);
        if (field.Marker) {
            *field.Marker = new QLabel;
            grid->addWidget(*field.Marker, row, 2);
        }
        ++row;
    }
    EditPassword->setEchoMode(QLineEdit::Password);
    EditConfirm->setEchoMode(QLineEdit::Password);
    SpeedButtonShowPassword = new QToolButton;
    SpeedButtonShowConfirmPassword = new QToolButton;
    grid->addWidget(SpeedButtonShowPassword, 6, 2, Qt::AlignLeft);
    grid->addWidget(SpeedButtonShowConfirmPassword, 7, 2, Qt::AlignLeft);

    LabelComplexity = new QLabel;
    GaugeDifficult = new QProgressBar;
    GaugeDifficult->setRange(0, 100);
    GaugeDifficult->setValue(0);
    grid->addWidget(LabelComplexity, row, 0);
    grid->addWidget(GaugeDifficult, row, 1);

    ButtonOk = new QPushButton;
    ButtonCancel = new QPushButton;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);

    auto* form = new QVBoxLayout(this);
    form->setSizeConstraint(QLayout::SetFixedSize);
    form->addLayout(grid);
    form->addLayout(buttons);

    QWidget* previous = nullptr;
    for (const TField& field : fields) {
        if (previous)
            setTabOrder(previous, field.Edit);
        previous = field.Edit;
    }
    setTabOrder(previous, ButtonOk);
    setTabOrder(ButtonOk, ButtonCancel);
}

void TFormRegisterUser::EditPasswordChange()
{
    GaugeDifficult->setValue(TTessarinUtils::GetStrenthOfPassword(EditPassword->text()));
}

void TFormRegisterUser::ButtonOkClick()
{
    if (CheckFields() && ConfirmEmail())
        accept();
}

bool TFormRegisterUser::CheckFields()
{
    TClientUserRec& rec = NewUserRec;
    rec.Surname = TrimBlanks(EditSurname->text());
    if (rec.Surname.isEmpty())
        return Refuse(EditSurname);
    rec.Name = TrimBlanks(EditName->text());
    if (rec.Name.isEmpty())
        return Refuse(EditName);
    rec.Patronymic = TrimBlanks(EditPatronymic->text());
    rec.Tel = TrimBlanks(EditTel->text());
    rec.Email = TrimBlanks(EditEmail->text());
    if (rec.Email.isEmpty() || !TTessarinUtils::IsValidEmail(rec.Email))
        return Refuse(EditEmail);
    if (DataModuleMain->IsExistsEmail(rec.Email))
        return Refuse(EditEmail, msg::EmailAlreadyRegistered);
    rec.Login = TrimBlanks(EditLogin->text());
    if (rec.Login.size() <= LoginMinExcludedLength)
        return Refuse(EditLogin, msg::LoginTooShort);
    if (DataModuleMain->IsExistsUser(rec.Login))
        return Refuse(EditLogin, msg::LoginAlreadyTaken);
    // Passwords are taken as typed: a blank at either end is part of them,
    // as it is when the password is typed at sign-in.
    rec.Pass = EditPassword->text();
    if (TTessarinUtils::GetStrenthOfPassword(rec.Pass) <= PasswordMinExcludedStrength)
        return Refuse(EditPassword, msg::PasswordComplexityTooLow);
    if (EditConfirm->text() != rec.Pass)
        return Refuse(EditConfirm, msg::ConfirmationPasswordDiffers);
    return true;
}

bool TFormRegisterUser::ConfirmEmail()
{
    const QUuid guid = QUuid::createUuid();
    NewUserRec.GUID = TTessarinUtils::GUIDToNativeStr(guid);
    if (!TTessarinUtils::SendKeyWordToEmail(NewUserRec.Email, NewUserRec.GUID, LanguageIndex())) {
        ShowMessage(msg::ConfirmationEmailNotSent);
        return false;
    }
    QString code;
    if (!Prompts().InputQuery(MessageText(msg::EnterConfirmationCode),
                              MessageText(msg::EnterConfirmationCodeFromEmail), code))
        return false;
    // Compared as typed: a code with a blank is not the code.
    if (code != TTessarinUtils::GetKeyWordResFromGUID(guid)) {
        ShowMessage(msg::ConfirmationCodeIncorrect);
        return false;
    }
    return true;
}
