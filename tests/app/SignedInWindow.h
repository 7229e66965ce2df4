#pragma once

#include "Prompts.h"
#include "TestDatabase.h"

#include <QTemporaryDir>
#include <memory>

class MainWindow;

// A main window signed in to an account of the MariaDB fixture's server,
// with per-user settings and a runtime folder of the test's own and
// scripted prompts.
class SignedInWindow
{
public:
    // Once per test program: empty when the services are ready, else why not.
    QString prepare();
    // Before each test: new settings and runtime folders and new prompts.
    void reset();
    // A window whose sign-in is accepted for the fixture's account.
    std::unique_ptr<MainWindow> create();
    void release();

    ScriptedPrompts& prompts() { return *m_prompts; }
    // The fixture's server and the account the windows sign in to.
    TestDatabase& db() { return *m_db; }
    qint64 userId() const { return m_userId; }
    // A folder of the current test for its files.
    QString filePath(const QString& name) const { return m_temp->filePath(name); }
    QString folder() const { return m_temp->path(); }

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<PromptsGuard> m_promptsGuard;
    qint64 m_userId = 0;
};
