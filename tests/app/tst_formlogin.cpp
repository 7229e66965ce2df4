// The sign-in window against the MariaDB fixture's server: passwords used as
// typed, the remembered login, the language box, keyboard moves, and a new
// account registered through it that then signs in.

#include "DialogTestEnvironment.h"
#include "MessageTable.h"
#include "UnitDataModule.h"
#include "UnitLogin.h"
#include "UnitRegisterUser.h"
#include "UnitTessarinRegistry.h"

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

// The signIn rows build wrong variants from this value: toUpper() must give a different string,
// and the "wrong password" row differs only in the last digit, so a replacement needs lower-case
// letters and the matching near miss.
const QString Password = QStringLiteral("Secret-pass7");

// The per-user store as another program sees it.
std::unique_ptr<QSettings> RawStore()
{
    // Each call opens its own QSettings. The organization and application names must match the
    // store the login window writes to, otherwise the checks that a key is absent would pass
    // without proving anything.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Lindqvo"), QStringLiteral("Tessarin"));
}

} // namespace

// Qt Test runs the private slots in turn, with init() before each data row. A test typically makes
// an account, opens a form bound to fUserID, drives its widgets, then reads the outcome from the
// form, fUserID, the recorded prompts and the raw settings store.
class TestFormLogin : public QObject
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

private:
    // The caller owns the form. It writes its result into fUserID, so it must not outlive this
    // object.
    std::unique_ptr<TFormLogin> ShowLogin();
    static void SignIn(TFormLogin& form, const QString& login, const QString& password,
                       bool remember);
    // A new account with Password; its login.
    QString NewAccount(qint64* id = nullptr);

    TDialogTestEnvironment fEnv;
    // Takes the signed-in account's ID, or -1 after a refusal. Starting from 0 tells both apart
    // from a form that wrote nothing.
    qint64 fUserID = 0;
};

void TestFormLogin::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so none runs against a fixture that
    // did not come up.
    if (!fEnv.Problem().isEmpty())
        QFAIL(qPrintable(fEnv.Problem()));
}

void TestFormLogin::init()
{
    // Tests compare the whole message list, and the refused signIn rows expect a store with no
    // keys, so nothing may carry over from the previous row.
    fEnv.Reset();
    fUserID = 0;
}

std::unique_ptr<TFormLogin> TestFormLogin::ShowLogin()
{
    auto form = std::make_unique<TFormLogin>(fUserID);
    // show() returns at once, unlike exec(), so the test can drive the widgets itself and read
    // result() afterwards.
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("the login window did not become active");
    return form;
}

void TestFormLogin::SignIn(TFormLogin& form, const QString& login, const QString& password,
                           bool remember)
{
    // A remembered login may already fill the field, and typed keys would be added to it.
    form.EditLogin->clear();
    // The login has to come first: typing in it unticks CheckBoxRemember and empties EditPassword,
    // so a password or tick set earlier would be lost.
    QTest::keyClicks(form.EditLogin, login);
    QTest::keyClicks(form.EditPassword, password);
    form.CheckBoxRemember->setChecked(remember);
    QTest::mouseClick(form.ButtonOk, Qt::LeftButton);
}

QString TestFormLogin::NewAccount(qint64* id)
{
    const QString login = TTestDatabase::UniqueName(QStringLiteral("signin_"));
    const qint64 created = fEnv.AddAccount(login, Password);
    // Callers that need only the login leave id null.
    if (id)
        *id = created;
    return login;
}

void TestFormLogin::signIn_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right password") << Password << true;
    QTest::newRow("wrong password") << QStringLiteral("Secret-pass8") << false;
    QTest::newRow("password in other case") << Password.toUpper() << false;
    // Guards against trimming: if the form stripped the blank, this row would sign in.
    QTest::newRow("password with a trailing blank") << Password + QLatin1Char(' ') << false;
    // An empty string produces no key presses, so OK is clicked with EditPassword untouched.
    QTest::newRow("no password") << QString() << false;
}

void TestFormLogin::signIn()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    qint64 id = 0;
    const QString login = NewAccount(&id);
    auto form = ShowLogin();
    // The checks follow with no waiting, so the sign-in has to finish within the click's handler.
    SignIn(*form, login, typed, false);

    auto store = RawStore();
    if (accepted) {
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(fUserID, id);
        QVERIFY(fEnv.Prompts().Messages.isEmpty());
        QVERIFY(!form->isEnabled());
        QVERIFY(!DataModuleMain->Connected());
        // The login is stored even with "Remember" off; only the password entry is left out.
        QCOMPARE(store->value(QStringLiteral("User/Login")).toString(), login);
        QCOMPARE(store->value(QStringLiteral("User/RememberLogin")).toInt(), 0);
        QCOMPARE(store->value(QStringLiteral("Interface/LanguageIndex")).toInt(), 0);
        QVERIFY(!store->contains(QStringLiteral("User/Password")));
    } else {
        // Visibility is the telling check here, because a QDialog that was never finished also
        // reports Rejected.
        QVERIFY(form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QCOMPARE(fUserID, qint64(-1));
        QCOMPARE(fEnv.Prompts().Messages,
                 QStringList{QStringLiteral("Login or password is not correct!")});
        QCOMPARE(form->focusWidget(), form->EditPassword);
        // A refused attempt stores nothing, not even the login or the language.
        QVERIFY(store->allKeys().isEmpty());
    }
}

void TestFormLogin::rememberedLoginAcrossShowings()
{
    qint64 id = 0;
    const QString login = NewAccount(&id);
    {
        auto form = ShowLogin();
        SignIn(*form, login, Password, true);
        QCOMPARE(form->result(), int(QDialog::Accepted));
    }
    const QString token = RawStore()->value(QStringLiteral("User/Password")).toString();
    QVERIFY(!token.isEmpty());
    QVERIFY(!token.contains(Password));
    const QByteArray md5 = QCryptographicHash::hash(Password.toUtf8(), QCryptographicHash::Md5);
    // The token may not be the bare MD5 of the password, in hex digits of either case.
    QVERIFY(token.compare(QString::fromLatin1(md5.toHex()), Qt::CaseInsensitive) != 0);
    // An empty string counts as contained in any string, so this also fails if no password value
    // is found for the login.
    QVERIFY(!token.contains(DataModuleMain->GetUserPassword(login)));

    {
        // The second showing: a placeholder, not a password, and OK signs in.
        fUserID = 0;
        auto form = ShowLogin();
        QCOMPARE(form->EditLogin->text(), login);
        QVERIFY(form->CheckBoxRemember->isChecked());
        QVERIFY(form->EditPassword->text().isEmpty());
        QVERIFY(!form->EditPassword->placeholderText().isEmpty());
        QCOMPARE(form->focusWidget(), form->ButtonOk);
        QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
        QCOMPARE(form->result(), int(QDialog::Accepted));
        // fUserID was zeroed before this showing, so the ID must come from the second sign-in and
        // not the first.
        QCOMPARE(fUserID, id);
    }
    // Signing in through the placeholder leaves the stored token as it was.
    QCOMPARE(RawStore()->value(QStringLiteral("User/Password")).toString(), token);

    {
        // Typing replaces the placeholder; without "Remember" the token goes.
        auto form = ShowLogin();
        QTest::keyClicks(form->EditPassword, Password);
        QVERIFY(form->EditPassword->placeholderText().isEmpty());
        form->CheckBoxRemember->setChecked(false);
        QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
        QCOMPARE(form->result(), int(QDialog::Accepted));
    }
    QVERIFY(!RawStore()->contains(QStringLiteral("User/Password")));

    auto form = ShowLogin();
    QVERIFY(!form->CheckBoxRemember->isChecked());
    QVERIFY(form->EditPassword->placeholderText().isEmpty());
    // With no token, focus starts in the password field; with one it starts on OK, and with an
    // empty store on the login field.
    QCOMPARE(form->focusWidget(), form->EditPassword);
    QVERIFY(fEnv.Prompts().Messages.isEmpty());
}

void TestFormLogin::rememberedLoginAfterPasswordChange_data()
{
    QTest::addColumn<bool>("whileShown");
    QTest::newRow("changed before the showing") << false;
    QTest::newRow("changed while the window is open") << true;
}

void TestFormLogin::rememberedLoginAfterPasswordChange()
{
    QFETCH(bool, whileShown);
    qint64 id = 0;
    const QString login = NewAccount(&id);
    const QString newPassword = QStringLiteral("Another-pass9");
    {
        auto form = ShowLogin();
        SignIn(*form, login, Password, true);
        QCOMPARE(form->result(), int(QDialog::Accepted));
    }
    // Here the stored token is already out of date when the form opens, so the form must notice it
    // while loading.
    if (!whileShown)
        QVERIFY(DataModuleMain->UpdateUserPassword(id, newPassword));

    auto form = ShowLogin();
    QVERIFY(form->CheckBoxRemember->isChecked());
    // For "changed before the showing" whileShown is false, so the placeholder must be empty; for
    // the other row the token still matches at opening and the placeholder must be there.
    QCOMPARE(form->EditPassword->placeholderText().isEmpty(), !whileShown);
    QCOMPARE(form->focusWidget(), form->ButtonOk);
    if (whileShown)
        QVERIFY(DataModuleMain->UpdateUserPassword(id, newPassword));

    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
    QVERIFY(form->isVisible());
    // fUserID still held the ID from the first sign-in, so -1 shows that the refusal overwrote it.
    QCOMPARE(fUserID, qint64(-1));
    QCOMPARE(fEnv.Prompts().Messages,
             QStringList{QStringLiteral("Login or password is not correct!")});
    // The refusal drops the outdated placeholder too, so the next attempt uses what is typed.
    QVERIFY(form->EditPassword->placeholderText().isEmpty());

    QTest::keyClicks(form->EditPassword, newPassword);
    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QCOMPARE(fUserID, id);
}

void TestFormLogin::loginTypingClearsRememberAndPassword_data()
{
    QTest::addColumn<bool>("remembered");
    QTest::newRow("typed password") << false;
    QTest::newRow("remembered login") << true;
}

void TestFormLogin::loginTypingClearsRememberAndPassword()
{
    QFETCH(bool, remembered);
    const QString login = NewAccount();
    if (remembered) {
        auto form = ShowLogin();
        SignIn(*form, login, Password, true);
        QCOMPARE(form->result(), int(QDialog::Accepted));
    }
    auto form = ShowLogin();
    if (!remembered) {
        // Same order as in SignIn: typing the login last would undo the other two steps.
        QTest::keyClicks(form->EditLogin, login);
        QTest::keyClicks(form->EditPassword, Password);
        form->CheckBoxRemember->setChecked(true);
    }
    // Both rows must arrive here ticked, or the check after the key press would prove nothing.
    QVERIFY(form->CheckBoxRemember->isChecked());

    // A single added character is enough, whether the login was typed or loaded from the store.
    QTest::keyClick(form->EditLogin, Qt::Key_X);
    QVERIFY(!form->CheckBoxRemember->isChecked());
    QVERIFY(form->EditPassword->text().isEmpty());
    QVERIFY(form->EditPassword->placeholderText().isEmpty());
}

void TestFormLogin::languageChoiceRecaptions()
{
    // Must precede ShowLogin, since the form takes its starting language from the stored index.
    RegistrySettings->SetLanguageIndex(int(TLanguage::Turkish));
    auto form = ShowLogin();
    QCOMPARE(form->ComboBoxExLanguage->currentIndex(), int(TLanguage::Turkish));
    QCOMPARE(form->windowTitle(), MessageText(msg::Login, TLanguage::Turkish));

    form->ComboBoxExLanguage->setFocus();
    // Up selects the previous entry, so this relies on Russian standing directly before Turkish in
    // the list.
    QTest::keyClick(form->ComboBoxExLanguage, Qt::Key_Up);
    QCOMPARE(LanguageIndex(), int(TLanguage::Russian));
    const std::pair<QString, int> captions[] = {
        {form->windowTitle(), msg::Login},
        {form->LabelLogin->text(), msg::Login},
        {form->LabelPassword->text(), msg::Password},
        {form->CheckBoxRemember->text(), msg::Remember},
        {form->ButtonRegisterNewUser->text(), msg::RegisterNewUser},
        {form->ButtonOk->text(), msg::Ok},
        {form->ButtonCancel->text(), msg::Cancel},
    };
    for (const auto& [caption, row] : captions)
        QCOMPARE(caption, MessageText(row, TLanguage::Russian));

    QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
    QCOMPARE(form->result(), int(QDialog::Rejected));
    // LanguageIndex() above gave the language in use, this one the stored value. Cancel leaves the
    // stored one alone, while an accepted sign-in writes it.
    QCOMPARE(RegistrySettings->LanguageIndex(), int(TLanguage::Turkish));
}

void TestFormLogin::enterMovesToPasswordThenOk()
{
    auto form = ShowLogin();
    QCOMPARE(form->focusWidget(), form->EditLogin);
    // Return is the main key and Enter the keypad one; using one for each step covers both.
    QTest::keyClick(form->EditLogin, Qt::Key_Return);
    QCOMPARE(form->focusWidget(), form->EditPassword);
    QTest::keyClick(form->EditPassword, Qt::Key_Enter);
    QCOMPARE(form->focusWidget(), form->ButtonOk);
    // Moving is all Enter did: nothing was submitted.
    QVERIFY(form->isVisible());
    QVERIFY(fEnv.Prompts().Messages.isEmpty());
}

void TestFormLogin::registeredAccountSignsIn()
{
    const QString login = TTestDatabase::UniqueName(QStringLiteral("newuser_"));
    const QString email =
        TTestDatabase::UniqueName(QStringLiteral("mail")) + QStringLiteral("@example.org");
    // A blank at the end belongs to the password.
    const QString password = QStringLiteral("Fresh-pass-5 ");
    // A code with a trailing blank, a cancelled box, then the mailed code.
    fEnv.Prompts().Inputs = {QStringLiteral("{code} "), std::nullopt, QStringLiteral("{code}")};

    auto form = ShowLogin();
    bool driven = false;
    // Has to be armed before the click below, which does not return until the modal registration
    // window closes. The timer fires inside that window's own event loop.
    QTimer::singleShot(0, this, [&] {
        auto* registration = dynamic_cast<TFormRegisterUser*>(QApplication::activeModalWidget());
        if (!registration)
            return;
        driven = true;
        registration->EditSurname->setText(QStringLiteral(" Doe "));
        registration->EditName->setText(QStringLiteral("Jane"));
        registration->EditEmail->setText(QStringLiteral("  ") + email + QStringLiteral("\t"));
        registration->EditLogin->setText(login);
        registration->EditPassword->setText(password);
        registration->EditConfirm->setText(password);
        // One click per prepared input: the first code is refused, the second box is cancelled,
        // the third succeeds and hides the window, which ends the loop.
        for (int attempt = 0; attempt < 3 && registration->isVisible(); ++attempt)
            QTest::mouseClick(registration->ButtonOk, Qt::LeftButton);
        // If no attempt succeeded, closing the window lets the outer click return, so the test
        // fails instead of hanging.
        if (registration->isVisible())
            registration->reject();
    });
    QTest::mouseClick(form->ButtonRegisterNewUser, Qt::LeftButton);
    QVERIFY(driven);

    const QList<TEmailScriptStandIn::TMail> mails = fEnv.Mail().Mails();
    QCOMPARE(mails.size(), 3);
    QSet<QString> keywords;
    for (const auto& mail : mails) {
        QVERIFY(mail.Sent);
        QCOMPARE(mail.Email, email);
        QCOMPARE(mail.Language, QStringLiteral("L0"));
        keywords << mail.Keyword;
    }
    // The set drops duplicates, so a size of three means each attempt mailed a fresh code.
    QCOMPARE(keywords.size(), 3);
    QCOMPARE(fEnv.Prompts().InputsAsked.size(), 3);
    QCOMPARE(fEnv.Prompts().InputsAsked.first(),
             QStringLiteral("Enter the confirmation code!: Enter the confirmation code that "
                            "came to your email and register!"));
    // Three attempts give two messages, because cancelling the code box is silent.
    QCOMPARE(fEnv.Prompts().Messages,
             (QStringList{QStringLiteral("The confirmation code is not correct!"),
                          QStringLiteral("User created successfully!")}));

    // A column name cannot be a bound parameter, so it goes into the query text; only pass
    // literals. The login is bound.
    const auto column = [&](const char* name) {
        return fEnv.Db()
            .Scalar(QStringLiteral("select %1 from TQ_Clients where Login = :l")
                        .arg(QLatin1String(name)),
                    {{QStringLiteral(":l"), login}})
            .toString();
    };
    // The account keeps the code of the last mail, the one that was accepted.
    QCOMPARE(column("GUID"), mails.last().Keyword);
    QCOMPARE(column("Email"), email);
    // Entered as " Doe ", so surrounding blanks are trimmed here, as for the email, but not for
    // the password.
    QCOMPARE(column("Surname"), QStringLiteral("Doe"));

    // The same login form is still open after registration. This succeeds only if both windows
    // keep the password's trailing blank.
    SignIn(*form, login, password, false);
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QCOMPARE(fUserID, column("ID").toLongLong());
}

// Supplies main() with a QApplication. The moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(TestFormLogin)
#include "tst_formlogin.moc"
