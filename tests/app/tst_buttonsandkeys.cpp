// What a new organiser relies on without reading anything: every button
// that shows only a picture names its action in a tool tip in the chosen
// language (a walk over every window), and the File menu answers the
// desktop's usual keys.
#include "ExportPickers.h"
#include "MessageTable.h"
#include "PaymentDialog.h"
#include "QuestionBaseStore.h"
#include "QuestionTypeInfoDialog.h"
#include "ReportWindow.h"
#include "SignedInWindow.h"
#include "TicketCountDialog.h"
#include "TicketsWindow.h"
#include "TranslateWindow.h"
#include "UserSettings.h"
#include "WalletWindow.h"
#include "account/ChangePasswordDialog.h"
#include "account/ConfirmDialog.h"
#include "account/OptionsDialog.h"
#include "designer/ColorPicker.h"
#include "designer/ExamPropertyDialog.h"
#include "designer/ItemPanels.h"
#include "designer/NewExamProjectDialog.h"
#include "designer/ScreenCapture.h"
#include "groups/GroupDialog.h"
#include "groups/GroupsCard.h"
#include "groups/StudentDialog.h"
#include "mainwindow/AboutBox.h"
#include "mainwindow/MainWindow.h"
#include "manager/ExamManagerCard.h"
#include "manager/ParticipantsPanel.h"
#include "questionbase/MakeExamDialog.h"
#include "questionbase/NewQuestionBaseDialog.h"
#include "questionbase/QuestionBaseLoginDialog.h"
#include "start/LoginDialog.h"
#include "start/RegisterUserDialog.h"
#include "widgets/WidgetParts.h"

#include "ExamTree.h"
#include "UploadExam.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Indexed by language number, so the order must be that of setLanguageIndex() and there must be an
// entry for each number below MessageLanguageCount.
const char* const LanguageNames[] = {"English", "Azerbaijani", "Russian", "Turkish"};

// Whether text is a row of the message table in the language, its
// placeholders filled with anything.
bool isMessageOf(const QString& text, Language language)
{
    for (int row = 0; row < MessageRowCount; ++row) {
        const QString pattern = messageText(row, language);
        // An empty row would equal an empty text; skipping it means that an empty text is never
        // taken for a message.
        if (pattern.isEmpty())
            continue;
        if (pattern == text)
            return true;
        // Without a percent sign the exact comparison above has already decided, and no expression
        // needs to be built.
        if (!pattern.contains(QLatin1Char('%')))
            continue;
        // Static, so it is compiled once for all rows. Only these three forms count as
        // placeholders; any other percent sign stays part of the wording.
        static const QRegularExpression placeholders(QStringLiteral("%s|%d|%\\.2f"));
        QStringList parts = pattern.split(placeholders);
        // Brackets and dots in the wording must match as themselves. The row "speed (%d fps)"
        // splits into "speed (" and " fps)"; joined again it accepts "speed (57 fps)" but not
        // "speed ( fps)", since each placeholder needs at least one character. A value with a line
        // break in it does not match either.
        for (QString& part : parts)
            part = QRegularExpression::escape(part);
        const QRegularExpression filled(QLatin1Char('^') + parts.join(QLatin1String(".+")) +
                                        QLatin1Char('$'));
        if (filled.match(text).hasMatch())
            return true;
    }
    return false;
}

// The buttons of a window that show no text; buttons hidden on purpose
// (the parts of Qt's own widgets that appear only when needed) are left out.
QList<QAbstractButton*> pictureButtons(QWidget& window)
{
    QList<QAbstractButton*> found;
    // The search goes through all levels of children, so buttons inside nested panels and cards
    // are found too.
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        // Check boxes and radio buttons are also QAbstractButton and are left out here.
        const bool kind = qobject_cast<QToolButton*>(button) || qobject_cast<QPushButton*>(button);
        // isHidden() is false for the children of a window that has not been shown yet, whereas
        // isVisible() would leave out all of them. A caption of nothing but spaces counts as no
        // text.
        if (kind && !button->isHidden() && button->text().trimmed().isEmpty())
            found << button;
    }
    return found;
}

// Names a button for a failure message by its nearest named ancestor and itself, such as
// "toolBar/(unnamed)". Ancestors without a name are passed over, and with none named the button's
// own part stands alone.
QString describe(const QAbstractButton& button)
{
    QString path =
        button.objectName().isEmpty() ? QStringLiteral("(unnamed)") : button.objectName();
    for (const QObject* parent = button.parent(); parent; parent = parent->parent())
        if (!parent->objectName().isEmpty())
            return parent->objectName() + QLatin1Char('/') + path;
    return path;
}

} // namespace

// Checks tool tips, translated texts and shortcuts on real windows. The server and its account are
// prepared once, while Qt Test runs init() and cleanup() around each data row, so every row starts
// with a main window of its own and may change its language or project freely.
class TestButtonsAndKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pictureButtonsSayWhatTheyDo_data();
    void pictureButtonsSayWhatTheyDo();
    void textsFollowTheLanguage_data();
    void textsFollowTheLanguage();
    void ticketCountTitleFits_data();
    void ticketCountTitleFits();
    void fileMenuCarriesTheUsualKeys();
    void standardKeysOrFallback_data();
    void standardKeysOrFallback();
    void ctrlSSavesAChangedProject();
    void ctrlShiftSSavesAs();

private:
    // The window named, in the current language.
    std::unique_ptr<QWidget> makeWindow(const QString& name);
    // The tips and captions of buttons that once kept their English texts,
    // in the current language, each with what it belongs to.
    QList<std::pair<QString, QString>> onceEnglishTexts();
    // Saves a small project as exam.tqproj in the test's folder and opens it in the main window,
    // which is left shown and active.
    void openProject();

    SignedInWindow m_env;
    std::unique_ptr<MainWindow> m_window;
    // The project and the question base are kept here because MakeExamDialog is given references
    // to them while makeWindow() returns the dialog alone. They have to outlive it, and cleanup()
    // drops them after the test has destroyed its dialog.
    std::unique_ptr<ExamProject> m_project;
    std::unique_ptr<QuestionBase> m_base;
};

void TestButtonsAndKeys::initTestCase()
{
    const QString problem = m_env.prepare();
    // A skip in initTestCase() skips every test of the program, so a machine without the services
    // reports a skip with its reason and no failures.
    if (!problem.isEmpty())
        QSKIP(qPrintable(problem));
}

void TestButtonsAndKeys::init()
{
    // Runs before create(), so that settings opened for the new window come from the new folder
    // and its questions go to the new prompts.
    m_env.reset();
    m_window = m_env.create();
}

void TestButtonsAndKeys::cleanup()
{
    // The window goes first, while the prompts and the replaced sign-in are still installed.
    m_window.reset();
    m_base.reset();
    m_project.reset();
    m_env.release();
    setLanguageIndex(0);
}

// Builds the window for a name used in the data rows. A name without a branch gives null, which
// pictureButtonsSayWhatTheyDo() reports as a failure. The main window has no branch, because
// init() has already made it.
std::unique_ptr<QWidget> TestButtonsAndKeys::makeWindow(const QString& name)
{
    const qint64 userId = m_env.userId();
    std::unique_ptr<QWidget> window;
    if (name == QLatin1String("item panels")) {
        // The panels of exam properties and of a folder's files.
        window = std::make_unique<QWidget>();
        // Empty icons are enough, as the walk looks at captions and tool tips and not at the
        // pictures.
        const QList<QIcon> images{QIcon(), QIcon(), QIcon(), QIcon()};
        auto* column = new QVBoxLayout(window.get());
        // The column is the window's layout, so adding a panel makes it a child of the window: it
        // is found by the button search and deleted with the window.
        column->addWidget(new ItemPanel(QStringLiteral("property"), false, images));
        column->addWidget(new ItemPanel(QStringLiteral("file.pdf"), true, images));
    } else if (name == QLatin1String("make exam")) {
        const QString path = m_env.filePath(QStringLiteral("Library.tqqbf"));
        m_base = std::make_unique<QuestionBase>(
            path, std::make_unique<QuestionBaseStore>(path, QString(), QString(), 4096, 4194304));
        m_project = std::make_unique<ExamProject>(true);
        window = std::make_unique<MakeExamDialog>(*m_project, *m_base, *m_base->baseFileSystem);
    } else if (name == QLatin1String("login")) {
        // Static, so that the variable handed to the dialog still exists after this function has
        // returned the dialog.
        static qint64 signedIn = 0;
        window = std::make_unique<LoginDialog>(signedIn);
    } else if (name == QLatin1String("register user")) {
        window = std::make_unique<RegisterUserDialog>();
    } else if (name == QLatin1String("new exam project")) {
        window = std::make_unique<NewExamProjectDialog>();
    } else if (name == QLatin1String("exam property")) {
        window = std::make_unique<ExamPropertyDialog>();
    } else if (name == QLatin1String("group")) {
        window = std::make_unique<GroupDialog>(userId);
    } else if (name == QLatin1String("student")) {
        window = std::make_unique<StudentDialog>(userId, [](qint64) {});
    } else if (name == QLatin1String("new question base")) {
        window = std::make_unique<NewQuestionBaseDialog>();
    } else if (name == QLatin1String("question base login")) {
        window = std::make_unique<QuestionBaseLoginDialog>();
    } else if (name == QLatin1String("options")) {
        // This dialog and "confirm" take data from the main window, so they can be made only
        // between init() and cleanup().
        window = std::make_unique<OptionsDialog>(m_window->clientUser, userId, *m_window);
    } else if (name == QLatin1String("change password")) {
        window = std::make_unique<ChangePasswordDialog>();
    } else if (name == QLatin1String("confirm")) {
        window = std::make_unique<ConfirmDialog>(m_window->clientUser.login, userId);
    } else if (name == QLatin1String("about")) {
        window = std::make_unique<AboutBox>(QStringLiteral("ABOUT"), msg::AboutTitle);
    } else if (name == QLatin1String("report")) {
        window = std::make_unique<ReportWindow>();
    } else if (name == QLatin1String("tickets")) {
        window = std::make_unique<TicketsWindow>(userId, UploadExam());
    } else if (name == QLatin1String("ticket count")) {
        window = std::make_unique<TicketCountDialog>();
    } else if (name == QLatin1String("image width")) {
        window = std::make_unique<ImageWidthDialog>();
    } else if (name == QLatin1String("image quality")) {
        window = std::make_unique<ImageQualityDialog>();
    } else if (name == QLatin1String("export naming")) {
        window = std::make_unique<ExportNamingDialog>();
    } else if (name == QLatin1String("question type info")) {
        window = std::make_unique<QuestionTypeInfoDialog>();
    } else if (name == QLatin1String("wallet")) {
        window = std::make_unique<WalletWindow>();
    } else if (name == QLatin1String("payment")) {
        window = std::make_unique<PaymentDialog>(userId);
    } else if (name == QLatin1String("screen capture")) {
        window = std::make_unique<ScreenCapture>();
    } else if (name == QLatin1String("colour")) {
        window = std::make_unique<ColorDialog>();
    }
    // The texts are set once the window is complete and in the language current at this moment, so
    // a caller chooses the language before calling makeWindow().
    if (window)
        translateWindow(*window);
    return window;
}

void TestButtonsAndKeys::pictureButtonsSayWhatTheyDo_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("language");
    // Each name but the first must have its branch in makeWindow(). With four languages the 26
    // names give 104 rows, titled like "login, Russian".
    const QStringList windows{"main window",
                              "item panels",
                              "make exam",
                              "login",
                              "register user",
                              "new exam project",
                              "exam property",
                              "group",
                              "student",
                              "new question base",
                              "question base login",
                              "options",
                              "change password",
                              "confirm",
                              "about",
                              "report",
                              "tickets",
                              "ticket count",
                              "image width",
                              "image quality",
                              "export naming",
                              "question type info",
                              "wallet",
                              "payment",
                              "screen capture",
                              "colour"};
    for (const QString& window : windows)
        for (int language = 0; language < MessageLanguageCount; ++language)
            QTest::addRow("%s, %s", qPrintable(window), LanguageNames[language])
                << window << language;
}

void TestButtonsAndKeys::pictureButtonsSayWhatTheyDo()
{
    QFETCH(QString, window);
    QFETCH(int, language);
    // Set before any window is made or translated. The main window was built in English by init(),
    // so it is translated again below.
    setLanguageIndex(language);
    std::unique_ptr<QWidget> made;
    // Only points at the window to search; a dialog stays owned by made until the test ends.
    QWidget* shown = m_window.get();
    if (window == QLatin1String("main window")) {
        // Every card of the main window exists from its creation on.
        translateWindow(*m_window);
    } else {
        made = makeWindow(window);
        QVERIFY2(made, qPrintable(window));
        shown = made.get();
    }
    // A window without picture buttons passes with nothing to check. The first button that fails
    // ends the row, and the message names it.
    for (QAbstractButton* button : pictureButtons(*shown)) {
        const QString tip = button->toolTip();
        QVERIFY2(!tip.isEmpty(), qPrintable(describe(*button)));
        // A tip must also be worded in this row's language, so one left in another language fails
        // although it is not empty. The language number serves directly as the Language value.
        QVERIFY2(isMessageOf(tip, static_cast<Language>(language)),
                 qPrintable(describe(*button) + QStringLiteral(": ") + tip));
    }
}

// Collects the texts in a fixed order, so that the lists of two calls can be compared entry by
// entry. The first of each pair is only a label, but textsFollowTheLanguage() also reads from it
// whether the text must be longer than one word.
QList<std::pair<QString, QString>> TestButtonsAndKeys::onceEnglishTexts()
{
    // The same main window serves both calls of a test, so it has to be translated anew each time;
    // the login and payment windows are made afresh.
    translateWindow(*m_window);
    QList<std::pair<QString, QString>> texts;
    const ExamManagerCard& manager = *m_window->cardExamManager;
    // QAction returns its caption when no tip was set, so a missing tip shows up here as the
    // caption. If that is a single word, the check for a space refuses it.
    for (const QAction* action :
         {manager.actionAddExamToUpload, manager.actionRemoveExamFromUpload,
          manager.actionReplaceUploadExam, manager.actionRefreshUploadExams, manager.actionTickets})
        texts.append({action->objectName(), action->toolTip()});
    // The cast is unchecked and relies on cardGroups being a GroupsCard.
    const auto& groups = static_cast<const GroupsCard&>(*m_window->cardGroups);
    for (const QAction* action :
         {groups.actionAddGroup, groups.actionEditGroup, groups.actionRefreshGroups,
          groups.actionDeleteGroup, groups.actionAddStudent, groups.actionEditStudent,
          groups.actionDeleteStudent})
        texts.append({action->objectName(), action->toolTip()});
    const ParticipantsPanel& participants = *manager.panelExaminers;
    for (const QPushButton* button :
         {participants.buttonRefreshExaminers, participants.buttonAcceptSelectionExaminers,
          participants.buttonDeclineSelectionExaminers}) {
        // Caption and tip become two entries. The ending " tip" marks the one that must say more
        // than a single word.
        texts.append({button->objectName(), button->text()});
        texts.append({button->objectName() + QStringLiteral(" tip"), button->toolTip()});
    }
    const std::unique_ptr<QWidget> login = makeWindow(QStringLiteral("login"));
    // This label and the payment ones neither start with "action" nor end with " tip", so single
    // words are accepted for them. The texts are copied into the list and outlive the two windows,
    // which are destroyed on return.
    texts.append({QStringLiteral("password recovery"),
                  static_cast<LoginDialog&>(*login).speedButtonRecoverPassword->toolTip()});
    const std::unique_ptr<QWidget> payment = makeWindow(QStringLiteral("payment"));
    const PaymentDialog& form = static_cast<PaymentDialog&>(*payment);
    for (const QAbstractButton* button : {form.buttonOk, form.buttonCancel})
        texts.append({QStringLiteral("payment button"), button->text()});
    for (const QLabel* label : {form.labelCurrency, form.labelPayment})
        texts.append({QStringLiteral("payment label"), label->text()});
    return texts;
}

void TestButtonsAndKeys::textsFollowTheLanguage_data()
{
    QTest::addColumn<int>("language");
    for (int language = 0; language < MessageLanguageCount; ++language)
        QTest::newRow(LanguageNames[language]) << language;
}

// Each says what it does in the chosen language, as the table words it.
void TestButtonsAndKeys::textsFollowTheLanguage()
{
    QFETCH(int, language);
    // The login window takes the language stored for the next start.
    const auto inLanguage = [this](int index) {
        // Both settings are needed: the stored one for the login window, the current one for
        // everything else that is translated.
        userSettings->setLanguageIndex(index);
        setLanguageIndex(index);
        return onceEnglishTexts();
    };
    // A failing check returns from the test at once; the guard puts the stored language back to
    // English on that path too.
    const auto storedEnglish = qScopeGuard([] { userSettings->setLanguageIndex(0); });
    // The English texts are the measure for the others. In the English row both lists are English,
    // and the comparison between them is left out below.
    const QList<std::pair<QString, QString>> english = inLanguage(0);
    const QList<std::pair<QString, QString>> shown = inLanguage(language);
    // Equal lengths make the index into the English list valid in the loop.
    QCOMPARE(shown.size(), english.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const auto& [what, text] = shown[i];
        QVERIFY2(isMessageOf(text, static_cast<Language>(language)),
                 qPrintable(what + QStringLiteral(": ") + text));
        // A table row worded alike in English and in this language would pass the check above;
        // this one refuses it.
        if (language != 0)
            QVERIFY2(text != english[i].second, qPrintable(what + QStringLiteral(": ") + text));
        // A tip says what the button does: more than the single word of a
        // caption.
        if (what.startsWith(QLatin1String("action")) || what.endsWith(QLatin1String(" tip")))
            QVERIFY2(text.contains(QLatin1Char(' ')),
                     qPrintable(what + QStringLiteral(": ") + text));
    }
}

void TestButtonsAndKeys::ticketCountTitleFits_data()
{
    // The title is measured in every language, since its length differs with the translation.
    textsFollowTheLanguage_data();
}

// A title bar shows its caption beside the window's icon and three buttons
// (about 120 pixels): the dialog is wide enough for both.
void TestButtonsAndKeys::ticketCountTitleFits()
{
    QFETCH(int, language);
    setLanguageIndex(language);
    const std::unique_ptr<QWidget> dialog = makeWindow(QStringLiteral("ticket count"));
    // Measured only once exposed, so that the width is the one the dialog really gets on the
    // screen.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QString title = dialog->windowTitle();
    // An empty or wrongly worded title could pass the width check without meaning anything, so the
    // wording is settled first.
    QCOMPARE(title, messageText(msg::NumberOfTickets));
    // The title's width is measured in the dialog's own font. A title 200 pixels wide, for
    // example, asks for a dialog of at least 320.
    const int needed = dialog->fontMetrics().horizontalAdvance(title) + 120;
    QVERIFY2(dialog->width() >= needed,
             qPrintable(QStringLiteral("%1 < %2").arg(dialog->width()).arg(needed)));
}

void TestButtonsAndKeys::fileMenuCarriesTheUsualKeys()
{
    // Pairs each action with the standard key it must answer. The keys themselves are not written
    // down, because Qt gives different ones on different desktops.
    const std::pair<QAction*, QKeySequence::StandardKey> keys[] = {
        {m_window->actionNewProject, QKeySequence::New},
        {m_window->actionOpen, QKeySequence::Open},
        {m_window->actionSave, QKeySequence::Save},
        {m_window->actionCloseProject, QKeySequence::Close},
        {m_window->actionExit, QKeySequence::Quit},
    };
    // The whole lists are compared, in order: an action must carry all the keys the desktop gives,
    // not just the first. Where the desktop gives none, the action must have none either.
    for (const auto& [action, key] : keys)
        QCOMPARE(action->shortcuts(), QKeySequence::keyBindings(key));
    // shortcut() is the first key of the list. It is fixed here because
    // ctrlSSavesAChangedProject() presses exactly this one.
    QCOMPARE(m_window->actionSave->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    // Save As has a key on every desktop, shown in the menu.
    QCOMPARE(m_window->actionSaveAs->shortcuts(),
             standardKeysOr(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    // Holds even where Qt knows no Save As key for the desktop, since the fallback then takes its
    // place.
    QVERIFY(!m_window->actionSaveAs->shortcut().isEmpty());
}

void TestButtonsAndKeys::standardKeysOrFallback_data()
{
    // The key travels as an int and is turned back into a StandardKey in the test.
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<QKeySequence>>("expected");
    const QKeySequence fallback(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    // Where the desktop has keys of its own, they must come back unaltered, without the fallback
    // added to them.
    QTest::newRow("the desktop's key")
        << int(QKeySequence::Copy) << QKeySequence::keyBindings(QKeySequence::Copy);
    // UnknownKey has no bindings, so this row reaches the fallback on every desktop.
    QTest::newRow("no key on the desktop")
        << int(QKeySequence::UnknownKey) << QList<QKeySequence>{fallback};
}

void TestButtonsAndKeys::standardKeysOrFallback()
{
    QFETCH(int, key);
    QFETCH(QList<QKeySequence>, expected);
    // Copy with no keys on a desktop would make its row expect an empty list, the very case in
    // which the fallback is due; the row fails here with a clear cause instead.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(standardKeysOr(QKeySequence::StandardKey(key),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
             expected);
}

void TestButtonsAndKeys::openProject()
{
    const QString path = m_env.filePath(QStringLiteral("exam.tqproj"));
    {
        // Lives in a block of its own, so this project is gone before the window reads the file
        // and makes another from it.
        ExamProject project(true);
        project.setName(QStringLiteral("Exam"));
        project.addNew<ExamContainer>()->setName(QStringLiteral("Subject"));
        project.saveToFile(path);
    }
    m_window->show();
    m_window->activateWindow();
    // Qt hands a key press to a menu shortcut only in the active window, so the key tests must
    // wait for this.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->openFile(path);
    // The tests go on to work with currentProject, so opening the file must have set it.
    QVERIFY(currentProject);
}

void TestButtonsAndKeys::ctrlShiftSSavesAs()
{
    openProject();
    QTest::keyClick(m_window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // The dialog must open exactly once and start at a name made from the project's name "Exam",
    // in the test's folder; the file that was opened is "exam.tqproj" with a small letter.
    QCOMPARE(m_env.prompts().fileDialogStarts,
             QStringList{m_env.filePath(QStringLiteral("Exam.tqproj"))});
}

void TestButtonsAndKeys::ctrlSSavesAChangedProject()
{
    const QString path = m_env.filePath(QStringLiteral("exam.tqproj"));
    openProject();
    // With the file gone, its return is proof of a save, with no need to compare contents or
    // times.
    QVERIFY(QFile::remove(path));

    // Unchanged, the key writes nothing; changed, it saves.
    QTest::keyClick(m_window.get(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!QFileInfo::exists(path));
    // The flag is set by hand in place of an edit, because it alone should decide whether the key
    // saves.
    currentProject->changed = true;
    QTest::keyClick(m_window.get(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(QFileInfo::exists(path));
    // Saving must clear the flag as well; otherwise the next press would write the file again with
    // nothing changed.
    QVERIFY(!currentProject->changed);
}

QTEST_MAIN(TestButtonsAndKeys)
#include "tst_buttonsandkeys.moc"
