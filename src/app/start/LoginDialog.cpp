/*
 * Signs the user in to the server, with a typed password or with a token remembered from an
 * earlier sign-in, and offers registration of a new user. When the dialog is shown, the stored
 * login is filled in and, if it is to be remembered, its token is checked against the server's
 * present hash. A match sets m_remembered, which decides the way signIn takes; changing the login
 * or typing a password clears it. After a successful sign-in the token and settings are saved, the
 * server connection is closed and the dialog ends as accepted.
 */
#include "LoginDialog.h"

#include "AppCursors.h"
#include "BuildSettings.h"
#include "DataModule.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "RegisterUserDialog.h"
#include "TessarinUtils.h"
#include "TranslateWindow.h"
#include "TrimBlanks.h"
#include "UserSettings.h"
#include "widgets/DialogImages.h"
#include "widgets/FieldNavigation.h"
#include "widgets/LanguageBox.h"
#include "widgets/TessarinApplication.h"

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

constexpr int PasswordMaxLength = 32;

// Stands in the empty password edit of a remembered login. Only a
// placeholder: it is never the edit's text and never compared with anything.
const QString RememberedPlaceholder =
    QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");

// The remembered-login token of an account: an HMAC keyed with the password
// hash the server stores. It reveals nothing about the password, and a new
// password (a new hash with a new salt) makes it worthless.
QString rememberToken(const QString& storedHash)
{
    // The fixed text is the message and the stored hash is the key, so the same hash gives the
    // same token and the two can be compared without storing the hash. The 32 bytes of SHA-256
    // become 64 hex digits. Changing the fixed text would make the tokens saved so far stop
    // matching.
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(QByteArrayLiteral("Tessarin remembered login"),
                                         storedHash.toUtf8(), QCryptographicHash::Sha256)
            .toHex());
}

void setLoginCaptions(LoginDialog& form)
{
    form.setWindowTitle(messageText(msg::Login));
    form.buttonRegisterNewUser->setText(messageText(msg::RegisterNewUser));
    form.labelLogin->setText(messageText(msg::Login));
    form.labelPassword->setText(messageText(msg::Password));
    form.checkBoxRemember->setText(messageText(msg::Remember));
    // The button has no action: its tip says so rather than leave a click
    // unanswered.
    form.speedButtonRecoverPassword->setToolTip(messageText(msg::TipPasswordRecovery));
    form.buttonOk->setText(messageText(msg::Ok));
    form.buttonCancel->setText(messageText(msg::Cancel));
}

const CaptionSetterRegistration<LoginDialog> loginCaptions(TranslatedWindow::Login,
                                                           &setLoginCaptions);

} // namespace

LoginDialog::LoginDialog(qint64& userId) : m_userId(userId)
{
    buildComponents();
    connect(comboBoxLanguage, &QComboBox::activated, this, &LoginDialog::changeLanguage);
    // textChanged also fires for setText, so a login filled in by code resets the dialog like a
    // typed one. The password edit uses textEdited, which fires for the user's typing only.
    connect(editLogin, &QLineEdit::textChanged, this, &LoginDialog::resetForNewLogin);
    connect(editPassword, &QLineEdit::textEdited, this, &LoginDialog::forgetRememberedLogin);
    // Signing in and registering reach the server: their failures are shown
    // here and the dialog stays.
    connectGuarded(buttonOk, &QPushButton::clicked, this, [this] { signIn(); });
    connect(buttonCancel, &QPushButton::clicked, this, &LoginDialog::reject);
    connectGuarded(buttonRegisterNewUser, &QPushButton::clicked, this,
                   [this] { registerNewUser(); });
    connectGuarded(labelSite, &QLabel::linkActivated, this, [this] { openSite(); });
    new FieldNavigation({editLogin, editPassword, buttonOk}, FieldNavigation::Arrows::Off, this);
    // Comes last because it sets the captions of widgets that buildComponents has to create first.
    applyStoredLanguage();
}

void LoginDialog::buildComponents()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    imageLogo = new QLabel;
    imageLogo->setPixmap(programLogo());
    labelProgramName = new QLabel(QStringLiteral("Tessarin"));
    QFont nameFont = labelProgramName->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.8);
    nameFont.setBold(true);
    labelProgramName->setFont(nameFont);
    const QString site = BuildSettings::siteUrl();
    // The address goes into an attribute and into the link text, and arg fills both places at
    // once. Escaping keeps characters such as & or a quote from breaking the markup.
    labelSite = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(site.toHtmlEscaped()));
    labelSite->setTextFormat(Qt::RichText);
    labelSite->setCursor(Qt::PointingHandCursor);

    comboBoxLanguage = new QComboBox;
    fillLanguageBox(*comboBoxLanguage);

    labelLogin = new QLabel;
    editLogin = new QLineEdit;
    labelLogin->setBuddy(editLogin);
    labelPassword = new QLabel;
    editPassword = new QLineEdit;
    editPassword->setEchoMode(QLineEdit::Password);
    editPassword->setMaxLength(PasswordMaxLength);
    labelPassword->setBuddy(editPassword);
    speedButtonRecoverPassword = new QToolButton;
    speedButtonRecoverPassword->setText(QStringLiteral("?"));
    speedButtonRecoverPassword->setFocusPolicy(Qt::NoFocus);
    checkBoxRemember = new QCheckBox;
    buttonRegisterNewUser = new QPushButton;
    buttonOk = new QPushButton;
    buttonCancel = new QPushButton;

    auto* title = new QVBoxLayout;
    title->addWidget(labelProgramName);
    title->addWidget(labelSite);
    auto* header = new QHBoxLayout;
    header->addWidget(imageLogo);
    header->addLayout(title, 1);

    auto* fields = new QGridLayout;
    fields->addWidget(labelLogin, 0, 0);
    fields->addWidget(editLogin, 0, 1, 1, 2);
    fields->addWidget(labelPassword, 1, 0);
    fields->addWidget(editPassword, 1, 1);
    fields->addWidget(speedButtonRecoverPassword, 1, 2);
    fields->addWidget(checkBoxRemember, 2, 1, 1, 2);
    fields->setColumnMinimumWidth(1, 220);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonRegisterNewUser);
    buttons->addStretch(1);
    buttons->addWidget(buttonOk);
    buttons->addWidget(buttonCancel);

    auto* form = new QVBoxLayout(this);
    // Keeps the window at the size its contents ask for, so it follows the caption lengths when
    // the language changes and cannot be resized by hand.
    form->setSizeConstraint(QLayout::SetFixedSize);
    form->addLayout(header);
    form->addWidget(comboBoxLanguage);
    form->addLayout(fields);
    form->addLayout(buttons);

    // Tab goes from the fields to OK and Cancel; the register button comes last although it stands
    // first in its row.
    setTabOrder(comboBoxLanguage, editLogin);
    setTabOrder(editLogin, editPassword);
    setTabOrder(editPassword, checkBoxRemember);
    setTabOrder(checkBoxRemember, buttonOk);
    setTabOrder(buttonOk, buttonCancel);
    setTabOrder(buttonCancel, buttonRegisterNewUser);
}

void LoginDialog::applyStoredLanguage()
{
    // setCurrentIndex does not emit activated, so changeLanguage has to be called by hand.
    comboBoxLanguage->setCurrentIndex(userSettings->languageIndex());
    changeLanguage();
}

void LoginDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Filling in again on a spontaneous show, such as restoring a minimised window, would wipe a
    // password already being typed.
    if (!event->spontaneous())
        fillStoredLogin();
}

void LoginDialog::fillStoredLogin()
{
    editLogin->setText(userSettings->login());
    // Also when the stored login was already there and no change fired.
    resetForNewLogin();
    // Has to follow the reset, which unticks the box.
    checkBoxRemember->setChecked(userSettings->rememberLogin());
    if (checkBoxRemember->isChecked()) {
        // Without a match the box stays ticked but m_remembered stays false, so signIn uses the
        // password edit.
        if (rememberedTokenMatches(editLogin->text()))
            showRememberedLogin();
        buttonOk->setFocus();
    } else if (trimBlanks(editLogin->text()).isEmpty()) {
        // Blanks are trimmed only to decide where the focus goes; the login itself is left as it
        // is.
        editLogin->setFocus();
    } else {
        editPassword->setFocus();
    }
}

void LoginDialog::changeLanguage()
{
    // The language has to be switched before the captions are set again, or they would be set in
    // the previous one.
    setLanguageIndex(comboBoxLanguage->currentIndex());
    translateWindow(*this);
}

void LoginDialog::resetForNewLogin()
{
    // clear does not emit textEdited, so the remembered state has to be dropped explicitly below.
    // Without that, a token checked for one login could stay in force after another was typed.
    editPassword->clear();
    checkBoxRemember->setChecked(false);
    forgetRememberedLogin();
}

void LoginDialog::showRememberedLogin()
{
    // The edit itself stays empty, which is also what makes Qt show the placeholder. signIn goes
    // by this flag and not by the edit's text.
    m_remembered = true;
    editPassword->setPlaceholderText(RememberedPlaceholder);
}

void LoginDialog::forgetRememberedLogin()
{
    m_remembered = false;
    editPassword->setPlaceholderText(QString());
}

bool LoginDialog::rememberedTokenMatches(const QString& login) const
{
    const QString token = userSettings->readHashPassword();
    // With no token stored the server is not asked at all.
    if (token.isEmpty())
        return false;
    const QString storedHash = dataModule->getUserPassword(login);
    // An empty hash counts as no match, so a token is never derived from an empty key.
    return !storedHash.isEmpty() && token == rememberToken(storedHash);
}

qint64 LoginDialog::rememberedAccount(const QString& login) const
{
    // The password may have changed on the server since the dialog was shown, so the earlier match
    // is not relied on. The -1 is the same value signIn treats as a refusal.
    if (!rememberedTokenMatches(login))
        return -1;
    return dataModule->getClientIdByUserLogin(login);
}

void LoginDialog::signIn()
{
    // Login and password are used as typed.
    const QString login = editLogin->text();
    {
        // The server's answer and the password's verification, which is
        // made slow on purpose, take a noticeable moment.
        ScreenCursorGuard busy(crBusy);
        // m_userId refers to the caller's variable, so a refusal is written there as well. The
        // password edit is read only when no remembered login is in force.
        m_userId = m_remembered
                       ? rememberedAccount(login)
                       : dataModule->isExistsUserWithGivenPassword(login, editPassword->text());
    }
    // The busy cursor's guard ended with the block above, before the message is shown.
    if (m_userId == -1) {
        // A token that no longer holds needs the password typed.
        forgetRememberedLogin();
        prompts().showMessage(messageText(msg::LoginOrPasswordIncorrect));
        editPassword->setFocus();
        return;
    }
    setEnabled(false);
    saveRememberedLogin(login);
    saveEnterParams();
    // Has to come after saveRememberedLogin, which still asks the server for the hash.
    dataModule->disconnect();
    accept();
}

void LoginDialog::saveRememberedLogin(const QString& login)
{
    // Read after the sign-in, which may have just replaced an old row's
    // plain password with its hash.
    const QString storedHash =
        checkBoxRemember->isChecked() ? dataModule->getUserPassword(login) : QString();
    // Empty when the box is unticked or when the server has no hash for the login; either way an
    // older token is removed, so signing in with the box unticked ends the remembering.
    if (storedHash.isEmpty())
        userSettings->deleteHashPassword();
    else
        userSettings->saveHashPassword(rememberToken(storedHash));
}

void LoginDialog::saveEnterParams()
{
    // Reached only after a successful sign-in, so a cancelled dialog leaves the stored login,
    // choice and language as they were.
    userSettings->setRememberLogin(checkBoxRemember->isChecked());
    userSettings->setLogin(editLogin->text());
    userSettings->setLanguageIndex(comboBoxLanguage->currentIndex());
}

void LoginDialog::registerNewUser()
{
    RegisterUserDialog form;
    translateWindow(form);
    // Registering does not sign in: this dialog stays open with its fields unchanged, and the new
    // account still has to be entered. A cancelled registration creates nothing.
    if (form.exec() == QDialog::Accepted)
        dataModule->createUser(newClientUser);
}

void LoginDialog::openSite()
{
    // Opens the address from the build settings, the same one labelSite shows; the link passed by
    // the signal is not used.
    TessarinUtils::shellOpen(BuildSettings::siteUrl(), QString());
}
