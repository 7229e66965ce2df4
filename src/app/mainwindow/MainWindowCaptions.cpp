// The main window's captions from the message table.
#include "MainWindow.h"

#include "MessageTable.h"
#include "RecentFileList.h"
#include "StartCard.h"
#include "widgets/ModeCard.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>

// The window title is composed from the program version and an optional file path, and the
// remaining texts are taken from message rows. Version 0x00020005 splits into high half 2 and low
// half 5, giving "Tessarin 2.5"; a path is added in braces. The caption setter uses the status
// label, the menus and the actions without a null check, so it must run after they have been
// created.
QString MainWindow::buildMainCaption(const QString& fileName)
{
    const quint32 version = getVersion();
    const QString caption =
        QStringLiteral("Tessarin %1.%2").arg(version >> 16).arg(version & 0xFFFF);
    return fileName.isEmpty() ? caption : caption + QStringLiteral("   { %1 }").arg(fileName);
}

void setMainCaptions(MainWindow& form)
{
    // createWindow loads clientUser before it translates the window, so the login is already known
    // here.
    form.statusPanelUser->setText(messageText(msg::UserStatus, {form.clientUser.login}));

    form.menuFile->setTitle(messageText(msg::MenuFile));
    form.menuTools->setTitle(messageText(msg::MenuTools));
    form.menuMode->setTitle(messageText(msg::MenuMode));

    const std::pair<QAction*, int> actions[] = {
        {form.actionNewProject, msg::NewExamProject},
        {form.actionOpen, msg::OpenExamProject},
        {form.actionNewQuestionBase, msg::NewQuestionBase},
        {form.actionOpenQuestionBase, msg::OpenQuestionBase},
        {form.actionReopenProjects, msg::Reopen},
        {form.actionReopenQuestionBases, msg::Reopen},
        {form.actionSave, msg::Save},
        {form.actionSaveAs, msg::SaveAs},
        {form.actionCloseProject, msg::Close},
        {form.actionExit, msg::Exit},
        {form.actionQuestionBases, msg::QuestionBases},
        {form.actionOptions, msg::Options},
        {form.actionWallet, msg::Wallet},
        {form.actionDesigner, msg::Designer},
        {form.actionExamManager, msg::ExamManager},
        {form.actionGroups, msg::Groups},
    };
    for (const auto& [action, row] : actions)
        action->setText(messageText(row));
    // The lists exist from the first translation after the login on.
    for (RecentFileList* list : {form.recentProjects, form.recentQuestionBases}) {
        if (list)
            list->setCaptions();
    }

    // The cast is unchecked: it holds because createCards adds only ModeCard objects to the panel,
    // and a page of another type would break it.
    for (int i = 0; i < form.cardPanel->count(); ++i)
        static_cast<ModeCard*>(form.cardPanel->widget(i))->setCaptions();
}
