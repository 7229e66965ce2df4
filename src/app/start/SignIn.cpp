/*
 * Keeps the login dialog's hook in a function-local static, so installing it during static
 * initialisation works in any order.
 */
#include "SignIn.h"

#include "MessageTable.h"

namespace {

SignInHook& installedDialog()
{
    static SignInHook dialog;
    return dialog;
}

} // namespace

SignInOutcome showLoginDialog(MainWindow& form)
{
    if (!installedDialog())
        return {false, languageIndex()};
    return installedDialog()(form);
}

void setLoginDialog(SignInHook dialog)
{
    installedDialog() = std::move(dialog);
}
