// The registration window against the MariaDB fixture's server and the
// e-mail script stand-in: its rules in order, what it stores, the mailed
// confirmation, keyboard moves, eye buttons, the strength gauge, captions.

#include "DialogTestEnvironment.h"
#include "MessageTable.h"
#include "TranslateForm.h"
#include "UnitRegisterUser.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Ten different characters give a strength of 10 x 10 x 100 div 1024 = 9, well above the 2 that is
// refused, so rows about other fields never stumble over the password rule. It holds letters in
// both cases, because the row with the upper-cased confirmation needs something to change.
const QString ValidPassword = QStringLiteral("Abcdef-123");
// Marks a table value to be replaced by the taken account's login or e-mail.
const QString TakenLogin = QStringLiteral("{taken login}");
const QString TakenEmail = QStringLiteral("{taken email}");
// The expected focus of a row whose form passes every rule: the code is asked.
const QString CodeAsked = QStringLiteral("code asked");

// Turns a name from the data tables into the widget of the given form. The tables are filled
// before a form exists, so their rows can hold names but no pointers.
QWidget* Widget(TFormRegisterUser& form, const QString& name)
{
    // Built anew on each call, because the pointers belong to the form passed in and rows use a
    // new form each time. A row that names a further widget needs an entry here.
    const std::pair<const char*, QWidget*> widgets[] = {
        {"EditSurname", form.EditSurname},
        {"EditName", form.EditName},
        {"EditPatronymic", form.EditPatronymic},
        {"EditTel", form.EditTel},
        {"EditEmail", form.EditEmail},
        {"EditLogin", form.EditLogin},
        {"EditPassword", form.EditPassword},
        {"EditConfirm", form.EditConfirm},
        {"ButtonOk", form.ButtonOk},
        {"SpeedButtonShowPassword", form.SpeedButtonShowPassword},
        {"SpeedButtonShowConfirmPassword", form.SpeedButtonShowConfirmPassword},
    };
    for (const auto& [widgetName, widget] : widgets)
        if (name == QLatin1String(widgetName))
            return widget;
    // An unknown name yields null, and callers use the result unchecked, so a misspelt name in a
    // row crashes the test instead of failing a comparison.
    return nullptr;
}

// Gives null for the buttons as well as for unknown names, so use it with the names of line edits.
QLineEdit* Edit(TFormRegisterUser& form, const QString& name)
{
    return qobject_cast<QLineEdit*>(Widget(form, name));
}

} // namespace

// Tests with a _data partner run once per row, with init() before each of them. The environment
// and the taken account are shared by the whole run, while each test makes its own form through
// ShowForm().
class TestFormRegisterUser : public QObject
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
    // The caller owns the form, which goes away at the end of the test or row.
    std::unique_ptr<TFormRegisterUser> ShowForm();
    // Fills every field with values that pass every rule.
    void FillValid(TFormRegisterUser& form);

    TDialogTestEnvironment fEnv;
    // Login and e-mail of the one account made in initTestCase(). Rows refer to them through the
    // placeholders, which rules() replaces.
    QString fTakenLogin;
    QString fTakenEmail;
};

void TestFormRegisterUser::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip the test functions, so a fixture that could
    // not start is reported once, with its own text.
    if (!fEnv.Problem().isEmpty())
        QFAIL(qPrintable(fEnv.Problem()));
    fEnv.Reset();
    fTakenLogin = TTestDatabase::UniqueName(QStringLiteral("taken_"));
    fTakenEmail =
        TTestDatabase::UniqueName(QStringLiteral("taken")) + QStringLiteral("@example.org");
    // Added once for the run: the rows about a taken login or e-mail rely on this account still
    // being there after the Reset() that init() makes.
    fEnv.AddAccount(fTakenLogin, ValidPassword, fTakenEmail);
}

// Runs before each row, so the messages, questions and mails that a test counts are its own. The
// comparisons with exact list sizes depend on this.
void TestFormRegisterUser::init()
{
    fEnv.Reset();
}

std::unique_ptr<TFormRegisterUser> TestFormRegisterUser::ShowForm()
{
    // Follows the order the captions need: the form is built, translated into the language chosen
    // at that moment, then shown. A test that wants another language has to set it before calling
    // ShowForm().
    auto form = std::make_unique<TFormRegisterUser>();
    TranslateForm(*form);
    form->show();
    form->activateWindow();
    // Warns instead of failing, since QFAIL returns without a value and cannot stand in a function
    // that returns one. The focus checks use the form's focusWidget(), which remembers the focused
    // child even in an inactive window.
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("the registration window did not become active");
    return form;
}

// Leaves the patronymic and the telephone as they are: both are optional, as the row "all valid"
// passes without them. Login and e-mail are new on each call, so they do not collide with accounts
// already stored.
void TestFormRegisterUser::FillValid(TFormRegisterUser& form)
{
    form.EditSurname->setText(QStringLiteral("Doe"));
    form.EditName->setText(QStringLiteral("Jane"));
    form.EditEmail->setText(TTestDatabase::UniqueName(QStringLiteral("new")) +
                            QStringLiteral("@example.org"));
    form.EditLogin->setText(TTestDatabase::UniqueName(QStringLiteral("newlogin_")));
    form.EditPassword->setText(ValidPassword);
    form.EditConfirm->setText(ValidPassword);
}

// A row changes one field of an otherwise valid form, so a refusal can be traced to a single rule.
// Rows with a focus but no message are refused silently: the window just moves the focus to the
// field at fault.
void TestFormRegisterUser::rules_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("message"); // -1: none
    QTest::addColumn<QString>("focus");

    // Nine characters is the shortest login accepted, one more than the refused "abcdefgh". It is
    // cut from a unique name because a fixed text could already be taken.
    const QString nineCharacters = TTestDatabase::UniqueName(QString()).left(9);
    QTest::newRow("all valid") << QString() << QString() << -1 << CodeAsked;
    QTest::newRow("surname empty") << "EditSurname" << QString() << -1 << "EditSurname";
    // Blanks, a tab and a control character count as nothing, so this surname is treated like an
    // empty one.
    QTest::newRow("surname of blanks and controls")
        << "EditSurname" << QStringLiteral(" \t\x01 ") << -1 << "EditSurname";
    QTest::newRow("name empty") << "EditName" << QString() << -1 << "EditName";
    QTest::newRow("e-mail empty") << "EditEmail" << QString() << -1 << "EditEmail";
    QTest::newRow("e-mail refused by the syntax check")
        << "EditEmail" << QStringLiteral("jane@ex.c") << -1 << "EditEmail";
    QTest::newRow("e-mail of another account")
        << "EditEmail" << TakenEmail << msg::EmailAlreadyRegistered << "EditEmail";
    QTest::newRow("login of 8 characters")
        << "EditLogin" << QStringLiteral("abcdefgh") << msg::LoginTooShort << "EditLogin";
    // Eleven characters as typed, but 8 once the blanks are cut off: the length is judged after
    // trimming.
    QTest::newRow("login of 8 characters between blanks")
        << "EditLogin" << QStringLiteral("  abcdefgh ") << msg::LoginTooShort << "EditLogin";
    QTest::newRow("login of 9 characters") << "EditLogin" << nineCharacters << -1 << CodeAsked;
    QTest::newRow("login of another account")
        << "EditLogin" << TakenLogin << msg::LoginAlreadyTaken << "EditLogin";
    // Strength: distinct characters x length x 100 div 1024 must exceed 2.
    QTest::newRow("password of strength 2") << "EditPassword" << QString(30, QLatin1Char('a'))
                                            << msg::PasswordComplexityTooLow << "EditPassword";
    // One distinct character x 31 x 100 = 3100, div 1024 = 3, the lowest strength that passes.
    // With 30 characters it is 3000 div 1024 = 2, which is refused.
    QTest::newRow("password of strength 3")
        << "EditPassword" << QString(31, QLatin1Char('a')) << -1 << CodeAsked;
    QTest::newRow("password empty")
        << "EditPassword" << QString() << msg::PasswordComplexityTooLow << "EditPassword";
    QTest::newRow("confirmation differs") << "EditConfirm" << QStringLiteral("Abcdef-124")
                                          << msg::ConfirmationPasswordDiffers << "EditConfirm";
    QTest::newRow("confirmation in other case")
        << "EditConfirm" << ValidPassword.toUpper() << msg::ConfirmationPasswordDiffers
        << "EditConfirm";
    // Passwords are compared as typed, so one blank more makes a difference, unlike in the trimmed
    // fields.
    QTest::newRow("confirmation with a trailing blank")
        << "EditConfirm" << ValidPassword + QLatin1Char(' ') << msg::ConfirmationPasswordDiffers
        << "EditConfirm";
}

void TestFormRegisterUser::rules()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(int, message);
    QFETCH(QString, focus);
    auto form = ShowForm();
    FillValid(*form);
    // The row "all valid" has no field name and leaves the form as FillValid() made it.
    if (!field.isEmpty()) {
        const QString typed = value == TakenLogin   ? fTakenLogin
                              : value == TakenEmail ? fTakenEmail
                                                    : value;
        Edit(*form, field)->setText(typed);
        // The confirmation follows the password, otherwise the row of strength 3 would fail on the
        // confirmation rule instead of passing.
        if (field == QLatin1String("EditPassword"))
            form->EditConfirm->setText(typed);
    }
    // With OK focused beforehand, a refused rule has to move the focus to its field, and a passed
    // form has to leave it where it was.
    form->ButtonOk->setFocus();

    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);

    QVERIFY(form->isVisible()); // the code box is cancelled when it is asked
    // The whole list is compared, so a second message after the expected one fails the row too.
    const QStringList shown = message < 0 ? QStringList() : QStringList{MessageText(message)};
    QCOMPARE(fEnv.Prompts().Messages, shown);
    // A form that passes leads to one mail and one question for the code; a refused one must cause
    // neither.
    const bool passed = focus == CodeAsked;
    QCOMPARE(fEnv.Prompts().InputsAsked.size(), passed ? 1 : 0);
    QCOMPARE(fEnv.Mail().Mails().size(), passed ? 1 : 0);
    QCOMPARE(form->focusWidget(), passed ? form->ButtonOk : Widget(*form, focus));
}

// No answer is scripted for the code box, so it is cancelled. The fields must have reached
// NewUserRec by then, before the registration is confirmed.
void TestFormRegisterUser::storesFieldsTrimmedButPasswords()
{
    auto form = ShowForm();
    const QString email =
        TTestDatabase::UniqueName(QStringLiteral("trim")) + QStringLiteral("@example.org");
    const QString login = TTestDatabase::UniqueName(QStringLiteral("trimmed_"));
    // The leading blank and the trailing tab must survive, because passwords are kept exactly as
    // typed.
    const QString password = QStringLiteral(" Pass with blanks \t");
    form->EditSurname->setText(QStringLiteral(" Doe\t"));
    // The escape ends before the J, which is no hexadecimal digit. A name beginning with A to F
    // would be swallowed by the escape.
    form->EditName->setText(QStringLiteral("\x02Jane "));
    // Two blanks become an empty patronymic, which is stored without complaint.
    form->EditPatronymic->setText(QStringLiteral("  "));
    // Trimming takes the outer blanks away; those between the digits stay.
    form->EditTel->setText(QStringLiteral(" +994 12 345 "));
    form->EditEmail->setText(QStringLiteral("  ") + email + QStringLiteral(" "));
    form->EditLogin->setText(QStringLiteral("\t") + login + QStringLiteral(" "));
    form->EditPassword->setText(password);
    form->EditConfirm->setText(password);
    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);

    QCOMPARE(NewUserRec.Surname, QStringLiteral("Doe"));
    QCOMPARE(NewUserRec.Name, QStringLiteral("Jane"));
    QCOMPARE(NewUserRec.Patronymic, QString());
    QCOMPARE(NewUserRec.Tel, QStringLiteral("+994 12 345"));
    QCOMPARE(NewUserRec.Email, email);
    QCOMPARE(NewUserRec.Login, login);
    QCOMPARE(NewUserRec.Pass, password);
    const QList<TEmailScriptStandIn::TMail> mails = fEnv.Mail().Mails();
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.first().Email, email);
    // The keyword sent in the mail is the GUID kept in the record, which ties the mailed code to
    // this registration.
    QCOMPARE(NewUserRec.GUID, mails.first().Keyword);
}

void TestFormRegisterUser::refusedMailKeepsWindowOpen()
{
    // Set before ShowForm(), and a language other than the default one, so that both the message
    // and the language handed to the script can be checked.
    SetLanguageIndex(int(TLanguage::Azerbaijani));
    fEnv.Mail().SetRefusing(true);
    auto form = ShowForm();
    FillValid(*form);
    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
    fEnv.Mail().SetRefusing(false);

    QVERIFY(form->isVisible());
    QCOMPARE(fEnv.Prompts().Messages,
             QStringList{MessageText(msg::ConfirmationEmailNotSent, TLanguage::Azerbaijani)});
    QVERIFY(fEnv.Prompts().InputsAsked.isEmpty());
    // A copy, taken before the second OK, so the first keyword is still at hand for the comparison
    // at the end.
    const QList<TEmailScriptStandIn::TMail> mails = fEnv.Mail().Mails();
    QCOMPARE(mails.size(), 1);
    QVERIFY(!mails.first().Sent);
    QCOMPARE(mails.first().Language, QStringLiteral("L1"));
    QCOMPARE(NewUserRec.GUID, mails.first().Keyword);

    // The next OK mails the code of a new GUID.
    fEnv.Prompts().Inputs = {QStringLiteral("{code}")};
    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
    // The fields were not filled again, so acceptance also shows that the refusal left them as
    // they were.
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QCOMPARE(fEnv.Mail().Mails().size(), 2);
    QVERIFY(fEnv.Mail().Mails().last().Sent);
    QVERIFY(NewUserRec.GUID != mails.first().Keyword);
}

void TestFormRegisterUser::cancelEndsWithoutMail()
{
    auto form = ShowForm();
    // The form is valid, so nothing but the Cancel button keeps the mail from being sent.
    FillValid(*form);
    QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Rejected));
    QVERIFY(fEnv.Mail().Mails().isEmpty());
}

// Covers both ends of the chain: Up in the first field stays there, and Enter or Down in the last
// one goes to OK. Qt has separate codes for the main Return key and the keypad's Enter, so both
// appear.
void TestFormRegisterUser::keyboardMoves_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    QTest::newRow("Enter from surname") << "EditSurname" << int(Qt::Key_Return) << "EditName";
    QTest::newRow("Down from surname") << "EditSurname" << int(Qt::Key_Down) << "EditName";
    QTest::newRow("Up from surname stays") << "EditSurname" << int(Qt::Key_Up) << "EditSurname";
    QTest::newRow("Up from name") << "EditName" << int(Qt::Key_Up) << "EditSurname";
    QTest::newRow("Enter from telephone") << "EditTel" << int(Qt::Key_Return) << "EditEmail";
    QTest::newRow("Down from login") << "EditLogin" << int(Qt::Key_Down) << "EditPassword";
    QTest::newRow("Up from confirmation") << "EditConfirm" << int(Qt::Key_Up) << "EditPassword";
    QTest::newRow("keypad Enter from confirmation")
        << "EditConfirm" << int(Qt::Key_Enter) << "ButtonOk";
    QTest::newRow("Down from confirmation") << "EditConfirm" << int(Qt::Key_Down) << "ButtonOk";
}

void TestFormRegisterUser::keyboardMoves()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    auto form = ShowForm();
    // A valid form makes the check for mails meaningful: if Enter also pressed the dialog's
    // default button, the registration would go through and a mail would be recorded.
    FillValid(*form);
    Widget(*form, from)->setFocus();
    QTest::keyClick(Widget(*form, from), Qt::Key(key));
    QCOMPARE(form->focusWidget(), Widget(*form, to));
    // The key only moved the focus: nothing was submitted.
    QVERIFY(form->isVisible());
    QVERIFY(fEnv.Mail().Mails().isEmpty());
}

// Each eye button is paired with the field it reveals and the one it must leave masked, which
// catches buttons wired to the wrong field.
void TestFormRegisterUser::eyeButtonsShowWhileHeld_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("hidden");
    QTest::newRow("password") << "SpeedButtonShowPassword"
                              << "EditPassword"
                              << "EditConfirm";
    QTest::newRow("confirmation") << "SpeedButtonShowConfirmPassword"
                                  << "EditConfirm"
                                  << "EditPassword";
}

void TestFormRegisterUser::eyeButtonsShowWhileHeld()
{
    QFETCH(QString, button);
    QFETCH(QString, shown);
    QFETCH(QString, hidden);
    auto form = ShowForm();
    QWidget* eye = Widget(*form, button);
    QCOMPARE(Edit(*form, shown)->echoMode(), QLineEdit::Password);
    // Press and release are sent separately, since a complete click would show just the final,
    // masked state.
    QTest::mousePress(eye, Qt::LeftButton);
    QCOMPARE(Edit(*form, shown)->echoMode(), QLineEdit::Normal);
    QCOMPARE(Edit(*form, hidden)->echoMode(), QLineEdit::Password);
    QTest::mouseRelease(eye, Qt::LeftButton);
    QCOMPARE(Edit(*form, shown)->echoMode(), QLineEdit::Password);
}

// The values follow distinct characters x length x 100 div 1024. "abcdef" gives 6 x 6 x 100 = 3600
// and so 3; with a blank at both ends it is 7 x 8 x 100 = 5600 and so 5, because blanks count.
// Thirty-two different characters give exactly 100.
void TestFormRegisterUser::gaugeFollowsPassword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("gauge");
    QTest::newRow("four equal characters") << QStringLiteral("aaaa") << 0;
    QTest::newRow("six different") << QStringLiteral("abcdef") << 3;
    QTest::newRow("six different between blanks") << QStringLiteral(" abcdef ") << 5;
    QTest::newRow("thirty-two different")
        << QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEF") << 100;
}

void TestFormRegisterUser::gaugeFollowsPassword()
{
    QFETCH(QString, typed);
    QFETCH(int, gauge);
    auto form = ShowForm();
    QCOMPARE(form->GaugeDifficult->value(), 0);
    // Typed key by key, so the gauge has to follow the user's input and not just a text set by the
    // program.
    QTest::keyClicks(form->EditPassword, typed);
    QCOMPARE(form->GaugeDifficult->value(), gauge);
    form->EditPassword->clear();
    QCOMPARE(form->GaugeDifficult->value(), 0);
}

void TestFormRegisterUser::captionsInChosenLanguage()
{
    // Must come before ShowForm(), which translates the form in the language current at that time.
    SetLanguageIndex(int(TLanguage::Russian));
    auto form = ShowForm();
    // Pairs the text shown with its row in the message table. The login is marked as important and
    // the telephone as not, which agrees with the rules tested above.
    const std::pair<QString, int> captions[] = {
        {form->windowTitle(), msg::RegisterNewUser},
        {form->LabelSurname->text(), msg::Surname},
        {form->LabelEmail->text(), msg::Email},
        {form->LabelConfirm->text(), msg::Confirm},
        {form->LabelComplexity->text(), msg::Complexity},
        {form->LabelLoginImportant->text(), msg::Important},
        {form->LabelTelImportant->text(), msg::NotImportant},
        {form->ButtonOk->text(), msg::Ok},
        {form->ButtonCancel->text(), msg::Cancel},
    };
    // The language is named in the lookup, so the expected text does not depend on the current
    // setting.
    for (const auto& [caption, row] : captions)
        QCOMPARE(caption, MessageText(row, TLanguage::Russian));
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestFormRegisterUser)
#include "tst_formregisteruser.moc"
