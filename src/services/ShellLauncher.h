#pragma once

#include <QString>

// How the program hands documents and links to the desktop. The windows use
// the desktop's launcher; tests install a fake one to see what was opened.
class TShellLauncher
{
public:
    virtual ~TShellLauncher() = default;

    // Opens Target (a link, a document or a program) as the desktop would on
    // a double-click; Params are the program arguments when Target is one.
    virtual void Open(const QString& Target, const QString& Params) = 0;
    // Offers the desktop's "open with" chooser for a file; false where the
    // desktop has no such chooser or refuses.
    virtual bool OpenWithChooser(const QString& FileName) = 0;
};

// The program-wide launcher; the desktop's own until another is installed.
TShellLauncher& ShellLauncher();
// Installs a launcher (not owned); null restores the desktop's.
void SetShellLauncher(TShellLauncher* Launcher);
