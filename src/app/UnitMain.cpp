// The main window's life: creation of the process-wide services in their
// order, the first showing, closing and the shutdown in order.
#include "UnitMain.h"

#include "ExamManagerCard.h"
#include "InstanceChannel.h"
#include "InstanceLock.h"
#include "LKCryptorEngine.h"
#include "LoginDialog.h"
#include "MessageTable.h"
#include "ModeCard.h"
#include "Prompts.h"
#include "SettingsBuildKey.h"
#include "StartCard.h"
#include "TessarinApplication.h"
#include "TranslateForm.h"
#include "UnitDataModule.h"
#include "UnitFMX_Form.h"
#include "UnitGroupManager.h"
#include "UnitTessarinRegistry.h"
#include "UnitUploadExamManager.h"

#include "ExamTree.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QStackedWidget>

TFormMain* FormMain = nullptr;

void SetMainCaptions(TFormMain& Form);

namespace {

const TCaptionSetterRegistration<TFormMain> mainCaptions(TTranslatedWindow::FormMain,
                                                         &SetMainCaptions);

// The program's folder with its trailing separator.
QString programFolder()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

void requestEnd()
{
    if (auto* application = TTessarinApplication::Instance())
        application->Terminate();
}

} // namespace

TFormMain::TFormMain()
{
    FormMain = this;
    setObjectName(QStringLiteral("FormMain"));
    resize(1280, 800);
    CreateCards();
    CreateMainMenu();
    CreateStatusBar();
    ConnectActions();
    fInstanceServer = new TInstanceServer(
        [this](quint32 Code, const QString& Path) { return WMCopyData(Code, Path); }, this);
    fInstanceServer->Listen(TInstanceLock::RuntimeFolder());
    // A failure inside creation is shown, and the window goes on with what
    // was created before it.
    RunGuarded([this] { FormCreate(); });
}

TFormMain::~TFormMain()
{
    FormDestroy();
    if (FormMain == this)
        FormMain = nullptr;
}

void TFormMain::FormCreate()
{
    fShellPath.clear();

    SettingsEngine = new TLKCryptorEngine(QString::fromLatin1(SettingsBuildKey));
    SettingsEngine->LoadFromFile(programFolder() + QLatin1String(SettingsFileName));

    FMXForm = new TFMXForm;
    CopyBitmap = std::make_unique<QImage>();
    MoveBitmap = std::make_unique<QImage>();
    FMXFormHeader = new TFMXForm;
    FMXFormFooter = new TFMXForm;

    RegistrySettings = new TTessarinRegistry;
    SetLanguageIndex(RegistrySettings->LanguageIndex());
    RegistrySettings->SetInstallPath(programFolder());

    if (!TTessarinUtils::InternetAccess()) {
        Prompts().ShowMessage(MessageText(msg::CouldNotConnect));
        fCreationStopped = true;
        requestEnd();
        return;
    }

    TTessarinUtils::InitFormatSettings();
    DataModuleMain = new TDataModuleMain;
    // The data module reports a failed test connection itself; creation goes on.
    RunGuarded([] { DataModuleMain->DataModuleCreate(); });
    UploadExamManager = new TUploadExamManager;
    GroupManager = new TGroupManager;

    SignIn();
    UserRec = DataModuleMain->GetUserRecForID(UserID);
    TranslateForm(*this);

    CurrentQuestionBase = nullptr;
    CurrentProject = nullptr;
}

void TFormMain::SignIn()
{
    const TLoginOutcome outcome = ShowLoginDialog(*this);
    if (!outcome.Accepted)
        requestEnd();
    // Stored whatever the outcome: the language chosen at login is kept
    // even when the organiser cancels.
    RegistrySettings->SetLanguageIndex(outcome.LanguageIndex);
}

void TFormMain::FormShow()
{
    if (fCreationStopped)
        return;
    setWindowTitle(BuildMainCaption(QString()));
    SetTQMode(tqmStart);
    if (!fShellPath.isEmpty())
        OpenFile(fShellPath);
    CheckVersion(DataModuleMain->GetVersionFromBase(), GetVersion());
}

bool TFormMain::FormCloseQuery()
{
    CardExamManager->BeforeCloseQuery();
    const bool canClose = QuerySaveProject();
    CardQuestionBases->AfterCloseQuery();
    return canClose;
}

// Frees the process-wide services in their order; nothing is saved here.
void TFormMain::FormDestroy()
{
    delete DataModuleMain;
    DataModuleMain = nullptr;
    delete UploadExamManager;
    UploadExamManager = nullptr;
    delete GroupManager;
    GroupManager = nullptr;
    delete SettingsEngine;
    SettingsEngine = nullptr;
    delete CurrentProject;
    CurrentProject = nullptr;
    delete RegistrySettings;
    RegistrySettings = nullptr;
    CopyBitmap.reset();
    MoveBitmap.reset();
    delete FMXForm;
    delete FMXFormHeader;
    delete FMXFormFooter;
    delete CurrentQuestionBase;
    CurrentQuestionBase = nullptr;
}

void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (fShown)
        return;
    fShown = true;
    FormShow();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // A failure while asking (a project that cannot be saved) keeps the window.
    event->ignore();
    if (!FormCloseQuery())
        return;
    event->accept();
    requestEnd();
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TFormMain::IsFileOpen(const QString& Path) const
{
    return CurrentProject && CurrentProject->FileName == Path;
}

qint32 TFormMain::WMCopyData(quint32 Code, const QString& Path)
{
    switch (Code) {
    case InstanceChannel::CodeProbe:
        return IsFileOpen(Path) ? 1 : 0;
    case InstanceChannel::CodeOpen:
        // The other start cannot bring this window forward itself.
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        OpenFile(Path);
        return 1;
    default:
        return 0;
    }
}

void TFormMain::ActionExitExecute()
{
    close();
}
