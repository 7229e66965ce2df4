#pragma once

#include <functional>

class TFormMain;

// How the main window's creation signs the organiser in. The login window
// installs itself here; tests install a scripted one.
struct TLoginOutcome
{
    // The dialog ended with OK (the organiser is signed in; the dialog has
    // set the main window's UserID).
    bool Accepted = false;
    // The index of the dialog's language box when it closed.
    int LanguageIndex = 0;
};

using TLoginDialog = std::function<TLoginOutcome(TFormMain& Form)>;

// Shows the installed login dialog modally. Without one the sign-in counts
// as cancelled in the current language.
TLoginOutcome ShowLoginDialog(TFormMain& Form);
void SetLoginDialog(TLoginDialog Dialog);
