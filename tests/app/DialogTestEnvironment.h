#pragma once

#include "EmailScriptStandIn.h"
#include "Prompts.h"
#include "TestDatabase.h"

#include <QTemporaryDir>
#include <memory>

// Scripted prompts whose input answers may name the code of the last mail
// the e-mail script stand-in sent: "{code}" is replaced by it.
class MailboxPrompts : public ScriptedPrompts
{
public:
    explicit MailboxPrompts(const EmailScriptStandIn& mail) : m_mail(mail) {}
    bool inputQuery(const QString& caption, const QString& prompt, QString& value,
                    bool password) override;

private:
    const EmailScriptStandIn& m_mail;
};

// What the login and registration windows need around them in a test: the
// MariaDB fixture's server behind the program's data module, the e-mail
// script stand-in, per-user settings in a folder of the test's own, and
// scripted prompts.
class DialogTestEnvironment
{
public:
    DialogTestEnvironment();
    ~DialogTestEnvironment();

    // Empty when every service is ready, else why not.
    QString problem() const;

    // Before each test: an empty settings folder with new registry
    // settings, a new data module, new prompts, English, and a mail script
    // that sends and has no mails yet.
    void reset();

    TestDatabase& db() { return m_db; }
    EmailScriptStandIn& mail() { return m_mail; }
    MailboxPrompts& prompts() { return *m_prompts; }

    // A new account with the password hashed the way the server keeps it.
    qint64 addAccount(const QString& login, const QString& password,
                      const QString& email = QString());

private:
    void release();

    TestDatabase m_db;
    EmailScriptStandIn m_mail;
    std::unique_ptr<QTemporaryDir> m_settingsFolder;
    std::unique_ptr<MailboxPrompts> m_prompts;
    std::unique_ptr<PromptsGuard> m_promptsGuard;
};
