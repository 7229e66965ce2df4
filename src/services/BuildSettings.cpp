#include "BuildSettings.h"

#include "BuildSettingsValues.h"

namespace {

QString setting(const char* name, const char* compiled)
{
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

} // namespace BuildSettings
