#include "LoginDialog.h"
#include "ProgramEntry.h"
#include "TessarinApplication.h"
#include "UnitLogin.h"
#include "WidgetPrompts.h"

int main(int argc, char** argv)
{
    TTessarinApplication application(argc, argv);
    TWidgetPrompts prompts;
    TPromptsGuard promptsInstalled(prompts);
    SetLoginDialog(&ShowFormLogin);
    return RunProgram(application);
}
