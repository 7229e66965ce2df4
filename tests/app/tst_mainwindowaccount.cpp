// The main window's Tools and About menus against the test server: each
// action opens its window for the signed-in account, over the main window
// (its parent, which centres it), and the wallet's add button leads on to
// the payment window.
#include "DialogDriver.h"
#include "PaymentDialog.h"
#include "SignedInWindow.h"
#include "WalletWindow.h"
#include "account/OptionsDialog.h"
#include "mainwindow/AboutBox.h"
#include "mainwindow/MainWindow.h"
#include "widgets/TessarinApplication.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestMainWindowAccount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void optionsShowTheAccount();
    void aboutBoxAnimates();
    void walletLeadsToPayment();

private:
    SignedInWindow m_env;
    std::unique_ptr<MainWindow> m_window;
};

void TestMainWindowAccount::initTestCase()
{
    const QString problem = m_env.prepare();
    if (!problem.isEmpty())
        QSKIP(qPrintable(problem));
    m_env.db().exec(
        QStringLiteral("update TQ_Clients set Email = 'tools@example.org', Balance = 75 "
                       "where ID = :id"),
        {{QStringLiteral(":id"), m_env.userId()}});
}

void TestMainWindowAccount::init()
{
    m_env.reset();
    m_window = m_env.create();
}

void TestMainWindowAccount::cleanup()
{
    m_window.reset();
    m_env.release();
}

void TestMainWindowAccount::optionsShowTheAccount()
{
    // Each window is closed before its checks, so that a failing check
    // cannot leave it open.
    whenDialogShows<OptionsDialog>(m_window.get(), [this](OptionsDialog& form) {
        form.reject();
        QCOMPARE(form.parentWidget(), m_window.get());
        QCOMPARE(form.windowTitle(), QStringLiteral("Options"));
        QCOMPARE(form.editEmail->text(), QStringLiteral("tools@example.org"));
    });
    m_window->actionOptions->trigger();
}

void TestMainWindowAccount::aboutBoxAnimates()
{
    whenDialogShows<AboutBox>(m_window.get(), [this](AboutBox& form) {
        // The caption tells the rate once a second has gone by.
        const bool counted =
            QTest::qWaitFor([&form] { return form.windowTitle() != form.captionFor(0); }, 5000);
        form.reject();
        QVERIFY(counted);
        QCOMPARE(form.parentWidget(), m_window.get());
    });
    m_window->actionAboutProgram->trigger();
}

void TestMainWindowAccount::walletLeadsToPayment()
{
    bool paid = false;
    whenDialogShows<WalletWindow>(m_window.get(), [this, &paid](WalletWindow& wallet) {
        whenDialogShows<PaymentDialog>(m_window.get(), [this, &paid](PaymentDialog& payment) {
            paid = true;
            payment.reject();
            QCOMPARE(payment.parentWidget(), m_window.get());
        });
        QTest::mouseClick(wallet.buttonAddBalance, Qt::LeftButton);
        QCOMPARE(wallet.parentWidget(), m_window.get());
        QCOMPARE(wallet.labelAccount->text(), m_window->clientUser.login);
        QCOMPARE(wallet.labelBalance->text(), QStringLiteral("75"));
    });
    m_window->actionWallet->trigger();
    QVERIFY(paid);
}

int main(int argc, char** argv)
{
    TessarinApplication application(argc, argv);
    TestMainWindowAccount test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindowaccount.moc"
