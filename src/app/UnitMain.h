#pragma once

#include "UnitTessarinUtils.h"

#include <QMainWindow>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class TButtonGroupStart;
class TCardStart;
class TInstanceServer;
class TCardExamManager;
class TModeCard;

enum TTQMode : quint8
{
    tqmStart,
    tqmDesigner,
    tqmQuestionBases,
    tqmGroups,
    tqmExamManager
};

// The program's only main window: it creates and frees the process-wide
// services, signs the organiser in, shows one of five modes on its card
// panel, asks to save a changed project on closing and offers the update of
// the program. Its parts live in files by concern: UnitMainFrame (cards,
// menu, status bar), UnitMainModes, UnitMainCaptions, UnitMainVersion.
class TFormMain : public QMainWindow
{
    Q_OBJECT
public:
    TFormMain();
    ~TFormMain() override;

    const QString& ShellPath() const { return fShellPath; }
    void SetShellPath(const QString& value) { fShellPath = value; }
    TTQMode TQMode() const { return fTQMode; }
    void SetTQMode(TTQMode value);
    bool IsOpenedBase() const { return fIsOpenedBase; }
    void SetIsOpenedBase(bool value) { fIsOpenedBase = value; }

    void SetDatabaseModes(bool value);
    bool DatabaseMode() const;

    // Major number in the high 16 bits, minor in the low 16; all bits set
    // when the version cannot be read.
    static quint32 GetVersion();
    static QString BuildMainCaption(const QString& FileName);
    // Offers the update when the server publishes a newer version than
    // OwnVersion (both compared as unsigned numbers).
    void CheckVersion(quint32 ServerVersion, quint32 OwnVersion);
    // Starts the updater and closes the window.
    void Update();

    // Whether Path is the file of the open project or question base.
    bool IsFileOpen(const QString& Path) const;
    // A request handed over by another start of the program.
    qint32 WMCopyData(quint32 Code, const QString& Path);
    // Opens a project or question base by its path.
    void OpenFile(const QString& Path);
    // Whether closing or replacing the project may go on.
    bool QuerySaveProject();

    qint64 UserID = 0;
    TClientUserRec UserRec;

    // Card panel.
    QStackedWidget* CardPanel = nullptr;
    TCardStart* CardStart = nullptr;
    TButtonGroupStart* ButtonGroupStart = nullptr;
    TModeCard* CardDesigner = nullptr;
    TCardExamManager* CardExamManager = nullptr;
    TModeCard* CardQuestionBases = nullptr;
    TModeCard* CardGroups = nullptr;
    TModeCard* CardAdvert = nullptr;

    // Main menu and its actions.
    QMenuBar* ActionMainMenuBar = nullptr;
    QMenu* MenuFile = nullptr;
    QMenu* MenuTools = nullptr;
    QMenu* MenuMode = nullptr;
    QMenu* MenuAbout = nullptr;
    QAction* ActionNewProject = nullptr;
    QAction* ActionOpen = nullptr;
    QAction* ActionReopenProjects = nullptr;
    QAction* ActionSave = nullptr;
    QAction* ActionSaveAs = nullptr;
    QAction* ActionCloseProject = nullptr;
    QAction* ActionNewDatabase = nullptr;
    QAction* ActionOpenDatabase = nullptr;
    QAction* ActionReopenDatabases = nullptr;
    QAction* ActionExit = nullptr;
    QAction* ActionOptions = nullptr;
    QAction* ActionWallet = nullptr;
    QAction* ActionDesigner = nullptr;
    QAction* ActionQuestionBases = nullptr;
    QAction* ActionGroups = nullptr;
    QAction* ActionExamManager = nullptr;
    QAction* ActionAboutProgram = nullptr;

    // Status bar; panel 0 names the signed-in organiser.
    QStatusBar* dxStatusBar = nullptr;
    QLabel* StatusPanelUser = nullptr;

    void ActionDesignerExecute();
    void ActionQuestionBasesExecute();
    void ActionGroupsExecute();
    void ActionExamManagerExecute();
    void ActionExitExecute();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateCards();
    void CreateMainMenu();
    void CreateStatusBar();
    void ConnectActions();

    void FormCreate();
    void SignIn();
    void OpenProject(const QString& Path);
    void SaveProject(const QString& Path);
    void FormShow();
    bool FormCloseQuery();
    void FormDestroy();
    void FormResize();
    void ShowCard(TModeCard* Card);
    void CenterStartButtons();

    QString fShellPath;
    TTQMode fTQMode = tqmStart;
    bool fIsOpenedBase = false;
    bool fShown = false;
    // Creation stopped before the login (no network): the window is not used.
    bool fCreationStopped = false;
    TInstanceServer* fInstanceServer = nullptr;
};

extern TFormMain* FormMain;
