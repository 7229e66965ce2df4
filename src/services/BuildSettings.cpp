#include "BuildSettings.h"

#include "BuildSettingsValues.h"

namespace {

QString Setting(const char* name, const char* compiled)
{
    if (qEnvironmentVariableIsSet(name))
        return qEnvironmentVariable(name);
    return QString::fromUtf8(compiled);
}

} // namespace

namespace BuildSettings {

QString SiteUrl()
{
    QString url = Setting("TESSARIN_SITE_URL", BuildSettingsValues::SiteUrl);
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

QString EmailScriptKey()
{
    return Setting("TESSARIN_EMAIL_SCRIPT_KEY", BuildSettingsValues::EmailScriptKey);
}

QString NtpHost()
{
    return Setting("TESSARIN_NTP_HOST", BuildSettingsValues::NtpHost);
}

QString ExternalIpUrl()
{
    return Setting("TESSARIN_EXTERNAL_IP_URL", BuildSettingsValues::ExternalIpUrl);
}

} // namespace BuildSettings
