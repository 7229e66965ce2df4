// Opening and saving the project as far as the window frame needs it: the
// file handed over at start-up or by another start, and the question about
// unsaved changes when the window closes.
#include "MainWindow.h"

#include "AppCursors.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "RecentFileList.h"

#include "ExamTree.h"

#include <QFileInfo>

namespace {

constexpr QLatin1String ProjectExtension(".tqproj");

} // namespace

void MainWindow::openFile(const QString& path)
{
    // The extension compares exactly, case included.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || path.mid(dot) != ProjectExtension)
        return;
    openProject(path);
    setMode(Mode::Designer);
}

void MainWindow::openProject(const QString& path)
{
    ScreenCursorGuard busy(crBusy);
    if (currentProject)
        currentProject->clear(false);
    else
        currentProject = new ExamProject(false);
    currentProject->loadFromFile(path);
    currentProject->fileName = path;
    currentProject->changed = false;
    setWindowTitle(buildMainCaption(path));
    if (recentProjects)
        recentProjects->addNewItem(path);
}

void MainWindow::saveProject(const QString& path)
{
    if (!currentProject->changed)
        return;
    ScreenCursorGuard busy(crBusy);
    currentProject->saveToFile(path);
    currentProject->fileName = path;
    currentProject->changed = false;
    setWindowTitle(buildMainCaption(path));
}

bool MainWindow::querySaveProject()
{
    if (!currentProject || !currentProject->changed)
        return true;
    switch (
        prompts().question(messageText(msg::ProjectChangedSave), Prompts::Buttons::YesNoCancel)) {
    case Prompts::Answer::Yes:
        saveProject(currentProject->fileName);
        return true;
    case Prompts::Answer::No:
        return true;
    default:
        return false;
    }
}
