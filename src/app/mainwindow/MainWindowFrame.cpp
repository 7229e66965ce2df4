// The main window's components: card panel, main menu and status bar.
#include "MainWindow.h"

#include "RecentFileList.h"
#include "StartCard.h"
#include "designer/AdvertCard.h"
#include "designer/DesignerCard.h"
#include "groups/GroupsCard.h"
#include "manager/ExamManagerCard.h"
#include "questionbase/QuestionBaseCard.h"
#include "widgets/TessarinApplication.h"
#include "widgets/WidgetParts.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>

namespace {

// The window's fixed parts are built once and then wired together. The constructor makes the
// cards, the menus and the status bar in that order and connects the actions last, because the
// wiring uses both the start card's buttons and the menu actions. Most actions start with an empty
// text, which setMainCaptions fills in after the sign-in and can set again for another language.
QAction* addNamedAction(QMenu* menu, QAction*& action, const QString& objectName)
{
    // The parameter is a reference to the window's member pointer, so the member is set here; the
    // returned pointer only lets the caller chain a submenu or a text.
    action = menu->addAction(QString());
    action->setObjectName(objectName);
    return action;
}

// The handler runs inside runGuarded so that a failure in it does not pass into Qt's event loop.
// Both pointers are captured by value because the connection outlives this call, and having the
// form as context ends the connection when the window is destroyed.
void connectAction(QAction* action, MainWindow* form, void (MainWindow::*handler)())
{
    QObject::connect(action, &QAction::triggered, form,
                     [form, handler] { runGuarded([form, handler] { (form->*handler)(); }); });
}

} // namespace

void MainWindow::createCards()
{
    cardPanel = new QStackedWidget(this);
    cardPanel->setObjectName(QStringLiteral("cardPanel"));
    cardStart = new StartCard(cardPanel);
    // setMode hides, centres and shows this group directly, so the window keeps its own pointer to
    // it.
    buttonGroupStart = cardStart->buttonGroupStart;
    cardDesigner = new DesignerCard(cardPanel);
    cardExamManager = new ExamManagerCard(userId, cardPanel);
    cardQuestionBases = new QuestionBaseCard(cardPanel);
    // The flag set here is what lets showQuestionBases switch to the card. The recent list is null
    // until createRecentLists has run after the sign-in, hence the check.
    cardQuestionBases->onBaseOpened = [this](const QString& path) {
        setIsOpenedBase(true);
        if (recentQuestionBases)
            recentQuestionBases->addNewItem(path);
    };
    cardQuestionBases->onBaseClosed = [this] { setIsOpenedBase(false); };
    // The mode changes first, so the surfaces already carry the question base flag when the tree
    // appears.
    cardQuestionBases->beforeShowTree = [this] { setMode(Mode::QuestionBases); };
    // The designer and advert cards let go of the project's content before an exam is made;
    // afterwards showProjectTree switches to the designer, or does nothing if there is no project.
    cardQuestionBases->beforeMakeExam = [this] { forgetProjectContent(); };
    cardQuestionBases->afterMakeExam = [this] { showProjectTree(); };
    cardGroups = new GroupsCard(userId, cardPanel);
    cardAdvert = new AdvertCard(cardPanel);
    // The list type is spelled out because the pointers have different card types and no common
    // type would be deduced. QStackedWidget makes the first page added the current one, so the
    // start card comes first.
    for (ModeCard* card : std::initializer_list<ModeCard*>{
             cardStart, cardDesigner, cardExamManager, cardQuestionBases, cardGroups, cardAdvert})
        cardPanel->addWidget(card);
    setCentralWidget(cardPanel);
}

void MainWindow::createMainMenu()
{
    actionMainMenuBar = menuBar();
    menuFile = actionMainMenuBar->addMenu(QString());
    addNamedAction(menuFile, actionNewProject, QStringLiteral("actionNewProject"));
    addNamedAction(menuFile, actionOpen, QStringLiteral("actionOpen"));
    addNamedAction(menuFile, actionReopenProjects, QStringLiteral("actionReopenProjects"))
        ->setMenu(new QMenu(this));
    addNamedAction(menuFile, actionSave, QStringLiteral("actionSave"));
    addNamedAction(menuFile, actionSaveAs, QStringLiteral("actionSaveAs"));
    addNamedAction(menuFile, actionCloseProject, QStringLiteral("actionCloseProject"));
    menuFile->addSeparator();
    addNamedAction(menuFile, actionNewQuestionBase, QStringLiteral("actionNewQuestionBase"));
    addNamedAction(menuFile, actionOpenQuestionBase, QStringLiteral("actionOpenQuestionBase"));
    addNamedAction(menuFile, actionReopenQuestionBases, QStringLiteral("actionReopenQuestionBases"))
        ->setMenu(new QMenu(this));
    menuFile->addSeparator();
    addNamedAction(menuFile, actionExit, QStringLiteral("actionExit"));
    // The desktop's usual keys, which the menu shows beside the entries.
    const std::pair<QAction*, QKeySequence::StandardKey> keys[] = {
        {actionNewProject, QKeySequence::New}, {actionOpen, QKeySequence::Open},
        {actionSave, QKeySequence::Save},      {actionCloseProject, QKeySequence::Close},
        {actionExit, QKeySequence::Quit},
    };
    // A standard key can stand for several key sequences on a platform, and setShortcuts takes
    // them all.
    for (const auto& [action, key] : keys)
        action->setShortcuts(key);
    // Some platforms define no standard key for Save As, so Ctrl+Shift+S is passed along as the
    // substitute.
    actionSaveAs->setShortcuts(
        standardKeysOr(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));

    menuTools = actionMainMenuBar->addMenu(QString());
    addNamedAction(menuTools, actionOptions, QStringLiteral("actionOptions"));
    addNamedAction(menuTools, actionWallet, QStringLiteral("actionWallet"));

    menuMode = actionMainMenuBar->addMenu(QString());
    addNamedAction(menuMode, actionDesigner, QStringLiteral("actionDesigner"));
    addNamedAction(menuMode, actionQuestionBases, QStringLiteral("actionQuestionBases"));
    addNamedAction(menuMode, actionGroups, QStringLiteral("actionGroups"));
    addNamedAction(menuMode, actionExamManager, QStringLiteral("actionExamManager"));

    // The about menu keeps its own caption in every language.
    menuAbout = actionMainMenuBar->addMenu(QStringLiteral("&About"));
    addNamedAction(menuAbout, actionAboutProgram, QStringLiteral("actionAboutProgram"))
        ->setText(QStringLiteral("&About"));
}

void MainWindow::createStatusBar()
{
    statusPanels = statusBar();
    statusPanelUser = new QLabel(statusPanels);
    // With the label's default automatic format, a login such as "<b>x</b>" would be drawn as bold
    // text instead of as typed.
    statusPanelUser->setTextFormat(Qt::PlainText); // it shows the account's login
    statusPanels->addWidget(statusPanelUser);
}

void MainWindow::connectActions()
{
    // The start buttons are bound to the same actions as the File menu, so the handlers are
    // connected once, below.
    buttonGroupStart->bindAction(StartButtonGroup::NewProject, actionNewProject);
    buttonGroupStart->bindAction(StartButtonGroup::OpenProject, actionOpen);
    buttonGroupStart->bindAction(StartButtonGroup::NewQuestionBase, actionNewQuestionBase);
    buttonGroupStart->bindAction(StartButtonGroup::OpenQuestionBase, actionOpenQuestionBase);

    connectProjectActions();
    connectAction(actionExit, this, &MainWindow::exitProgram);
    connectAction(actionDesigner, this, &MainWindow::showDesigner);
    connectAction(actionQuestionBases, this, &MainWindow::showQuestionBases);
    connectAction(actionNewQuestionBase, this, &MainWindow::newQuestionBase);
    connectAction(actionOpenQuestionBase, this, &MainWindow::openQuestionBaseFromDialog);
    connectAction(actionGroups, this, &MainWindow::showGroups);
    connectAction(actionExamManager, this, &MainWindow::showExamManager);
    connectAccountActions();
}
