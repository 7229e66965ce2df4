/*
 * Looks up and updates client accounts, moves their balances, and handles orders, API tokens,
 * versions and parameters over one named MySQL connection opened on demand. Public methods first
 * connect, then send SQL through read(), run() or runStatement(), which build on ServerStatements;
 * many hold a CloseGuard that closes the connection on return. Balance changes take another path:
 * changeBalance() hands a transaction to moneyStep(), which runs it on the step thread's own
 * connection. Parameter, version, token and history calls leave the shared connection open, so the
 * next call can go on without reconnecting.
 */
#include "DataModule.h"

#include "BuildSettings.h"
#include "MessageTable.h"
#include "PasswordHash.h"
#include "Prompts.h"
#include "ServerStatements.h"
#include "ServerWait.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QSqlRecord>
#include <QSysInfo>
#include <algorithm>
#include <atomic>

DataModule* dataModule = nullptr;

namespace {

// getClientUserForId() picks the values out by column name, so the table's column order does not
// matter, but a renamed column would come back as empty text.
const QString ClientRowStatement =
    QStringLiteral("select * from TQ_Clients where ID = :ID limit 1;");

// The name of the system the program runs on, as stored with a new account.
QString runningSystemName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QSysInfo::kernelType();
#endif
}

// Being noreturn, it can end a catch block or a failed check without a return value after it.
// Thrown from inside a catch block, its exception replaces the one being handled.
[[noreturn]] void raiseMessage(int row)
{
    throw Exception(messageText(row));
}

} // namespace

QString databaseErrorText(const QSqlError& error)
{
    const QString text = error.databaseText();
    return text.isEmpty() ? error.text() : text;
}

void setConnectionSettings(QSqlDatabase& connection, const SettingsParams& params)
{
    connection.setHostName(params[QStringLiteral("SQL_Server")].stringParam());
    connection.setPort(params[QStringLiteral("SQL_Port")].uint16Param());
    connection.setUserName(params[QStringLiteral("SQL_UserName")].stringParam());
    connection.setPassword(params[QStringLiteral("SQL_Password")].stringParam());
    connection.setDatabaseName(params[QStringLiteral("SQL_Database")].stringParam());
}

// Sets up the connection without opening it: no server is contacted until a method needs one. The
// two grid models get a callback to openedConnection(), so they too open it on demand. That
// callback holds this module's address, which stays valid because the class cannot be copied.
DataModule::DataModule()
{
    static std::atomic<int> instances{0};
    // Qt keeps connections in a registry by name, and adding a second one under the same name
    // would replace the first. The counter gives each module its own, starting with
    // TessarinDataModule1.
    m_connectionName = QStringLiteral("TessarinDataModule%1").arg(++instances);
    connection = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName);
    // Limits the wait for an unreachable server to 10 seconds for each attempt to connect.
    connection.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"));
    const auto openConnection = [this]() { return openedConnection(); };
    studentsQuery = std::make_unique<DataSetModel>(openConnection);
    examinersQuery = std::make_unique<DataSetModel>(openConnection);
    m_stepThread = std::make_unique<ServerWorker>();
    m_stepConnection = std::make_unique<KeptConnection>();
}

DataModule::~DataModule()
{
    // The step connection was opened on the step thread: it is closed there
    // before that thread ends.
    if (m_stepThread->started())
        m_stepThread->post([this] { m_stepConnection->close(); });
    // Reset by hand because members are destroyed in reverse order of declaration:
    // m_stepConnection would otherwise go before the thread whose posted close still uses it.
    m_stepThread.reset();
    disconnect();
    // Qt wants no handle to a connection left when its name is removed, so the member is first
    // replaced by an empty one.
    connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// --- connection ---------------------------------------------------------------

void DataModule::applySettings()
{
    // These checks raise DatabaseError with a text of their own. openedConnection() lets that text
    // through, while connect() and stepSettings() turn it into message 23.
    if (!settingsFile)
        throw DatabaseError(QStringLiteral("No settings are loaded."));
    const SettingsParams& params = settingsFile->params;
    const QString provider = params[QStringLiteral("SQL_Provider")].stringParam();
    // The provider's name is compared without letter case, so "mysql" and "MySQL" both pass.
    if (provider.compare(QLatin1String("MySQL"), Qt::CaseInsensitive) != 0)
        throw DatabaseError(QStringLiteral("Unknown database provider \"%1\".").arg(provider));
    setConnectionSettings(connection, params);
}

// Closes first, because QSqlDatabase takes up a changed host, account or password only when it is
// next opened. The settings are read anew on each call, so an edit to them takes effect at the
// next reconnect.
void DataModule::open()
{
    connection.close();
    applySettings();
    if (!connection.open())
        throw DatabaseError(databaseErrorText(connection.lastError()));
}

// Describes the server for the step thread without opening the shared connection. If that is
// closed, the current settings are written into it first; a failure there raises message 23, as a
// failed connect() would.
ConnectionSettings DataModule::stepSettings()
{
    // An open connection keeps the settings it was opened with.
    if (!connection.isOpen()) {
        try {
            applySettings();
        } catch (...) {
            raiseMessage(msg::UnableToConnectToServer);
        }
    }
    return ConnectionSettings::of(connection);
}

// A failed open() throws, so an unreachable server shows up as a raised message 23 and not as a
// false result. An open connection is taken as it is, without asking the server whether it still
// answers; a loss is noticed by the next statement, and reads recover from it in retried().
bool DataModule::connect()
{
    if (connection.isOpen())
        return true;
    try {
        open();
    } catch (...) {
        raiseMessage(msg::UnableToConnectToServer);
    }
    return connection.isOpen();
}

QSqlDatabase& DataModule::openedConnection()
{
    // Calls open() directly, so the server's own error text reaches the caller instead of message
    // 23.
    if (!connection.isOpen())
        open();
    return connection;
}

void DataModule::connectOrRaise()
{
    if (!connect())
        raiseMessage(msg::CouldNotConnect);
}

void DataModule::disconnect()
{
    connection.close();
}

void DataModule::dataModuleCreate()
{
    if (!connect() && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    // The start-up connection was just a test; the next method that needs the server opens its
    // own.
    disconnect();
}

DatabaseError DataModule::raised(const QSqlError& error)
{
    return ServerStatements::raised(connection, error);
}

QSqlQuery DataModule::run(const QString& sql, Bindings values)
{
    return ServerStatements::run(connection, sql, values);
}

QSqlQuery DataModule::runText(const QString& sql)
{
    return ServerStatements::runText(connection, sql);
}

// The query comes back placed before its first row, so callers must call next() before value().
// Reads change nothing on the server, which is why they may be repeated after a lost connection.
QSqlQuery DataModule::read(const QString& sql, Bindings values)
{
    QSqlQuery query;
    // Bindings merely refers to the braced values of the caller, which live until the caller's
    // full expression ends. The step runs within this call, so capturing them by reference works;
    // storing it or posting it to another thread would leave them dangling.
    retried([&] { query = run(sql, values); }, true);
    return query;
}

QSqlQuery DataModule::openQuery(const QString& sql, Bindings values)
{
    // Opened here first so that a failed first open gives the server's text; read() on its own
    // expects an open connection.
    openedConnection();
    return read(sql, values);
}

// Two kinds of repeat are nested here. retriedWhileBusy() deals with a busy server, and this loop
// with a lost connection, once at most. For example, error 2006 on the first pass of a read
// reconnects and runs the step again; a second 2006 finds repeated set and is thrown. Without
// repeatAfterLoss the first loss is thrown at once, since the step may already have been carried
// out.
void DataModule::retried(const std::function<void()>& step, bool repeatAfterLoss)
{
    for (bool repeated = false;; repeated = true) {
        try {
            ServerStatements::retriedWhileBusy(step);
            return;
        } catch (const DatabaseError& error) {
            if (!error.connectionLost() || !repeatAfterLoss || repeated)
                throw;
        }
        // The lost connection was closed: this opens a new one, or raises
        // message 23 when the server cannot be reached.
        connect();
    }
}

void DataModule::inTransaction(const std::function<bool()>& body)
{
    ServerStatements::inTransaction(connection, body);
}

// Turns a DatabaseError into false, a lost connection included, so for a step that is not
// repeatable false does not prove that nothing changed. True means the statement ran without
// error, even if it matched no row. Message 23 from a failed reconnect is a plain Exception and
// passes through.
bool DataModule::runStatement(const QString& sql, Bindings values, bool repeatable)
{
    try {
        retried([&] { run(sql, values); }, repeatable);
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

bool DataModule::hasRow(const QString& sql, Bindings values)
{
    return read(sql, values).next();
}

bool DataModule::doSql(const QString& sql)
{
    if (!connect())
        return false;
    // Declared only once the connection is open, and it closes it on success and failure alike.
    CloseGuard close(*this, true);
    try {
        runText(sql);
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

// --- accounts -----------------------------------------------------------------

bool DataModule::isExistsUser(const QString& login)
{
    connectOrRaise();
    CloseGuard close(*this, true);
    return hasRow(QStringLiteral("select ID from TQ_Clients where Login = :Login limit 1;"),
                  {{":Login", login}});
}

bool DataModule::isExistsEmail(const QString& email)
{
    connectOrRaise();
    CloseGuard close(*this, true);
    // BINARY compares the addresses byte by byte, so two that differ in letter case count as
    // different here.
    return hasRow(QStringLiteral("select ID from TQ_Clients where BINARY Email = :Email limit 1;"),
                  {{":Email", email}});
}

// Looks the row up by login alone and compares the password in the program, because the stored
// value is normally a hash that SQL could not match against the typed text. An unknown login and a
// wrong password both give -1, so the caller cannot tell them apart.
qint64 DataModule::isExistsUserWithGivenPassword(const QString& login, const QString& password)
{
    connectOrRaise();
    CloseGuard close(*this, true);
    qint64 id = -1;
    QString stored;
    {
        // The inner block ends the query before storedPasswordHash() may send an update on the
        // same connection.
        QSqlQuery query =
            read(QStringLiteral("select ID, Pass from TQ_Clients where Login = :Login limit 1;"),
                 {{":Login", login}});
        if (!query.next())
            return -1;
        id = query.value(0).toLongLong();
        stored = query.value(1).toString();
    }
    switch (checkPassword(stored, password)) {
    case PasswordCheck::Mismatch:
        return -1;
    case PasswordCheck::Match:
        return id;
    case PasswordCheck::MatchPlain:
        // A row of an older client: keep only the hash from now on. A failed
        // rewrite does not refuse the sign-in.
        storedPasswordHash(id, stored);
        return id;
    }
    return -1;
}

qint64 DataModule::getClientIdByUserLogin(const QString& login)
{
    if (!connect())
        return -1;
    CloseGuard close(*this, true);
    // Declared after the guard and therefore destroyed before it: the result is released before
    // the connection closes. Methods that keep a query beside a CloseGuard depend on this order.
    QSqlQuery query =
        read(QStringLiteral("select ID FROM TQ_Clients where Login = :Login limit 1;"),
             {{":Login", login}});
    return query.next() ? query.value(0).toLongLong() : -1;
}

ClientUser DataModule::getClientUserForId(qint64 id)
{
    connectOrRaise();
    CloseGuard close(*this, true);
    ClientUser rec;
    QSqlQuery query = read(ClientRowStatement, {{":ID", id}});
    // An unknown ID gives a default ClientUser and no error, so callers have to check the fields
    // they need.
    if (!query.next())
        return rec;
    const auto field = [&query](const char* name) {
        return query.value(QLatin1String(name)).toString();
    };
    rec.login = field("Login");
    // What is handed out as pass is the stored hash, not a password; a plain one from an older row
    // is hashed and rewritten on the way.
    rec.pass = storedPasswordHash(id, field("Pass"));
    rec.surname = field("Surname");
    rec.name = field("Name");
    rec.patronymic = field("Patronymic");
    rec.guid = field("GUID");
    rec.tel = field("Tel");
    rec.email = field("Email");
    rec.os = field("OS");
    return rec;
}

QString DataModule::getUserPassword(const QString& login)
{
    if (!connect())
        return {};
    CloseGuard close(*this, true);
    // Kept beside the stored text so that a plain password can be replaced in exactly this
    // account's row.
    qint64 id = 0;
    QString stored;
    {
        QSqlQuery query =
            read(QStringLiteral("select ID, Pass from TQ_Clients where Login = :Login limit 1;"),
                 {{":Login", login}});
        if (!query.next())
            return {};
        id = query.value(0).toLongLong();
        stored = query.value(1).toString();
    }
    return storedPasswordHash(id, stored);
}

QString DataModule::storedPasswordHash(qint64 id, const QString& stored)
{
    // An empty value is passed on as it is: hashing it would turn "no password" into something
    // that looks like a stored one.
    if (stored.isEmpty() || isPasswordHash(stored))
        return stored;
    // A row of an older client still holds the password itself: it is
    // replaced by its hash here, so that the password never leaves this
    // module. A failed rewrite still hands out only the hash; the row is
    // rewritten on a later read or sign-in.
    const QString hash = hashPassword(stored);
    try {
        // The condition on Pass keeps a password changed meanwhile by another program from being
        // overwritten with the hash of the old one; the update then matches no row.
        run(QStringLiteral("update TQ_Clients set Pass = :Hash where (ID = :ID) and "
                           "(Pass = :Plain);"),
            {{":Hash", hash}, {":ID", id}, {":Plain", stored}});
    } catch (const DatabaseError&) {
    }
    return hash;
}

// The column name is placed in the statement text, as SQL cannot bind names, so it must be a fixed
// name from the code and not input. The value and the ID are bound.
bool DataModule::updateClientField(const char* column, qint64 clientId, const QVariant& value)
{
    if (!connect())
        return false;
    CloseGuard close(*this, true);
    return runStatement(QStringLiteral("UPDATE TQ_Clients SET %1 = :Value WHERE ID = :ID;")
                            .arg(QLatin1String(column)),
                        {{":Value", value}, {":ID", clientId}});
}

bool DataModule::updateUserEmail(qint64 clientId, const QString& email)
{
    return updateClientField("Email", clientId, email);
}

bool DataModule::updateUserPassword(qint64 clientId, const QString& password)
{
    // Takes the plain password and hashes it before it is bound, so the plain text is not sent to
    // the server. Passing an existing hash would hash it a second time.
    return updateClientField("Pass", clientId, hashPassword(password));
}

bool DataModule::updateUserTelephone(qint64 clientId, const QString& tel)
{
    return updateClientField("Tel", clientId, tel);
}

// Inserts the account with its starting balance, then records that balance in the history. The two
// are separate statements, so an account can exist without its history row; the user is then shown
// a message and the result is still true. Of the caller's record only os is changed; pass keeps
// the plain password.
bool DataModule::createUser(ClientUser& user)
{
    user.os = runningSystemName();
    // Read before the insert because the row carries it. With 5 in parameter row 13, the account
    // starts at 5 and its history opens with a change of 5.
    const qint32 startingBalance = getIntParam(13);
    const QString hash = hashPassword(user.pass);
    connectOrRaise();
    bool inserted = false;
    try {
        qint64 id = 0;
        {
            QSqlQuery query = run(
                QStringLiteral(
                    "insert into "
                    "TQ_Clients(Login,Pass,Surname,Name,Patronymic,GUID,Tel,Email,OS,Balance)"
                    "\r\nvalues "
                    "(:Login,:Pass,:Surname,:Name,:Patronymic,:GUID,:Tel,:Email,:OS,:Balance);"),
                {{":Login", user.login},
                 {":Pass", hash},
                 {":Surname", user.surname},
                 {":Name", user.name},
                 {":Patronymic", user.patronymic},
                 {":GUID", user.guid},
                 {":Tel", user.tel},
                 {":Email", user.email},
                 {":OS", user.os},
                 {":Balance", startingBalance}});
            // Read at once from the query that did the insert, so it belongs to this account even
            // if others are being created elsewhere.
            id = query.lastInsertId().toLongLong();
        }
        // Set as soon as the row exists, so that a DatabaseError after this point does not report
        // the account as missing.
        inserted = true;
        prompts().showMessage(messageText(msg::UserCreated));
        if (!addUserBalanceHistory(id, 0, QDateTime::currentDateTime(), startingBalance,
                                   QStringLiteral("s")))
            prompts().showMessage(messageText(msg::UnableToCreateUser));
    } catch (const DatabaseError&) {
    }
    return inserted;
}

// --- balance ------------------------------------------------------------------

qint32 DataModule::readBalance(qint64 userId, bool close)
{
    if (!connect())
        return -1;
    CloseGuard guard(*this, close);
    QSqlQuery query =
        read(QStringLiteral("SELECT Balance FROM TQ_Clients WHERE ID=:ID"), {{":ID", userId}});
    // An account that does not exist reads as 0, the same as one with nothing left.
    return query.next() ? query.value(0).toInt() : 0;
}

qint32 DataModule::getUserBalance(qint64 userId)
{
    return readBalance(userId, true);
}

qint32 DataModule::getUserBalanceNoDisconnect(qint64 userId)
{
    return readBalance(userId, false);
}

bool DataModule::addUserBalanceHistory(qint64 cid, qint64 eid, const QDateTime& userDateTime,
                                       qint32 change, const QString& kind)
{
    // Outside the try, so a server that cannot be reached raises a message, while a refused insert
    // gives false.
    connectOrRaise();
    try {
        ServerStatements::insertBalanceHistory(connection, cid, eid, userDateTime, change, kind);
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

// The balance moves only when the guarded update changed the account's row,
// and the move and its history row are committed together: a concurrent
// change by another organiser can neither fake nor hide a charge.
bool DataModule::changeBalance(const MoneyStep& step, qint32 change, QChar kind, bool close)
{
    // A change of 0 could not be told from a refusal, because the step's result is the amount
    // moved and 0 stands for "not moved".
    if (change == 0)
        return false;
    if (!connect())
        return false;
    CloseGuard guard(*this, close);
    const qint64 cid = step.cid;
    const QDateTime userTime = QDateTime::currentDateTime();
    // Captured by value, since the body runs on the step thread and may run a second time under a
    // new request identifier. The time was taken before, so a repeat records the same moment. It
    // works on the connection it is given, not on the shared one, which belongs to the calling
    // thread.
    const auto body = [=](QSqlDatabase& server, const QString& requestId, bool& sent) {
        qint32 moved = 0;
        ServerStatements::inTransaction(
            server,
            [&] {
                // Committed or rolled back together with the move, so finding this row later
                // proves that the balance moved, and Result tells by how much. That is what a
                // lookup after a lost reply relies on.
                ServerStatements::run(
                    server,
                    QStringLiteral("INSERT INTO TQ_requests(RequestID, CID, Result) "
                                   "VALUES (:RequestID, :CID, :Change);"),
                    {{":RequestID", requestId}, {":CID", cid}, {":Change", change}});
                // Check and change are one statement, so no other program can spend the balance
                // between them. With a balance of 5, a change of -5 leaves 0 and passes, while -7
                // would give -2: no row matches, the count is 0, and returning false rolls back
                // the request row as well.
                const int changed =
                    ServerStatements::run(
                        server,
                        QStringLiteral("UPDATE TQ_Clients SET Balance = Balance + :Change\r\n"
                                       "WHERE (ID = :ID) AND (Balance + :Change >= 0);"),
                        {{":Change", change}, {":ID", cid}})
                        .numRowsAffected();
                if (changed != 1)
                    return false;
                ServerStatements::insertBalanceHistory(server, cid, 0, userTime, change,
                                                       QString(kind));
                // Set after the last insert; on a refusal it stays 0, which the caller reads as
                // "not moved".
                moved = change;
                return true;
            },
            &sent);
        return moved;
    };
    // A refusal, a failure and an unconfirmed outcome reach the caller, which
    // names them: only a balance that did not cover the change is false.
    return moneyStep(step, body) != 0;
}

bool DataModule::changeUserBalance(qint64 cid, qint32 change, QChar kind)
{
    return changeBalance(MoneyStep(MoneyStep::Kind::Charge, cid), change, kind, true);
}

bool DataModule::changeUserBalanceNoDisconnect(qint64 cid, qint32 change, QChar kind)
{
    return changeBalance(MoneyStep(MoneyStep::Kind::Charge, cid), change, kind, false);
}

// Takes the charge as a positive amount and turns it into a negative change: a charge of 3 moves
// the balance by -3. The exam and its participations travel in the MoneyStep, so that an
// unconfirmed charge can later be matched to the report it paid for.
bool DataModule::chargeReport(qint64 cid, qint64 eid, const QList<qint64>& participations,
                              qint32 charge)
{
    return changeBalance(MoneyStep(MoneyStep::Kind::Charge, cid, eid, participations), -charge,
                         QLatin1Char('d'), true);
}

qint64 DataModule::getLastOrderId(qint64 userId)
{
    if (!connect())
        return -1;
    CloseGuard close(*this, true);
    QSqlQuery query =
        read(QStringLiteral("SELECT Max(id) As MaxId FROM TQ_orders WHERE user_id = :user_id"),
             {{":user_id", userId}});
    // Max() returns a row even for an account without orders; its NULL converts to 0, so 0 means
    // "no order yet".
    return query.next() ? query.value(0).toLongLong() : 0;
}

qint64 DataModule::insertOrder(qint64 userId, qint32 price)
{
    if (!connect())
        return 0;
    CloseGuard close(*this, true);
    // The ID comes from this very insert: another order of the same account
    // placed meanwhile elsewhere cannot be taken for it.
    try {
        // Sent through run(), not read(): repeating an insert after a lost reply could record the
        // order twice.
        return run(QStringLiteral("INSERT INTO TQ_orders(user_id,price) VALUES (:user_id,:price)"),
                   {{":user_id", userId}, {":price", price}})
            .lastInsertId()
            .toLongLong();
    } catch (const DatabaseError&) {
        return 0;
    }
}

// --- versions and tokens -------------------------------------------------------

quint32 DataModule::getVersionFromBase()
{
    connectOrRaise();
    try {
        QSqlQuery query =
            read(QStringLiteral("SELECT MAX(`version`) AS lastversion FROM `TQ_versions`"));
        // Versions are stored as major * 65536 + minor, so the largest number is the newest: 2.0
        // is 131072 and beats 1.9 at 65545. An empty table gives NULL, which becomes 0.
        return query.next() ? query.value(0).toUInt() : 0;
    } catch (const DatabaseError&) {
        return 0;
    }
}

bool DataModule::insertApiToken(qint32 userId, const QString& tokenHash)
{
    if (!connect())
        return false;
    return runStatement(
        QStringLiteral("insert into TQ_api_tokens(id,user_id,token_hash,created_at)\r\n"
                       "values (0,:user_id,:token_hash,CURRENT_TIMESTAMP);"),
        {{":user_id", qint64(userId)}, {":token_hash", tokenHash}});
}

// True means the statement ran; a token that was already gone gives true as well. The connection
// stays open.
bool DataModule::deleteApiToken(qint32 userId, const QString& tokenHash)
{
    if (!connect())
        return false;
    try {
        run(QStringLiteral("delete from TQ_api_tokens where user_id = :user_id and token_hash = "
                           ":token_hash;"),
            {{":user_id", qint64(userId)}, {":token_hash", tokenHash}});
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

bool DataModule::deleteAllApiTokensForUser(qint32 userId)
{
    if (!connect())
        return false;
    return runStatement(QStringLiteral("delete from TQ_api_tokens where user_id = :user_id;"),
                        {{":user_id", qint64(userId)}});
}

// --- parameters ---------------------------------------------------------------

QVariant DataModule::getParam(const QString& paramName, qint32 id)
{
    static const QStringList columns = {QStringLiteral("boolparam"), QStringLiteral("intparam"),
                                        QStringLiteral("doubleparam"), QStringLiteral("strparam")};
    // The column name goes into the statement text: only the fixed names may.
    if (!columns.contains(paramName))
        throw Exception(QStringLiteral("Unknown parameter column \"%1\".").arg(paramName));
    connectOrRaise();
    // The ID can be written into the text because it is an integer. There is no CloseGuard, so
    // several parameters can be read in a row over one connection.
    QSqlQuery query =
        read(QStringLiteral("select %1 from params where id = %2 limit 1;").arg(paramName).arg(id));
    return query.next() ? query.value(0) : QVariant(0);
}

// The typed readers convert what getParam() returns, so a missing row or a NULL gives false here
// and 0 in the two numeric ones, and a caller cannot tell that from a stored zero.
bool DataModule::getBoolParam(qint32 id)
{
    return getParam(QStringLiteral("boolparam"), id).toInt() != 0;
}

qint32 DataModule::getIntParam(qint32 id)
{
    return getParam(QStringLiteral("intparam"), id).toInt();
}

double DataModule::getDoubleParam(qint32 id)
{
    return getParam(QStringLiteral("doubleparam"), id).toDouble();
}

// A missing row yields the integer 0 from getParam(), so this returns the text "0" for it, whereas
// a NULL in an existing row gives an empty text.
QString DataModule::getStrParam(qint32 id)
{
    return getParam(QStringLiteral("strparam"), id).toString();
}
