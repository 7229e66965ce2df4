/*
 * Signs a user in through a modal dialog, either with a typed password or with a token kept from
 * an earlier sign-in. Construction builds the widgets and applies the stored language; showing the
 * dialog then refills the login and the tick box and tests the token. The flag fRemembered decides
 * which of the two ways OK checks the account, and editing the login or the password drops it.
 * After a successful check the token and the settings are stored, the database is disconnected and
 * the dialog closes, in that order.
 */
#include "UnitLogin.h"

#include "BuildSettings.h"
#include "DialogImages.h"
#include "FieldNavigation.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "TranslateForm.h"
#include "TrimBlanks.h"
#include "UnitDataModule.h"
#include "UnitMain.h"
#include "UnitRegisterUser.h"
#include "UnitTessarinRegistry.h"
#include "UnitTessarinUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageAuthenticationCode>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The password edit cuts typed or pasted text at this many characters.
constexpr int PasswordMaxLength = 32;

// Stands in the empty password edit of a remembered login. Only a
// placeholder: it is never the edit's text and never compared with anything.
const QString RememberedPlaceholder =
    QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");

// The languages of the language box, each in its own language, in the order
// of the language index.
const char* const LanguageNames[] = {"English", "Azərbaycanca", "Русский", "Türkçe"};

// The remembered-login token of an account: an HMAC keyed with the password
// hash the server stores. It reveals nothing about the password, and a new
// password (a new hash with a new salt) makes it worthless.
QString RememberToken(const QString& StoredHash)
{
    // The fixed text is the message and the stored hash is the key, so one hash gives the same
    // token each time. SHA-256 yields 32 bytes, written here as 64 lower-case hex digits, so
    // tokens compare as plain strings.
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(QByteArrayLiteral("Tessarin remembered login"),
                                         StoredHash.toUtf8(), QCryptographicHash::Sha256)
            .toHex());
}

// BuildComponents creates these widgets without text. Their wording is set only here, so it can be
// replaced whenever the language changes.
void SetLoginCaptions(TFormLogin& Form)
{
    Form.setWindowTitle(MessageText(msg::Login));
    Form.ButtonRegisterNewUser->setText(MessageText(msg::RegisterNewUser));
    Form.LabelLogin->setText(MessageText(msg::Login));
    Form.LabelPassword->setText(MessageText(msg::Password));
    Form.CheckBoxRemember->setText(MessageText(msg::Remember));
    Form.ButtonOk->setText(MessageText(msg::Ok));
    Form.ButtonCancel->setText(MessageText(msg::Cancel));
}

const TCaptionSetterRegistration<TFormLogin> loginCaptions(TTranslatedWindow::FormLogin,
                                                           &SetLoginCaptions);

} // namespace

TFormLogin::TFormLogin(qint64& UserID) : fUserID(UserID)
{
    BuildComponents();
    connect(ComboBoxExLanguage, &QComboBox::activated, this, &TFormLogin::ComboBoxExLanguageSelect);
    connect(EditLogin, &QLineEdit::textChanged, this, &TFormLogin::EditLoginChange);
    // textEdited reports the user's typing but not the clear() in EditLoginChange. Typing a
    // password thus switches OK from the remembered token to the typed text.
    connect(EditPassword, &QLineEdit::textEdited, this, &TFormLogin::ForgetRememberedLogin);
    connect(ButtonOk, &QPushButton::clicked, this, &TFormLogin::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormLogin::reject);
    connect(ButtonRegisterNewUser, &QPushButton::clicked, this,
            &TFormLogin::ButtonRegisterNewUserClick);
    connect(LabelSite, &QLabel::linkActivated, this, &TFormLogin::LabelSiteClick);
    new TFieldNavigation({EditLogin, EditPassword, ButtonOk}, TFieldNavigation::TArrows::Off, this);
    FormCreate();
}

void TFormLogin::BuildComponents()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    ImageLogo = new QLabel;
    ImageLogo->setPixmap(ProgramLogo());
    LabelProgramName = new QLabel(QStringLiteral("Tessarin"));
    QFont nameFont = LabelProgramName->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.8);
    nameFont.setBold(true);
    LabelProgramName->setFont(nameFont);
    const QString site = BuildSettings::SiteUrl();
    LabelSite = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(site.toHtmlEscaped()));
    // The label does not open links itself by default; a click only emits linkActivated, which
    // LabelSiteClick answers.
    LabelSite->setTextFormat(Qt::RichText);
    LabelSite->setCursor(Qt::PointingHandCursor);

    ComboBoxExLanguage = new QComboBox;
    // Row i takes flag i and name i, and the row number is later used as the language index.
    // Reordering the names alone would select the wrong language.
    for (int i = 0; i < int(std::size(LanguageNames)); ++i)
        ComboBoxExLanguage->addItem(LanguageFlag(i), QString::fromUtf8(LanguageNames[i]));

    LabelLogin = new QLabel;
    EditLogin = new QLineEdit;
    LabelLogin->setBuddy(EditLogin);
    LabelPassword = new QLabel;
    EditPassword = new QLineEdit;
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setMaxLength(PasswordMaxLength);
    LabelPassword->setBuddy(EditPassword);
    SpeedButtonRecoverPassword = new QToolButton;
    SpeedButtonRecoverPassword->setText(QStringLiteral("?"));
    SpeedButtonRecoverPassword->setFocusPolicy(Qt::NoFocus);
    CheckBoxRemember = new QCheckBox;
    ButtonRegisterNewUser = new QPushButton;
    ButtonOk = new QPushButton;
    ButtonCancel = new QPushButton;

    auto* title = new QVBoxLayout;
    title->addWidget(LabelProgramName);
    title->addWidget(LabelSite);
    auto* header = new QHBoxLayout;
    header->addWidget(ImageLogo);
    header->addLayout(title, 1);

    auto* fields = new QGridLayout;
    fields->addWidget(LabelLogin, 0, 0);
    fields->addWidget(EditLogin, 0, 1, 1, 2);
    fields->addWidget(LabelPassword, 1, 0);
    fields->addWidget(EditPassword, 1, 1);
    fields->addWidget(SpeedButtonRecoverPassword, 1, 2);
    fields->addWidget(CheckBoxRemember, 2, 1, 1, 2);
    fields->setColumnMinimumWidth(1, 220);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonRegisterNewUser);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);

    auto* form = new QVBoxLayout(this);
    // Ties the window to its size hint, so it grows or shrinks with the captions when the language
    // changes.
    form->setSizeConstraint(QLayout::SetFixedSize);
    form->addLayout(header);
    form->addWidget(ComboBoxExLanguage);
    form->addLayout(fields);
    form->addLayout(buttons);

    setTabOrder(ComboBoxExLanguage, EditLogin);
    setTabOrder(EditLogin, EditPassword);
    setTabOrder(EditPassword, CheckBoxRemember);
    setTabOrder(CheckBoxRemember, ButtonOk);
    setTabOrder(ButtonOk, ButtonCancel);
    setTabOrder(ButtonCancel, ButtonRegisterNewUser);
}

void TFormLogin::FormCreate()
{
    // setCurrentIndex does not emit activated, so the handler is called by hand to switch the
    // language and fill in the captions.
    ComboBoxExLanguage->setCurrentIndex(RegistrySettings->LanguageIndex());
    ComboBoxExLanguageSelect();
}

void TFormLogin::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Refilling the fields then would wipe out what the user has typed.
    if (!Event->spontaneous())
        FormShow();
}

void TFormLogin::FormShow()
{
    EditLogin->setText(RegistrySettings->Login());
    // Also when the stored login was already there and no change fired.
    EditLoginChange();
    // Must follow the login: EditLoginChange clears the tick, so a value restored earlier would be
    // lost.
    CheckBoxRemember->setChecked(RegistrySettings->RememberLogin());
    if (CheckBoxRemember->isChecked()) {
        if (RememberedTokenMatches(EditLogin->text()))
            ShowRememberedLogin();
        ButtonOk->setFocus();
    } else if (TrimBlanks(EditLogin->text()).isEmpty()) {
        EditLogin->setFocus();
    } else {
        EditPassword->setFocus();
    }
}

void TFormLogin::ComboBoxExLanguageSelect()
{
    SetLanguageIndex(ComboBoxExLanguage->currentIndex());
    TranslateForm(*this);
}

// A password, a tick or a token belongs to one login, so a changed login drops all three. The
// token is dropped explicitly because clear() does not emit textEdited.
void TFormLogin::EditLoginChange()
{
    EditPassword->clear();
    CheckBoxRemember->setChecked(false);
    ForgetRememberedLogin();
}

void TFormLogin::ShowRememberedLogin()
{
    fRemembered = true;
    EditPassword->setPlaceholderText(RememberedPlaceholder);
}

void TFormLogin::ForgetRememberedLogin()
{
    fRemembered = false;
    EditPassword->setPlaceholderText(QString());
}

// Recomputes the token from the hash the account has now and compares it with the saved one. A
// password changed elsewhere therefore ends the remembered login. Without a saved token the
// database is not asked, and an account without a stored hash does not match.
bool TFormLogin::RememberedTokenMatches(const QString& Login) const
{
    const QString token = RegistrySettings->ReadHashPassword();
    if (token.isEmpty())
        return false;
    const QString storedHash = DataModuleMain->GetUserPassword(Login);
    return !storedHash.isEmpty() && token == RememberToken(storedHash);
}

qint64 TFormLogin::RememberedAccount(const QString& Login) const
{
    // The same value that ButtonOkClick treats as a failed sign-in.
    if (!RememberedTokenMatches(Login))
        return -1;
    return DataModuleMain->GetClientIdByUserLogin(Login);
}

void TFormLogin::ButtonOkClick()
{
    // Login and password are used as typed.
    const QString login = EditLogin->text();
    // The remembered way tests the token again, since the account's hash may have changed while
    // the dialog was open. The login is still the one the token was tested for, because any change
    // to it resets fRemembered.
    fUserID = fRemembered
                  ? RememberedAccount(login)
                  : DataModuleMain->IsExistsUserWithGivenPassword(login, EditPassword->text());
    if (fUserID == -1) {
        // A token that no longer holds needs the password typed.
        ForgetRememberedLogin();
        Prompts().ShowMessage(MessageText(msg::LoginOrPasswordIncorrect));
        EditPassword->setFocus();
        return;
    }
    // Blocks further input, such as a second click on OK, while the results are stored.
    setEnabled(false);
    SaveRememberedLogin(login);
    SaveEnterParams();
    // Only after SaveRememberedLogin, which still reads the account's hash from the database.
    DataModuleMain->Disconnect();
    accept();
}

void TFormLogin::SaveRememberedLogin(const QString& Login)
{
    // Read after the sign-in, which may have just replaced an old row's
    // plain password with its hash.
    const QString storedHash =
        CheckBoxRemember->isChecked() ? DataModuleMain->GetUserPassword(Login) : QString();
    // Reached with the box unticked or with no hash on record. Deleting the token keeps one from
    // an earlier sign-in from being used at the next start.
    if (storedHash.isEmpty())
        RegistrySettings->DeleteHashPassword();
    else
        RegistrySettings->SaveHashPassword(RememberToken(storedHash));
}

// Called only after a successful sign-in, so a failed attempt does not replace the stored login.
void TFormLogin::SaveEnterParams()
{
    RegistrySettings->SetRememberLogin(CheckBoxRemember->isChecked());
    RegistrySettings->SetLogin(EditLogin->text());
    RegistrySettings->SetLanguageIndex(ComboBoxExLanguage->currentIndex());
}

// Creates the account only if the registration window was accepted. It does not sign the new user
// in; that still goes through OK.
void TFormLogin::ButtonRegisterNewUserClick()
{
    TFormRegisterUser form;
    TranslateForm(form);
    if (form.exec() == QDialog::Accepted)
        DataModuleMain->CreateUser(NewUserRec);
}

void TFormLogin::LabelSiteClick()
{
    TTessarinUtils::ShellOpen(BuildSettings::SiteUrl(), QString());
}

TLoginOutcome ShowFormLogin(TFormMain& Form)
{
    TFormLogin dialog(Form.UserID);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The index is returned after a cancel as well, because choosing a language takes effect at
    // once and not only with OK.
    return {accepted, dialog.ComboBoxExLanguage->currentIndex()};
}
