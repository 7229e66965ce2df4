#pragma once

#include <QString>

// How the program hands documents and links to the desktop. The windows use
// the desktop's launcher; tests install a fake one to see what was opened.
class ShellLauncher
{
public:
    virtual ~ShellLauncher() = default;

    // Opens Target (a link, a document or a program) as the desktop would on
    // a double-click; params are the program arguments when target is one.
    virtual void open(const QString& target, const QString& params) = 0;
    // Offers the desktop's "open with" chooser for a file; false where the
    // desktop has no such chooser or refuses.
    virtual bool openWithChooser(const QString& fileName) = 0;
};

// The program-wide launcher; the desktop's own until another is installed.
ShellLauncher& shellLauncher();
// Installs a launcher (not owned); null restores the desktop's.
void setShellLauncher(ShellLauncher* launcher);
