#pragma once

// The services the tests' fixtures start, for the benchmarks that measure
// server actions: the fixtures write <folder>/<service>.env (KEY=value
// lines), and the benchmarks run with TESSARIN_TEST_STATE=<folder>.

#include "DataModule.h"
#include "SettingsFile.h"

#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <cstdio>
#include <cstdlib>

// The KEY=value lines of one service's file; empty when the fixture did not run.
inline QHash<QString, QString> serviceSettings(const char* service)
{
    QHash<QString, QString> values;
    const QString folder = qEnvironmentVariable("TESSARIN_TEST_STATE");
    QFile file(folder + QLatin1Char('/') + QLatin1String(service) + QStringLiteral(".env"));
    if (folder.isEmpty() || !file.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values.insert(QString::fromUtf8(line.left(equals)),
                          QString::fromUtf8(line.mid(equals + 1)).trimmed());
    }
    return values;
}

// The program's settings engine and data module pointed at the fixtures'
// MariaDB and, when its settings are given, FTP store (files at the store's
// root), for as long as this lives.
class BenchServices
{
public:
    explicit BenchServices(const QHash<QString, QString>& server,
                           const QHash<QString, QString>& ftp = {})
    {
        auto* engine = new SettingsFile(QString());
        const auto text = [engine](const char* key, const QString& value) {
            engine->params
                .addOrSetValue(QLatin1String(key),
                               std::make_unique<SettingsParam>(SettingsParamType::String))
                .setStringParam(value);
        };
        const auto port = [engine](const char* key, const QString& value) {
            engine->params
                .addOrSetValue(QLatin1String(key),
                               std::make_unique<SettingsParam>(SettingsParamType::UInt16))
                .setUInt16Param(value.toUShort());
        };
        text("SQL_Provider", QStringLiteral("MySQL"));
        text("SQL_Server", server.value("MARIADB_HOST"));
        port("SQL_Port", server.value("MARIADB_PORT"));
        text("SQL_UserName", server.value("MARIADB_USER"));
        text("SQL_Password", server.value("MARIADB_PASSWORD"));
        text("SQL_Database", server.value("MARIADB_DATABASE"));
        if (!ftp.isEmpty()) {
            text("FTP_Host", ftp.value("FTP_HOST"));
            port("FTP_Port", ftp.value("FTP_PORT"));
            text("FTP_Username", ftp.value("FTP_USER"));
            text("FTP_Password", ftp.value("FTP_PASSWORD"));
            text("Ftp_Path", QString());
        }
        settingsFile = engine;
        dataModule = new DataModule;
    }
    ~BenchServices()
    {
        delete dataModule;
        dataModule = nullptr;
        delete settingsFile;
        settingsFile = nullptr;
    }
    BenchServices(const BenchServices&) = delete;
    BenchServices& operator=(const BenchServices&) = delete;
};

// Ends a benchmark whose set-up or result is wrong: its figures would mean nothing.
[[noreturn]] inline void benchFailure(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// A statement with its values bound in order, run; a refused one ends the
// benchmark.
inline QSqlQuery execBound(QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        benchFailure(qPrintable(query.lastError().text()));
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        benchFailure(qPrintable(query.lastError().text()));
    return query;
}
