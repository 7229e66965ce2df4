#include "TestDatabase.h"

#include "ServiceEnv.h"
#include "SettingsBuildKey.h"
#include "SettingsFile.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <atomic>
#include <stdexcept>

TestDatabase::TestDatabase()
{
    const QHash<QString, QString> env = readServiceEnv(QStringLiteral("mariadb"));
    if (env.isEmpty()) {
        m_problem = QStringLiteral("the mariadb fixture did not run (no mariadb.env in \"%1\")")
                        .arg(testStateFolder());
        return;
    }
    m_lkcPath = env.value(QStringLiteral("MARIADB_LKC"));
    static std::atomic<int> instances{0};
    m_connectionName = QStringLiteral("TestDatabaseAdmin%1").arg(++instances);
    m_admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName);
    m_admin.setHostName(env.value(QStringLiteral("MARIADB_HOST")));
    m_admin.setPort(env.value(QStringLiteral("MARIADB_PORT")).toInt());
    m_admin.setUserName(env.value(QStringLiteral("MARIADB_USER")));
    m_admin.setPassword(env.value(QStringLiteral("MARIADB_PASSWORD")));
    m_admin.setDatabaseName(env.value(QStringLiteral("MARIADB_DATABASE")));
    if (!m_admin.open())
        m_problem =
            QStringLiteral("cannot reach the fixture's server: ") + m_admin.lastError().text();
    else if (m_lkcPath.isEmpty())
        m_problem = QStringLiteral("the mariadb fixture wrote no settings file");
}

TestDatabase::~TestDatabase()
{
    removeSettings();
    if (m_connectionName.isEmpty())
        return;
    m_admin.close();
    m_admin = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void TestDatabase::installSettings()
{
    removeSettings();
    settingsFile = new SettingsFile(QString::fromLatin1(SettingsBuildKey));
    settingsFile->loadFromFile(m_lkcPath);
}

void TestDatabase::installBrokenSettings(quint16 port)
{
    installSettings();
    if (port == 0) {
        settingsFile->params.remove(QStringLiteral("SQL_Server"));
        return;
    }
    settingsFile->params[QStringLiteral("SQL_Port")].setUInt16Param(port);
}

void TestDatabase::removeSettings()
{
    delete settingsFile;
    settingsFile = nullptr;
}

namespace {

QSqlQuery runOn(QSqlDatabase& db, const QString& sql,
                std::initializer_list<std::pair<QString, QVariant>> values)
{
    QSqlQuery query(db);
    // Statements without values run unprepared: not every statement can be
    // prepared (CREATE TRIGGER, for one).
    bool ok = values.size() == 0 ? query.exec(sql) : query.prepare(sql);
    if (ok && values.size() != 0) {
        for (const auto& [name, value] : values)
            query.bindValue(name, value);
        ok = query.exec();
    }
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(sql, query.lastError().text()).toStdString());
    return query;
}

} // namespace

qint64 TestDatabase::exec(const QString& sql,
                          std::initializer_list<std::pair<QString, QVariant>> values)
{
    return runOn(m_admin, sql, values).lastInsertId().toLongLong();
}

QVariant TestDatabase::scalar(const QString& sql,
                              std::initializer_list<std::pair<QString, QVariant>> values)
{
    QSqlQuery query = runOn(m_admin, sql, values);
    return query.next() ? query.value(0) : QVariant();
}

QString TestDatabase::uniqueName(const QString& prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

qint64 TestDatabase::addClient(const QString& login, qint32 balance, const QString& pass)
{
    return exec(QStringLiteral("insert into TQ_Clients(Login, Pass, Balance) values (:l, :p, :b)"),
                {{QStringLiteral(":l"), login},
                 {QStringLiteral(":p"), pass.isNull() ? QStringLiteral("") : pass},
                 {QStringLiteral(":b"), balance}});
}

void TestDatabase::installFtpSettings(const QHash<QString, QString>& ftp, const QString& basePath)
{
    auto set = [](const QString& key, SettingsParamType type) -> SettingsParam& {
        return settingsFile->params.addOrSetValue(key, std::make_unique<SettingsParam>(type));
    };
    set(QStringLiteral("FTP_Host"), SettingsParamType::String)
        .setStringParam(ftp.value(QStringLiteral("FTP_HOST")));
    set(QStringLiteral("FTP_Port"), SettingsParamType::UInt16)
        .setUInt16Param(ftp.value(QStringLiteral("FTP_PORT")).toUShort());
    set(QStringLiteral("FTP_Username"), SettingsParamType::String)
        .setStringParam(ftp.value(QStringLiteral("FTP_USER")));
    set(QStringLiteral("FTP_Password"), SettingsParamType::String)
        .setStringParam(ftp.value(QStringLiteral("FTP_PASSWORD")));
    set(QStringLiteral("Ftp_Path"), SettingsParamType::String).setStringParam(basePath);
}
