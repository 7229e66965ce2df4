// The main window against the test server: creation with the login
// cancelled or accepted, the version check, the modes and their cards,
// closing with a changed project and requests handed over by another start,
// also while the login dialog is up.
#include "AppCursors.h"
#include "DataModule.h"
#include "DrawingSurface.h"
#include "InstanceLock.h"
#include "MessageTable.h"
#include "ProgressWindow.h"
#include "Prompts.h"
#include "RecordingLauncher.h"
#include "ServiceEnv.h"
#include "SettingsFile.h"
#include "ShellLauncher.h"
#include "TestDatabase.h"
#include "UserSettings.h"
#include "designer/DesignerCard.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/RecentFileList.h"
#include "mainwindow/StartCard.h"
#include "manager/ExamManagerCard.h"
#include "questionbase/QuestionBaseCard.h"
#include "start/InstanceChannel.h"
#include "start/SignIn.h"
#include "widgets/CursorImages.h"
#include "widgets/ModeCard.h"
#include "widgets/TessarinApplication.h"

#include "ExamTree.h"

#include <QAction>
#include <QLabel>
#include <QLocalSocket>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Stands in for a card whose data cannot be loaded. failedRefreshRestoresCursorAndKeepsCard puts
// it in the place of cardGroups.
class FailingCard : public ModeCard
{
public:
    using ModeCard::ModeCard;
    void refresh() override
    {
        // Noted before the throw, because the override cursor is gone again by the time the test
        // can look.
        cursorDuringRefresh = QGuiApplication::overrideCursor() != nullptr;
        throw Exception(QStringLiteral("refresh failed"));
    }
    bool cursorDuringRefresh = false;
};

class ThrowingObject : public QObject
{
public:
    // Throws for any event it gets, so sending it one is enough to bring an exception to the
    // application's event delivery.
    bool event(QEvent*) override { throw Exception(QStringLiteral("thrown in an event")); }
};

const QString OwnCaption = QStringLiteral("Tessarin 1.0");

// Records every title a window takes, in order.
class TitleRecorder : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends this event after the title has been set, so windowTitle() already returns the
        // new one. The cast holds because the filter is installed on a MainWindow.
        if (event->type() == QEvent::WindowTitleChange)
            titles << static_cast<QWidget*>(watched)->windowTitle();
        // False lets the window handle the event as usual; the recorder does no more than watch.
        return false;
    }
    QStringList titles;
};

// Sends one request to this process's own instance socket, as another start
// would, letting events run until the reply comes; the reply, or -1.
qint32 sendToOwnInstance(quint32 code, const QString& path)
{
    QLocalSocket socket;
    // The socket's name carries the process id, so this reaches the server inside this very
    // process and no other running instance.
    socket.connectToServer(QStringLiteral("%1/instance-%2.sock")
                               .arg(InstanceLock::runtimeFolder())
                               .arg(QCoreApplication::applicationPid()));
    if (!socket.waitForConnected())
        return -1;
    // Created before the request is written, so a reply signal cannot slip by unseen.
    QSignalSpy replied(&socket, &QLocalSocket::readyRead);
    socket.write(InstanceChannel::encodeFrame(code, path));
    // The reply is four bytes and might come in parts. The wait runs the event loop, which the
    // server in this same thread needs to answer; when it times out the function returns -1, which
    // is not among the replies the tests expect.
    while (socket.bytesAvailable() < 4) {
        if (!replied.wait())
            return -1;
    }
    return qFromLittleEndian<qint32>(socket.read(4).constData());
}

} // namespace

// A window is made by createWindow, which installs a sign-in hook that the MainWindow constructor
// calls in place of the login dialog. The tests then drive the window directly and read the
// scripted prompts and the recorded launches. Project, language, surfaces and settings are globals
// shared with the window, so init and cleanup put back what would carry over from test to test.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cancelledLoginStoresLanguageAndEndsAfterOneShowing();
    void acceptedLoginShowsAccountAndTranslates();
    void versionCheck_data();
    void versionCheck();
    void missingUpdaterIsSaid();
    void modesShowTheirCards_data();
    void modesShowTheirCards();
    void failedRefreshRestoresCursorAndKeepsCard();
    void modeActionsWithoutProjectOrBase();
    void startButtonsStayCentred();
    void closingWithChangedProject_data();
    void closingWithChangedProject();
    void handedOverRequests_data();
    void handedOverRequests();
    void recentProjectsMenu();
    void handOversDuringLoginOpenAfterTheFirstShowing();
    void handOversDuringATransferOpenAfterIt_data();
    void handOversDuringATransferOpenAfterIt();
    void exceptionsAtTheEventLoopAreShown();
    void titlesAreTheWindowsOwn();
    void ownCursors_data();
    void ownCursors();

private:
    std::unique_ptr<MainWindow> createWindow(SignInHook login);
    // A stand-in updater where the window looks for the real one; the file
    // it writes when it is started.
    QString placeStandInUpdater();
    std::unique_ptr<MainWindow> createSignedInWindow();

    std::unique_ptr<TestDatabase> m_db;
    // Replaced by init, which also removes the folder of the test before it. It holds the
    // settings, the runtime folder and the project files of one test.
    std::unique_ptr<QTemporaryDir> m_temp;
    ScriptedPrompts m_prompts;
    // Declared after m_prompts, to which it refers, so it is also destroyed before it.
    std::unique_ptr<PromptsGuard> m_promptsGuard;
    RecordingLauncher m_launcher;
    QString m_login;
    // The account added in initTestCase. The sign-in hooks copy it to the window as if its owner
    // had signed in.
    qint64 m_userId = 0;
};

void TestMainWindow::initTestCase()
{
    // Skipping in initTestCase skips the whole test class.
    if (!TessarinUtils::internetAccess())
        QSKIP("the window's creation stops without a network interface");
    m_db = std::make_unique<TestDatabase>();
    if (!m_db->problem().isEmpty())
        QFAIL(qPrintable(m_db->problem()));
    // The window reads the settings file beside the program.
    const QString lkc = QCoreApplication::applicationDirPath() + QStringLiteral("/tessarin.lkc");
    // QFile::copy does not overwrite, so a file left by an earlier run has to go first.
    QFile::remove(lkc);
    QVERIFY(QFile::copy(
        readServiceEnv(QStringLiteral("mariadb")).value(QStringLiteral("MARIADB_LKC")), lkc));
    m_login = TestDatabase::uniqueName(QStringLiteral("mainwin"));
    m_userId = m_db->addClient(m_login);
    // A published version above ours, whatever other tests publish.
    m_db->exec(QStringLiteral("insert ignore into TQ_versions(`version`) values (:v)"),
               {{QStringLiteral(":v"), (7u << 16) + 3u}});
}

void TestMainWindow::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    // The path counts for QSettings objects made afterwards, so it is set before a test or a
    // window creates its UserSettings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_temp->filePath("config"));
    QDir().mkdir(m_temp->filePath("runtime"));
    // A runtime folder is meant to be open to its owner alone.
    QFile::setPermissions(m_temp->filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_temp->filePath("runtime")));
    m_prompts = ScriptedPrompts();
    // The scripted prompts are emptied before the guard puts them in use, so that no answer or
    // message of an earlier test remains.
    m_promptsGuard = std::make_unique<PromptsGuard>(m_prompts);
    m_launcher.opened.clear();
    setShellLauncher(&m_launcher);
    // The language is global, and some tests change it through the window or the hook.
    setLanguageIndex(0);
}

void TestMainWindow::cleanup()
{
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/TessarinUpdater"));
    // The hooks capture locals of their test by reference and must not be called after it has
    // ended.
    setLoginDialog({});
    setShellLauncher(nullptr);
    m_promptsGuard.reset();
}

std::unique_ptr<MainWindow> TestMainWindow::createWindow(SignInHook login)
{
    // The hook has to be in place before the construction, since the constructor itself runs the
    // sign-in.
    setLoginDialog(std::move(login));
    return std::make_unique<MainWindow>();
}

std::unique_ptr<MainWindow> TestMainWindow::createSignedInWindow()
{
    return createWindow([this](MainWindow& form) {
        // Accepting is not enough: the window learns from userId whose account to load. The second
        // value of the outcome is the language index to store.
        form.userId = m_userId;
        return SignInOutcome{true, 0};
    });
}

void TestMainWindow::cancelledLoginStoresLanguageAndEndsAfterOneShowing()
{
    // Differs from the 0 set by init, so the hook can tell that the window has taken over the
    // stored language before the login.
    UserSettings().setLanguageIndex(1);
    QStringList seenAtLogin;
    // The request to end comes while the window is being constructed, so the spy must exist
    // earlier.
    QSignalSpy ends(TessarinApplication::current(), &TessarinApplication::terminateRequested);

    auto form = createWindow([&](MainWindow& form) {
        // Everything the dialog relies on exists; the window is not yet translated.
        if (settingsFile && settingsFile->params.containsKey(QStringLiteral("SQL_Server")))
            seenAtLogin << QStringLiteral("settings");
        if (mainSurface && headerSurface && footerSurface)
            seenAtLogin << QStringLiteral("surfaces");
        if (userSettings && languageIndex() == 1)
            seenAtLogin << QStringLiteral("registry");
        if (dataModule)
            seenAtLogin << QStringLiteral("data module");
        if (form.menuFile->title().isEmpty())
            seenAtLogin << QStringLiteral("untranslated");
        // Cancelled, but with language 3 chosen. The choice is stored all the same, as the check
        // of languageIndex() below shows.
        return SignInOutcome{false, 3};
    });

    // Compares order as well as content, though the order is that of the checks in the hook. A
    // missing entry means that something the dialog needs was not ready.
    QCOMPARE(seenAtLogin,
             (QStringList{"settings", "surfaces", "registry", "data module", "untranslated"}));
    QCOMPARE(ends.count(), 1);
    QCOMPARE(UserSettings().languageIndex(), 3);
    QVERIFY(m_prompts.questionsAsked.isEmpty());

    // The end takes effect when the loop would start: the window shows once,
    // with its version check, and Run returns without a loop.
    TessarinApplication::current()->run(*form);
    QCOMPARE(form->windowTitle(), OwnCaption);
    // Asked at the first showing and not during creation, where the list was still empty. With no
    // Yes scripted, nothing is launched.
    QCOMPARE(m_prompts.questionsAsked, QStringList{messageText(msg::NewVersionAvailable)});
    QVERIFY(m_launcher.opened.isEmpty());
}

void TestMainWindow::acceptedLoginShowsAccountAndTranslates()
{
    QSignalSpy ends(TessarinApplication::current(), &TessarinApplication::terminateRequested);
    auto form = createWindow([this](MainWindow& form) {
        form.userId = m_userId;
        setLanguageIndex(2); // chosen in the dialog
        return SignInOutcome{true, 2};
    });
    QCOMPARE(ends.count(), 0);
    // The window was given the id alone, so the login must have been read from the database.
    QCOMPARE(form->clientUser.login, m_login);
    QCOMPARE(UserSettings().languageIndex(), 2);
    QCOMPARE(form->statusPanelUser->text(),
             formatText(QString::fromUtf8(MessageTable[msg::UserStatus].text[2]), {m_login}));
    QCOMPARE(form->menuFile->title(), QString::fromUtf8(MessageTable[msg::MenuFile].text[2]));
    QCOMPARE(form->buttonGroupStart->button(0)->text(),
             QString::fromUtf8(MessageTable[msg::StartNewExamProject].text[2]));
    // This title keeps its English text in language 2, unlike the File menu checked above.
    QCOMPARE(form->menuAbout->title(), QStringLiteral("&About"));

    form->show();
    QCOMPARE(form->windowTitle(), OwnCaption);
    QCOMPARE(form->cardPanel->currentWidget(), form->cardStart);
    QCOMPARE(form->mode(), Mode::Start);
    QVERIFY(form->buttonGroupStart->isVisible());
}

void TestMainWindow::versionCheck_data()
{
    QTest::addColumn<quint32>("server");
    QTest::addColumn<quint32>("own");
    QTest::addColumn<bool>("asked");

    QTest::newRow("nothing published") << 0u << 0x00010000u << false;
    QTest::newRow("equal") << 0x00010002u << 0x00010002u << false;
    QTest::newRow("one minor newer") << 0x00010003u << 0x00010002u << true;
    // An own version that cannot be read counts as the highest number, so even 0xFFFFFFFE is not
    // newer and no question is asked.
    QTest::newRow("own version unreadable") << 0xFFFFFFFEu << 0xFFFFFFFFu << false;
    // As signed numbers 0x80000000 would be negative and thus older than 0x7FFFFFFF; compared
    // unsigned it is newer by one.
    QTest::newRow("compared unsigned") << 0x80000000u << 0x7FFFFFFFu << true;
}

void TestMainWindow::versionCheck()
{
    QFETCH(quint32, server);
    QFETCH(quint32, own);
    QFETCH(bool, asked);
    const QString started = placeStandInUpdater();

    for (const auto answer : {Prompts::Answer::No, Prompts::Answer::Yes}) {
        // A new window for each answer, because Yes closes it.
        auto form = createSignedInWindow();
        form->show();
        // Showing the window has already asked about the published version; clearing leaves the
        // question of the call below to be counted.
        m_prompts.questionsAsked.clear();
        m_prompts.answers = {answer};

        form->checkVersion(server, own);

        QCOMPARE(m_prompts.questionsAsked.size(), asked ? 1 : 0);
        const bool updating = asked && answer == Prompts::Answer::Yes;
        if (updating) {
            // Started as a program, without arguments.
            QTRY_VERIFY(QFileInfo::exists(started));
            QFile record(started);
            QVERIFY(record.open(QIODevice::ReadOnly));
            // The script writes one line for "started" and one for each argument, so an argument
            // passed to the updater would show up here.
            QCOMPARE(record.readAll(), QByteArray("started\n"));
            // Removed so that a later window cannot mistake this record for its own.
            QVERIFY(QFile::remove(started));
        } else {
            QVERIFY(!QFileInfo::exists(started));
        }
        // The updater is started as a process of its own and does not go through the shell
        // launcher.
        QVERIFY(m_launcher.opened.isEmpty());
        QVERIFY(m_prompts.messages.isEmpty());
        QCOMPARE(form->isVisible(), !updating);
    }
}

// Without an updater beside the program the organiser is told so, and the
// program stays open.
void TestMainWindow::missingUpdaterIsSaid()
{
    auto form = createSignedInWindow();
    form->show();
    // Set after show(), whose own version question would otherwise use up the answer.
    m_prompts.answers = {Prompts::Answer::Yes};

    form->checkVersion(0x00010003u, 0x00010002u);

    const QString updater = QCoreApplication::applicationDirPath() + "/TessarinUpdater";
    QCOMPARE(m_prompts.messages,
             QStringList{messageText(msg::UpdaterNotStarted, {QDir::toNativeSeparators(updater)})});
    QVERIFY(form->isVisible());
    QVERIFY(m_launcher.opened.isEmpty());
}

QString TestMainWindow::placeStandInUpdater()
{
    const QString started = m_temp->filePath(QStringLiteral("updater-started"));
    // The started script inherits the environment and finds here where to write its record.
    qputenv("TESSARIN_TEST_UPDATER_RECORD", QFile::encodeName(started));
    QFile script(QCoreApplication::applicationDirPath() + QStringLiteral("/TessarinUpdater"));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // The record is written under another name and then moved, so once the test sees the file, its
    // content is complete.
    script.write("#!/bin/sh\n"
                 "# Stands in for the updater: records that it was started.\n"
                 "printf '%s\\n' started \"$@\" > \"$TESSARIN_TEST_UPDATER_RECORD.part\"\n"
                 "mv \"$TESSARIN_TEST_UPDATER_RECORD.part\" \"$TESSARIN_TEST_UPDATER_RECORD\"\n");
    // The file must be closed before it is run: its text has to be on disk, and Linux refuses to
    // execute a file that is open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return started;
}

void TestMainWindow::modesShowTheirCards_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("card");
    QTest::addColumn<bool>("databaseMode");

    QTest::newRow("start") << int(Mode::Start) << "start" << false;
    QTest::newRow("designer") << int(Mode::Designer) << "designer" << false;
    QTest::newRow("question bases") << int(Mode::QuestionBases) << "bases" << true;
    QTest::newRow("groups") << int(Mode::Groups) << "groups" << false;
    QTest::newRow("exam manager") << int(Mode::ExamManager) << "exams" << false;
}

void TestMainWindow::modesShowTheirCards()
{
    QFETCH(int, mode);
    QFETCH(QString, card);
    QFETCH(bool, databaseMode);

    auto form = createSignedInWindow();
    form->show();
    // The rows name the cards by text because no window exists yet when the data function runs.
    const QHash<QString, QWidget*> cards = {{"start", form->cardStart},
                                            {"designer", form->cardDesigner},
                                            {"bases", form->cardQuestionBases},
                                            {"groups", form->cardGroups},
                                            {"exams", form->cardExamManager}};
    // From another mode, so that every switch really happens.
    form->setMode(Mode(mode) == Mode::QuestionBases ? Mode::Designer : Mode::QuestionBases);
    // The mode set just before has the opposite databaseMode in each row, so the surfaces must
    // really switch: from false to true for the question bases, from true to false for the others.
    form->setMode(Mode(mode));

    QCOMPARE(form->mode(), Mode(mode));
    QCOMPARE(form->cardPanel->currentWidget(), cards.value(card));
    QCOMPARE(mainSurface->questionBaseMode(), databaseMode);
    QCOMPARE(headerSurface->questionBaseMode(), databaseMode);
    QCOMPARE(footerSurface->questionBaseMode(), databaseMode);
    QCOMPARE(form->buttonGroupStart->isVisible(), Mode(mode) == Mode::Start);
    // The wait cursor set for the switch has been taken back as often as it was set.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestMainWindow::failedRefreshRestoresCursorAndKeepsCard()
{
    auto form = createSignedInWindow();
    form->show();
    auto* failing = new FailingCard(form->cardPanel);
    form->cardPanel->addWidget(failing);
    // The pointer now leads to the failing card, so switching to the groups refreshes that one.
    // The panel is its parent and deletes it with the window.
    form->cardGroups = failing;

    // trigger() calls the slot directly, so an exception that got out of it would end this test.
    // It must be caught on the way and shown as the message checked below.
    form->actionGroups->trigger();

    QVERIFY(failing->cursorDuringRefresh);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // The panel changes cards after a successful refresh, so a failure leaves the card that was
    // there.
    QCOMPARE(form->cardPanel->currentWidget(), form->cardStart);
    QCOMPARE(m_prompts.messages, QStringList{"refresh failed"});
}

void TestMainWindow::modeActionsWithoutProjectOrBase()
{
    auto form = createSignedInWindow();
    form->show();
    // Starting from another mode makes the return to Start below a real change and not the initial
    // state.
    form->setMode(Mode::Groups);

    form->actionDesigner->trigger();
    QCOMPARE(form->mode(), Mode::Start);
    QCOMPARE(form->cardPanel->currentWidget(), form->cardStart);

    form->actionQuestionBases->trigger();
    // With no base open the action reports it and leaves the mode alone, whereas the designer
    // action without a project goes back to the start card and says nothing.
    QCOMPARE(m_prompts.messages, QStringList{messageText(msg::NoCurrentQuestionBase)});
    QCOMPARE(form->mode(), Mode::Start);

    form->setIsOpenedBase(true);
    form->actionQuestionBases->trigger();
    QCOMPARE(form->mode(), Mode::QuestionBases);
}

void TestMainWindow::startButtonsStayCentred()
{
    auto form = createSignedInWindow();
    form->show();
    for (const QSize size : {QSize(1400, 900), QSize(900, 700)}) {
        form->resize(size);
        // The layout follows a resize when events run, so the positions are read after the panel
        // has taken its new width.
        QTRY_COMPARE(form->cardPanel->width(), form->centralWidget()->width());
        const QRect buttons = form->buttonGroupStart->geometry();
        // One pixel is allowed for integer rounding. A group 200 wide at x = 600 in a card 1400
        // wide has its centre at (600 + 799) / 2 = 699, while half the card is 700.
        QVERIFY(qAbs(buttons.center().x() - form->cardStart->width() / 2) <= 1);
        QVERIFY(qAbs(buttons.center().y() - form->cardPanel->height() / 2) <= 1);
    }
}

void TestMainWindow::closingWithChangedProject_data()
{
    QTest::addColumn<Prompts::Answer>("answer");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("written");

    QTest::newRow("yes saves and closes") << Prompts::Answer::Yes << "exam.tqproj" << true << true;
    QTest::newRow("no closes without saving")
        << Prompts::Answer::No << "exam.tqproj" << true << false;
    QTest::newRow("cancel keeps the window")
        << Prompts::Answer::Cancel << "exam.tqproj" << false << false;
    // The folder "missing" is not created, so writing the file fails although the answer was Yes.
    QTest::newRow("a failed save keeps the window")
        << Prompts::Answer::Yes << "missing/exam.tqproj" << false << false;
}

void TestMainWindow::closingWithChangedProject()
{
    QFETCH(Prompts::Answer, answer);
    QFETCH(QString, file);
    QFETCH(bool, closes);
    QFETCH(bool, written);

    auto form = createSignedInWindow();
    form->show();
    const QString path = m_temp->filePath(file);
    currentProject = new ExamProject(true);
    currentProject->setName(QStringLiteral("Exam"));
    currentProject->fileName = path;
    currentProject->changed = true;
    // Showing the window asked the version question; the check below wants the question about the
    // project alone.
    m_prompts.questionsAsked.clear();
    m_prompts.clearMessages();
    m_prompts.answers = {answer};

    // close() returns false when the window refuses the close event.
    QCOMPARE(form->close(), closes);

    QCOMPARE(m_prompts.questionsAsked, QStringList{messageText(msg::ProjectChangedSave)});
    QCOMPARE(form->isVisible(), !closes);
    QCOMPARE(QFile::exists(path), written);
    // The mark is cleared by a successful save and by nothing else here: after No the window
    // closes with the project still marked as changed.
    QCOMPARE(currentProject->changed, !written);
    // Only the failed save has something to report.
    QCOMPARE(m_prompts.messages.size(), answer == Prompts::Answer::Yes && !written ? 1 : 0);
    if (written) {
        // Read back into a second project, so the name must come from the file and not from
        // memory.
        ExamProject reread(false);
        QVERIFY(reread.loadFromFile(path));
        QCOMPARE(reread.name(), QStringLiteral("Exam"));
    }
}

void TestMainWindow::handedOverRequests_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint32>("result");
    QTest::addColumn<bool>("opened");

    // Code 1 asks whether a file is the open project and code 0 asks to open one. The probe
    // compares the whole path with its case, so "Open.tqproj" gives 0.
    QTest::newRow("probe of the open project") << 1u << "open.tqproj" << 1 << false;
    QTest::newRow("probe of another file") << 1u << "other.tqproj" << 0 << false;
    QTest::newRow("probe differing in case") << 1u << "Open.tqproj" << 0 << false;
    QTest::newRow("open a project") << 0u << "other.tqproj" << 1 << true;
    // The result 1 says that the request was taken, not that a project was opened: this row and
    // the one with an empty path both get 1 and leave the open project as it was.
    QTest::newRow("open an upper-case extension") << 0u << "upper.TQPROJ" << 1 << false;
    QTest::newRow("open nothing") << 0u << "" << 1 << false;
    QTest::newRow("unknown code") << 2u << "other.tqproj" << 0 << false;
}

void TestMainWindow::handedOverRequests()
{
    QFETCH(quint32, code);
    QFETCH(QString, file);
    QFETCH(qint32, result);
    QFETCH(bool, opened);

    auto form = createSignedInWindow();
    form->show();
    // Both files exist and are valid projects, so "upper.TQPROJ" stays closed because of its
    // extension and not for want of a file.
    for (const QString name : {"other.tqproj", "upper.TQPROJ"}) {
        ExamProject project(true);
        project.setName(name);
        project.saveToFile(m_temp->filePath(name));
    }
    currentProject = new ExamProject(true);
    currentProject->fileName = m_temp->filePath("open.tqproj");
    currentProject->changed = false; // a changed one would be asked about first
    // An empty name stays empty; joined to the folder it would become the path of the folder
    // itself.
    const QString path = file.isEmpty() ? file : m_temp->filePath(file);

    // Called directly, without the socket, so the result and its effects are there as soon as the
    // call returns.
    QCOMPARE(form->receiveHandOver(code, path), result);

    QCOMPARE(currentProject->fileName, opened ? path : m_temp->filePath("open.tqproj"));
    QCOMPARE(form->mode(), opened ? Mode::Designer : Mode::Start);
    if (opened)
        QCOMPARE(form->windowTitle(), OwnCaption + "   { " + path + " }");
}

// The recent projects come from the registry, take every opened project on
// top, keep an entry whose file is gone, ask before clearing and go back to
// the registry with the window.
void TestMainWindow::recentProjectsMenu()
{
    const QString gone = m_temp->filePath("gone.tqproj");
    const QString exam = m_temp->filePath("exam.tqproj");
    ExamProject(true).saveToFile(exam);
    // Stored before the window is created, which is when it reads the list.
    UserSettings().setReopenListProjects({gone});
    const auto captions = [](const QMenu* menu) {
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    };
    {
        auto form = createSignedInWindow();
        form->show();
        QMenu* menu = form->actionReopenProjects->menu();
        // The entries are numbered from 0, and a separator and "Clear" follow them. A menu without
        // entries has neither, as the next check shows.
        QCOMPARE(captions(menu), (QStringList{"0 " + gone, "-", "Clear"}));
        QCOMPARE(captions(form->actionReopenQuestionBases->menu()), QStringList());

        form->receiveHandOver(InstanceChannel::CodeOpen, exam);
        QCOMPARE(captions(menu), (QStringList{"0 " + exam, "1 " + gone, "-", "Clear"}));

        m_prompts.clearMessages();
        // Index 1 is the entry of the missing file, now that the opened project has taken place 0.
        menu->actions().at(1)->trigger();
        QCOMPARE(m_prompts.messages, QStringList{messageText(msg::ProjectNotFound)});
        QCOMPARE(form->recentProjects->paths(), (QStringList{exam, gone}));
        QCOMPARE(currentProject->fileName, exam);

        // Reopening the open, unchanged project reads it again.
        currentProject->setName(QStringLiteral("renamed in memory"));
        menu->actions().at(0)->trigger();
        // The file was saved with the name a new project gets, so finding that name again shows
        // that the renamed copy in memory was replaced.
        QCOMPARE(currentProject->name(), ExamProject(true).name());
        QCOMPARE(form->mode(), Mode::Designer);

        m_prompts.questionsAsked.clear();
        m_prompts.answers = {Prompts::Answer::No};
        form->recentProjects->clearAction()->trigger();
        QCOMPARE(m_prompts.questionsAsked, QStringList{messageText(msg::DeleteRecentList)});
        QCOMPARE(form->recentProjects->count(), 2);
        // While the window lives the store still has the old list; the new one is written when the
        // block ends and the window is destroyed.
        QCOMPARE(UserSettings().reopenListProjects(), QStringList{gone});
    }
    QCOMPARE(UserSettings().reopenListProjects(), (QStringList{exam, gone}));
}

void TestMainWindow::handOversDuringLoginOpenAfterTheFirstShowing()
{
    QStringList paths;
    for (const QString name : {"shell.tqproj", "first.tqproj", "second.tqproj"}) {
        ExamProject project(true);
        project.setName(name);
        paths << m_temp->filePath(name);
        project.saveToFile(paths.back());
    }
    TitleRecorder recorder;
    QList<qint32> replies;
    // Starts as true so that a hook that never ran would fail the check below.
    bool openedAtLogin = true;

    auto form = createWindow([&](MainWindow& form) {
        // Installed inside the hook, the earliest point at which the test can reach the window, so
        // a title set too soon would be recorded.
        form.installEventFilter(&recorder);
        // The probe answers at once; what is not open yet is not open.
        replies << sendToOwnInstance(InstanceChannel::CodeOpen, paths[1])
                << sendToOwnInstance(InstanceChannel::CodeProbe, paths[1])
                << sendToOwnInstance(InstanceChannel::CodeOpen, paths[2]);
        openedAtLogin = currentProject != nullptr;
        form.userId = m_userId;
        return SignInOutcome{true, 0};
    });
    form->setShellPath(paths[0]);

    // The requests are sent from left to right: the first file is taken (1), the probe for it
    // finds it not yet open (0), and the second file is taken (1).
    QCOMPARE(replies, (QList<qint32>{1, 0, 1}));
    QVERIFY(!openedAtLogin);
    QVERIFY(recorder.titles.isEmpty());

    // The waiting files open during this call. The path from the shell comes first, then the
    // handed-over ones in the order they arrived, each replacing the one before.
    form->show();

    QCOMPARE(recorder.titles, (QStringList{OwnCaption, OwnCaption + "   { " + paths[0] + " }",
                                           OwnCaption + "   { " + paths[1] + " }",
                                           OwnCaption + "   { " + paths[2] + " }"}));
    QCOMPARE(currentProject->fileName, paths[2]);
    QCOMPARE(form->mode(), Mode::Designer);
    QCOMPARE(m_prompts.messages, QStringList{});
}

void TestMainWindow::handOversDuringATransferOpenAfterIt_data()
{
    QTest::addColumn<bool>("followedByAnother");
    QTest::newRow("one transfer") << false;
    QTest::newRow("another transfer right after it") << true;
}

// A transfer lets events run; a file handed over meanwhile opens only once
// the transfer is over, not under the data the transfer works with, nor
// under that of a transfer which starts before events run again.
void TestMainWindow::handOversDuringATransferOpenAfterIt()
{
    QFETCH(bool, followedByAnother);
    const QString path = m_temp->filePath(QStringLiteral("during.tqproj"));
    ExamProject project(true);
    project.setName(QStringLiteral("during"));
    project.saveToFile(path);
    auto form = createSignedInWindow();
    form->show();
    const auto opened = [&path] { return currentProject && currentProject->fileName == path; };

    // While a ProgressWindow exists a transfer counts as running, so creating and destroying one
    // is all this test needs to play a transfer.
    auto transfer = std::make_unique<ProgressWindow>();
    // The reply is 1 although the file waits: the sender learns that it was taken and need not
    // stay until the transfer ends.
    QCOMPARE(sendToOwnInstance(InstanceChannel::CodeOpen, path), 1);
    QVERIFY(!opened());
    transfer.reset();
    if (followedByAnother) {
        // No events have run since the first transfer ended, so an opening put off to the event
        // loop meets this second transfer and must wait again. The 50 ms give it the chance to
        // come too early.
        transfer = std::make_unique<ProgressWindow>();
        QTest::qWait(50);
        QVERIFY(!opened());
        transfer.reset();
    }
    // The opening may need the event loop after the transfer has ended, so the check is repeated
    // while events run.
    QTRY_VERIFY(opened());
    QCOMPARE(form->windowTitle(), OwnCaption + "   { " + path + " }");
}

void TestMainWindow::exceptionsAtTheEventLoopAreShown()
{
    ThrowingObject target;
    QEvent event(QEvent::User);
    // sendEvent passes through the application's notify, which catches the exception and returns
    // false as for an event nobody handled.
    QVERIFY(!QCoreApplication::sendEvent(&target, &event));
    QCOMPARE(m_prompts.messages, QStringList{"thrown in an event"});
    // The default handler reports a failure: an error box.
    QCOMPARE(m_prompts.messageKinds, QList<Prompts::MessageKind>{Prompts::MessageKind::Error});
}

// Desktop platforms append the application's display name to every window
// title once one is set ("Report — Tessarin"); the program sets none, so
// the display name is only the application's name and follows it.
void TestMainWindow::titlesAreTheWindowsOwn()
{
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("renamed"));
    const QString displayName = QGuiApplication::applicationDisplayName();
    // Put back before the comparisons, since a failing one would leave the function with the name
    // still changed.
    QCoreApplication::setApplicationName(name);
    QCOMPARE(displayName, QStringLiteral("renamed"));
    QCOMPARE(name, QStringLiteral("Tessarin"));
}

void TestMainWindow::ownCursors_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QPoint>("hotSpot");

    // Cursors 9 and 10 have their own hot spots, (8, 0) and (8, 3); the others use (15, 15), next
    // to the middle of the 32 by 32 picture.
    for (int number = 1; number <= AppCursorCount; ++number) {
        const QPoint spot = number == 9    ? QPoint(8, 0)
                            : number == 10 ? QPoint(8, 3)
                                           : QPoint(15, 15);
        QTest::addRow("%d", number) << number << spot;
    }
}

void TestMainWindow::ownCursors()
{
    QFETCH(int, number);
    QFETCH(QPoint, hotSpot);

    loadApplicationCursors();
    const QCursor cursor = appCursor(number);
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.pixmap().size(), QSize(32, 32));
    QCOMPARE(cursor.hotSpot(), hotSpot);
    // Something is drawn, and no two cursors look alike.
    const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // Counts the pixels that are not fully transparent. Of the 1024 more than 20 are required, so
    // an empty or nearly empty picture fails.
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    QVERIFY(drawn > 20);
    // Each row compares itself with the lower numbers, so over the rows each pair is compared
    // once; row 3 looks at 1 and 2, row 1 at none. Both pictures are converted because images of
    // different formats count as unequal.
    for (int other = 1; other < number; ++other)
        QVERIFY(appCursor(other).pixmap().toImage().convertToFormat(QImage::Format_ARGB32) !=
                image);
}

int main(int argc, char** argv)
{
    // QTEST_MAIN would create a plain application, but the tests need this class for run(), for
    // its request to end and for catching exceptions in event delivery. It is declared before the
    // test object and so outlives it.
    TessarinApplication application(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
