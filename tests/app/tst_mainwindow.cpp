// The main window against the test server: creation with the login
// cancelled or accepted, the version check, the modes and their cards,
// closing with a changed project and requests handed over by another start.
#include "AppCursors.h"
#include "CursorImages.h"
#include "ExamManagerCard.h"
#include "InstanceChannel.h"
#include "LKCryptorEngine.h"
#include "LoginDialog.h"
#include "MessageTable.h"
#include "ModeCard.h"
#include "Prompts.h"
#include "ServiceEnv.h"
#include "ShellLauncher.h"
#include "StartCard.h"
#include "TessarinApplication.h"
#include "TestDatabase.h"
#include "UnitDataModule.h"
#include "UnitFMX_Form.h"
#include "UnitMain.h"
#include "UnitTessarinRegistry.h"

#include "ExamTree.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

class TRecordingLauncher : public TShellLauncher
{
public:
    void Open(const QString& Target, const QString& Params) override
    {
        Opened << Target + QLatin1Char('|') + Params;
    }
    bool OpenWithChooser(const QString&) override { return false; }
    QStringList Opened;
};

class TFailingCard : public TModeCard
{
public:
    using TModeCard::TModeCard;
    void Refresh() override
    {
        CursorDuringRefresh = QGuiApplication::overrideCursor() != nullptr;
        throw Exception(QStringLiteral("refresh failed"));
    }
    bool CursorDuringRefresh = false;
};

class TThrowingObject : public QObject
{
public:
    bool event(QEvent*) override { throw Exception(QStringLiteral("thrown in an event")); }
};

const QString OwnCaption = QStringLiteral("Tessarin 1.0");

} // namespace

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
    void modesShowTheirCards_data();
    void modesShowTheirCards();
    void failedRefreshRestoresCursorAndKeepsCard();
    void modeActionsWithoutProjectOrBase();
    void startButtonsStayCentred();
    void closingWithChangedProject_data();
    void closingWithChangedProject();
    void handedOverRequests_data();
    void handedOverRequests();
    void exceptionsAtTheEventLoopAreShown();
    void ownCursors_data();
    void ownCursors();

private:
    std::unique_ptr<TFormMain> CreateForm(TLoginDialog login);
    std::unique_ptr<TFormMain> CreateSignedInForm();

    std::unique_ptr<TTestDatabase> fDb;
    std::unique_ptr<QTemporaryDir> fTemp;
    TScriptedPrompts fPrompts;
    std::unique_ptr<TPromptsGuard> fPromptsGuard;
    TRecordingLauncher fLauncher;
    QString fLogin;
    qint64 fUserID = 0;
};

void TestMainWindow::initTestCase()
{
    if (!TTessarinUtils::InternetAccess())
        QSKIP("the window's creation stops without a network interface");
    fDb = std::make_unique<TTestDatabase>();
    if (!fDb->Problem().isEmpty())
        QFAIL(qPrintable(fDb->Problem()));
    // The window reads the settings file beside the program.
    const QString lkc = QCoreApplication::applicationDirPath() + QStringLiteral("/tessarin.lkc");
    QFile::remove(lkc);
    QVERIFY(QFile::copy(
        ReadServiceEnv(QStringLiteral("mariadb")).value(QStringLiteral("MARIADB_LKC")), lkc));
    fLogin = TTestDatabase::UniqueName(QStringLiteral("mainwin"));
    fUserID = fDb->AddClient(fLogin);
    // A published version above ours, whatever other tests publish.
    fDb->Exec(QStringLiteral("insert ignore into TQ_versions(`version`) values (:v)"),
              {{QStringLiteral(":v"), (7u << 16) + 3u}});
}

void TestMainWindow::init()
{
    fTemp = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, fTemp->filePath("config"));
    QDir().mkdir(fTemp->filePath("runtime"));
    QFile::setPermissions(fTemp->filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(fTemp->filePath("runtime")));
    fPrompts = TScriptedPrompts();
    fPromptsGuard = std::make_unique<TPromptsGuard>(fPrompts);
    fLauncher.Opened.clear();
    SetShellLauncher(&fLauncher);
    SetLanguageIndex(0);
}

void TestMainWindow::cleanup()
{
    SetLoginDialog({});
    SetShellLauncher(nullptr);
    fPromptsGuard.reset();
}

std::unique_ptr<TFormMain> TestMainWindow::CreateForm(TLoginDialog login)
{
    SetLoginDialog(std::move(login));
    return std::make_unique<TFormMain>();
}

std::unique_ptr<TFormMain> TestMainWindow::CreateSignedInForm()
{
    return CreateForm([this](TFormMain& form) {
        form.UserID = fUserID;
        return TLoginOutcome{true, 0};
    });
}

void TestMainWindow::cancelledLoginStoresLanguageAndEndsAfterOneShowing()
{
    TTessarinRegistry().SetLanguageIndex(1);
    QStringList seenAtLogin;
    QSignalSpy ends(TTessarinApplication::Instance(), &TTessarinApplication::TerminateRequested);

    auto form = CreateForm([&](TFormMain& form) {
        // Everything the dialog relies on exists; the window is not yet translated.
        if (SettingsEngine && SettingsEngine->Params.ContainsKey(QStringLiteral("SQL_Server")))
            seenAtLogin << QStringLiteral("settings");
        if (FMXForm && FMXFormHeader && FMXFormFooter)
            seenAtLogin << QStringLiteral("surfaces");
        if (RegistrySettings && LanguageIndex() == 1)
            seenAtLogin << QStringLiteral("registry");
        if (DataModuleMain)
            seenAtLogin << QStringLiteral("data module");
        if (form.MenuFile->title().isEmpty())
            seenAtLogin << QStringLiteral("untranslated");
        return TLoginOutcome{false, 3};
    });

    QCOMPARE(seenAtLogin,
             (QStringList{"settings", "surfaces", "registry", "data module", "untranslated"}));
    QCOMPARE(ends.count(), 1);
    QCOMPARE(TTessarinRegistry().LanguageIndex(), 3);
    QVERIFY(fPrompts.QuestionsAsked.isEmpty());

    // The end takes effect when the loop would start: the window shows once,
    // with its version check, and Run returns without a loop.
    TTessarinApplication::Instance()->Run(*form);
    QCOMPARE(form->windowTitle(), OwnCaption);
    QCOMPARE(fPrompts.QuestionsAsked, QStringList{MessageText(msg::NewVersionAvailable)});
    QVERIFY(fLauncher.Opened.isEmpty());
}

void TestMainWindow::acceptedLoginShowsAccountAndTranslates()
{
    QSignalSpy ends(TTessarinApplication::Instance(), &TTessarinApplication::TerminateRequested);
    auto form = CreateForm([this](TFormMain& form) {
        form.UserID = fUserID;
        SetLanguageIndex(2); // chosen in the dialog
        return TLoginOutcome{true, 2};
    });
    QCOMPARE(ends.count(), 0);
    QCOMPARE(form->UserRec.Login, fLogin);
    QCOMPARE(TTessarinRegistry().LanguageIndex(), 2);
    QCOMPARE(form->StatusPanelUser->text(),
             FormatText(QString::fromUtf8(MessageTable[msg::UserStatus].Text[2]), {fLogin}));
    QCOMPARE(form->MenuFile->title(), QString::fromUtf8(MessageTable[msg::MenuFile].Text[2]));
    QCOMPARE(form->ButtonGroupStart->Button(0)->text(),
             QString::fromUtf8(MessageTable[msg::StartNewExamProject].Text[2]));
    QCOMPARE(form->MenuAbout->title(), QStringLiteral("&About"));

    form->show();
    QCOMPARE(form->windowTitle(), OwnCaption);
    QCOMPARE(form->CardPanel->currentWidget(), form->CardStart);
    QCOMPARE(form->TQMode(), tqmStart);
    QVERIFY(form->ButtonGroupStart->isVisible());
}

void TestMainWindow::versionCheck_data()
{
    QTest::addColumn<quint32>("server");
    QTest::addColumn<quint32>("own");
    QTest::addColumn<bool>("asked");

    QTest::newRow("nothing published") << 0u << 0x00010000u << false;
    QTest::newRow("equal") << 0x00010002u << 0x00010002u << false;
    QTest::newRow("one minor newer") << 0x00010003u << 0x00010002u << true;
    QTest::newRow("own version unreadable") << 0xFFFFFFFEu << 0xFFFFFFFFu << false;
    QTest::newRow("compared unsigned") << 0x80000000u << 0x7FFFFFFFu << true;
}

void TestMainWindow::versionCheck()
{
    QFETCH(quint32, server);
    QFETCH(quint32, own);
    QFETCH(bool, asked);
    const QString updater = QCoreApplication::applicationDirPath() + "/TessarinUpdater|";

    for (const auto answer : {TPrompts::Answer::No, TPrompts::Answer::Yes}) {
        auto form = CreateSignedInForm();
        form->show();
        fPrompts.QuestionsAsked.clear();
        fPrompts.Answers = {answer};

        form->CheckVersion(server, own);

        QCOMPARE(fPrompts.QuestionsAsked.size(), asked ? 1 : 0);
        const bool updating = asked && answer == TPrompts::Answer::Yes;
        QCOMPARE(fLauncher.Opened, updating ? QStringList{updater} : QStringList{});
        QCOMPARE(form->isVisible(), !updating);
        fLauncher.Opened.clear();
    }
}

void TestMainWindow::modesShowTheirCards_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("card");
    QTest::addColumn<bool>("databaseMode");

    QTest::newRow("start") << int(tqmStart) << "start" << false;
    QTest::newRow("designer") << int(tqmDesigner) << "designer" << false;
    QTest::newRow("question bases") << int(tqmQuestionBases) << "bases" << true;
    QTest::newRow("groups") << int(tqmGroups) << "groups" << false;
    QTest::newRow("exam manager") << int(tqmExamManager) << "exams" << false;
}

void TestMainWindow::modesShowTheirCards()
{
    QFETCH(int, mode);
    QFETCH(QString, card);
    QFETCH(bool, databaseMode);

    auto form = CreateSignedInForm();
    form->show();
    const QHash<QString, QWidget*> cards = {{"start", form->CardStart},
                                            {"designer", form->CardDesigner},
                                            {"bases", form->CardQuestionBases},
                                            {"groups", form->CardGroups},
                                            {"exams", form->CardExamManager}};
    // From another mode, so that every switch really happens.
    form->SetTQMode(mode == tqmQuestionBases ? tqmDesigner : tqmQuestionBases);
    form->SetTQMode(TTQMode(mode));

    QCOMPARE(form->TQMode(), TTQMode(mode));
    QCOMPARE(form->CardPanel->currentWidget(), cards.value(card));
    QCOMPARE(FMXForm->DatabaseMode(), databaseMode);
    QCOMPARE(FMXFormHeader->DatabaseMode(), databaseMode);
    QCOMPARE(FMXFormFooter->DatabaseMode(), databaseMode);
    QCOMPARE(form->ButtonGroupStart->isVisible(), mode == tqmStart);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestMainWindow::failedRefreshRestoresCursorAndKeepsCard()
{
    auto form = CreateSignedInForm();
    form->show();
    auto* failing = new TFailingCard(form->CardPanel);
    form->CardPanel->addWidget(failing);
    form->CardGroups = failing;

    form->ActionGroups->trigger();

    QVERIFY(failing->CursorDuringRefresh);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(form->CardPanel->currentWidget(), form->CardStart);
    QCOMPARE(fPrompts.Messages, QStringList{"refresh failed"});
}

void TestMainWindow::modeActionsWithoutProjectOrBase()
{
    auto form = CreateSignedInForm();
    form->show();
    form->SetTQMode(tqmGroups);

    form->ActionDesigner->trigger();
    QCOMPARE(form->TQMode(), tqmStart);
    QCOMPARE(form->CardPanel->currentWidget(), form->CardStart);

    form->ActionQuestionBases->trigger();
    QCOMPARE(fPrompts.Messages, QStringList{MessageText(msg::NoCurrentQuestionBase)});
    QCOMPARE(form->TQMode(), tqmStart);

    form->SetIsOpenedBase(true);
    form->ActionQuestionBases->trigger();
    QCOMPARE(form->TQMode(), tqmQuestionBases);
}

void TestMainWindow::startButtonsStayCentred()
{
    auto form = CreateSignedInForm();
    form->show();
    for (const QSize size : {QSize(1400, 900), QSize(900, 700)}) {
        form->resize(size);
        QTRY_COMPARE(form->CardPanel->width(), form->centralWidget()->width());
        const QRect buttons = form->ButtonGroupStart->geometry();
        QVERIFY(qAbs(buttons.center().x() - form->CardStart->width() / 2) <= 1);
        QVERIFY(qAbs(buttons.center().y() - form->CardPanel->height() / 2) <= 1);
    }
}

void TestMainWindow::closingWithChangedProject_data()
{
    QTest::addColumn<TPrompts::Answer>("answer");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("written");

    QTest::newRow("yes saves and closes") << TPrompts::Answer::Yes << "exam.tqproj" << true << true;
    QTest::newRow("no closes without saving")
        << TPrompts::Answer::No << "exam.tqproj" << true << false;
    QTest::newRow("cancel keeps the window")
        << TPrompts::Answer::Cancel << "exam.tqproj" << false << false;
    QTest::newRow("a failed save keeps the window")
        << TPrompts::Answer::Yes << "missing/exam.tqproj" << false << false;
}

void TestMainWindow::closingWithChangedProject()
{
    QFETCH(TPrompts::Answer, answer);
    QFETCH(QString, file);
    QFETCH(bool, closes);
    QFETCH(bool, written);

    auto form = CreateSignedInForm();
    form->show();
    const QString path = fTemp->filePath(file);
    CurrentProject = new TExamTreeBase(true);
    CurrentProject->SetName(QStringLiteral("Exam"));
    CurrentProject->FileName = path;
    CurrentProject->Changed = true;
    fPrompts.QuestionsAsked.clear();
    fPrompts.Messages.clear();
    fPrompts.Answers = {answer};

    QCOMPARE(form->close(), closes);

    QCOMPARE(fPrompts.QuestionsAsked, QStringList{MessageText(msg::ProjectChangedSave)});
    QCOMPARE(form->isVisible(), !closes);
    QCOMPARE(QFile::exists(path), written);
    QCOMPARE(CurrentProject->Changed, !written);
    // Only the failed save has something to report.
    QCOMPARE(fPrompts.Messages.size(), answer == TPrompts::Answer::Yes && !written ? 1 : 0);
    if (written) {
        TExamTreeBase reread(false);
        QVERIFY(reread.LoadFromFile(path));
        QCOMPARE(reread.Name(), QStringLiteral("Exam"));
    }
}

void TestMainWindow::handedOverRequests_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint32>("result");
    QTest::addColumn<bool>("opened");

    QTest::newRow("probe of the open project") << 1u << "open.tqproj" << 1 << false;
    QTest::newRow("probe of another file") << 1u << "other.tqproj" << 0 << false;
    QTest::newRow("probe differing in case") << 1u << "Open.tqproj" << 0 << false;
    QTest::newRow("open a project") << 0u << "other.tqproj" << 1 << true;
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

    auto form = CreateSignedInForm();
    form->show();
    for (const QString name : {"other.tqproj", "upper.TQPROJ"}) {
        TExamTreeBase project(true);
        project.SetName(name);
        project.SaveToFile(fTemp->filePath(name));
    }
    CurrentProject = new TExamTreeBase(true);
    CurrentProject->FileName = fTemp->filePath("open.tqproj");
    const QString path = file.isEmpty() ? file : fTemp->filePath(file);

    QCOMPARE(form->WMCopyData(code, path), result);

    QCOMPARE(CurrentProject->FileName, opened ? path : fTemp->filePath("open.tqproj"));
    QCOMPARE(form->TQMode(), opened ? tqmDesigner : tqmStart);
    if (opened)
        QCOMPARE(form->windowTitle(), OwnCaption + "   { " + path + " }");
}

void TestMainWindow::exceptionsAtTheEventLoopAreShown()
{
    TThrowingObject target;
    QEvent event(QEvent::User);
    QVERIFY(!QCoreApplication::sendEvent(&target, &event));
    QCOMPARE(fPrompts.Messages, QStringList{"thrown in an event"});
}

void TestMainWindow::ownCursors_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QPoint>("hotSpot");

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

    LoadApplicationCursors();
    const QCursor cursor = AppCursor(number);
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.pixmap().size(), QSize(32, 32));
    QCOMPARE(cursor.hotSpot(), hotSpot);
    // Something is drawn, and no two cursors look alike.
    const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    QVERIFY(drawn > 20);
    for (int other = 1; other < number; ++other)
        QVERIFY(AppCursor(other).pixmap().toImage().convertToFormat(QImage::Format_ARGB32) !=
                image);
}

int main(int argc, char** argv)
{
    TTessarinApplication application(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
