#pragma once

#include "TessarinUtils.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class StartButtonGroup;
class StartCard;
class InstanceServer;
class AdvertCard;
class ExamManagerCard;
class ExamProject;
class DesignerCard;
class ModeCard;
class QuestionBaseCard;
class Question;
class RecentFileList;

enum class Mode : quint8
{
    Start,
    Designer,
    QuestionBases,
    Groups,
    ExamManager
};

// The program's only main window: it creates and frees the process-wide
// services, signs the organiser in, shows one of five modes on its card
// panel, asks to save a changed project on closing and offers the update of
// the program. Its parts live in files by concern: MainWindowFrame (cards,
// menu, status bar), MainWindowModes, MainWindowCaptions, MainWindowVersion,
// MainWindowRecent (the recent-file menus), MainWindowAccount (options,
// wallet, payment and about windows), MainWindowProject (project files). The
// designer and advert cards are windows of their own (DesignerCard,
// AdvertCard).
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    const QString& shellPath() const { return m_shellPath; }
    void setShellPath(const QString& value) { m_shellPath = value; }
    Mode mode() const { return m_mode; }
    void setMode(Mode value);
    bool isOpenedBase() const { return m_isOpenedBase; }
    void setIsOpenedBase(bool value) { m_isOpenedBase = value; }

    void setQuestionBaseModes(bool value);
    bool questionBaseMode() const;

    // Major number in the high 16 bits, minor in the low 16; all bits set
    // when the version cannot be read.
    static quint32 getVersion();
    static QString buildMainCaption(const QString& fileName);
    // Offers the update when the server publishes a newer version than
    // ownVersion (both compared as unsigned numbers).
    void checkVersion(quint32 serverVersion, quint32 ownVersion);
    // Starts the updater and closes the window; when the updater cannot be
    // started, says so and keeps the window open.
    void startUpdater();

    // Whether path is the file of the open project or question base.
    bool isFileOpen(const QString& path) const;
    // A request handed over by another start of the program. Files to open
    // that arrive before the first showing (during the login) wait for it.
    qint32 receiveHandOver(quint32 code, const QString& path);
    // Opens a project or question base by its path.
    void openFile(const QString& path);
    // Whether closing or replacing the project may go on.
    bool querySaveProject();
    // Shows a question of the report window's project in its question card;
    // nothing without a report window. The surfaces are the main window's.
    void showDocument(Question* question);

    // Project files (MainWindowProject).
    void showProjectTree();
    void newProject();
    void openProjectFromDialog();
    void saveCurrentProject();
    void saveProjectAs();
    void closeProject();

    qint64 userId = 0;
    ClientUser clientUser;

    // Card panel.
    QStackedWidget* cardPanel = nullptr;
    StartCard* cardStart = nullptr;
    StartButtonGroup* buttonGroupStart = nullptr;
    DesignerCard* cardDesigner = nullptr;
    ExamManagerCard* cardExamManager = nullptr;
    QuestionBaseCard* cardQuestionBases = nullptr;
    ModeCard* cardGroups = nullptr;
    AdvertCard* cardAdvert = nullptr;

    // Main menu and its actions.
    QMenuBar* actionMainMenuBar = nullptr;
    QMenu* menuFile = nullptr;
    QMenu* menuTools = nullptr;
    QMenu* menuMode = nullptr;
    QMenu* menuAbout = nullptr;
    QAction* actionNewProject = nullptr;
    QAction* actionOpen = nullptr;
    QAction* actionReopenProjects = nullptr;
    QAction* actionSave = nullptr;
    QAction* actionSaveAs = nullptr;
    QAction* actionCloseProject = nullptr;
    QAction* actionNewQuestionBase = nullptr;
    QAction* actionOpenQuestionBase = nullptr;
    QAction* actionReopenQuestionBases = nullptr;
    QAction* actionExit = nullptr;
    QAction* actionOptions = nullptr;
    QAction* actionWallet = nullptr;
    QAction* actionDesigner = nullptr;
    QAction* actionQuestionBases = nullptr;
    QAction* actionGroups = nullptr;
    QAction* actionExamManager = nullptr;
    QAction* actionAboutProgram = nullptr;

    // The recent projects and question bases, in the File menu's two Reopen
    // entries.
    RecentFileList* recentProjects = nullptr;
    RecentFileList* recentQuestionBases = nullptr;

    // Status bar; panel 0 names the signed-in organiser.
    QStatusBar* statusPanels = nullptr;
    QLabel* statusPanelUser = nullptr;

    void showDesigner();
    void showQuestionBases();
    // Question bases (the card's, with the mode switch around them).
    void newQuestionBase();
    void openQuestionBaseFromDialog();
    void showGroups();
    void showExamManager();
    void exitProgram();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createCards();
    void createMainMenu();
    void createStatusBar();
    void connectActions();
    void createRecentLists();
    void releaseRecentLists();
    void openRecentProject(int index);
    void openRecentQuestionBase(int index);
    // The launchers of the Tools and About menus (MainWindowAccount.cpp).
    void connectAccountActions();
    void showOptions();
    void showWallet();
    void openPaymentDialog();
    void showAbout();

    void createWindow();
    void signIn();
    void connectProjectActions();
    // False, with the open project unchanged, when the file is missing.
    bool openProject(const QString& path);
    // The designer and advert cards let go of the project content they show.
    void forgetProjectContent();
    // Frees the open project (what shows it lets go first) and takes project
    // instead.
    void replaceProject(std::unique_ptr<ExamProject> project);
    void addRecentProject(const QString& path);
    void saveProject(const QString& path);
    void showFirstTime();
    void openPendingFiles();
    // Opens them once no transfer runs and no dialog is up.
    void openPendingFilesWhenIdle();
    bool mayClose();
    void releaseServices();
    void followResize();
    void showCard(ModeCard* card);
    void centerStartButtons();

    QString m_shellPath;
    Mode m_mode = Mode::Start;
    bool m_isOpenedBase = false;
    bool m_shown = false;
    // Files handed over before the first showing or during a transfer or a
    // dialog, in the order they came; opened after the command-line file, or
    // when the transfer and the dialog have ended.
    QStringList m_pendingOpens;
    bool m_openHandOversAtOnce = false;
    // Creation stopped before the login (no network): the window is not used.
    bool m_creationStopped = false;
    InstanceServer* m_instanceServer = nullptr;
};

extern MainWindow* mainWindow;
