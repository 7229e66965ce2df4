#include "ProgramEntry.h"
#include "TessarinApplication.h"
#include "WidgetPrompts.h"

int main(int argc, char** argv)
{
    TTessarinApplication application(argc, argv);
    TWidgetPrompts prompts;
    TPromptsGuard promptsInstalled(prompts);
    return RunProgram(application);
}
