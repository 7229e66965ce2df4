/*
 * Holds one replaceable login callback for the whole process and calls it on request, answering
 * with a refusal while none is set.
 */
#include "LoginDialog.h"

#include "MessageTable.h"

namespace {

TLoginDialog& installedDialog()
{
    static TLoginDialog dialog;
    return dialog;
}

} // namespace

TLoginOutcome ShowLoginDialog(TFormMain& Form)
{
    if (!installedDialog())
        return {false, LanguageIndex()};
    return installedDialog()(Form);
}

void SetLoginDialog(TLoginDialog Dialog)
{
    installedDialog() = std::move(Dialog);
}
