#include "DialogTestEnvironment.h"

#include "DataModule.h"
#include "MessageTable.h"
#include "PasswordHash.h"
#include "UserSettings.h"

#include <QSettings>

bool MailboxPrompts::inputQuery(const QString& caption, const QString& prompt, QString& value,
                                bool password)
{
    if (!ScriptedPrompts::inputQuery(caption, prompt, value, password))
        return false;
    const QList<EmailScriptStandIn::Mail> mails = m_mail.mails();
    if (!mails.isEmpty())
        value.replace(QStringLiteral("{code}"), mails.last().code);
    return true;
}

DialogTestEnvironment::DialogTestEnvironment() = default;

DialogTestEnvironment::~DialogTestEnvironment()
{
    release();
}

QString DialogTestEnvironment::problem() const
{
    return !m_db.problem().isEmpty() ? m_db.problem() : m_mail.problem();
}

void DialogTestEnvironment::release()
{
    // The guard was made on *m_prompts, so it goes while they still exist.
    m_promptsGuard.reset();
    m_prompts.reset();
    delete dataModule;
    dataModule = nullptr;
    delete userSettings;
    userSettings = nullptr;
    m_settingsFolder.reset();
}

void DialogTestEnvironment::reset()
{
    release();
    m_settingsFolder = std::make_unique<QTemporaryDir>();
    // Comes before UserSettings is made: QSettings applies a new path only to objects created
    // afterwards.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsFolder->path());
    userSettings = new UserSettings;
    m_db.installSettings();
    dataModule = new DataModule;
    m_prompts = std::make_unique<MailboxPrompts>(m_mail);
    m_promptsGuard = std::make_unique<PromptsGuard>(*m_prompts);
    setLanguageIndex(0);
    m_mail.setRefusing(false);
    m_mail.clearMails();
}

qint64 DialogTestEnvironment::addAccount(const QString& login, const QString& password,
                                         const QString& email)
{
    const qint64 id = m_db.addClient(login, 0, hashPassword(password));
    // An empty but non-null address is still written; a null one leaves the row as addClient()
    // made it.
    if (!email.isNull())
        m_db.exec(QStringLiteral("update TQ_Clients set Email = :e where ID = :id"),
                  {{QStringLiteral(":e"), email}, {QStringLiteral(":id"), id}});
    return id;
}
