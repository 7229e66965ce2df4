/*
 * Gives a test its own connection to the fixture's MariaDB server and builds the global settings
 * file that points the program under test at it. Statements go through run(), which repeats what a
 * cluster aborted and turns a final refusal into a test failure; exec() and scalar() just pick a
 * value from its result. Faults are made by triggers on the server that look up the account in
 * helper tables, so they reach the program's connections as well as the test's. AccountLock holds
 * one account's row from a thread and connection of its own.
 */
#include "TestDatabase.h"

#include "ServiceEnv.h"
#include "SettingsBuildKey.h"
#include "SettingsFile.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <latch>

TestDatabase::TestDatabase()
{
    const QHash<QString, QString> env = readServiceEnv(QStringLiteral("mariadb"));
    if (env.isEmpty()) {
        m_problem = QStringLiteral("the mariadb fixture did not run (no mariadb.env in \"%1\")")
                        .arg(testStateFolder());
        return;
    }
    m_lkcPath = env.value(QStringLiteral("MARIADB_LKC"));
    // Gives each instance a connection name of its own, since addDatabase() replaces an earlier
    // connection of the same name.
    static std::atomic<int> instances{0};
    m_connectionName = QStringLiteral("TestDatabaseAdmin%1").arg(++instances);
    m_admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName);
    m_admin.setHostName(env.value(QStringLiteral("MARIADB_HOST")));
    m_admin.setPort(nodePorts().constLast());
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
    // An empty name means the constructor gave up before it added a connection, so there is none
    // to remove.
    if (m_connectionName.isEmpty())
        return;
    m_admin.close();
    // The member has to let go first: removeDatabase() warns about a connection still in use while
    // a QSqlDatabase copy refers to it.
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
    // Starts from the fixture's complete settings, so a single parameter is off and the program's
    // failure can be put down to it.
    installSettings();
    if (port == 0) {
        settingsFile->params.remove(QStringLiteral("SQL_Server"));
        return;
    }
    settingsFile->params[QStringLiteral("SQL_Port")].setUInt16Param(port);
}

QList<quint16> TestDatabase::nodePorts()
{
    const QHash<QString, QString> env = readServiceEnv(QStringLiteral("mariadb"));
    QList<quint16> ports;
    // A list such as "3307,3308" gives two ports. An empty or absent one falls back to
    // MARIADB_PORT, so the result has at least one element, which constFirst(), constLast() and
    // the modulo in installSettingsForNode() count on.
    for (const QString& port : env.value(QStringLiteral("MARIADB_NODE_PORTS"))
                                   .split(QLatin1Char(','), Qt::SkipEmptyParts))
        ports << port.toUShort();
    if (ports.isEmpty())
        ports << env.value(QStringLiteral("MARIADB_PORT")).toUShort();
    return ports;
}

void TestDatabase::installSettingsForNode(int node)
{
    installSettings();
    const QList<quint16> ports = nodePorts();
    // With two ports, node 3 becomes 3 % 2 = 1, the second port. The node must not be negative, as
    // the remainder would then be no index.
    settingsFile->params[QStringLiteral("SQL_Port")].setUInt16Param(ports[node % ports.size()]);
}

void TestDatabase::removeSettings()
{
    // Deleting null does nothing, so with the pointer cleared this can be called again, as the
    // destructor does after a test that removed the settings itself.
    delete settingsFile;
    settingsFile = nullptr;
}

QSqlQuery TestDatabase::run(const QString& sql,
                            std::initializer_list<std::pair<QString, QVariant>> values)
{
    // Left only by a return: with the query that succeeded, or with the failed one after the
    // failure is recorded.
    for (int attempt = 1;; ++attempt) {
        QSqlQuery query(m_admin);
        // Statements without values run unprepared: not every statement can be
        // prepared (CREATE TRIGGER, for one).
        bool ok = values.size() == 0 ? query.exec(sql) : query.prepare(sql);
        if (ok && values.size() != 0) {
            for (const auto& [name, value] : values)
                query.bindValue(name, value);
            ok = query.exec();
        }
        if (ok)
            return query;
        // On a cluster a write through another node can abort this one (error
        // 1213) as it aborts the program's. A statement that is a transaction
        // of its own runs again; one inside inTransaction does not, as the
        // abort took the statements before it along.
        constexpr int AbortedAttempts = 8;
        const bool aborted = query.lastError().nativeErrorCode() == QLatin1String("1213");
        if (!aborted || m_inTransaction || attempt == AbortedAttempts) {
            // An exception would end the test program with every later test in it.
            QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(sql, query.lastError().text())),
                         __FILE__, __LINE__);
            // qFail() records the failure but does not leave the caller, so the failed query is
            // handed back: exec() makes 0 of it and scalar() an invalid variant.
            return query;
        }
        // Waits 20 ms after the first abort, 40 after the second and 140 after the seventh, 560 ms
        // in all before the eighth and last attempt.
        QThread::msleep(20 * attempt);
    }
}

qint64 TestDatabase::exec(const QString& sql,
                          std::initializer_list<std::pair<QString, QVariant>> values)
{
    return run(sql, values).lastInsertId().toLongLong();
}

QVariant TestDatabase::scalar(const QString& sql,
                              std::initializer_list<std::pair<QString, QVariant>> values)
{
    QSqlQuery query = run(sql, values);
    // No row gives an invalid variant, which a caller's toLongLong() turns into 0.
    return query.next() ? query.value(0) : QVariant();
}

void TestDatabase::inTransaction(const std::function<void()>& body)
{
    // Set before the body runs, as run() reads it to decide whether to repeat a statement. Calls
    // must not nest: starting an inner transaction commits the outer one's work, and the inner
    // call would clear the flag too early.
    m_inTransaction = true;
    m_admin.transaction();
    body();
    // A cluster may still abort the whole transaction when it commits.
    if (!m_admin.commit())
        QTest::qFail(qPrintable(QStringLiteral("COMMIT: %1").arg(m_admin.lastError().text())),
                     __FILE__, __LINE__);
    m_inTransaction = false;
}

QString TestDatabase::uniqueName(const QString& prefix)
{
    // Id128 gives 32 hex digits without braces or dashes. The first 12 are kept, which are 48
    // random bits and come before the digit that holds the UUID's version.
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

qint64 TestDatabase::addClient(const QString& login, qint32 balance, const QString& pass)
{
    // A null QString would be bound as SQL NULL, so the default password is turned into an empty
    // text.
    return exec(QStringLiteral("insert into TQ_Clients(Login, Pass, Balance) values (:l, :p, :b)"),
                {{QStringLiteral(":l"), login},
                 {QStringLiteral(":p"), pass.isNull() ? QStringLiteral("") : pass},
                 {QStringLiteral(":b"), balance}});
}

void TestDatabase::installFtpSettings(const QHash<QString, QString>& ftp, const QString& basePath)
{
    // Needs a global settingsFile, so installSettings() has to come first; removeSettings() leaves
    // the pointer null.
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

// The abort counter is a MyISAM table: its count survives the rollback of
// the aborted statement (and, on a cluster, stays with the node that counts).
void TestDatabase::installFaultTriggers()
{
    // IF NOT EXISTS on each statement here lets every fault method call this first, whether or not
    // an earlier test or run has made the tables and triggers.
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS TQ_test_faults (CID BIGINT NOT NULL PRIMARY "
                        "KEY, Aborts INT NOT NULL DEFAULT 0, Error INT NOT NULL DEFAULT 1213, "
                        "RefuseHistory BOOLEAN NOT NULL DEFAULT FALSE) ENGINE=InnoDB"));
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS TQ_test_abort_counts (CID BIGINT NOT NULL "
                        "PRIMARY KEY, Done INT NOT NULL) ENGINE=MyISAM"));
    // With Aborts = 2 the first update counts Done to 1 and the second to 2, both within the
    // limit, so both fail with the chosen error; the third counts to 3 and goes through. SQLSTATE
    // 40001 is the class of serialization failures. An account without a faults row leaves
    // v_Aborts NULL, and one that is there only for RefuseHistory has 0, so in both cases the
    // condition does not hold and the update passes untouched.
    exec(QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS TQ_test_abort BEFORE UPDATE ON TQ_Clients FOR EACH ROW "
        "BEGIN"
        " DECLARE v_Aborts INT DEFAULT NULL;"
        " DECLARE v_Error INT DEFAULT 1213;"
        " SELECT Aborts, Error INTO v_Aborts, v_Error FROM TQ_test_faults WHERE CID = NEW.ID;"
        " IF v_Aborts > 0 THEN"
        "  INSERT INTO TQ_test_abort_counts(CID, Done) VALUES (NEW.ID, 1)"
        "   ON DUPLICATE KEY UPDATE Done = Done + 1;"
        "  IF (SELECT Done FROM TQ_test_abort_counts WHERE CID = NEW.ID) <= v_Aborts THEN"
        "   SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = v_Error,"
        "    MESSAGE_TEXT = 'Failed as the test asked';"
        "  END IF;"
        " END IF;"
        "END"));
    // SQLSTATE 45000 is the general state for errors raised by a statement, so this is a plain
    // refusal and not an aborted transaction like 1213.
    exec(QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS TQ_test_refuse_history BEFORE INSERT ON TQ_balance_history "
        "FOR EACH ROW BEGIN"
        " IF EXISTS (SELECT 1 FROM TQ_test_faults WHERE CID = NEW.CID AND RefuseHistory) THEN"
        "  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'history refused by the test';"
        " END IF;"
        "END"));
    // Not rolled back with the change (MyISAM): the id stays noted.
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS TQ_test_connections (CID BIGINT NOT NULL "
                        "PRIMARY KEY, ConnectionID BIGINT NOT NULL) ENGINE=MyISAM"));
    // Only updates a row that is already there, so accounts that noteBalanceConnection() has not
    // named leave no trace.
    exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS TQ_test_note_connection BEFORE UPDATE ON "
                        "TQ_Clients FOR EACH ROW"
                        " UPDATE TQ_test_connections SET ConnectionID = CONNECTION_ID()"
                        " WHERE CID = NEW.ID"));
}

void TestDatabase::noteBalanceConnection(qint64 cid)
{
    installFaultTriggers();
    // IGNORE keeps a row that exists, so calling this twice for an account does not wipe the id
    // noted in between.
    exec(QStringLiteral("INSERT IGNORE INTO TQ_test_connections(CID, ConnectionID) VALUES (:c, 0)"),
         {{QStringLiteral(":c"), cid}});
}

qint64 TestDatabase::balanceConnection(qint64 cid)
{
    return scalar(QStringLiteral("SELECT ConnectionID FROM TQ_test_connections WHERE CID = :c"),
                  {{QStringLiteral(":c"), cid}})
        .toLongLong();
}

void TestDatabase::abortBalanceChanges(qint64 cid, int times, int error)
{
    installFaultTriggers();
    // The upsert leaves RefuseHistory as it is, so an account can have both kinds of fault at
    // once; refuseBalanceHistory() spares Aborts and Error in the same way.
    exec(QStringLiteral("INSERT INTO TQ_test_faults(CID, Aborts, Error) VALUES (:c, :n, :e) "
                        "ON DUPLICATE KEY UPDATE Aborts = :n, Error = :e"),
         {{QStringLiteral(":c"), cid},
          {QStringLiteral(":n"), times},
          {QStringLiteral(":e"), error}});
}

void TestDatabase::refuseBalanceHistory(qint64 cid)
{
    installFaultTriggers();
    exec(QStringLiteral("INSERT INTO TQ_test_faults(CID, RefuseHistory) VALUES (:c, TRUE) "
                        "ON DUPLICATE KEY UPDATE RefuseHistory = TRUE"),
         {{QStringLiteral(":c"), cid}});
}

AccountLock::AccountLock(qint64 cid, int holdMs, const QString& releaseWhenRunning)
{
    const QHash<QString, QString> env = readServiceEnv(QStringLiteral("mariadb"));
    const QString name = TestDatabase::uniqueName(QStringLiteral("AccountLock"));
    // Lives on the constructor's stack and is shared with the thread by reference, so the thread
    // must not touch it after count_down().
    std::latch locked(1);
    m_thread = std::thread([=, this, &locked] {
        {
            // Opened inside the thread because a Qt SQL connection may be used only in the thread
            // that made it. The inner block ends the session and its queries before
            // removeDatabase() runs.
            QSqlDatabase session = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            session.setHostName(env.value(QStringLiteral("MARIADB_HOST")));
            // A Galera node keeps row locks to itself, so the lock has to be taken on the first
            // node, where the program's settings point. The test's own connection uses the last.
            session.setPort(TestDatabase::nodePorts().constFirst());
            session.setUserName(env.value(QStringLiteral("MARIADB_USER")));
            session.setPassword(env.value(QStringLiteral("MARIADB_PASSWORD")));
            session.setDatabaseName(env.value(QStringLiteral("MARIADB_DATABASE")));
            QSqlQuery query(session);
            // If opening, beginning or the locking read fails, m_held is false, but the latch is
            // counted down all the same, so the constructor returns and held() tells the test.
            m_held = session.open() && session.transaction() &&
                     query.exec(QStringLiteral("SELECT Balance FROM TQ_Clients WHERE ID = %1 "
                                               "FOR UPDATE")
                                    .arg(cid));
            locked.count_down();
            // The hold time counts from here, after the lock was taken, and does not include
            // connecting.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs);
            QSqlQuery running(session);
            running.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                           "WHERE INFO LIKE CONCAT(:text, '%')"));
            running.bindValue(QStringLiteral(":text"), releaseWhenRunning);
            while (m_held && !m_release && std::chrono::steady_clock::now() < end) {
                // An empty text would make the pattern '%', which matches every running statement,
                // so the server is not asked at all then.
                if (!releaseWhenRunning.isEmpty() && running.exec() && running.next() &&
                    running.value(0).toInt() > 0)
                    break;
                QThread::msleep(10);
            }
            // Both queries give up their results before the commit, which ends the transaction and
            // with it the row lock.
            query.finish();
            running.finish();
            session.commit();
            session.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    locked.wait();
}

AccountLock::~AccountLock()
{
    // Has to come before join(), which would otherwise wait until the hold time ran out.
    release();
    m_thread.join();
}
