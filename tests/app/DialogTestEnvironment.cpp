#include "DialogTestEnvironment.h"

#include "MessageTable.h"
#include "PasswordHash.h"
#include "UnitDataModule.h"
#include "UnitTessarinRegistry.h"

#include <QSettings>

bool TMailboxPrompts::InputQuery(const QString& caption, const QString& prompt, QString& value,
                                 bool password)
{
    if (!TScriptedPrompts::InputQuery(caption, prompt, value, password))
        return false;
    const QList<TEmailScriptStandIn::TMail> mails = fMail.Mails();
    if (!mails.isEmpty())
        value.replace(QStringLiteral("{code}"), mails.last().Code);
    return true;
}

TDialogTestEnvironment::TDialogTestEnvironment() = default;

TDialogTestEnvironment::~TDialogTestEnvironment()
{
    Release();
}

QString TDialogTestEnvironment::Problem() const
{
    return !fDb.Problem().isEmpty() ? fDb.Problem() : fMail.Problem();
}

void TDialogTestEnvironment::Release()
{
    fPromptsGuard.reset();
    fPrompts.reset();
    delete DataModuleMain;
    DataModuleMain = nullptr;
    delete RegistrySettings;
    RegistrySettings = nullptr;
    fSettingsFolder.reset();
}

void TDialogTestEnvironment::Reset()
{
    Release();
    fSettingsFolder = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, fSettingsFolder->path());
    RegistrySettings = new TTessarinRegistry;
    fDb.InstallSettings();
    DataModuleMain = new TDataModuleMain;
    fPrompts = std::make_unique<TMailboxPrompts>(fMail);
    fPromptsGuard = std::make_unique<TPromptsGuard>(*fPrompts);
    SetLanguageIndex(0);
    fMail.SetRefusing(false);
    fMail.ClearMails();
}

qint64 TDialogTestEnvironment::AddAccount(const QString& Login, const QString& Password,
                                          const QString& Email)
{
    const qint64 id = fDb.AddClient(Login, 0, HashPassword(Password));
    if (!Email.isNull())
        fDb.Exec(QStringLiteral("update TQ_Clients set Email = :e where ID = :id"),
                 {{QStringLiteral(":e"), Email}, {QStringLiteral(":id"), id}});
    return id;
}
