// The registration window against the MariaDB fixture's server and the
// e-mail script stand-in: its rules in order, what it stores, the mailed
// confirmation, keyboard moves, eye buttons, the strength gauge, captions.

#include "DialogTestEnvironment.h"
#include "MessageTable.h"
#include "TranslateWindow.h"
#include "start/RegisterUserDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Ten distinct characters in a length of ten give 10 x 10 x 100 div 1024 = 9, well above the
// strength limit of 2. The taken account uses it too.
const QString ValidPassword = QStringLiteral("Abcdef-123");
// Marks a table value to be replaced by the taken account's login or e-mail.
const QString TakenLogin = QStringLiteral("{taken login}");
const QString TakenEmail = QStringLiteral("{taken email}");
// The expected focus of a row whose form passes every rule: the code is asked.
const QString CodeAsked = QStringLiteral("code asked");

// Looks a widget up by the member name written in the data tables, since a table row is built
// before its window exists. The pairs are rebuilt on each call because the pointers belong to the
// given form. A name missing from the array yields nullptr, which the tests use unchecked, so a
// new table name needs an entry here first.
QWidget* widget(RegisterUserDialog& form, const QString& name)
{
    const std::pair<const char*, QWidget*> widgets[] = {
        {"editSurname", form.editSurname},
        {"editName", form.editName},
        {"editPatronymic", form.editPatronymic},
        {"editTel", form.editTel},
        {"editEmail", form.editEmail},
        {"editLogin", form.editLogin},
        {"editPassword", form.editPassword},
        {"editConfirm", form.editConfirm},
        {"buttonOk", form.buttonOk},
        {"speedButtonShowPassword", form.speedButtonShowPassword},
        {"speedButtonShowConfirmPassword", form.speedButtonShowConfirmPassword},
    };
    for (const auto& [widgetName, widget] : widgets)
        if (name == QLatin1String(widgetName))
            return widget;
    return nullptr;
}

// Gives nullptr both for an unknown name and for a widget that is not a line edit, such as
// buttonOk.
QLineEdit* edit(RegisterUserDialog& form, const QString& name)
{
    return qobject_cast<QLineEdit*>(widget(form, name));
}

} // namespace

// Each test drives a fresh window through its widgets, then reads the outcome from the window
// itself, from the global newClientUser and from the prompts and mails recorded by m_env. The
// account made in initTestCase() serves all rows, so it has to outlive the reset that init() does
// before each of them.
class TestRegisterUserDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void rules_data();
    void rules();
    void storesFieldsTrimmedButPasswords();
    void refusedMailKeepsWindowOpen();
    void cancelEndsWithoutMail();
    void keyboardMoves_data();
    void keyboardMoves();
    void eyeButtonsShowWhileHeld_data();
    void eyeButtonsShowWhileHeld();
    void gaugeFollowsPassword_data();
    void gaugeFollowsPassword();
    void captionsInChosenLanguage();

private:
    // The caller owns the window, which is destroyed when the test function returns, also when a
    // failed check returns early.
    std::unique_ptr<RegisterUserDialog> showWindow();
    // Fills every field with values that pass every rule.
    void fillValid(RegisterUserDialog& form);

    DialogTestEnvironment m_env;
    // Set once in initTestCase(); rules() puts them in place of the markers TakenLogin and
    // TakenEmail.
    QString m_takenLogin;
    QString m_takenEmail;
};

void TestRegisterUserDialog::initTestCase()
{
    // A failure here makes Qt Test skip all the test functions, so a missing server is reported
    // once and not by every row.
    if (!m_env.problem().isEmpty())
        QFAIL(qPrintable(m_env.problem()));
    m_env.reset();
    m_takenLogin = TestDatabase::uniqueName(QStringLiteral("taken_"));
    m_takenEmail =
        TestDatabase::uniqueName(QStringLiteral("taken")) + QStringLiteral("@example.org");
    m_env.addAccount(m_takenLogin, ValidPassword, m_takenEmail);
}

// Qt Test calls this before every data row, not just once per test function, so the counts of
// mails and prompts in a row start afresh.
void TestRegisterUserDialog::init()
{
    m_env.reset();
}

std::unique_ptr<RegisterUserDialog> TestRegisterUserDialog::showWindow()
{
    auto form = std::make_unique<RegisterUserDialog>();
    // The captions are set here, so a test that wants another language must choose it before
    // calling showWindow().
    translateWindow(*form);
    form->show();
    form->activateWindow();
    // A warning is enough: the focus checks read form->focusWidget(), which remembers the window's
    // focused child even while the window is inactive.
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("the registration window did not become active");
    return form;
}

// Patronymic and telephone stay empty, which the rules allow. E-mail and login are made unique on
// each call so that they don't collide with accounts already stored. The login prefix alone has
// nine characters, the shortest length accepted.
void TestRegisterUserDialog::fillValid(RegisterUserDialog& form)
{
    form.editSurname->setText(QStringLiteral("Doe"));
    form.editName->setText(QStringLiteral("Jane"));
    form.editEmail->setText(TestDatabase::uniqueName(QStringLiteral("new")) +
                            QStringLiteral("@example.org"));
    form.editLogin->setText(TestDatabase::uniqueName(QStringLiteral("newlogin_")));
    form.editPassword->setText(ValidPassword);
    form.editConfirm->setText(ValidPassword);
}

void TestRegisterUserDialog::rules_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // With -1 and a field name in focus, the form refuses silently and only moves the focus to
    // that field.
    QTest::addColumn<int>("message"); // -1: none
    QTest::addColumn<QString>("focus");

    // Cut to exactly nine characters, the lower limit, yet still derived from a unique name so
    // that the row isn't refused as a taken login.
    const QString nineCharacters = TestDatabase::uniqueName(QString()).left(9);
    QTest::newRow("all valid") << QString() << QString() << -1 << CodeAsked;
    QTest::newRow("surname empty") << "editSurname" << QString() << -1 << "editSurname";
    QTest::newRow("surname of blanks and controls")
        << "editSurname" << QStringLiteral(" \t\x01 ") << -1 << "editSurname";
    QTest::newRow("name empty") << "editName" << QString() << -1 << "editName";
    QTest::newRow("e-mail empty") << "editEmail" << QString() << -1 << "editEmail";
    QTest::newRow("e-mail refused by the syntax check")
        << "editEmail" << QStringLiteral("jane@ex.c") << -1 << "editEmail";
    QTest::newRow("e-mail of another account")
        << "editEmail" << TakenEmail << msg::EmailAlreadyRegistered << "editEmail";
    QTest::newRow("login of 8 characters")
        << "editLogin" << QStringLiteral("abcdefgh") << msg::LoginTooShort << "editLogin";
    // Eleven characters as typed but eight once trimmed, so the row shows that the length is
    // counted after trimming.
    QTest::newRow("login of 8 characters between blanks")
        << "editLogin" << QStringLiteral("  abcdefgh ") << msg::LoginTooShort << "editLogin";
    QTest::newRow("login of 9 characters") << "editLogin" << nineCharacters << -1 << CodeAsked;
    QTest::newRow("login of another account")
        << "editLogin" << TakenLogin << msg::LoginAlreadyTaken << "editLogin";
    // Strength: distinct characters x length x 100 div 1024 must exceed 2.
    QTest::newRow("password of strength 2") << "editPassword" << QString(30, QLatin1Char('a'))
                                            << msg::PasswordComplexityTooLow << "editPassword";
    // One distinct character: 1 x 31 x 100 div 1024 = 3 passes, while 30 characters give 3000 div
    // 1024 = 2 and are refused.
    QTest::newRow("password of strength 3")
        << "editPassword" << QString(31, QLatin1Char('a')) << -1 << CodeAsked;
    QTest::newRow("password empty")
        << "editPassword" << QString() << msg::PasswordComplexityTooLow << "editPassword";
    QTest::newRow("confirmation differs") << "editConfirm" << QStringLiteral("Abcdef-124")
                                          << msg::ConfirmationPasswordDiffers << "editConfirm";
    QTest::newRow("confirmation in other case")
        << "editConfirm" << ValidPassword.toUpper() << msg::ConfirmationPasswordDiffers
        << "editConfirm";
    // Passwords are compared untrimmed, unlike the other fields, so one extra blank counts as a
    // difference.
    QTest::newRow("confirmation with a trailing blank")
        << "editConfirm" << ValidPassword + QLatin1Char(' ') << msg::ConfirmationPasswordDiffers
        << "editConfirm";
}

void TestRegisterUserDialog::rules()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(int, message);
    QFETCH(QString, focus);
    auto form = showWindow();
    fillValid(*form);
    if (!field.isEmpty()) {
        // The markers are swapped for the real account values only now; any other value is typed
        // as it stands.
        const QString typed = value == TakenLogin   ? m_takenLogin
                              : value == TakenEmail ? m_takenEmail
                                                    : value;
        edit(*form, field)->setText(typed);
        // The confirmation follows the password, so that a row about strength can't be stopped by
        // the rule on differing passwords.
        if (field == QLatin1String("editPassword"))
            form->editConfirm->setText(typed);
    }
    // Starting from OK makes the last check meaningful: focus found on a field was moved there by
    // the refusal, and focus still on OK means that no rule objected.
    form->buttonOk->setFocus();

    QTest::mouseClick(form->buttonOk, Qt::LeftButton);

    QVERIFY(form->isVisible()); // the code box is cancelled when it is asked
    const QStringList shown = message < 0 ? QStringList() : QStringList{messageText(message)};
    QCOMPARE(m_env.prompts().messages, shown);
    const bool passed = focus == CodeAsked;
    // The mail goes out before the code is asked, so a passing row leaves one of each even though
    // the code box is cancelled. A refused row must leave neither.
    QCOMPARE(m_env.prompts().inputsAsked.size(), passed ? 1 : 0);
    QCOMPARE(m_env.mail().mails().size(), passed ? 1 : 0);
    QCOMPARE(form->focusWidget(), passed ? form->buttonOk : widget(*form, focus));
}

void TestRegisterUserDialog::storesFieldsTrimmedButPasswords()
{
    auto form = showWindow();
    const QString email =
        TestDatabase::uniqueName(QStringLiteral("trim")) + QStringLiteral("@example.org");
    const QString login = TestDatabase::uniqueName(QStringLiteral("trimmed_"));
    // Blanks at both ends and a tab must come through unchanged, because trimming a password would
    // alter what the user chose.
    const QString password = QStringLiteral(" Pass with blanks \t");
    form->editSurname->setText(QStringLiteral(" Doe\t"));
    // The escape ends at J, which is no hexadecimal digit. A name starting with a letter from A to
    // F would be swallowed into it.
    form->editName->setText(QStringLiteral("\x02Jane "));
    form->editPatronymic->setText(QStringLiteral("  "));
    // Only the ends are trimmed; the blanks between the digit groups are expected to stay.
    form->editTel->setText(QStringLiteral(" +994 12 345 "));
    form->editEmail->setText(QStringLiteral("  ") + email + QStringLiteral(" "));
    form->editLogin->setText(QStringLiteral("\t") + login + QStringLiteral(" "));
    form->editPassword->setText(password);
    form->editConfirm->setText(password);
    QTest::mouseClick(form->buttonOk, Qt::LeftButton);

    // The fields are already stored although no code was entered, so newClientUser is filled
    // before the confirmation ends.
    QCOMPARE(newClientUser.surname, QStringLiteral("Doe"));
    QCOMPARE(newClientUser.name, QStringLiteral("Jane"));
    QCOMPARE(newClientUser.patronymic, QString());
    QCOMPARE(newClientUser.tel, QStringLiteral("+994 12 345"));
    QCOMPARE(newClientUser.email, email);
    QCOMPARE(newClientUser.login, login);
    QCOMPARE(newClientUser.pass, password);
    const QList<EmailScriptStandIn::Mail> mails = m_env.mail().mails();
    // A failed QCOMPARE returns from the test, so this check also keeps first() from being called
    // on an empty list.
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.first().email, email);
    // The mailed keyword is the GUID kept for the new user, which ties the mail to this
    // registration.
    QCOMPARE(newClientUser.guid, mails.first().keyword);
}

void TestRegisterUserDialog::refusedMailKeepsWindowOpen()
{
    setLanguageIndex(int(Language::Azerbaijani));
    m_env.mail().setRefusing(true);
    auto form = showWindow();
    fillValid(*form);
    QTest::mouseClick(form->buttonOk, Qt::LeftButton);
    // Switched back before the checks, since a failing one would leave the function at once, and
    // the second OK below needs a working script.
    m_env.mail().setRefusing(false);

    QVERIFY(form->isVisible());
    QCOMPARE(m_env.prompts().messages,
             QStringList{messageText(msg::ConfirmationEmailNotSent, Language::Azerbaijani)});
    QVERIFY(m_env.prompts().inputsAsked.isEmpty());
    // This copy is taken before the second OK, so at the end its first entry still holds the GUID
    // of the refused mail for comparison.
    const QList<EmailScriptStandIn::Mail> mails = m_env.mail().mails();
    QCOMPARE(mails.size(), 1);
    QVERIFY(!mails.first().sent);
    QCOMPARE(mails.first().language, QStringLiteral("L1"));
    QCOMPARE(newClientUser.guid, mails.first().keyword);

    // The next OK mails the code of a new GUID.
    m_env.prompts().inputs = {QStringLiteral("{code}")};
    QTest::mouseClick(form->buttonOk, Qt::LeftButton);
    // The window was opened with show() and not exec(), so the outcome is read from result().
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QCOMPARE(m_env.mail().mails().size(), 2);
    QVERIFY(m_env.mail().mails().last().sent);
    QVERIFY(newClientUser.guid != mails.first().keyword);
}

void TestRegisterUserDialog::cancelEndsWithoutMail()
{
    auto form = showWindow();
    // With valid fields, the absence of a mail is due to Cancel and not to a rule that stopped the
    // form.
    fillValid(*form);
    QTest::mouseClick(form->buttonCancel, Qt::LeftButton);
    QVERIFY(!form->isVisible());
    // Rejected is also the result a dialog starts with, so the visibility check above is what
    // proves that the window closed.
    QCOMPARE(form->result(), int(QDialog::Rejected));
    QVERIFY(m_env.mail().mails().isEmpty());
}

void TestRegisterUserDialog::keyboardMoves_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    QTest::newRow("Enter from surname") << "editSurname" << int(Qt::Key_Return) << "editName";
    QTest::newRow("Down from surname") << "editSurname" << int(Qt::Key_Down) << "editName";
    // The surname is the first field, so Up has nowhere to go and must not wrap round to the end.
    QTest::newRow("Up from surname stays") << "editSurname" << int(Qt::Key_Up) << "editSurname";
    QTest::newRow("Up from name") << "editName" << int(Qt::Key_Up) << "editSurname";
    QTest::newRow("Enter from telephone") << "editTel" << int(Qt::Key_Return) << "editEmail";
    QTest::newRow("Down from login") << "editLogin" << int(Qt::Key_Down) << "editPassword";
    QTest::newRow("Up from confirmation") << "editConfirm" << int(Qt::Key_Up) << "editPassword";
    // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return, so each needs its
    // own row.
    QTest::newRow("keypad Enter from confirmation")
        << "editConfirm" << int(Qt::Key_Enter) << "buttonOk";
    QTest::newRow("Down from confirmation") << "editConfirm" << int(Qt::Key_Down) << "buttonOk";
}

void TestRegisterUserDialog::keyboardMoves()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    auto form = showWindow();
    // Valid fields make the mail check below count: a key that also triggered OK would send a
    // mail.
    fillValid(*form);
    widget(*form, from)->setFocus();
    QTest::keyClick(widget(*form, from), Qt::Key(key));
    QCOMPARE(form->focusWidget(), widget(*form, to));
    // The key only moved the focus: nothing was submitted.
    QVERIFY(form->isVisible());
    QVERIFY(m_env.mail().mails().isEmpty());
}

void TestRegisterUserDialog::eyeButtonsShowWhileHeld_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("hidden");
    QTest::newRow("password") << "speedButtonShowPassword"
                              << "editPassword"
                              << "editConfirm";
    QTest::newRow("confirmation") << "speedButtonShowConfirmPassword"
                                  << "editConfirm"
                                  << "editPassword";
}

void TestRegisterUserDialog::eyeButtonsShowWhileHeld()
{
    QFETCH(QString, button);
    QFETCH(QString, shown);
    QFETCH(QString, hidden);
    auto form = showWindow();
    QWidget* eye = widget(*form, button);
    QCOMPARE(edit(*form, shown)->echoMode(), QLineEdit::Password);
    // Press and release are sent separately, as a click would end the hold before the visible
    // state could be checked.
    QTest::mousePress(eye, Qt::LeftButton);
    QCOMPARE(edit(*form, shown)->echoMode(), QLineEdit::Normal);
    // Each button must uncover its own field only; the other one stays masked during the hold.
    QCOMPARE(edit(*form, hidden)->echoMode(), QLineEdit::Password);
    QTest::mouseRelease(eye, Qt::LeftButton);
    QCOMPARE(edit(*form, shown)->echoMode(), QLineEdit::Password);
}

void TestRegisterUserDialog::gaugeFollowsPassword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("gauge");
    QTest::newRow("four equal characters") << QStringLiteral("aaaa") << 0;
    // 6 distinct x 6 characters x 100 div 1024 = 3.
    QTest::newRow("six different") << QStringLiteral("abcdef") << 3;
    // Blanks count as characters here: 7 distinct x 8 characters x 100 div 1024 = 5.
    QTest::newRow("six different between blanks") << QStringLiteral(" abcdef ") << 5;
    // 32 x 32 x 100 div 1024 is exactly 100, the point where the divisor comes from.
    QTest::newRow("thirty-two different")
        << QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEF") << 100;
}

void TestRegisterUserDialog::gaugeFollowsPassword()
{
    QFETCH(QString, typed);
    QFETCH(int, gauge);
    auto form = showWindow();
    QCOMPARE(form->gaugeDifficult->value(), 0);
    // Typed key by key, so the gauge has to follow each change without OK being pressed.
    QTest::keyClicks(form->editPassword, typed);
    QCOMPARE(form->gaugeDifficult->value(), gauge);
    form->editPassword->clear();
    QCOMPARE(form->gaugeDifficult->value(), 0);
}

void TestRegisterUserDialog::captionsInChosenLanguage()
{
    // Must precede showWindow(), which translates the window as it creates it.
    setLanguageIndex(int(Language::Russian));
    auto form = showWindow();
    const std::pair<QString, int> captions[] = {
        {form->windowTitle(), msg::RegisterNewUser},
        {form->labelSurname->text(), msg::Surname},
        {form->labelEmail->text(), msg::Email},
        {form->labelConfirm->text(), msg::Confirm},
        {form->labelComplexity->text(), msg::Complexity},
        {form->labelLoginImportant->text(), msg::Important},
        {form->labelTelImportant->text(), msg::NotImportant},
        {form->buttonOk->text(), msg::Ok},
        {form->buttonCancel->text(), msg::Cancel},
    };
    // The loop stops at the first caption that differs, because QCOMPARE returns from the
    // function.
    for (const auto& [caption, row] : captions)
        QCOMPARE(caption, messageText(row, Language::Russian));
}

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// after it for the build to link.
QTEST_MAIN(TestRegisterUserDialog)
#include "tst_registeruserdialog.moc"
