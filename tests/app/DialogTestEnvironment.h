#pragma once

#include "EmailScriptStandIn.h"
#include "Prompts.h"
#include "TestDatabase.h"

#include <QTemporaryDir>
#include <memory>

// Scripted prompts whose input answers may name the code of the last mail
// the e-mail script stand-in sent: "{code}" is replaced by it.
class TMailboxPrompts : public TScriptedPrompts
{
public:
    explicit TMailboxPrompts(const TEmailScriptStandIn& Mail) : fMail(Mail) {}
    bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                    bool password) override;

private:
    const TEmailScriptStandIn& fMail;
};

// What the login and registration windows need around them in a test: the
// MariaDB fixture's server behind the program's data module, the e-mail
// script stand-in, per-user settings in a folder of the test's own, and
// scripted prompts.
class TDialogTestEnvironment
{
public:
    TDialogTestEnvironment();
    ~TDialogTestEnvironment();

    // Empty when every service is ready, else why not.
    QString Problem() const;

    // Before each test: an empty settings folder with new registry
    // settings, a new data module, new prompts, English, and a mail script
    // that sends and has no mails yet.
    void Reset();

    TTestDatabase& Db() { return fDb; }
    TEmailScriptStandIn& Mail() { return fMail; }
    TMailboxPrompts& Prompts() { return *fPrompts; }

    // A new account with the password hashed the way the server keeps it.
    qint64 AddAccount(const QString& Login, const QString& Password,
                      const QString& Email = QString());

private:
    void Release();

    TTestDatabase fDb;
    TEmailScriptStandIn fMail;
    std::unique_ptr<QTemporaryDir> fSettingsFolder;
    std::unique_ptr<TMailboxPrompts> fPrompts;
    std::unique_ptr<TPromptsGuard> fPromptsGuard;
};
