#pragma once

#include "DataModule.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <functional>
#include <memory>

// Statements on a given connection. The data module runs them on its own
// connection, and its money steps on the connection their thread keeps.
namespace ServerStatements {

// A prepared statement with its values bound, already run; raises
// DatabaseError. A lost connection is closed, so that the next call opens a
// new one.
QSqlQuery run(QSqlDatabase& connection, const QString& sql, DataModule::Bindings values = {});
// A statement run as plain text (for procedure calls that return rows).
QSqlQuery runText(QSqlDatabase& connection, const QString& sql);
// The error as raised; a lost connection is closed first.
DatabaseError raised(QSqlDatabase& connection, const QSqlError& error);
// Runs body in one transaction: committed when it returns true, else (or
// when anything fails) rolled back. committing, when given, is set just
// before the COMMIT is sent: until then the transaction cannot be made.
void inTransaction(QSqlDatabase& connection, const std::function<bool()>& body,
                   bool* committing = nullptr);

enum class Busy
{
    // Aborted transactions (1213) and lock waits that ran out (1205).
    AbortsAndLockWaits,
    // Aborted transactions only: a lock wait that ran out is the caller's.
    AbortsOnly
};
// Runs step again while the server is busy, after a short random pause, up
// to ServerRetry::Attempts times and not past until; then raises message 281
// with the error's code.
void retriedWhileBusy(const std::function<void()>& step, Busy busy = Busy::AbortsAndLockWaits,
                      const QDeadlineTimer& until = QDeadlineTimer(QDeadlineTimer::Forever));

void insertBalanceHistory(QSqlDatabase& connection, qint64 cid, qint64 eid,
                          const QDateTime& userDateTime, qint32 change, const QString& kind);

} // namespace ServerStatements

// The server, account and options of a connection, taken on the thread that
// owns it, so that a connection like it can be opened on any thread.
struct ConnectionSettings
{
    QString hostName;
    int port = -1;
    QString userName;
    QString password;
    QString databaseName;
    QString options;

    static ConnectionSettings of(const QSqlDatabase& connection);
    bool operator==(const ConnectionSettings&) const = default;
};

// Connection options that end every read and write of a connection within
// seconds: a server or a network that stalls gives a lost connection then.
QString readWriteTimeoutOptions(qint64 seconds);
// The same with the connect bounded too.
QString timeoutOptions(qint64 seconds);

// A connection to the server of its own, opened when made and removed when
// destroyed, on the thread that makes it. moreOptions are added to the
// settings' options. Raises DatabaseError when it cannot be opened.
class OwnConnection
{
public:
    OwnConnection(const ConnectionSettings& settings, const QString& moreOptions = QString());
    ~OwnConnection();
    OwnConnection(const OwnConnection&) = delete;
    OwnConnection& operator=(const OwnConnection&) = delete;

    QSqlDatabase& connection() { return m_connection; }

private:
    QString m_name;
    QSqlDatabase m_connection;
};

// A connection kept open between uses by the one thread that uses it, so
// that a use costs no new login. It is opened anew when the settings differ
// from the ones it was opened with, and after it was closed (a lost
// connection is closed when a statement finds it lost).
class KeptConnection
{
public:
    // The connection for settings; reused tells whether it was open
    // already. Raises DatabaseError when it cannot be opened.
    QSqlDatabase& connection(const ConnectionSettings& settings, bool& reused);
    void close() { m_own.reset(); }

private:
    ConnectionSettings m_settings;
    std::unique_ptr<OwnConnection> m_own;
};
