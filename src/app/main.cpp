/*
 * Starts the program: the prompts and the login callback are put in place before runProgram()
 * takes over, because both may be needed from then on.
 */
#include "FileSystem.h"
#include "ProgramEntry.h"
#include "WidgetPrompts.h"
#include "mainwindow/MainWindow.h"
#include "start/LoginDialog.h"
#include "start/SignIn.h"
#include "widgets/TessarinApplication.h"

#include <QComboBox>

namespace {

// Shows the login window modally for the main window's creation.
SignInOutcome runLoginDialog(MainWindow& form)
{
    LoginDialog dialog(form.userId);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The language index is returned even when the login was cancelled.
    return {accepted, dialog.comboBoxLanguage->currentIndex()};
}

} // namespace

int main(int argc, char** argv)
{
    FileSystem::ignoreFileSizeSignal();
    TessarinApplication application(argc, argv);
    WidgetPrompts prompts;
    PromptsGuard promptsInstalled(prompts);
    setLoginDialog(&runLoginDialog);
    return runProgram(application);
}
