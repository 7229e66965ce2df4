/*
 * Produces main windows that are signed in without a login dialog: prepare() adds one account for
 * the whole program, and create() installs a function that writes its id into the window and
 * reports success. reset() comes before create() in each test, so that the window meets new
 * folders and prompts, and release() takes the function and the prompts guard out again.
 */
#include "SignedInWindow.h"

#include "MessageTable.h"
#include "ServiceEnv.h"
#include "mainwindow/MainWindow.h"
#include "start/SignIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

QString SignedInWindow::prepare()
{
    // The windows only talk to the fixture's local server: whether this
    // machine has a network interface up is no matter here.
    TessarinUtils::setNetworkState([] { return true; });
    m_db = std::make_unique<TestDatabase>();
    if (!m_db->problem().isEmpty())
        return m_db->problem();
    // The window reads the settings file beside the program.
    const QString lkc = QCoreApplication::applicationDirPath() + QStringLiteral("/tessarin.lkc");
    // QFile::copy() does not overwrite, so a file left by an earlier run has to go first.
    QFile::remove(lkc);
    if (!QFile::copy(readServiceEnv(QStringLiteral("mariadb")).value(QStringLiteral("MARIADB_LKC")),
                     lkc))
        return QStringLiteral("the settings file could not be copied");
    m_userId = m_db->addClient(TestDatabase::uniqueName(QStringLiteral("signedin")));
    return {};
}

void SignedInWindow::reset()
{
    m_temp = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_temp->filePath("config"));
    QDir().mkdir(m_temp->filePath("runtime"));
    // The XDG rules want a runtime folder that its owner alone can enter.
    QFile::setPermissions(m_temp->filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_temp->filePath("runtime")));
    // The old guard refers to the old prompts, which the next line destroys.
    m_promptsGuard.reset();
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_promptsGuard = std::make_unique<PromptsGuard>(*m_prompts);
    setLanguageIndex(0);
}

std::unique_ptr<MainWindow> SignedInWindow::create()
{
    const qint64 userId = m_userId;
    setLoginDialog([userId](MainWindow& form) {
        form.userId = userId;
        return SignInOutcome{true, 0};
    });
    return std::make_unique<MainWindow>();
}

void SignedInWindow::release()
{
    setLoginDialog({});
    m_promptsGuard.reset();
}
