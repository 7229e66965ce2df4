#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>
#include <utility>

class SettingsFile;

// The MariaDB server that the "mariadb" CTest fixture started, seen from a
// test: the settings file that points at it, and a connection of the test's
// own for preparing rows and checking what the program wrote.
//
// Tests run in parallel against the one server, so each makes its own
// accounts and rows (uniqueName) and never relies on a table being empty,
// and a second run on the same database passes as well.
//
// The server may be a cluster of several nodes (scripts/test galera): the
// program's settings file then points at the first node, and the test's
// own connection writes through the last one.
class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();

    // Empty when the fixture is ready, else why not.
    const QString& problem() const { return m_problem; }

    // Loads the fixture's settings file into a new global settingsFile
    // (replacing any earlier one, which is freed).
    void installSettings();
    // Replaces the global settingsFile with one pointing at the given port
    // of 127.0.0.1, or lacking SQL_Server when port is 0.
    void installBrokenSettings(quint16 port);
    // The ports of the server's nodes on 127.0.0.1: one, or one per node of
    // a cluster.
    static QList<quint16> nodePorts();
    // installSettings() pointing at node (counted round the nodes).
    void installSettingsForNode(int node);
    // Adds the FTP fixture's account (the KEY=value lines of ftp.env) to the
    // global settingsFile, with basePath as its Ftp_Path.
    static void installFtpSettings(const QHash<QString, QString>& ftp, const QString& basePath);
    // Frees the global settingsFile.
    static void removeSettings();

    // The test's own connection (not the data module's).
    QSqlDatabase& admin() { return m_admin; }
    // Runs a statement on Admin with named values. A refused statement
    // fails the running test function (not the whole test program) and
    // gives 0; one that a cluster aborted (error 1213) is run again first,
    // unless it is inside inTransaction. Returns the last insert id, or 0.
    qint64 exec(const QString& sql,
                std::initializer_list<std::pair<QString, QVariant>> values = {});
    // The first column of the first row, or an invalid variant.
    QVariant scalar(const QString& sql,
                    std::initializer_list<std::pair<QString, QVariant>> values = {});
    // Runs body (exec and scalar calls) in one transaction on Admin.
    void inTransaction(const std::function<void()>& body);

    // A text no other test or run uses, starting with prefix.
    static QString uniqueName(const QString& prefix);

    // A new account with the given balance and plain fields; its ID.
    qint64 addClient(const QString& login, qint32 balance = 0, const QString& pass = QString());

    // Server faults for the accounts a test names (the triggers are made
    // once per server and leave other accounts alone). The next `times`
    // changes of the account's row through each node fail as a transaction
    // the server aborted (error 1213), or with the error given (1047, a
    // node not ready; 1053, a server shutting down).
    void abortBalanceChanges(qint64 cid, int times, int error = 1213);
    // Every balance history row of the account is refused.
    void refuseBalanceHistory(qint64 cid);
    // From now on the server notes which connection last changed the
    // account's row; balanceConnection() gives its id (0 before a change).
    void noteBalanceConnection(qint64 cid);
    qint64 balanceConnection(qint64 cid);

private:
    QSqlQuery run(const QString& sql, std::initializer_list<std::pair<QString, QVariant>> values);
    void installFaultTriggers();

    QString m_problem;
    QString m_lkcPath;
    QString m_connectionName;
    QSqlDatabase m_admin;
    bool m_inTransaction = false;
};

// Another session in the middle of a change of an account: it holds the
// account's row locked (SELECT ... FOR UPDATE, through the node the program
// uses) on a connection and a thread of its own, so that the program's steps
// on that account wait. It lets go on release(), once a statement beginning
// with releaseWhenRunning runs on the server under the tests' account (when
// given), or after holdMs at the latest.
class AccountLock
{
public:
    AccountLock(qint64 cid, int holdMs, const QString& releaseWhenRunning = QString());
    ~AccountLock();
    AccountLock(const AccountLock&) = delete;
    AccountLock& operator=(const AccountLock&) = delete;

    // Whether the row was locked (the constructor waits for it).
    bool held() const { return m_held; }
    void release() { m_release = true; }

private:
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_release{false};
    std::thread m_thread;
};
