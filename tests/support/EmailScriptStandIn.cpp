#include "EmailScriptStandIn.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace {

// A fresh access key in the script's form: 32 lower-case letters and digits.
QString NewAccessKey()
{
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    QString key;
    for (int i = 0; i < 32; ++i)
        key += alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size())));
    return key;
}

} // namespace

TEmailScriptStandIn::TEmailScriptStandIn()
{
    const QString key = NewAccessKey();
    SetRefusing(false);
    fService.Start(QStringLiteral("email_script_standin.py"),
                   {QStringLiteral("--key"), key, QStringLiteral("--log"),
                    fService.FilePath(QStringLiteral("mails.log")), QStringLiteral("--control"),
                    fService.FilePath(QStringLiteral("control.json"))});
    if (!Problem().isEmpty())
        return;
    qputenv("TESSARIN_SITE_URL", (fService.BaseUrl() + QLatin1Char('/')).toUtf8());
    qputenv("TESSARIN_EMAIL_SCRIPT_KEY", key.toUtf8());
}

TEmailScriptStandIn::~TEmailScriptStandIn()
{
    qunsetenv("TESSARIN_SITE_URL");
    qunsetenv("TESSARIN_EMAIL_SCRIPT_KEY");
}

void TEmailScriptStandIn::SetRefusing(bool refusing)
{
    QFile control(fService.FilePath(QStringLiteral("control.json")));
    if (control.open(QIODevice::WriteOnly | QIODevice::Truncate))
        control.write(QJsonDocument(QJsonObject{{QStringLiteral("refuse"), refusing}}).toJson());
}

QList<TEmailScriptStandIn::TMail> TEmailScriptStandIn::Mails() const
{
    QList<TMail> mails;
    QFile log(fService.FilePath(QStringLiteral("mails.log")));
    if (!log.open(QIODevice::ReadOnly))
        return mails;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        mails << TMail{entry.value(QStringLiteral("email")).toString(),
                       entry.value(QStringLiteral("keyword")).toString(),
                       entry.value(QStringLiteral("lang")).toString(),
                       entry.value(QStringLiteral("sent")).toBool(),
                       entry.value(QStringLiteral("code")).toString()};
    }
    return mails;
}

void TEmailScriptStandIn::ClearMails()
{
    QFile::remove(fService.FilePath(QStringLiteral("mails.log")));
}
