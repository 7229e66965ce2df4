// The main window's components: card panel, main menu and status bar.
#include "UnitMain.h"

#include "ExamManagerCard.h"
#include "StartCard.h"
#include "TessarinApplication.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>

namespace {

QAction* addNamedAction(QMenu* menu, QAction*& action, const QString& objectName)
{
    action = menu->addAction(QString());
    action->setObjectName(objectName);
    return action;
}

void connectAction(QAction* action, TFormMain* form, void (TFormMain::*handler)())
{
    QObject::connect(action, &QAction::triggered, form,
                     [form, handler] { RunGuarded([form, handler] { (form->*handler)(); }); });
}

} // namespace

void TFormMain::CreateCards()
{
    CardPanel = new QStackedWidget(this);
    CardPanel->setObjectName(QStringLiteral("CardPanel"));
    CardStart = new TCardStart(CardPanel);
    ButtonGroupStart = CardStart->ButtonGroupStart;
    CardDesigner = new TModeCard(CardPanel);
    CardExamManager = new TCardExamManager(UserID, CardPanel);
    CardQuestionBases = new TModeCard(CardPanel);
    CardGroups = new TModeCard(CardPanel);
    CardAdvert = new TModeCard(CardPanel);
    for (TModeCard* card : std::initializer_list<TModeCard*>{
             CardStart, CardDesigner, CardExamManager, CardQuestionBases, CardGroups, CardAdvert})
        CardPanel->addWidget(card);
    setCentralWidget(CardPanel);
}

void TFormMain::CreateMainMenu()
{
    ActionMainMenuBar = menuBar();
    MenuFile = ActionMainMenuBar->addMenu(QString());
    addNamedAction(MenuFile, ActionNewProject, QStringLiteral("ActionNewProject"));
    addNamedAction(MenuFile, ActionOpen, QStringLiteral("ActionOpen"));
    addNamedAction(MenuFile, ActionReopenProjects, QStringLiteral("ActionReopenProjects"))
        ->setMenu(new QMenu(this));
    addNamedAction(MenuFile, ActionSave, QStringLiteral("ActionSave"));
    addNamedAction(MenuFile, ActionSaveAs, QStringLiteral("ActionSaveAs"));
    addNamedAction(MenuFile, ActionCloseProject, QStringLiteral("ActionCloseProject"));
    MenuFile->addSeparator();
    addNamedAction(MenuFile, ActionNewDatabase, QStringLiteral("ActionNewDatabase"));
    addNamedAction(MenuFile, ActionOpenDatabase, QStringLiteral("ActionOpenDatabase"));
    addNamedAction(MenuFile, ActionReopenDatabases, QStringLiteral("ActionReopenDatabases"))
        ->setMenu(new QMenu(this));
    MenuFile->addSeparator();
    addNamedAction(MenuFile, ActionExit, QStringLiteral("ActionExit"));

    MenuTools = ActionMainMenuBar->addMenu(QString());
    addNamedAction(MenuTools, ActionOptions, QStringLiteral("ActionOptions"));
    addNamedAction(MenuTools, ActionWallet, QStringLiteral("ActionWallet"));

    MenuMode = ActionMainMenuBar->addMenu(QString());
    addNamedAction(MenuMode, ActionDesigner, QStringLiteral("ActionDesigner"));
    addNamedAction(MenuMode, ActionQuestionBases, QStringLiteral("ActionQuestionBases"));
    addNamedAction(MenuMode, ActionGroups, QStringLiteral("ActionGroups"));
    addNamedAction(MenuMode, ActionExamManager, QStringLiteral("ActionExamManager"));

    // The about menu keeps its own caption in every language.
    MenuAbout = ActionMainMenuBar->addMenu(QStringLiteral("&About"));
    addNamedAction(MenuAbout, ActionAboutProgram, QStringLiteral("ActionAboutProgram"))
        ->setText(QStringLiteral("&About"));
}

void TFormMain::CreateStatusBar()
{
    dxStatusBar = statusBar();
    StatusPanelUser = new QLabel(dxStatusBar);
    dxStatusBar->addWidget(StatusPanelUser);
}

void TFormMain::ConnectActions()
{
    ButtonGroupStart->BindAction(TButtonGroupStart::NewProject, ActionNewProject);
    ButtonGroupStart->BindAction(TButtonGroupStart::OpenProject, ActionOpen);
    ButtonGroupStart->BindAction(TButtonGroupStart::NewQuestionBase, ActionNewDatabase);
    ButtonGroupStart->BindAction(TButtonGroupStart::OpenQuestionBase, ActionOpenDatabase);

    connectAction(ActionExit, this, &TFormMain::ActionExitExecute);
    connectAction(ActionDesigner, this, &TFormMain::ActionDesignerExecute);
    connectAction(ActionQuestionBases, this, &TFormMain::ActionQuestionBasesExecute);
    connectAction(ActionGroups, this, &TFormMain::ActionGroupsExecute);
    connectAction(ActionExamManager, this, &TFormMain::ActionExamManagerExecute);
}
