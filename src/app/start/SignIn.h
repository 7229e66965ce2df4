#pragma once

#include <functional>

class MainWindow;

// How the main window's creation signs the organiser in. The login window
// installs itself here; tests install a scripted one.
struct SignInOutcome
{
    // The dialog ended with OK (the organiser is signed in; the dialog has
    // set the main window's userId).
    bool accepted = false;
    // The index of the dialog's language box when it closed.
    int languageIndex = 0;
};

using SignInHook = std::function<SignInOutcome(MainWindow& form)>;

// Shows the installed login dialog modally. Without one the sign-in counts
// as cancelled in the current language.
SignInOutcome showLoginDialog(MainWindow& form);
void setLoginDialog(SignInHook dialog);
