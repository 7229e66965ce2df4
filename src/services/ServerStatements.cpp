/*
 * Runs SQL on the connection it is given and turns the driver's errors into DatabaseError, with
 * transactions, retries and separate connections built on top. run and runText fail through
 * raised; inTransaction wraps such calls, and retriedWhileBusy repeats a whole step, so a
 * transaction belongs inside the retried step and not around it. ConnectionSettings carries a
 * login to another thread, OwnConnection opens a connection with it, and KeptConnection decides
 * whether the last one still serves.
 */
#include "ServerStatements.h"

#include "MessageTable.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QThread>
#include <QUuid>
#include <algorithm>

namespace {

// The program's texts are never SQL NULL: an unset text is bound as ''.
QVariant notNull(const QVariant& value)
{
    // A default-made QString counts as null and would be bound as SQL NULL. Only texts are
    // changed, so a null date still goes out as NULL.
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        return QString(QLatin1String(""));
    return value;
}

// Two clients that aborted each other should not meet again at once: each
// waits a random while, longer after every attempt.
void pauseBeforeRetry(int attempt)
{
    // The ceiling doubles with each attempt: FirstPauseMs at the first, four times that at the
    // third, never above MaxPauseMs. The shift stops at 8, which bounds the value however high the
    // attempt. bounded gives 0 to ceiling - 1, so the pause is 1 to ceiling milliseconds.
    const int ceiling =
        std::min(ServerRetry::MaxPauseMs, ServerRetry::FirstPauseMs << std::min(attempt - 1, 8));
    QThread::msleep(1 + QRandomGenerator::global()->bounded(ceiling));
}

} // namespace

namespace ServerStatements {

DatabaseError raised(QSqlDatabase& connection, const QSqlError& error)
{
    DatabaseError failure(error);
    // A broken connection stays open on the client's side; closed, it is
    // opened anew by the next call instead of failing every call after it.
    if (failure.connectionLost())
        connection.close();
    return failure;
}

QSqlQuery run(QSqlDatabase& connection, const QString& sql, DataModule::Bindings values)
{
    // The error outlives the block, the query does not: it is gone before raised may close the
    // connection it ran on.
    QSqlError error;
    {
        QSqlQuery query(connection);
        query.setForwardOnly(true);
        if (query.prepare(sql)) {
            for (const DataModule::Binding& value : values)
                query.bindValue(QLatin1String(value.name), notNull(value.value));
            if (query.exec())
                return query;
        }
        error = query.lastError();
    }
    throw raised(connection, error);
}

QSqlQuery runText(QSqlDatabase& connection, const QString& sql)
{
    QSqlError error;
    {
        QSqlQuery query(connection);
        query.setForwardOnly(true);
        if (query.exec(sql))
            return query;
        error = query.lastError();
    }
    throw raised(connection, error);
}

void inTransaction(QSqlDatabase& connection, const std::function<bool()>& body, bool* committing)
{
    if (!connection.transaction())
        throw raised(connection, connection.lastError());
    try {
        if (!body()) {
            connection.rollback();
            return;
        }
        if (committing)
            *committing = true;
        if (!connection.commit())
            throw raised(connection, connection.lastError());
    } catch (...) {
        // raised may have closed a lost connection, which has nothing left to roll back. The
        // rollback's own result is ignored, so the caller gets the first error.
        if (connection.isOpen())
            connection.rollback();
        throw;
    }
}

void retriedWhileBusy(const std::function<void()>& step, Busy busy, const QDeadlineTimer& until)
{
    for (int attempt = 1;; ++attempt) {
        try {
            step();
            return;
        } catch (const DatabaseError& error) {
            const bool retry = busy == Busy::AbortsAndLockWaits
                                   ? error.serverBusy()
                                   : error.serverBusy() && !error.lockWaitTimedOut();
            if (!retry)
                throw;
            // Checked only after a failure, so step runs at least once even when until has already
            // expired.
            if (attempt >= ServerRetry::Attempts || until.hasExpired())
                throw DatabaseError(messageText(msg::ServerBusy), error.code());
            pauseBeforeRetry(attempt);
        }
    }
}

void insertBalanceHistory(QSqlDatabase& connection, qint64 cid, qint64 eid,
                          const QDateTime& userDateTime, qint32 change, const QString& kind)
{
    run(connection,
        QStringLiteral(
            "insert into TQ_balance_history(CID,EID,ServerDateTime,UserDateTime,`Change`,Kind)"
            "\r\nvalues (:CID,:EID,NOW(),:UserDateTime,:Change,:Kind);"),
        {{":CID", cid},
         {":EID", eid},
         {":UserDateTime", userDateTime},
         {":Change", qint64(change)},
         {":Kind", kind}});
}

} // namespace ServerStatements

ConnectionSettings ConnectionSettings::of(const QSqlDatabase& connection)
{
    return {connection.hostName(), connection.port(),         connection.userName(),
            connection.password(), connection.databaseName(), connection.connectOptions()};
}

QString readWriteTimeoutOptions(qint64 seconds)
{
    return QStringLiteral("MYSQL_OPT_READ_TIMEOUT=%1;MYSQL_OPT_WRITE_TIMEOUT=%1").arg(seconds);
}

QString timeoutOptions(qint64 seconds)
{
    return QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;").arg(seconds) +
           readWriteTimeoutOptions(seconds);
}

// Connection names are shared by the whole program; the random part lets several of these exist at
// the same time.
OwnConnection::OwnConnection(const ConnectionSettings& settings, const QString& moreOptions)
    : m_name(QStringLiteral("TessarinOwnConnection") + QUuid::createUuid().toString(QUuid::Id128))
{
    m_connection = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
    m_connection.setHostName(settings.hostName);
    m_connection.setPort(settings.port);
    m_connection.setUserName(settings.userName);
    m_connection.setPassword(settings.password);
    m_connection.setDatabaseName(settings.databaseName);
    QStringList options;
    for (const QString& option : {settings.options, moreOptions})
        if (!option.isEmpty())
            options << option;
    m_connection.setConnectOptions(options.join(QLatin1Char(';')));
    if (!m_connection.open()) {
        const DatabaseError failure(m_connection.lastError());
        // The destructor does not run when the constructor throws, so its cleanup is repeated
        // here. The member must let go of the connection before removeDatabase, which would
        // otherwise find it still in use.
        m_connection = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw failure;
    }
}

OwnConnection::~OwnConnection()
{
    m_connection.close();
    m_connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase& KeptConnection::connection(const ConnectionSettings& settings, bool& reused)
{
    reused = m_own && m_own->connection().isOpen() && m_settings == settings;
    if (!reused) {
        // The old connection is closed before the new one opens. When opening raises, m_own stays
        // empty and the next call tries again.
        m_own.reset();
        m_own = std::make_unique<OwnConnection>(settings);
        m_settings = settings;
    }
    return m_own->connection();
}
