// The main window's project files: creating, opening, saving, saving under
// another name and closing the project, opening a file by its path, and the
// question whether to save a changed project.
#include "MainWindow.h"

#include "AppCursors.h"
#include "ExportFiles.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "RecentFileList.h"
#include "TranslateWindow.h"
#include "UserSettings.h"
#include "designer/AdvertCard.h"
#include "designer/DesignerCard.h"
#include "designer/NewExamProjectDialog.h"
#include "questionbase/QuestionBaseCard.h"
#include "widgets/WidgetParts.h"

#include "ExamTree.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QStackedWidget>

namespace {

constexpr QLatin1String ProjectExtension(".tqproj");
constexpr QLatin1String QuestionBaseExtension(".tqqbf");
const QString ProjectFilter = QStringLiteral("Tessarin Project File (*.tqproj)");

// The extension of the file name (not of a folder on the way), from its
// last dot; empty when the name has none.
QString fileExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

void rememberProjectFolder(const QString& path)
{
    userSettings->setLastProjectPath(QFileInfo(path).absolutePath());
}

// Whether a file may be written at path: there is none, or the organiser
// agrees to replace it.
bool mayWriteOver(const QString& path)
{
    return !QFileInfo::exists(path) ||
           prompts().question(messageText(msg::FileExistsReplace, {path}),
                              Prompts::Buttons::YesNo) == Prompts::Answer::Yes;
}

} // namespace

void MainWindow::openFile(const QString& path)
{
    // The extension compares exactly, case included.
    if (fileExtension(path) == QuestionBaseExtension) {
        cardQuestionBases->closeQuestionBase();
        userSettings->setLastQuestionBasePath(QFileInfo(path).absolutePath());
        if (cardQuestionBases->openQuestionBase(path))
            cardQuestionBases->showQuestionBaseTree();
        return;
    }
    if (fileExtension(path) != ProjectExtension)
        return;
    // A file handed over or named on the command line replaces the project
    // only after the question about its unsaved changes, as the menu does.
    if (!querySaveProject())
        return;
    rememberProjectFolder(path);
    if (openProject(path))
        showProjectTree();
}

bool MainWindow::openProject(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        prompts().showMessage(messageText(msg::ProjectNotFound));
        return false;
    }
    ScreenCursorGuard busy(crBusy);
    // Read into a root of its own: a file that cannot be read leaves the
    // open project as it was.
    auto project = std::make_unique<ExamProject>(false);
    if (!project->loadFromFile(path)) {
        prompts().showMessage(messageText(msg::ProjectNotFound));
        return false;
    }
    replaceProject(std::move(project));
    currentProject->fileName = path;
    currentProject->changed = false;
    setWindowTitle(buildMainCaption(path));
    addRecentProject(path);
    return true;
}

void MainWindow::addRecentProject(const QString& path)
{
    if (recentProjects)
        recentProjects->addNewItem(path);
}

void MainWindow::forgetProjectContent()
{
    cardDesigner->forgetShownContent();
    cardAdvert->forgetShownContent();
}

void MainWindow::replaceProject(std::unique_ptr<ExamProject> project)
{
    // The tree's rows, the surfaces and the colour swatches refer into the
    // old project: they let go first.
    forgetProjectContent();
    cardDesigner->emptyTree();
    delete currentProject;
    currentProject = project.release();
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

void MainWindow::showProjectTree()
{
    if (!currentProject)
        return;
    setMode(Mode::Designer);
    cardDesigner->showProjectTree();
}

void MainWindow::newProject()
{
    if (!querySaveProject())
        return;
    NewExamProjectDialog dialog;
    translateWindow(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString path =
        QDir(dialog.folder()).absoluteFilePath(dialog.examName() + ProjectExtension);
    if (!mayWriteOver(path))
        return;

    auto project = std::make_unique<ExamProject>(true);
    project->setName(dialog.examName());
    project->setSubjectInternalNumbering(dialog.subjectInternalNumbering());
    project->setAutoShowExamResult(false);
    project->setExpanded(true);
    project->setChecked(false);
    {
        // Written before it replaces the open project: a folder that cannot
        // take the file leaves everything as it was.
        ScreenCursorGuard busy(crBusy);
        project->saveToFile(path);
    }
    replaceProject(std::move(project));
    currentProject->fileName = path;
    currentProject->changed = false;
    currentProject->setEditMode(false);
    setWindowTitle(buildMainCaption(path));
    addRecentProject(path);
    rememberProjectFolder(path);
    showProjectTree();
}

void MainWindow::openProjectFromDialog()
{
    if (!querySaveProject())
        return;
    const QString path = prompts().openFileName(messageText(msg::OpenExamProject),
                                                projectDialogFolder(), ProjectFilter);
    if (path.isEmpty())
        return;
    rememberProjectFolder(path);
    if (openProject(path))
        showProjectTree();
}

void MainWindow::saveCurrentProject()
{
    if (currentProject)
        saveProject(currentProject->fileName);
}

void MainWindow::saveProjectAs()
{
    if (!querySaveProject() || !currentProject)
        return;
    // The dialog offers the project's name, as a name a file may have.
    const QString offered = safeFileName(currentProject->name(), QString());
    const QString folder = projectDialogFolder();
    const QString chosen = prompts().saveFileNameWithSuffix(
        messageText(msg::SaveAs),
        offered.isEmpty() ? folder : QDir(folder).filePath(offered + ProjectExtension),
        ProjectFilter, ProjectExtension.mid(1));
    if (chosen.isEmpty())
        return;
    rememberProjectFolder(chosen);
    // The name is final before anything is asked or written: the question is
    // about the file that would be replaced.
    QString target = QFileInfo(chosen).absoluteFilePath();
    if (!target.endsWith(ProjectExtension))
        target += ProjectExtension;
    if (!mayWriteOver(target))
        return;
    currentProject->changed = true;
    saveProject(target);
    addRecentProject(target);
}

void MainWindow::closeProject()
{
    if (!querySaveProject())
        return;
    setMode(Mode::Start);
    setWindowTitle(buildMainCaption(QString()));
    replaceProject(nullptr);
}

void MainWindow::connectProjectActions()
{
    const std::pair<QAction*, void (MainWindow::*)()> actions[] = {
        {actionNewProject, &MainWindow::newProject},
        {actionOpen, &MainWindow::openProjectFromDialog},
        {actionSave, &MainWindow::saveCurrentProject},
        {actionSaveAs, &MainWindow::saveProjectAs},
        {actionCloseProject, &MainWindow::closeProject},
    };
    for (const auto& [action, handler] : actions)
        connectGuarded(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    connectGuarded(cardDesigner->buttonBanner, &QPushButton::clicked, this, [this] {
        if (!currentProject)
            return;
        cardPanel->setCurrentWidget(cardAdvert);
        cardAdvert->rebuildAdvertButtons();
    });
    connect(cardAdvert, &AdvertCard::backToDesigner, this, [this] { showDesigner(); });
}
