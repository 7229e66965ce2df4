#include "TestDatabase.h"

#include "LKCryptorEngine.h"
#include "ServiceEnv.h"
#include "SettingsBuildKey.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <atomic>
#include <stdexcept>

TTestDatabase::TTestDatabase()
{
    const QHash<QString, QString> env = ReadServiceEnv(QStringLiteral("mariadb"));
    if (env.isEmpty()) {
        fProblem = QStringLiteral("the mariadb fixture did not run (no mariadb.env in \"%1\")")
                       .arg(TestStateFolder());
        return;
    }
    fLkcPath = env.value(QStringLiteral("MARIADB_LKC"));
    static std::atomic<int> instances{0};
    fConnectionName = QStringLiteral("TestDatabaseAdmin%1").arg(++instances);
    fAdmin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), fConnectionName);
    fAdmin.setHostName(env.value(QStringLiteral("MARIADB_HOST")));
    fAdmin.setPort(env.value(QStringLiteral("MARIADB_PORT")).toInt());
    fAdmin.setUserName(env.value(QStringLiteral("MARIADB_USER")));
    fAdmin.setPassword(env.value(QStringLiteral("MARIADB_PASSWORD")));
    fAdmin.setDatabaseName(env.value(QStringLiteral("MARIADB_DATABASE")));
    if (!fAdmin.open())
        fProblem =
            QStringLiteral("cannot reach the fixture's server: ") + fAdmin.lastError().text();
    else if (fLkcPath.isEmpty())
        fProblem = QStringLiteral("the mariadb fixture wrote no settings file");
}

TTestDatabase::~TTestDatabase()
{
    RemoveSettings();
    if (fConnectionName.isEmpty())
        return;
    fAdmin.close();
    fAdmin = QSqlDatabase();
    QSqlDatabase::removeDatabase(fConnectionName);
}

void TTestDatabase::InstallSettings()
{
    RemoveSettings();
    SettingsEngine = new TLKCryptorEngine(QString::fromLatin1(SettingsBuildKey));
    SettingsEngine->LoadFromFile(fLkcPath);
}

void TTestDatabase::InstallBrokenSettings(quint16 port)
{
    InstallSettings();
    if (port == 0) {
        SettingsEngine->Params.Remove(QStringLiteral("SQL_Server"));
        return;
    }
    SettingsEngine->Params[QStringLiteral("SQL_Port")].SetUInt16Param(port);
}

void TTestDatabase::RemoveSettings()
{
    delete SettingsEngine;
    SettingsEngine = nullptr;
}

namespace {

QSqlQuery RunOn(QSqlDatabase& db, const QString& sql,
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

qint64 TTestDatabase::Exec(const QString& sql,
                           std::initializer_list<std::pair<QString, QVariant>> values)
{
    return RunOn(fAdmin, sql, values).lastInsertId().toLongLong();
}

QVariant TTestDatabase::Scalar(const QString& sql,
                               std::initializer_list<std::pair<QString, QVariant>> values)
{
    QSqlQuery query = RunOn(fAdmin, sql, values);
    return query.next() ? query.value(0) : QVariant();
}

QString TTestDatabase::UniqueName(const QString& prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

qint64 TTestDatabase::AddClient(const QString& login, qint32 balance, const QString& pass)
{
    return Exec(QStringLiteral("insert into TQ_Clients(Login, Pass, Balance) values (:l, :p, :b)"),
                {{QStringLiteral(":l"), login},
                 {QStringLiteral(":p"), pass.isNull() ? QStringLiteral("") : pass},
                 {QStringLiteral(":b"), balance}});
}
