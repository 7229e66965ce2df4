// The windows the Tools and About menus open: options, wallet with the
// payment dialog, and the about box.
#include "MainWindow.h"

#include "GuardedCall.h"
#include "OptionsDialog.h"
#include "TranslateWindow.h"

#include <QAction>

void MainWindow::connectAccountActions()
{
    connectGuarded(actionOptions, &QAction::triggered, this, [this] { showOptions(); });
}

void MainWindow::showOptions()
{
    OptionsDialog form(clientUser, userId, *this);
    translateWindow(form);
    form.exec();
}
