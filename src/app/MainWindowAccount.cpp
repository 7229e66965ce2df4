// The windows the Tools and About menus open: options, wallet with the
// payment dialog, and the about box.
#include "MainWindow.h"

#include "AboutBox.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "OptionsDialog.h"
#include "TranslateWindow.h"

#include <QAction>

void MainWindow::connectAccountActions()
{
    connectGuarded(actionOptions, &QAction::triggered, this, [this] { showOptions(); });
    connectGuarded(actionAboutProgram, &QAction::triggered, this, [this] { showAbout(); });
}

void MainWindow::showOptions()
{
    OptionsDialog form(clientUser, userId, *this);
    translateWindow(form);
    form.exec();
}

void MainWindow::showAbout()
{
    AboutBox form(QStringLiteral("ABOUT"), msg::AboutTitle);
    form.exec();
}
