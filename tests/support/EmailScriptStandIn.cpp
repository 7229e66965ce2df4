/*
 * Runs a Python script with a fresh key and talks to it through two files in the service's
 * temporary folder. The control file is written here and carries the refuse flag; the log is read
 * here, one JSON object per line. The site address and key reach the program under test through
 * environment variables, set once the service has started and removed on destruction.
 */
#include "EmailScriptStandIn.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace {

// A fresh access key in the script's form: 32 lower-case letters and digits.
QString newAccessKey()
{
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    QString key;
    // bounded(36) yields 0 to 35, so the index stays inside the alphabet.
    for (int i = 0; i < 32; ++i)
        key += alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size())));
    return key;
}

} // namespace

EmailScriptStandIn::EmailScriptStandIn()
{
    const QString key = newAccessKey();
    // Written before the start, so the control file already exists when the script comes up.
    setRefusing(false);
    m_service.start(QStringLiteral("email_script_standin.py"),
                    {QStringLiteral("--key"), key, QStringLiteral("--log"),
                     m_service.filePath(QStringLiteral("mails.log")), QStringLiteral("--control"),
                     m_service.filePath(QStringLiteral("control.json"))});
    // Without a running service there is no port to point at, so the environment stays untouched.
    if (!problem().isEmpty())
        return;
    qputenv("TESSARIN_SITE_URL", (m_service.baseUrl() + QLatin1Char('/')).toUtf8());
    qputenv("TESSARIN_EMAIL_SCRIPT_KEY", key.toUtf8());
}

EmailScriptStandIn::~EmailScriptStandIn()
{
    qunsetenv("TESSARIN_SITE_URL");
    qunsetenv("TESSARIN_EMAIL_SCRIPT_KEY");
}

void EmailScriptStandIn::setRefusing(bool refusing)
{
    QFile control(m_service.filePath(QStringLiteral("control.json")));
    if (control.open(QIODevice::WriteOnly | QIODevice::Truncate))
        control.write(QJsonDocument(QJsonObject{{QStringLiteral("refuse"), refusing}}).toJson());
}

QList<EmailScriptStandIn::Mail> EmailScriptStandIn::mails() const
{
    QList<Mail> mails;
    QFile log(m_service.filePath(QStringLiteral("mails.log")));
    if (!log.open(QIODevice::ReadOnly))
        return mails;
    // A log ending in a newline splits into one piece too many: "a\nb\n" gives "a", "b" and "",
    // and the empty one must not become a Mail.
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        mails << Mail{entry.value(QStringLiteral("email")).toString(),
                      entry.value(QStringLiteral("keyword")).toString(),
                      entry.value(QStringLiteral("lang")).toString(),
                      entry.value(QStringLiteral("sent")).toBool(),
                      entry.value(QStringLiteral("code")).toString()};
    }
    return mails;
}

void EmailScriptStandIn::clearMails()
{
    // mails() takes a missing log as no requests, so deleting the file is enough.
    QFile::remove(m_service.filePath(QStringLiteral("mails.log")));
}
