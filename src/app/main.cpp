#include "LoginDialog.h"
#include "ProgramEntry.h"
#include "SignIn.h"
#include "TessarinApplication.h"
#include "WidgetPrompts.h"

int main(int argc, char** argv)
{
    TessarinApplication application(argc, argv);
    WidgetPrompts prompts;
    PromptsGuard promptsInstalled(prompts);
    setLoginDialog(&runLoginDialog);
    return runProgram(application);
}
