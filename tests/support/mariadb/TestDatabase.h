#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <utility>

class TLKCryptorEngine;

// The MariaDB server that the "mariadb" CTest fixture started, seen from a
// test: the settings file that points at it, and a connection of the test's
// own for preparing rows and checking what the program wrote.
//
// Tests run in parallel against the one server, so each makes its own
// accounts and rows (UniqueName) and never relies on a table being empty.
class TTestDatabase
{
public:
    TTestDatabase();
    ~TTestDatabase();

    // Empty when the fixture is ready, else why not.
    const QString& Problem() const { return fProblem; }

    // Loads the fixture's settings file into a new global SettingsEngine
    // (replacing any earlier one, which is freed).
    void InstallSettings();
    // Replaces the global SettingsEngine with one pointing at the given port
    // of 127.0.0.1, or lacking SQL_Server when port is 0.
    void InstallBrokenSettings(quint16 port);
    // Frees the global SettingsEngine.
    static void RemoveSettings();

    // The test's own connection (not the data module's).
    QSqlDatabase& Admin() { return fAdmin; }
    // Runs a statement on Admin with named values; fails the test (QFAIL via
    // an exception) on error. Returns the last insert id, or 0.
    qint64 Exec(const QString& sql,
                std::initializer_list<std::pair<QString, QVariant>> values = {});
    // The first column of the first row, or an invalid variant.
    QVariant Scalar(const QString& sql,
                    std::initializer_list<std::pair<QString, QVariant>> values = {});

    // A text no other test or run uses, starting with prefix.
    static QString UniqueName(const QString& prefix);

    // A new account with the given balance and plain fields; its ID.
    qint64 AddClient(const QString& login, qint32 balance = 0, const QString& pass = QString());

private:
    QString fProblem;
    QString fLkcPath;
    QString fConnectionName;
    QSqlDatabase fAdmin;
};
