// The main window's Tools and About menus against the test server: each
// action opens its window for the signed-in account, and the wallet's add
// button leads on to the payment window.
#include "AboutBox.h"
#include "DataModule.h"
#include "MainWindow.h"
#include "OptionsDialog.h"
#include "PaymentDialog.h"
#include "Prompts.h"
#include "ServiceEnv.h"
#include "SignIn.h"
#include "TessarinApplication.h"
#include "TestDatabase.h"
#include "WalletWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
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
    // Runs handle on the next modal window of type TWindow once it shows,
    // then closes it.
    template <class TWindow> void whenShown(const std::function<void(TWindow&)>& handle);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_temp;
    ScriptedPrompts m_prompts;
    std::unique_ptr<PromptsGuard> m_promptsGuard;
    std::unique_ptr<MainWindow> m_window;
    QString m_login;
    qint64 m_userId = 0;
};

void TestMainWindowAccount::initTestCase()
{
    if (!TessarinUtils::internetAccess())
        QSKIP("the window's creation stops without a network interface");
    m_db = std::make_unique<TestDatabase>();
    if (!m_db->problem().isEmpty())
        QFAIL(qPrintable(m_db->problem()));
    // The window reads the settings file beside the program.
    const QString lkc = QCoreApplication::applicationDirPath() + QStringLiteral("/tessarin.lkc");
    QFile::remove(lkc);
    QVERIFY(QFile::copy(
        readServiceEnv(QStringLiteral("mariadb")).value(QStringLiteral("MARIADB_LKC")), lkc));
    m_login = TestDatabase::uniqueName(QStringLiteral("tools_"));
    m_userId = m_db->addClient(m_login, 75);
    m_db->exec(QStringLiteral("update TQ_Clients set Email = 'tools@example.org' where ID = :id"),
               {{QStringLiteral(":id"), m_userId}});
}

void TestMainWindowAccount::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_temp->filePath("config"));
    QDir().mkdir(m_temp->filePath("runtime"));
    QFile::setPermissions(m_temp->filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_temp->filePath("runtime")));
    m_prompts = ScriptedPrompts();
    m_promptsGuard = std::make_unique<PromptsGuard>(m_prompts);
    setLoginDialog([this](MainWindow& form) {
        form.userId = m_userId;
        return SignInOutcome{true, 0};
    });
    m_window = std::make_unique<MainWindow>();
}

void TestMainWindowAccount::cleanup()
{
    m_window.reset();
    setLoginDialog({});
    m_promptsGuard.reset();
}

template <class TWindow>
void TestMainWindowAccount::whenShown(const std::function<void(TWindow&)>& handle)
{
    // Polls, since a window shows only once the one before it has closed.
    auto* poll = new QTimer(m_window.get());
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, handle] {
        auto* form = dynamic_cast<TWindow*>(QApplication::activeModalWidget());
        if (!form)
            return;
        poll->deleteLater();
        poll->stop();
        handle(*form);
        // Whatever the checks did, the window must not stay.
        if (form->isVisible())
            form->reject();
    });
    poll->start();
}

void TestMainWindowAccount::optionsShowTheAccount()
{
    bool shown = false;
    whenShown<OptionsDialog>([&](OptionsDialog& form) {
        shown = true;
        QCOMPARE(form.windowTitle(), QStringLiteral("Options"));
        QCOMPARE(form.editEmail->text(), QStringLiteral("tools@example.org"));
    });
    m_window->actionOptions->trigger();
    QVERIFY(shown);
}

void TestMainWindowAccount::aboutBoxAnimates()
{
    bool shown = false;
    whenShown<AboutBox>([&](AboutBox& form) {
        shown = true;
        // The caption tells the rate once a second has gone by.
        QTRY_VERIFY_WITH_TIMEOUT(form.windowTitle() != form.captionFor(0), 5000);
    });
    m_window->actionAboutProgram->trigger();
    QVERIFY(shown);
}

void TestMainWindowAccount::walletLeadsToPayment()
{
    bool walletShown = false;
    bool paymentShown = false;
    whenShown<WalletWindow>([&](WalletWindow& wallet) {
        walletShown = true;
        QCOMPARE(wallet.labelAccount->text(), m_login);
        QCOMPARE(wallet.labelBalance->text(), QStringLiteral("75"));
        whenShown<PaymentDialog>([&](PaymentDialog&) { paymentShown = true; });
        QTest::mouseClick(wallet.buttonAddBalance, Qt::LeftButton);
    });
    m_window->actionWallet->trigger();
    QVERIFY(walletShown);
    QVERIFY(paymentShown);
}

int main(int argc, char** argv)
{
    TessarinApplication application(argc, argv);
    TestMainWindowAccount test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindowaccount.moc"
