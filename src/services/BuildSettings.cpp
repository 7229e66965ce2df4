/*
 * Answers each deployment value from its environment variable if that is set and from the compiled
 * value otherwise, reading the environment anew on each call.
 */
#include "BuildSettings.h"

#include "BuildSettingsValues.h"

#include <QUrl>

namespace {

QString setting(const char* name, const char* compiled)
{
    // A variable that is set but empty still replaces the compiled value, with an empty string.
    if (qEnvironmentVariableIsSet(name))
        return qEnvironmentVariable(name);
    return QString::fromUtf8(compiled);
}

} // namespace

namespace BuildSettings {

QString siteUrl()
{
    QString url = setting("TESSARIN_SITE_URL", BuildSettingsValues::SiteUrl);
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

QString emailScriptKey()
{
    return setting("TESSARIN_EMAIL_SCRIPT_KEY", BuildSettingsValues::EmailScriptKey);
}

QString ntpHost()
{
    return setting("TESSARIN_NTP_HOST", BuildSettingsValues::NtpHost);
}

QString externalIpUrl()
{
    return setting("TESSARIN_EXTERNAL_IP_URL", BuildSettingsValues::ExternalIpUrl);
}

QString webServiceUrl()
{
    QString url = setting("TESSARIN_WEB_SERVICE_URL", TESSARIN_WEB_SERVICE_URL);
    // Callers append paths such as "/health", so all trailing slashes go: "host//" becomes "host".
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

namespace {

long limitMs(const char* name, long compiled)
{
    bool ok = false;
    // Text that is not a number, an overflow, zero and negatives give the compiled limit: for
    // connecting, "500" gives 500 but "0" gives 15000.
    const long value = qEnvironmentVariable(name).toLong(&ok);
    return ok && value > 0 ? value : compiled;
}

} // namespace

long connectLimitMs()
{
    return limitMs("TESSARIN_CONNECT_LIMIT_MS", 15000);
}

long stallLimitMs()
{
    return limitMs("TESSARIN_STALL_LIMIT_MS", 60000);
}

long deadlineBaseMs()
{
    return limitMs("TESSARIN_DEADLINE_MS", 30000);
}

QString webServiceHost()
{
    if (!qEnvironmentVariableIsSet("TESSARIN_WEB_SERVICE_URL"))
        return QStringLiteral(TESSARIN_WEB_SERVICE_HOST);
    return QUrl(webServiceUrl()).host();
}

} // namespace BuildSettings
