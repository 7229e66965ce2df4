// The windows the Tools and About menus open: options, wallet with the
// payment dialog, and the about box.
#include "MainWindow.h"

#include "AboutBox.h"
#include "DataModule.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "PaymentDialog.h"
#include "TranslateWindow.h"
#include "WalletWindow.h"
#include "account/OptionsDialog.h"

#include <QAction>

// Each of three menu entries is wired to a method that builds its window on the stack and runs it
// modally with exec, so the method goes on only once the window has closed. The account data is
// read when an entry is chosen, not when it is wired, because the wiring comes before the sign-in.
void MainWindow::connectAccountActions()
{
    connectGuarded(actionOptions, &QAction::triggered, this, [this] { showOptions(); });
    connectGuarded(actionWallet, &QAction::triggered, this, [this] { showWallet(); });
    connectGuarded(actionAboutProgram, &QAction::triggered, this, [this] { showAbout(); });
}

void MainWindow::showOptions()
{
    OptionsDialog form(clientUser, userId, *this);
    translateWindow(form);
    form.exec();
}

void MainWindow::showWallet()
{
    int result = QDialog::Rejected;
    {
        // The inner block destroys the wallet window before the payment dialog opens; only its
        // result code outlives it.
        WalletWindow form(this);
        translateWindow(form);
        form.setAccount(clientUser.login);
        form.setBalance(dataModule->getUserBalance(userId));
        form.setClientId(userId);
        result = form.exec();
    }
    if (result == WalletWindow::AddBalance)
        openPaymentDialog();
}

void MainWindow::openPaymentDialog()
{
    PaymentDialog form(userId, this);
    translateWindow(form);
    form.exec();
}

void MainWindow::showAbout()
{
    AboutBox form(QStringLiteral("ABOUT"), msg::AboutTitle, this);
    form.exec();
}
