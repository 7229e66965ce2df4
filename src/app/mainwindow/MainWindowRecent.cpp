// The two recent-file menus of the File menu: recent projects and recent
// question bases.
#include "MainWindow.h"

#include "MessageTable.h"
#include "Prompts.h"
#include "RecentFileList.h"
#include "UserSettings.h"

#include "ExamTree.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QStyle>

namespace {

// Both lists share this question. Any answer other than Yes leaves the list as it is; Yes empties
// it, and clear() rebuilds the menu too.
void askToClear(RecentFileList& list)
{
    if (prompts().question(messageText(msg::DeleteRecentList), Prompts::Buttons::YesNo) ==
        Prompts::Answer::Yes)
        list.clear();
}

} // namespace

void MainWindow::createRecentLists()
{
    const QIcon clearIcon = style()->standardIcon(QStyle::SP_DialogDiscardButton);

    // No parent is passed, so the list belongs to this window until releaseRecentLists() deletes
    // it.
    recentProjects =
        new RecentFileList(actionReopenProjects->menu(), RecentFileKind::Projects, *userSettings);
    recentProjects->icon = style()->standardIcon(QStyle::SP_FileIcon);
    recentProjects->clearIcon = clearIcon;
    recentProjects->onOpen = [this](int index) { openRecentProject(index); };
    recentProjects->onClear = [this] { askToClear(*recentProjects); };
    // Comes after the icons are set: building the menu copies them into the actions, so an icon
    // set later would not show until the next rebuild.
    recentProjects->buildStartInterface();

    recentQuestionBases = new RecentFileList(actionReopenQuestionBases->menu(),
                                             RecentFileKind::QuestionBases, *userSettings);
    recentQuestionBases->icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    recentQuestionBases->clearIcon = clearIcon;
    recentQuestionBases->onOpen = [this](int index) { openRecentQuestionBase(index); };
    recentQuestionBases->onClear = [this] { askToClear(*recentQuestionBases); };
    recentQuestionBases->buildStartInterface();
}

void MainWindow::releaseRecentLists()
{
    // Each list writes itself to the registry as it goes.
    delete recentProjects;
    recentProjects = nullptr;
    delete recentQuestionBases;
    recentQuestionBases = nullptr;
}

void MainWindow::openRecentProject(int index)
{
    // Asked before the path is even looked up: if querySaveProject() returns false, the open
    // project stays as it is.
    if (currentProject && !querySaveProject())
        return;
    const QString path = recentProjects->item(index);
    // A file that is gone keeps its entry: it may be on a drive that is
    // only unplugged.
    if (!QFileInfo::exists(path)) {
        prompts().showMessage(messageText(msg::ProjectNotFound), Prompts::MessageKind::Warning);
        return;
    }
    // Stores the folder, not the file: "/exams/may/a.prj" gives "/exams/may". It is set before
    // opening, so it stays even when openProject() fails.
    userSettings->setLastProjectPath(QFileInfo(path).absolutePath());
    if (openProject(path))
        showProjectTree();
}

void MainWindow::openRecentQuestionBase(int index)
{
    const QString path = recentQuestionBases->item(index);
    // A position outside the list gives an empty path, which does not exist either and so ends in
    // the same message.
    if (!QFileInfo::exists(path)) {
        prompts().showMessage(messageText(msg::DatabaseNotFound), Prompts::MessageKind::Warning);
        return;
    }
    openFile(path);
}
