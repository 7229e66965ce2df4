// The options window against the MariaDB fixture's server: which account
// changes reach the server after which confirmation and server answer, the
// new password at sign-in, refused e-mail addresses, the language applied in
// every case, the remembered page, the telephone keys, the feedback links and
// the change-password window's rules.

#include "DataModule.h"
#include "DialogDriver.h"
#include "DialogTestEnvironment.h"
#include "MessageTable.h"
#include "PasswordHash.h"
#include "RecordingLauncher.h"
#include "ShellLauncher.h"
#include "TranslateWindow.h"
#include "UserSettings.h"
#include "account/ChangePasswordDialog.h"
#include "account/ConfirmDialog.h"
#include "account/OptionsDialog.h"
#include "start/RegisterUserDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The plain text behind m_oldHash, which each test account starts with, so this is also the right
// answer in the confirmation window.
const QString OldPassword = QStringLiteral("Old-pass-11");
// The blank at the end is deliberate: if a step trimmed the password, the sign-in check and the
// "confirmation without the blank" row would fail.
const QString NewPassword = QStringLiteral("New-pass-22 ");
const QString OldTel = QStringLiteral("+994 50 111 22 33");
const QString NewTel = QStringLiteral("+994 55 444 55 66");
// Must match what the fixture keeps in row 5 of params: linksOpen expects it there, and SiteRow
// writes it back after changing that row.
const QString Site = QStringLiteral("https://tessarin.example/");
const QString VideoChannel = QStringLiteral("https://video.example/tessarin");
const QString MessengerWebClient = QStringLiteral("https://web.whatsapp.com/");

// How answerConfirmation treats the window that asks for the current password.
enum class Confirmation
{
    Right,
    WrongThenCancel,
    Cancel
};

// Bits, so that one int column can hold any combination: Email | Tel | Password is 7, and
// accountChanges picks each part out with &.
enum Change
{
    Email = 1,
    Tel = 2,
    Password = 4
};

} // namespace

// QTest::addColumn and QFETCH need the enum known to the meta-type system. The macro has to stand
// at global scope, hence outside the unnamed namespace.
Q_DECLARE_METATYPE(Confirmation)

class TestOptionsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with its _data slot by name and runs it once for each row, with init
    // before and cleanup after every row.
    void accountChanges_data();
    void accountChanges();
    void samePasswordChangesNothing();
    void emailChecks_data();
    void emailChecks();
    void restoresAndRemembersPage_data();
    void restoresAndRemembersPage();
    void telephoneKeys_data();
    void telephoneKeys();
    void linksOpen_data();
    void linksOpen();
    void serverLinksOpenOnlyWebPages_data();
    void serverLinksOpenOnlyWebPages();
    void unreachableServerOpensWithoutLinks();
    void changePasswordRules_data();
    void changePasswordRules();

private:
    // The caller owns the window. Destroying it is part of what is tested, since that is when the
    // shown page is stored.
    std::unique_ptr<OptionsDialog> showOptions();
    // Chooses password through the change-password window.
    void choosePassword(OptionsDialog& form, const QString& password);
    // Answers the confirmation window once it shows; asked tells whether it did.
    void answerConfirmation(OptionsDialog& form, Confirmation answer, bool& asked);
    // The server refuses every change of the account's row until cleanup.
    void refuseAccountUpdates();
    QString storedField(const char* column);

    // Declared first, so it is built before the other members and destroyed after them.
    DialogTestEnvironment m_env;
    // Takes the place of the real launcher, so a click on a link leaves an entry in a list and
    // starts nothing.
    RecordingLauncher m_launcher;
    QString m_oldHash;
    QString m_login;
    qint64 m_userId = 0;
    // The account as the program holds it in memory. The options window works on it, so tests
    // compare it with the stored row after OK.
    ClientUser m_account;
    // Stands in for the main window: a window of a translated class.
    std::unique_ptr<RegisterUserDialog> m_mainForm;
    // Names of the triggers made by refuseAccountUpdates, which cleanup drops.
    QStringList m_triggers;
};

// A failure here makes Qt Test skip all test functions, so an unusable environment is reported
// once and not by every row.
void TestOptionsDialog::initTestCase()
{
    if (!m_env.problem().isEmpty())
        QFAIL(qPrintable(m_env.problem()));
    // Hashing is slow on purpose: every account of this test starts with the same hash.
    m_oldHash = hashPassword(OldPassword);
}

// Gives each row an account of its own under a unique login. The order matters: the e-mail and
// telephone are written first and the account is read afterwards, so m_account starts equal to the
// row on the server.
void TestOptionsDialog::init()
{
    m_env.reset();
    m_login = TestDatabase::uniqueName(QStringLiteral("options_"));
    m_userId = m_env.db().addClient(m_login, 0, m_oldHash);
    m_env.db().exec(QStringLiteral("update TQ_Clients set Email = :e, Tel = :t where ID = :id"),
                    {{QStringLiteral(":e"), m_login + QStringLiteral("@example.org")},
                     {QStringLiteral(":t"), OldTel},
                     {QStringLiteral(":id"), m_userId}});
    m_account = dataModule->getClientUserForId(m_userId);
    m_mainForm = std::make_unique<RegisterUserDialog>();
    translateWindow(*m_mainForm);
    setShellLauncher(&m_launcher);
    // The launcher lives as long as the test object, so links opened by an earlier row have to be
    // dropped here.
    m_launcher.opened.clear();
}

// Runs after a failed row too, so neither a refusing trigger nor the recording launcher is left
// for the next one.
void TestOptionsDialog::cleanup()
{
    // as_const keeps the range loop from detaching the implicitly shared list.
    for (const QString& trigger : std::as_const(m_triggers))
        m_env.db().exec(QStringLiteral("drop trigger if exists %1").arg(trigger));
    m_triggers.clear();
    setShellLauncher(nullptr);
    m_mainForm.reset();
    // accountChanges leaves Russian selected, so the index is put back to 0.
    setLanguageIndex(0);
}

// Opens the window on m_account and m_mainForm, so what OK changes can be read from these two
// afterwards. Settings and server rows that a test wants shown must be written before this call.
std::unique_ptr<OptionsDialog> TestOptionsDialog::showOptions()
{
    auto form = std::make_unique<OptionsDialog>(m_account, m_userId, *m_mainForm);
    translateWindow(*form);
    form->show();
    return form;
}

// The handler is set up before the click that opens the window; set up later, it would come too
// late to fill it in. Both edits get the same text, so only the strength rule could still refuse
// the password.
void TestOptionsDialog::choosePassword(OptionsDialog& form, const QString& password)
{
    whenDialogShows<ChangePasswordDialog>(&form, [password](ChangePasswordDialog& change) {
        change.editPassword->setText(password);
        change.editConfirmPassword->setText(password);
        QTest::mouseClick(change.buttonOk, Qt::LeftButton);
    });
    QTest::mouseClick(form.buttonChangePassword, Qt::LeftButton);
}

// Call this before the click on OK. The zero timer fires in the next event loop to run, which is
// the confirmation window's own loop while the click is still waiting. If no such window opens,
// asked stays false. The lambda holds asked by reference, so that variable must live as long as
// the timer can fire; form is the timer's context, so destroying it cancels the timer.
void TestOptionsDialog::answerConfirmation(OptionsDialog& form, Confirmation answer, bool& asked)
{
    asked = false;
    QTimer::singleShot(0, &form, [answer, &asked] {
        // Without a modal window the pointer is null, and the cast turns any other kind of window
        // into null as well.
        auto* confirm = dynamic_cast<ConfirmDialog*>(QApplication::activeModalWidget());
        if (!confirm)
            return;
        asked = true;
        // Read before any text or click can move the focus. This and the next result are only
        // stored here, because a failing QVERIFY would return at once and leave the modal window
        // open with nobody to close it.
        const bool passwordFocused = confirm->focusWidget() == confirm->editPassword;
        // Starts as true because only the wrong-password case measures it; the other two answers
        // must pass the check below.
        bool stayedAfterWrongPassword = true;
        switch (answer) {
        case Confirmation::Right:
            confirm->editPassword->setText(OldPassword);
            QTest::mouseClick(confirm->buttonOk, Qt::LeftButton);
            break;
        case Confirmation::WrongThenCancel:
            // The password with a blank more is another password.
            confirm->editPassword->setText(OldPassword + QLatin1Char(' '));
            QTest::mouseClick(confirm->buttonOk, Qt::LeftButton);
            // Has to be read between the two clicks, as Cancel closes the window in any case.
            stayedAfterWrongPassword = confirm->isVisible();
            QTest::mouseClick(confirm->buttonCancel, Qt::LeftButton);
            break;
        case Confirmation::Cancel:
            QTest::mouseClick(confirm->buttonCancel, Qt::LeftButton);
            break;
        }
        // Whatever went wrong above, the window must not stay.
        if (confirm->isVisible())
            confirm->reject();
        // Inside the lambda a failure marks the test as failed but returns from the lambda only;
        // the calling test goes on.
        QVERIFY(passwordFocused);
        QVERIFY(stayedAfterWrongPassword);
    });
}

// Makes the server answer an update of this one account with an error, while other rows stay
// writable. Call it after the test has prepared the row, since from then on its own updates would
// fail too.
void TestOptionsDialog::refuseAccountUpdates()
{
    const QString name = TestDatabase::uniqueName(QStringLiteral("refuse_"));
    // Name and id are put into the text because a create trigger statement takes no bound values.
    m_env.db().exec(QStringLiteral("create trigger %1 before update on TQ_Clients for each row "
                                   "if OLD.ID = %2 then signal sqlstate '45000' "
                                   "set message_text = 'account locked by the test'; end if")
                        .arg(name)
                        .arg(m_userId));
    m_triggers << name;
}

// Reads the row from the server and not from m_account, so the two can be checked against each
// other. A NULL column comes back as an empty string. The column name goes into the SQL text as it
// is, so pass fixed names only.
QString TestOptionsDialog::storedField(const char* column)
{
    return m_env.db()
        .scalar(
            QStringLiteral("select %1 from TQ_Clients where ID = :id").arg(QLatin1String(column)),
            {{QStringLiteral(":id"), m_userId}})
        .toString();
}

// Builds 17 rows: one without a change, and four for each of the other change sets, namely the
// three confirmations with an accepting server plus the right password with a refusing one.
void TestOptionsDialog::accountChanges_data()
{
    QTest::addColumn<int>("changes");
    QTest::addColumn<Confirmation>("confirmation");
    QTest::addColumn<bool>("serverAccepts");

    const std::pair<const char*, int> changes[] = {
        {"nothing", 0},
        {"e-mail", Email},
        {"telephone", Tel},
        {"password", Password},
        {"all three", Email | Tel | Password},
    };
    const std::pair<const char*, Confirmation> confirmations[] = {
        {"confirmed", Confirmation::Right},
        {"wrong password, then cancelled", Confirmation::WrongThenCancel},
        {"cancelled", Confirmation::Cancel},
    };
    for (const auto& [changeName, change] : changes) {
        for (const auto& [confirmationName, confirmation] : confirmations) {
            for (const bool accepts : {true, false}) {
                // The server's answer matters only for what is sent, and
                // without a change nothing is asked: one row is enough.
                const bool sent = change != 0 && confirmation == Confirmation::Right;
                if ((!accepts && !sent) || (change == 0 && confirmation != Confirmation::Right))
                    continue;
                // addRow formats the name like printf, for example "e-mail, confirmed, server
                // refuses".
                QTest::addRow("%s, %s, server %s", changeName, confirmationName,
                              accepts ? "accepts" : "refuses")
                    << change << confirmation << accepts;
            }
        }
    }
}

void TestOptionsDialog::accountChanges()
{
    QFETCH(int, changes);
    QFETCH(Confirmation, confirmation);
    QFETCH(bool, serverAccepts);

    // Old values are copied before the window opens, because OK may write new ones into m_account.
    const QString oldEmail = m_account.email;
    const QString oldHash = m_account.pass;
    // Unique, so the address cannot be turned down as already registered.
    const QString newEmail =
        TestDatabase::uniqueName(QStringLiteral("new")) + QStringLiteral("@example.org");
    auto form = showOptions();
    if (changes & Email)
        form->editEmail->setText(newEmail);
    if (changes & Tel)
        form->editTel->setText(NewTel);
    if (changes & Password) {
        choosePassword(*form, NewPassword);
        // Choosing a password sends nothing yet.
        QCOMPARE(storedField("Pass"), oldHash);
    }
    // The trigger comes last in the preparation, so the update sent by OK is the one that meets
    // it.
    if (!serverAccepts)
        refuseAccountUpdates();
    form->comboBoxExLanguage->setCurrentIndex(int(Language::Russian));

    bool asked = false;
    answerConfirmation(*form, confirmation, asked);
    QTest::mouseClick(form->buttonOk, Qt::LeftButton);

    // Any change brings up the confirmation, whatever the answer or the server's reaction will be.
    QCOMPARE(asked, changes != 0);
    // The window closes as accepted even when the confirmation was cancelled or the server refused
    // the update.
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QVERIFY(!form->isVisible());
    // Only a wrong password gives a message; a refusing server adds none. English is named because
    // the message appeared before this same OK switched the language to Russian.
    const QStringList expectedMessages =
        confirmation == Confirmation::WrongThenCancel && changes != 0
            ? QStringList{messageText(msg::IncorrectPassword, Language::English)}
            : QStringList{};
    QCOMPARE(m_env.prompts().messages, expectedMessages);

    // Both are needed for a change to arrive. Each field is then checked on the server and in
    // memory, and a field that was not edited must keep its old value.
    const bool applied = confirmation == Confirmation::Right && serverAccepts;
    const bool emailApplied = applied && (changes & Email);
    const bool telApplied = applied && (changes & Tel);
    const bool passwordApplied = applied && (changes & Password);
    QCOMPARE(storedField("Email"), emailApplied ? newEmail : oldEmail);
    QCOMPARE(m_account.email, emailApplied ? newEmail : oldEmail);
    QCOMPARE(storedField("Tel"), telApplied ? NewTel : OldTel);
    QCOMPARE(m_account.tel, telApplied ? NewTel : OldTel);
    // Compares two truths, so it fails both when a new hash is missing and when one was stored
    // without permission. Whether the hash fits the new password is left to the sign-in below.
    QCOMPARE(storedField("Pass") == oldHash, !passwordApplied);
    QCOMPARE(m_account.pass, storedField("Pass"));
    if (passwordApplied) {
        // The lookup gives the account's id for a matching password and -1 otherwise, so the new
        // password must work and the old one must have stopped working.
        QCOMPARE(dataModule->isExistsUserWithGivenPassword(m_login, NewPassword), m_userId);
        QCOMPARE(dataModule->isExistsUserWithGivenPassword(m_login, OldPassword), qint64(-1));
    }

    // The language is applied whatever happened to the account.
    QCOMPARE(languageIndex(), int(Language::Russian));
    QCOMPARE(userSettings->languageIndex(), int(Language::Russian));
    QCOMPARE(m_mainForm->windowTitle(), messageText(msg::RegisterNewUser, Language::Russian));
}

// Choosing the password the account already has counts as no change, so OK must close the window
// without asking.
void TestOptionsDialog::samePasswordChangesNothing()
{
    const QString oldHash = m_account.pass;
    auto form = showOptions();
    choosePassword(*form, OldPassword);
    bool asked = false;
    // Scheduled although no question is expected: should one appear, it is answered and the test
    // fails at the check instead of hanging.
    answerConfirmation(*form, Confirmation::Right, asked);
    QTest::mouseClick(form->buttonOk, Qt::LeftButton);

    QVERIFY(!asked);
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QCOMPARE(storedField("Pass"), oldHash);
}

// The two bracketed values are placeholders, since the other account's address is made anew for
// each row. Accepted text is stored exactly as typed, so "  " arrives as two blanks. The
// upper-case row shows that the check for registered addresses respects letter case.
void TestOptionsDialog::emailChecks_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<int>("message"); // -1: accepted

    QTest::newRow("cleared") << QString() << -1;
    QTest::newRow("blanks only") << QStringLiteral("  ") << -1;
    QTest::newRow("refused by the syntax check")
        << QStringLiteral("jane@ex.c") << msg::InvalidEmail;
    QTest::newRow("blank at the end") << QStringLiteral("jane@example.org ") << msg::InvalidEmail;
    QTest::newRow("another account's") << QStringLiteral("{taken}") << msg::EmailAlreadyRegistered;
    QTest::newRow("another account's in other letter case") << QStringLiteral("{TAKEN}") << -1;
}

void TestOptionsDialog::emailChecks()
{
    QFETCH(QString, email);
    QFETCH(int, message);

    const QString taken =
        TestDatabase::uniqueName(QStringLiteral("taken")) + QStringLiteral("@example.org");
    m_env.db().exec(
        QStringLiteral("insert into TQ_Clients(Login, Pass, Email) values (:l, '', :e)"),
        {{QStringLiteral(":l"), TestDatabase::uniqueName(QStringLiteral("other_"))},
         {QStringLiteral(":e"), taken}});
    // replace respects letter case, so each placeholder is met by its own line and other addresses
    // pass unchanged.
    email.replace(QStringLiteral("{taken}"), taken);
    email.replace(QStringLiteral("{TAKEN}"), taken.toUpper());
    const QString oldEmail = m_account.email;

    auto form = showOptions();
    // Starts on the language page, so a refusal has to bring the feedback page forward by itself.
    form->optionsTree->setCurrentItem(form->optionsTree->topLevelItem(0));
    form->editEmail->setText(email);
    // A valid new number goes along with the address, to show that a refused address holds back
    // the telephone as well.
    form->editTel->setText(NewTel);
    form->comboBoxExLanguage->setCurrentIndex(int(Language::Turkish));
    bool asked = false;
    answerConfirmation(*form, Confirmation::Right, asked);
    QTest::mouseClick(form->buttonOk, Qt::LeftButton);
    // The confirmation is asked for refused addresses too.
    QVERIFY(asked);

    if (message < 0) {
        QVERIFY(m_env.prompts().messages.isEmpty());
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(storedField("Email"), email);
        QCOMPARE(storedField("Tel"), NewTel);
        return;
    }
    // Refused: nothing is sent, the language waits for a later OK, and the
    // window stays with the address focused on its page.
    QCOMPARE(m_env.prompts().messages, QStringList{messageText(message)});
    QCOMPARE(m_env.prompts().messageKinds,
             QList<Prompts::MessageKind>{Prompts::MessageKind::Error});
    QVERIFY(form->isVisible());
    QCOMPARE(form->cardPanel->currentWidget(), form->cardFeedback);
    QCOMPARE(form->focusWidget(), form->editEmail);
    QCOMPARE(storedField("Email"), oldEmail);
    QCOMPARE(storedField("Tel"), OldTel);
    QCOMPARE(languageIndex(), int(Language::English));
}

// There are two pages, 0 and 1. A stored 7 opens page 0, and the setting is corrected to 0 on
// opening, before the user picks anything.
void TestOptionsDialog::restoresAndRemembersPage_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shownPage");
    QTest::addColumn<int>("storedOnOpening");

    QTest::newRow("language page") << 0 << 0 << 0;
    QTest::newRow("feedback page") << 1 << 1 << 1;
    QTest::newRow("beyond the pages") << 7 << 0 << 0;
}

void TestOptionsDialog::restoresAndRemembersPage()
{
    QFETCH(int, stored);
    QFETCH(int, shownPage);
    QFETCH(int, storedOnOpening);

    // Must come before the window is made, because the stored page is taken up on opening.
    userSettings->setOptionsIndex(stored);
    auto form = showOptions();
    QCOMPARE(form->optionsTree->topLevelItemCount(), 2);
    QCOMPARE(form->optionsTree->topLevelItem(0)->text(0), messageText(msg::Language));
    QCOMPARE(form->optionsTree->topLevelItem(1)->text(0), messageText(msg::Feedback));
    QCOMPARE(form->cardPanel->currentIndex(), shownPage);
    QCOMPARE(userSettings->optionsIndex(), storedOnOpening);

    // The page shown last is remembered when the window goes.
    form->optionsTree->setCurrentItem(form->optionsTree->topLevelItem(1 - shownPage));
    QCOMPARE(form->cardPanel->currentIndex(), 1 - shownPage);
    // Destroys the window, which is what writes the setting; the check has to follow it.
    form.reset();
    QCOMPARE(userSettings->optionsIndex(), 1 - shownPage);
}

// Every row starts from "1234" with the cursor at the end, so an allowed character appears as a
// fifth one and a refused key leaves the text alone.
void TestOptionsDialog::telephoneKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("typed"); // what the edit shows afterwards

    const int none = Qt::NoModifier;
    const int keypad = Qt::KeypadModifier;
    QTest::newRow("digit") << int(Qt::Key_7) << none << "12347";
    QTest::newRow("keypad digit") << int(Qt::Key_7) << keypad << "12347";
    // The simulated click sends the digit key itself with Shift held and so types "1". The next
    // row sends the key code of the shifted symbol, which is let through as well.
    QTest::newRow("Shift with a digit key") << int(Qt::Key_1) << int(Qt::ShiftModifier) << "12341";
    QTest::newRow("digit key's shifted symbol")
        << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << "1234!";
    QTest::newRow("plus") << int(Qt::Key_Plus) << none << "1234+";
    QTest::newRow("keypad minus") << int(Qt::Key_Minus) << keypad << "1234-";
    QTest::newRow("space") << int(Qt::Key_Space) << none << "1234 ";
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << "123";
    QTest::newRow("home, then a digit") << int(Qt::Key_Home) << none << "91234";
    QTest::newRow("letter") << int(Qt::Key_A) << none << "1234";
    QTest::newRow("letter with Shift") << int(Qt::Key_A) << int(Qt::ShiftModifier) << "1234";
    QTest::newRow("keypad star") << int(Qt::Key_Asterisk) << keypad << "1234";
    QTest::newRow("full stop") << int(Qt::Key_Period) << none << "1234";
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << "1234";
}

void TestOptionsDialog::telephoneKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, typed);

    auto form = showOptions();
    // The telephone edit lies on the feedback page, and a widget on a hidden page cannot take the
    // focus.
    form->optionsTree->setCurrentItem(form->optionsTree->topLevelItem(1));
    form->editTel->setText(QStringLiteral("1234"));
    form->editTel->setFocus();
    QTest::keyClick(form->editTel, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Home changes no text, so a 9 is typed after it: "91234" proves that the cursor had moved to
    // the front.
    if (key == Qt::Key_Home)
        QTest::keyClick(form->editTel, Qt::Key_9);
    QCOMPARE(form->editTel->text(), typed);
    // No key of the edit ends the window.
    QVERIFY(form->isVisible());
}

// Widgets are given by name because no window exists yet when the rows are built; linksOpen finds
// the label for the name.
void TestOptionsDialog::linksOpen_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("opened");

    QTest::newRow("site text") << "labelSite" << Site;
    QTest::newRow("site picture") << "imageSite" << Site;
    QTest::newRow("video text") << "labelYoutube" << VideoChannel;
    QTest::newRow("video picture") << "imageYoutube" << VideoChannel;
    QTest::newRow("messenger number") << "labelWhatsapp" << MessengerWebClient;
    QTest::newRow("messenger picture") << "imageWhatsapp" << MessengerWebClient;
    QTest::newRow("contact heading") << "labelYouInformation" << MessengerWebClient;
}

void TestOptionsDialog::linksOpen()
{
    QFETCH(QString, widget);
    QFETCH(QString, opened);

    auto form = showOptions();
    form->optionsTree->setCurrentItem(form->optionsTree->topLevelItem(1));
    // The site label shows its own address, while the other two show a caption and a number that
    // differ from the page they open.
    QCOMPARE(form->labelSite->text(), Site);
    QCOMPARE(form->labelYoutube->text(), QStringLiteral("vorvel space"));
    QCOMPARE(form->labelWhatsapp->text(), QStringLiteral("+994 00 000 00 00"));
    const std::pair<const char*, QLabel*> widgets[] = {
        {"labelSite", form->labelSite},
        {"imageSite", form->imageSite},
        {"labelYoutube", form->labelYoutube},
        {"imageYoutube", form->imageYoutube},
        {"labelWhatsapp", form->labelWhatsapp},
        {"imageWhatsapp", form->imageWhatsapp},
        {"labelYouInformation", form->labelYouInformation},
    };
    for (const auto& [name, label] : widgets) {
        if (widget == QLatin1String(name))
            QTest::mouseClick(label, Qt::LeftButton);
    }
    // Expects exactly one entry, so a second launch fails too, and so does a widget name that
    // matches no label. The recorder puts a bar after the link.
    QCOMPARE(m_launcher.opened, QStringList{opened + QLatin1Char('|')});
}

void TestOptionsDialog::serverLinksOpenOnlyWebPages_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");

    // An executable file is started by the desktop launcher, and a local
    // address opens the file with whatever handles its type.
    QTest::newRow("program") << QCoreApplication::applicationFilePath() << false;
    QTest::newRow("local file address") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("host without a scheme") << QStringLiteral("tessarin.example") << true;
    QTest::newRow("web page over http") << QStringLiteral("http://tessarin.example/") << true;
}

// The site link is the server's parameter row: whoever can change the row
// must not choose what runs on the organiser's computer.
void TestOptionsDialog::serverLinksOpenOnlyWebPages()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);

    // Writes the usual site back in its destructor, so the row is restored even when a failing
    // check returns early. Other tests compare the label with Site.
    struct SiteRow
    {
        TestDatabase& db;
        void set(const QString& value)
        {
            db.exec(QStringLiteral("update params set strparam = :s where id = 5"),
                    {{QStringLiteral(":s"), value}});
        }
        ~SiteRow() { set(Site); }
    } site{m_env.db()};
    // Has to happen before the window opens, since the link is read then.
    site.set(link);
    auto form = showOptions();
    form->optionsTree->setCurrentItem(form->optionsTree->topLevelItem(1));
    // The label shows the server's text even when a click on it will open nothing.
    QCOMPARE(form->labelSite->text(), link);
    QTest::mouseClick(form->labelSite, Qt::LeftButton);
    // A link that opens is passed on unchanged, also without a scheme; one that is refused leaves
    // no entry.
    QCOMPARE(m_launcher.opened, opened ? QStringList{link + QLatin1Char('|')} : QStringList());
}

void TestOptionsDialog::unreachableServerOpensWithoutLinks()
{
    m_env.db().installBrokenSettings(1); // nothing listens on port 1
    auto form = showOptions();
    // The working settings return before the first check, because a failing check leaves the
    // function and would hand the broken ones to the next test.
    m_env.db().installSettings();

    QCOMPARE(m_env.prompts().messages, QStringList{messageText(msg::UnableToConnectToServer)});
    QVERIFY(form->isVisible());
    QCOMPARE(form->labelSite->text(), QString());
    // The account's values are there all the same.
    QCOMPARE(form->editEmail->text(), m_account.email);
    QCOMPARE(form->editTel->text(), OldTel);
}

// For 30 times "a" this gives 1 x 30 x 100 = 3000, divided by 1024 is 2, which is refused;
// "abcdef" gives 6 x 6 x 100 = 3600 and so 3, which passes. NewPassword reaches 10, so its rows
// can fail on the confirmation alone.
void TestOptionsDialog::changePasswordRules_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<int>("message"); // -1: accepted
    QTest::addColumn<QString>("focus");

    // Strength: distinct characters x length x 100 div 1024 must exceed 2.
    QTest::newRow("strength 2") << QString(30, QLatin1Char('a')) << QString(30, QLatin1Char('a'))
                                << msg::PasswordComplexityTooLow << "editPassword";
    QTest::newRow("strength 3") << QStringLiteral("abcdef") << QStringLiteral("abcdef") << -1
                                << QString();
    QTest::newRow("confirmation differs")
        << NewPassword << QStringLiteral("New-pass-23 ") << msg::ConfirmationPasswordDiffers
        << "editConfirmPassword";
    QTest::newRow("confirmation without the blank")
        << NewPassword << NewPassword.trimmed() << msg::ConfirmationPasswordDiffers
        << "editConfirmPassword";
    QTest::newRow("blanks kept") << NewPassword << NewPassword << -1 << QString();
}

void TestOptionsDialog::changePasswordRules()
{
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(int, message);
    QFETCH(QString, focus);

    ChangePasswordDialog form;
    form.show();
    QCOMPARE(form.focusWidget(), form.editPassword);
    QCOMPARE(form.gaugeDifficult->value(), 0);
    // Typed key by key, so the gauge has to follow the edit as a user would see it.
    QTest::keyClicks(form.editPassword, password);
    QCOMPARE(form.gaugeDifficult->value(), TessarinUtils::getStrenthOfPassword(password));
    // Enter moves on to the confirmation, then to OK, without submitting.
    QTest::keyClick(form.editPassword, Qt::Key_Return);
    QCOMPARE(form.focusWidget(), form.editConfirmPassword);
    QTest::keyClicks(form.editConfirmPassword, confirmation);
    QTest::keyClick(form.editConfirmPassword, Qt::Key_Return);
    QCOMPARE(form.focusWidget(), form.buttonOk);
    // The rules are applied by OK and not while moving between the edits, so even a bad password
    // gives no message up to here.
    QVERIFY(m_env.prompts().messages.isEmpty());

    QTest::mouseClick(form.buttonOk, Qt::LeftButton);
    if (message < 0) {
        QVERIFY(m_env.prompts().messages.isEmpty());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // The edit still holds the password with its blanks after the window has closed.
        QCOMPARE(form.editPassword->text(), password);
        return;
    }
    QCOMPARE(m_env.prompts().messages, QStringList{messageText(message)});
    QVERIFY(form.isVisible());
    // The cast gives the expression the type QWidget*, which QCOMPARE needs because it compares
    // two values of the same type.
    QWidget* expected = focus == QLatin1String("editPassword")
                            ? static_cast<QWidget*>(form.editPassword)
                            : form.editConfirmPassword;
    QCOMPARE(form.focusWidget(), expected);
}

// Makes a main function with a QApplication, which the widgets need. The moc output is included
// after it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestOptionsDialog)
#include "tst_optionsdialog.moc"
