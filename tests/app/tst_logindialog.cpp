// The sign-in window against the MariaDB fixture's server: passwords used as
// typed, the remembered login, the language box, keyboard moves, and a new
// account registered through it that then signs in.

#include "DataModule.h"
#include "DialogTestEnvironment.h"
#include "MessageTable.h"
#include "UserSettings.h"
#include "start/LoginDialog.h"
#include "start/RegisterUserDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

namespace {

// newAccount gives its accounts this password, and the rows of signIn_data vary it by a digit, by
// case and by a blank. It must contain a lower-case letter, or the row that upper-cases it would
// hold the right password.
const QString Password = QStringLiteral("Secret-pass7");

// The per-user store as another program sees it.
std::unique_ptr<QSettings> rawStore()
{
    // A new object for each call, reading keys by their literal names rather than through
    // UserSettings. The two names must be those the program stores under, or the checks for stored
    // values fail.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Lindqvo"), QStringLiteral("Tessarin"));
}

} // namespace

// The tests drive a shown dialog through its own widgets and then read three results: the dialog's
// result(), the id it wrote to m_userId, and the messages recorded by m_env. Remembered logins
// live in the per-user store, which lasts from one showing to the next within a test and is
// emptied by init.
class TestLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void signIn_data();
    void signIn();
    void rememberedLoginAcrossShowings();
    void rememberedLoginAfterPasswordChange_data();
    void rememberedLoginAfterPasswordChange();
    void loginTypingClearsRememberAndPassword_data();
    void loginTypingClearsRememberAndPassword();
    void languageChoiceRecaptions();
    void enterMovesToPasswordThenOk();
    void registeredAccountSignsIn();
    void serverFailureKeepsTheDialogOpen();

private:
    std::unique_ptr<LoginDialog> showLogin();
    static void fillAndSignIn(LoginDialog& form, const QString& login, const QString& password,
                              bool remember);
    // A new account with Password; its login.
    QString newAccount(qint64* id = nullptr);

    DialogTestEnvironment m_env;
    // Handed to each LoginDialog, which writes its outcome here: the account's id after a sign-in,
    // -1 after refused credentials. It stays at 0 when the server could not be reached.
    qint64 m_userId = 0;
};

void TestLoginDialog::initTestCase()
{
    // A failure in initTestCase keeps QtTest from running the test functions, so a broken setup is
    // reported once and not again by each test.
    if (!m_env.problem().isEmpty())
        QFAIL(qPrintable(m_env.problem()));
}

void TestLoginDialog::init()
{
    // Runs before each data row as well as each test. The refused rows of signIn depend on it,
    // since they expect a store without a single key.
    m_env.reset();
    m_userId = 0;
}

std::unique_ptr<LoginDialog> TestLoginDialog::showLogin()
{
    auto form = std::make_unique<LoginDialog>(m_userId);
    // Shown with show(), not exec(), so control comes back at once and the test itself can click
    // and type. The caller owns the dialog and ends it by letting the pointer go.
    form->show();
    form->activateWindow();
    // A window that does not become active is no failure here: the focus checks ask the form's own
    // focusWidget(), which is known without the window being active.
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("the login window did not become active");
    return form;
}

void TestLoginDialog::fillAndSignIn(LoginDialog& form, const QString& login,
                                    const QString& password, bool remember)
{
    // A remembered login may already be filled in, and the typed one would be appended to it. The
    // order of the steps matters too: typing in the login field empties the password and unticks
    // "Remember", so both are set after it.
    form.editLogin->clear();
    QTest::keyClicks(form.editLogin, login);
    QTest::keyClicks(form.editPassword, password);
    form.checkBoxRemember->setChecked(remember);
    QTest::mouseClick(form.buttonOk, Qt::LeftButton);
}

QString TestLoginDialog::newAccount(qint64* id)
{
    const QString login = TestDatabase::uniqueName(QStringLiteral("signin_"));
    const qint64 created = m_env.addAccount(login, Password);
    // The id is optional; a caller that needs nothing but the login passes no pointer.
    if (id)
        *id = created;
    return login;
}

void TestLoginDialog::signIn_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right password") << Password << true;
    QTest::newRow("wrong password") << QStringLiteral("Secret-pass8") << false;
    // "SECRET-PASS7" must be refused, so case counts. The next row adds one blank to the right
    // password and must be refused too, so nothing is trimmed before the comparison.
    QTest::newRow("password in other case") << Password.toUpper() << false;
    QTest::newRow("password with a trailing blank") << Password + QLatin1Char(' ') << false;
    QTest::newRow("no password") << QString() << false;
}

void TestLoginDialog::signIn()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    qint64 id = 0;
    const QString login = newAccount(&id);
    auto form = showLogin();
    fillAndSignIn(*form, login, typed, false);

    // Opened after the click on OK, so it shows what that attempt stored.
    auto store = rawStore();
    if (accepted) {
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(m_userId, id);
        QVERIFY(m_env.prompts().messages.isEmpty());
        QVERIFY(!form->isEnabled());
        QVERIFY(!dataModule->connected());
        QCOMPARE(store->value(QStringLiteral("User/Login")).toString(), login);
        // The key is written as 0 and User/Password is absent: without "Remember" the login is
        // kept for the next showing, but no token is.
        QCOMPARE(store->value(QStringLiteral("User/RememberLogin")).toInt(), 0);
        QCOMPARE(store->value(QStringLiteral("Interface/LanguageIndex")).toInt(), 0);
        QVERIFY(!store->contains(QStringLiteral("User/Password")));
    } else {
        QVERIFY(form->isVisible());
        // Rejected is also the result of a dialog that has not finished, so this line alone would
        // not tell a closed dialog from an open one. The visibility check before it does that.
        QCOMPARE(form->result(), int(QDialog::Rejected));
        // -1 stands for refused credentials and differs from the 0 set by init, which would mean
        // that the dialog had written nothing.
        QCOMPARE(m_userId, qint64(-1));
        QCOMPARE(m_env.prompts().messages,
                 QStringList{QStringLiteral("Login or password is not correct!")});
        QCOMPARE(form->focusWidget(), form->editPassword);
        // A refused attempt leaves no trace in the store, not even the login or the language.
        QVERIFY(store->allKeys().isEmpty());
    }
}

void TestLoginDialog::rememberedLoginAcrossShowings()
{
    qint64 id = 0;
    const QString login = newAccount(&id);
    {
        // The inner block destroys this dialog before the store is read and before another one is
        // shown.
        auto form = showLogin();
        fillAndSignIn(*form, login, Password, true);
        QCOMPARE(form->result(), int(QDialog::Accepted));
    }
    const QString token = rawStore()->value(QStringLiteral("User/Password")).toString();
    QVERIFY(!token.isEmpty());
    // The token must not give the password away in any of three forms: as plain text, as its MD5
    // in hex of either case, or as the value getUserPassword returns for the account. An empty
    // return would fail the last check as well, because every string contains the empty one.
    QVERIFY(!token.contains(Password));
    const QByteArray md5 = QCryptographicHash::hash(Password.toUtf8(), QCryptographicHash::Md5);
    QVERIFY(token.compare(QString::fromLatin1(md5.toHex()), Qt::CaseInsensitive) != 0);
    QVERIFY(!token.contains(dataModule->getUserPassword(login)));

    {
        // The second showing: a placeholder, not a password, and OK signs in.
        m_userId = 0;
        auto form = showLogin();
        QCOMPARE(form->editLogin->text(), login);
        QVERIFY(form->checkBoxRemember->isChecked());
        QVERIFY(form->editPassword->text().isEmpty());
        QVERIFY(!form->editPassword->placeholderText().isEmpty());
        QCOMPARE(form->focusWidget(), form->buttonOk);
        QTest::mouseClick(form->buttonOk, Qt::LeftButton);
        QCOMPARE(form->result(), int(QDialog::Accepted));
        // m_userId went back to 0 before this showing, so the id must come from signing in with
        // the token and not from the first sign-in.
        QCOMPARE(m_userId, id);
    }
    // Signing in with the token leaves the same token in the store.
    QCOMPARE(rawStore()->value(QStringLiteral("User/Password")).toString(), token);

    {
        // Typing replaces the placeholder; without "Remember" the token goes.
        auto form = showLogin();
        QTest::keyClicks(form->editPassword, Password);
        QVERIFY(form->editPassword->placeholderText().isEmpty());
        // Typing a password does not stand for giving up "Remember", so the box is unticked by
        // hand. Typing in the login field would have unticked it.
        form->checkBoxRemember->setChecked(false);
        QTest::mouseClick(form->buttonOk, Qt::LeftButton);
        QCOMPARE(form->result(), int(QDialog::Accepted));
    }
    QVERIFY(!rawStore()->contains(QStringLiteral("User/Password")));

    auto form = showLogin();
    QVERIFY(!form->checkBoxRemember->isChecked());
    QVERIFY(form->editPassword->placeholderText().isEmpty());
    // User/Login is stored even without "Remember", and the focus starts in the password field.
    // With an empty store it starts in the login field, as enterMovesToPasswordThenOk shows.
    QCOMPARE(form->focusWidget(), form->editPassword);
    QVERIFY(m_env.prompts().messages.isEmpty());
}

void TestLoginDialog::rememberedLoginAfterPasswordChange_data()
{
    QTest::addColumn<bool>("whileShown");
    QTest::newRow("changed before the showing") << false;
    QTest::newRow("changed while the window is open") << true;
}

void TestLoginDialog::rememberedLoginAfterPasswordChange()
{
    QFETCH(bool, whileShown);
    qint64 id = 0;
    const QString login = newAccount(&id);
    const QString newPassword = QStringLiteral("Another-pass9");
    {
        auto form = showLogin();
        fillAndSignIn(*form, login, Password, true);
        QCOMPARE(form->result(), int(QDialog::Accepted));
    }
    if (!whileShown)
        QVERIFY(dataModule->updateUserPassword(id, newPassword));

    auto form = showLogin();
    QVERIFY(form->checkBoxRemember->isChecked());
    // The token is checked when the window is shown. If the password changed before that, no
    // placeholder appears although the box stays ticked; if it changes later, the placeholder is
    // already there and is found stale on OK.
    QCOMPARE(form->editPassword->placeholderText().isEmpty(), !whileShown);
    QCOMPARE(form->focusWidget(), form->buttonOk);
    if (whileShown)
        QVERIFY(dataModule->updateUserPassword(id, newPassword));

    // The two rows reach the same refusal by different ways: one submits an empty password, the
    // other a token that no longer fits the account.
    QTest::mouseClick(form->buttonOk, Qt::LeftButton);
    QVERIFY(form->isVisible());
    QCOMPARE(m_userId, qint64(-1));
    QCOMPARE(m_env.prompts().messages,
             QStringList{QStringLiteral("Login or password is not correct!")});
    QVERIFY(form->editPassword->placeholderText().isEmpty());

    // No clearing is needed, since the field holds neither text nor placeholder after the refusal.
    // The same window then accepts the new password, so a refusal does not end the dialog.
    QTest::keyClicks(form->editPassword, newPassword);
    QTest::mouseClick(form->buttonOk, Qt::LeftButton);
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QCOMPARE(m_userId, id);
}

void TestLoginDialog::loginTypingClearsRememberAndPassword_data()
{
    QTest::addColumn<bool>("remembered");
    QTest::newRow("typed password") << false;
    QTest::newRow("remembered login") << true;
}

void TestLoginDialog::loginTypingClearsRememberAndPassword()
{
    QFETCH(bool, remembered);
    const QString login = newAccount();
    if (remembered) {
        auto form = showLogin();
        fillAndSignIn(*form, login, Password, true);
        QCOMPARE(form->result(), int(QDialog::Accepted));
    }
    auto form = showLogin();
    if (!remembered) {
        // The login comes first, because typing it later would empty the password again.
        QTest::keyClicks(form->editLogin, login);
        QTest::keyClicks(form->editPassword, Password);
        form->checkBoxRemember->setChecked(true);
    }
    // Makes sure the box is ticked in both rows, so that finding it unticked below is the work of
    // the one key pressed next.
    QVERIFY(form->checkBoxRemember->isChecked());

    // One more letter makes it another login, to which neither the typed password nor the stored
    // token belongs.
    QTest::keyClick(form->editLogin, Qt::Key_X);
    QVERIFY(!form->checkBoxRemember->isChecked());
    QVERIFY(form->editPassword->text().isEmpty());
    QVERIFY(form->editPassword->placeholderText().isEmpty());
}

void TestLoginDialog::languageChoiceRecaptions()
{
    userSettings->setLanguageIndex(int(Language::Turkish));
    auto form = showLogin();
    QCOMPARE(form->comboBoxLanguage->currentIndex(), int(Language::Turkish));
    QCOMPARE(form->windowTitle(), messageText(msg::Login, Language::Turkish));

    form->comboBoxLanguage->setFocus();
    // Up selects the row above Turkish, which is Russian. The language in use changes at once,
    // without waiting for OK.
    QTest::keyClick(form->comboBoxLanguage, Qt::Key_Up);
    QCOMPARE(languageIndex(), int(Language::Russian));
    // The captions are read after the change of language, so they show whether the open window was
    // translated again. The window title and the login label share one message.
    const std::pair<QString, int> captions[] = {
        {form->windowTitle(), msg::Login},
        {form->labelLogin->text(), msg::Login},
        {form->labelPassword->text(), msg::Password},
        {form->checkBoxRemember->text(), msg::Remember},
        {form->buttonRegisterNewUser->text(), msg::RegisterNewUser},
        {form->buttonOk->text(), msg::Ok},
        {form->buttonCancel->text(), msg::Cancel},
    };
    for (const auto& [caption, row] : captions)
        QCOMPARE(caption, messageText(row, Language::Russian));

    QTest::mouseClick(form->buttonCancel, Qt::LeftButton);
    QCOMPARE(form->result(), int(QDialog::Rejected));
    // Cancel does not store the language tried out in the box, whereas an accepted sign-in writes
    // Interface/LanguageIndex.
    QCOMPARE(userSettings->languageIndex(), int(Language::Turkish));
}

void TestLoginDialog::enterMovesToPasswordThenOk()
{
    auto form = showLogin();
    QCOMPARE(form->focusWidget(), form->editLogin);
    // Return is the key of the main block and Enter, used below, the one on the keypad; the dialog
    // has to treat them alike.
    QTest::keyClick(form->editLogin, Qt::Key_Return);
    QCOMPARE(form->focusWidget(), form->editPassword);
    QTest::keyClick(form->editPassword, Qt::Key_Enter);
    QCOMPARE(form->focusWidget(), form->buttonOk);
    // Moving is all Enter did: nothing was submitted.
    QVERIFY(form->isVisible());
    QVERIFY(m_env.prompts().messages.isEmpty());
}

void TestLoginDialog::registeredAccountSignsIn()
{
    const QString login = TestDatabase::uniqueName(QStringLiteral("newuser_"));
    const QString email =
        TestDatabase::uniqueName(QStringLiteral("mail")) + QStringLiteral("@example.org");
    // A blank at the end belongs to the password.
    const QString password = QStringLiteral("Fresh-pass-5 ");
    // A code with a trailing blank, a cancelled box, then the mailed code.
    m_env.prompts().inputs = {QStringLiteral("{code} "), std::nullopt, QStringLiteral("{code}")};

    auto form = showLogin();
    bool driven = false;
    // The click on the register button does not return until the modal dialog has closed, so the
    // code that fills it in is queued beforehand and runs in that dialog's event loop.
    QTimer::singleShot(0, this, [&] {
        auto* registration = dynamic_cast<RegisterUserDialog*>(QApplication::activeModalWidget());
        if (!registration)
            return;
        // Checked after the click, because a QVERIFY inside the lambda would leave just the lambda
        // and the test would go on.
        driven = true;
        registration->editSurname->setText(QStringLiteral(" Doe "));
        registration->editName->setText(QStringLiteral("Jane"));
        registration->editEmail->setText(QStringLiteral("  ") + email + QStringLiteral("\t"));
        registration->editLogin->setText(login);
        registration->editPassword->setText(password);
        registration->editConfirm->setText(password);
        // One click for each scripted input: the first code is wrong because of its blank, the
        // second box is cancelled, and the third code is right and closes the dialog.
        for (int attempt = 0; attempt < 3 && registration->isVisible(); ++attempt)
            QTest::mouseClick(registration->buttonOk, Qt::LeftButton);
        // If the dialog is still open it is closed here, so that a failed registration ends in
        // failed checks and not in a test that never returns.
        if (registration->isVisible())
            registration->reject();
    });
    QTest::mouseClick(form->buttonRegisterNewUser, Qt::LeftButton);
    QVERIFY(driven);

    const QList<EmailScriptStandIn::Mail> mails = m_env.mail().mails();
    // Each click on OK sends a mail with a new code, the cancelled attempt included, so a code
    // from an earlier mail is not reused.
    QCOMPARE(mails.size(), 3);
    QSet<QString> keywords;
    for (const auto& mail : mails) {
        QVERIFY(mail.sent);
        QCOMPARE(mail.email, email);
        QCOMPARE(mail.language, QStringLiteral("L0"));
        keywords << mail.keyword;
    }
    QCOMPARE(keywords.size(), 3);
    QCOMPARE(m_env.prompts().inputsAsked.size(), 3);
    QCOMPARE(m_env.prompts().inputsAsked.first(),
             QStringLiteral("Enter the confirmation code!: Enter the confirmation code that "
                            "came to your email and register!"));
    // The cancelled box adds no message, so three attempts leave two.
    QCOMPARE(m_env.prompts().messages,
             (QStringList{QStringLiteral("The confirmation code is not correct!"),
                          QStringLiteral("User created successfully!")}));

    // A column name cannot be bound as a parameter and is put into the text; the callers below
    // pass literals. The login is bound.
    const auto column = [&](const char* name) {
        return m_env.db()
            .scalar(QStringLiteral("select %1 from TQ_Clients where Login = :l")
                        .arg(QLatin1String(name)),
                    {{QStringLiteral(":l"), login}})
            .toString();
    };
    QCOMPARE(column("GUID"), mails.last().keyword);
    QCOMPARE(column("Email"), email);
    QCOMPARE(column("Surname"), QStringLiteral("Doe"));

    // The login window stayed open behind the registration. Signing in with the trailing blank
    // shows that it was stored with the password, while the blanks around the surname and the
    // address were removed.
    fillAndSignIn(*form, login, password, false);
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QCOMPARE(m_userId, column("ID").toLongLong());
}

// The macro needs the class declaration and nothing more, so a test defined below it still runs.
QTEST_MAIN(TestLoginDialog)
// The test runs on a plain QApplication, which does not catch exceptions at
// the event loop: the dialog itself must show the failure and stay.
void TestLoginDialog::serverFailureKeepsTheDialogOpen()
{
    // The account and the window need a working server, so both exist before the settings are
    // broken.
    const QString login = newAccount();
    auto form = showLogin();
    m_env.db().installBrokenSettings(1); // nothing listens on port 1
    fillAndSignIn(*form, login, Password, false);
    // The working settings return before the checks, because a failing check leaves the function
    // at once and would skip this line.
    m_env.db().installSettings();

    QVERIFY(form->isVisible());
    // Still 0 and not -1: the server gave no answer, which is different from refused credentials.
    QCOMPARE(m_userId, qint64(0));
    QCOMPARE(m_env.prompts().messages, QStringList{messageText(msg::UnableToConnectToServer)});
    QCOMPARE(m_env.prompts().messageKinds,
             QList<Prompts::MessageKind>{Prompts::MessageKind::Error});
}

#include "tst_logindialog.moc"
