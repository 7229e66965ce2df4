// The main window's life: creation of the process-wide services in their
// order, the first showing, closing and the shutdown in order.
#include "MainWindow.h"
#include "AtomicSaveFile.h"

#include "DataModule.h"
#include "DrawingSurface.h"
#include "GroupManager.h"
#include "InstanceLock.h"
#include "MessageTable.h"
#include "ProgressWindow.h"
#include "Prompts.h"
#include "ReportWindow.h"
#include "SettingsBuildKey.h"
#include "SettingsFile.h"
#include "StartCard.h"
#include "TranslateWindow.h"
#include "UploadExamManager.h"
#include "UserSettings.h"
#include "designer/DesignerCard.h"
#include "designer/UndoHistory.h"
#include "manager/ExamManagerCard.h"
#include "questionbase/QuestionBaseCard.h"
#include "start/InstanceChannel.h"
#include "start/SignIn.h"
#include "widgets/ModeCard.h"
#include "widgets/TessarinApplication.h"

#include "ExamTree.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QStackedWidget>

MainWindow* mainWindow = nullptr;

void setMainCaptions(MainWindow& form);

namespace {

const CaptionSetterRegistration<MainWindow> mainCaptions(TranslatedWindow::Main, &setMainCaptions);

// The program's folder with its trailing separator.
QString programFolder()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

void requestEnd()
{
    if (auto* application = TessarinApplication::current())
        application->terminate();
}

} // namespace

MainWindow::MainWindow()
{
    mainWindow = this;
    setObjectName(QStringLiteral("mainWindow"));
    resize(1280, 800);
    createCards();
    createMainMenu();
    createStatusBar();
    connectActions();
    m_instanceServer = new InstanceServer(
        [this](quint32 code, const QString& path) { return receiveHandOver(code, path); }, this);
    m_instanceServer->listen(InstanceLock::runtimeFolder());
    // A failure inside creation is shown, and the window goes on with what
    // was created before it.
    runGuarded([this] { createWindow(); });
}

MainWindow::~MainWindow()
{
    releaseServices();
    if (mainWindow == this)
        mainWindow = nullptr;
    surfaceMainWindowCalls.showQuestion = nullptr;
}

void MainWindow::createWindow()
{
    m_shellPath.clear();

    undoHistory = new UndoHistory;

    settingsFile = new SettingsFile(QString::fromLatin1(SettingsBuildKey));
    // What a killed save of the settings file left beside it.
    AtomicSaveFile::removeStaleTemporaries(programFolder());
    settingsFile->loadFromFile(programFolder() + QLatin1String(SettingsFileName));

    mainSurface = new DrawingSurface;
    // Keys and moved selections of a picture go to the card of the mode shown.
    ExamEditorCard::connectSurface(*mainSurface, [this]() -> ExamEditorCard* {
        if (questionBaseMode())
            return cardQuestionBases;
        return cardDesigner;
    });
    DrawingSurface::createCopyBitmap();
    headerSurface = new DrawingSurface;
    footerSurface = new DrawingSurface;
    surfaceMainWindowCalls.showQuestion = [this](Question* question) { showDocument(question); };

    userSettings = new UserSettings;
    setLanguageIndex(userSettings->languageIndex());
    userSettings->setInstallPath(programFolder());

    if (!TessarinUtils::internetAccess()) {
        prompts().showMessage(messageText(msg::CouldNotConnect));
        m_creationStopped = true;
        requestEnd();
        return;
    }

    TessarinUtils::initFormatSettings();
    dataModule = new DataModule;
    // The data module reports a failed test connection itself; creation goes on.
    runGuarded([] { dataModule->dataModuleCreate(); });
    uploadExamManager = new UploadExamManager;
    groupManager = new GroupManager;

    signIn();
    clientUser = dataModule->getClientUserForId(userId);
    translateWindow(*this);
    createRecentLists();

    currentQuestionBase = nullptr;
    currentProject = nullptr;
}

void MainWindow::showDocument(Question* question)
{
    if (reportWindow && question)
        reportWindow->showQuestion(*question);
}

void MainWindow::signIn()
{
    const SignInOutcome outcome = showLoginDialog(*this);
    if (!outcome.accepted)
        requestEnd();
    // Stored whatever the outcome: the language chosen at login is kept
    // even when the organiser cancels.
    userSettings->setLanguageIndex(outcome.languageIndex);
}

void MainWindow::showFirstTime()
{
    if (m_creationStopped)
        return;
    setWindowTitle(buildMainCaption(QString()));
    setMode(Mode::Start);
    // The command-line file first, then what other starts handed over
    // meanwhile.
    if (!m_shellPath.isEmpty())
        m_pendingOpens.prepend(m_shellPath);
    openPendingFiles();
    m_openHandOversAtOnce = true;
    checkVersion(dataModule->getVersionFromBase(), getVersion());
}

bool MainWindow::mayClose()
{
    cardExamManager->beforeCloseQuery();
    const bool canClose = querySaveProject();
    cardQuestionBases->afterCloseQuery();
    return canClose;
}

// Frees the process-wide services in their order; nothing is saved here.
void MainWindow::releaseServices()
{
    // Attachments changed in their viewers go into the base first.
    runGuarded([this] { cardQuestionBases->closeQuestionBase(); });
    releaseRecentLists();
    delete dataModule;
    dataModule = nullptr;
    delete uploadExamManager;
    uploadExamManager = nullptr;
    delete groupManager;
    groupManager = nullptr;
    delete settingsFile;
    settingsFile = nullptr;
    replaceProject(nullptr);
    delete userSettings;
    userSettings = nullptr;
    DrawingSurface::destroyCopyBitmap();
    delete mainSurface;
    delete headerSurface;
    delete footerSurface;
    delete undoHistory;
    undoHistory = nullptr;
    delete currentQuestionBase;
    currentQuestionBase = nullptr;
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    showFirstTime();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A failure while asking (a project that cannot be saved) keeps the window.
    event->ignore();
    if (!mayClose())
        return;
    event->accept();
    requestEnd();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    followResize();
}

bool MainWindow::isFileOpen(const QString& path) const
{
    return (currentProject && currentProject->fileName == path) ||
           (currentQuestionBase && cardQuestionBases->openPath() == path);
}

void MainWindow::openPendingFiles()
{
    // A file that fails to open is shown and the rest still open.
    while (!m_pendingOpens.isEmpty()) {
        const QString path = m_pendingOpens.takeFirst();
        runGuarded([this, &path] { openFile(path); });
    }
}

void MainWindow::openPendingFilesWhenIdle()
{
    if (ProgressWindow::transferRunning()) {
        ProgressWindow::afterTransfers(this, [this] { openPendingFilesWhenIdle(); });
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        // Queued: the code that ran the dialog goes on with its answer first.
        connect(dialog, &QDialog::finished, this, &MainWindow::openPendingFilesWhenIdle,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    openPendingFiles();
}

qint32 MainWindow::receiveHandOver(quint32 code, const QString& path)
{
    switch (code) {
    case InstanceChannel::CodeProbe:
        return isFileOpen(path) ? 1 : 0;
    case InstanceChannel::CodeOpen:
        if (!m_openHandOversAtOnce) {
            // The window is still being created (the login dialog is up):
            // what opened now would be dropped when the creation ends.
            m_pendingOpens << path;
            return 1;
        }
        if (ProgressWindow::transferRunning() || QApplication::activeModalWidget()) {
            // A transfer or a dialog lets events run: the file opens when it
            // has ended, not under the data that step works with.
            const bool first = m_pendingOpens.isEmpty();
            m_pendingOpens << path;
            if (first)
                openPendingFilesWhenIdle();
            return 1;
        }
        // The other start cannot bring this window forward itself.
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        openFile(path);
        return 1;
    default:
        return 0;
    }
}

void MainWindow::exitProgram()
{
    close();
}
