/*
 * Asks a MySQL server for the highest version number over a named connection that lives only for
 * one call. The settings file supplies the connection's parameters, and the early exits and caught
 * exceptions all come out as 0.
 */
#include "PublishedVersion.h"

#include "DataModule.h"
#include "Errors.h"
#include "SettingsBuildKey.h"
#include "SettingsFile.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace {

constexpr const char* ConnectionName = "TessarinUpdaterVersions";

quint32 readVersion(QSqlDatabase& connection, const QString& settingsFileName)
{
    if (!QFile::exists(settingsFileName))
        return 0;
    SettingsFile settings{QString::fromLatin1(SettingsBuildKey)};
    settings.loadFromFile(settingsFileName);
    setConnectionSettings(connection, settings.params);
    if (!connection.open())
        return 0;
    QSqlQuery query(connection);
    if (!query.exec(QStringLiteral("SELECT MAX(`version`) AS lastversion FROM `TQ_versions`")) ||
        !query.next())
        return 0;
    // MAX over an empty table still returns one row, holding NULL, which toUInt turns into 0.
    return query.value(0).toUInt();
}

} // namespace

quint32 publishedVersion(const QString& settingsFileName)
{
    quint32 version = 0;
    {
        // This handle must be gone before removeDatabase, since Qt wants no object using a
        // connection when it is removed; the inner block ends its life in time, and the query has
        // already ended with readVersion.
        QSqlDatabase connection =
            QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QLatin1String(ConnectionName));
        // Connection options take effect only when set before the connection is opened, which
        // readVersion does.
        connection.setPort(3306);
        connection.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"));
        try {
            version = readVersion(connection, settingsFileName);
        } catch (const Exception&) {
            // A damaged settings file or a missing key: no version known.
        }
        connection.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(ConnectionName));
    return version;
}
