// Opening and saving the project as far as the window frame needs it: the
// file handed over at start-up or by another start, and the question about
// unsaved changes when the window closes.
#include "UnitMain.h"

#include "AppCursors.h"
#include "MessageTable.h"
#include "Prompts.h"

#include "ExamTree.h"

#include <QFileInfo>

namespace {

constexpr QLatin1String ProjectExtension(".tqproj");

} // namespace

void TFormMain::OpenFile(const QString& Path)
{
    // The extension compares exactly, case included.
    const qsizetype dot = Path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || Path.mid(dot) != ProjectExtension)
        return;
    OpenProject(Path);
    SetTQMode(tqmDesigner);
}

void TFormMain::OpenProject(const QString& Path)
{
    TScreenCursorGuard busy(crBusy);
    if (CurrentProject)
        CurrentProject->Clear(false);
    else
        CurrentProject = new TExamTreeBase(false);
    CurrentProject->LoadFromFile(Path);
    CurrentProject->FileName = Path;
    CurrentProject->Changed = false;
    setWindowTitle(BuildMainCaption(Path));
}

void TFormMain::SaveProject(const QString& Path)
{
    if (!CurrentProject->Changed)
        return;
    TScreenCursorGuard busy(crBusy);
    CurrentProject->SaveToFile(Path);
    CurrentProject->FileName = Path;
    CurrentProject->Changed = false;
    setWindowTitle(BuildMainCaption(Path));
}

bool TFormMain::QuerySaveProject()
{
    if (!CurrentProject || !CurrentProject->Changed)
        return true;
    switch (
        Prompts().Question(MessageText(msg::ProjectChangedSave), TPrompts::Buttons::YesNoCancel)) {
    case TPrompts::Answer::Yes:
        SaveProject(CurrentProject->FileName);
        return true;
    case TPrompts::Answer::No:
        return true;
    default:
        return false;
    }
}
