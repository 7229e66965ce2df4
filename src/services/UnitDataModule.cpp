/*
 * Runs the account, balance, token and parameter statements of the program over one named MySQL
 * connection that is opened on demand from the loaded settings. A public call first makes sure the
 * connection is open, through Connect, ConnectOrRaise or OpenedConnection, and then hands its SQL
 * to Run or RunText, which need it open and turn driver errors into EDatabaseError. Some methods
 * let that error through and others answer it with false or zero, so the way a failure shows
 * differs from method to method. Balance moves go through ChangeBalance, which ties the new
 * balance and its history row into one transaction.
 */
#include "UnitDataModule.h"

#include "LKCryptorEngine.h"
#include "MessageTable.h"
#include "PasswordHash.h"
#include "Prompts.h"

#include <QCoreApplication>
#include <QSqlRecord>
#include <QSysInfo>
#include <atomic>

TDataModuleMain* DataModuleMain = nullptr;

namespace {

// Selects every column because GetUserRecForID picks the fields by name; the column order of the
// table does not matter.
const QString ClientRowStatement =
    QStringLiteral("select * from TQ_Clients where ID = :ID limit 1;");

// The name of the system the program runs on, as stored with a new account.
QString RunningSystemName()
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

// The program's texts are never SQL NULL: an unset text is bound as ''.
QVariant NotNull(const QVariant& value)
{
    // Qt binds a null QString as SQL NULL, so it is swapped for an empty text that is not null.
    // Other types pass unchanged, and a null date, for example, is still bound as NULL.
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        return QString(QLatin1String(""));
    return value;
}

[[noreturn]] void RaiseMessage(int row)
{
    throw Exception(MessageText(row));
}

} // namespace

QString DatabaseErrorText(const QSqlError& error)
{
    // The server's own message is preferred. It is empty when the error arose in the driver alone,
    // and then the combined text is the one that says something.
    const QString text = error.databaseText();
    return text.isEmpty() ? error.text() : text;
}

TDataModuleMain::TDataModuleMain()
{
    // Qt keeps connections by name and a second one under the same name replaces the first, so
    // each instance counts up to its own: TessarinDataModule1, TessarinDataModule2 and so on. The
    // counter is atomic so that two threads cannot draw the same number.
    static std::atomic<int> instances{0};
    fConnectionName = QStringLiteral("TessarinDataModule%1").arg(++instances);
    UniConnection = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), fConnectionName);
    UniConnection.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"));
    // The models get a way to ask for the connection rather than the connection itself, so it is
    // opened when they need it. The lambda holds this, so it must not be called after the module
    // is gone.
    const auto connection = [this]() { return OpenedConnection(); };
    UniQueryStudents = std::make_unique<TDataSetModel>(connection);
    UniQueryExaminers = std::make_unique<TDataSetModel>(connection);
}

TDataModuleMain::~TDataModuleMain()
{
    Disconnect();
    // removeDatabase expects that no QSqlDatabase object still refers to the connection, so the
    // member is emptied first.
    UniConnection = QSqlDatabase();
    QSqlDatabase::removeDatabase(fConnectionName);
}

// --- connection ---------------------------------------------------------------

void TDataModuleMain::Open()
{
    // Connection settings take effect only on opening, so an open connection is closed first and
    // comes back with the present values of SettingsEngine.
    UniConnection.close();
    if (!SettingsEngine)
        throw EDatabaseError(QStringLiteral("No settings are loaded."));
    const TLKCryptorParams& params = SettingsEngine->Params;
    const QString provider = params[QStringLiteral("SQL_Provider")].StringParam();
    if (provider.compare(QLatin1String("MySQL"), Qt::CaseInsensitive) != 0)
        throw EDatabaseError(QStringLiteral("Unknown database provider \"%1\".").arg(provider));
    UniConnection.setHostName(params[QStringLiteral("SQL_Server")].StringParam());
    UniConnection.setPort(params[QStringLiteral("SQL_Port")].UInt16Param());
    UniConnection.setUserName(params[QStringLiteral("SQL_UserName")].StringParam());
    UniConnection.setPassword(params[QStringLiteral("SQL_Password")].StringParam());
    UniConnection.setDatabaseName(params[QStringLiteral("SQL_Database")].StringParam());
    if (!UniConnection.open())
        throw EDatabaseError(DatabaseErrorText(UniConnection.lastError()));
}

// Reuses an open connection. Whatever goes wrong in Open, be it missing settings, an unknown
// provider or a refused login, leaves here as an exception with the one general message, not as
// false.
bool TDataModuleMain::Connect()
{
    if (UniConnection.isOpen())
        return true;
    try {
        Open();
    } catch (...) {
        RaiseMessage(msg::UnableToConnectToServer);
    }
    return UniConnection.isOpen();
}

// Unlike Connect, this lets the EDatabaseError of Open through with its detailed text.
QSqlDatabase& TDataModuleMain::OpenedConnection()
{
    if (!UniConnection.isOpen())
        Open();
    return UniConnection;
}

void TDataModuleMain::ConnectOrRaise()
{
    if (!Connect())
        RaiseMessage(msg::CouldNotConnect);
}

void TDataModuleMain::Disconnect()
{
    UniConnection.close();
}

// Tries the settings once by connecting and then closes again; later calls connect for themselves.
void TDataModuleMain::DataModuleCreate()
{
    if (!Connect() && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    Disconnect();
}

// Needs an open connection and does not open one itself. Values go in by placeholder name, colon
// included, never into the statement text. The query is forward-only, so callers can step through
// the rows once with next() and cannot go back.
QSqlQuery TDataModuleMain::Run(const QString& sql, TBindings values)
{
    QSqlQuery query(UniConnection);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw EDatabaseError(DatabaseErrorText(query.lastError()));
    for (const TBinding& value : values)
        query.bindValue(QLatin1String(value.Name), NotNull(value.Value));
    if (!query.exec())
        throw EDatabaseError(DatabaseErrorText(query.lastError()));
    return query;
}

// Runs the text as it stands, with nothing bound, so whatever a caller builds into it must already
// be fit to be SQL.
QSqlQuery TDataModuleMain::RunText(const QString& sql)
{
    QSqlQuery query(UniConnection);
    query.setForwardOnly(true);
    if (!query.exec(sql))
        throw EDatabaseError(DatabaseErrorText(query.lastError()));
    return query;
}

// The connection stays open afterwards, because the caller still reads from the returned query.
QSqlQuery TDataModuleMain::OpenQuery(const QString& sql, TBindings values)
{
    OpenedConnection();
    return Run(sql, values);
}

// True means that the statement ran, not that it touched a row: an update whose ID matches nothing
// also gives true. Exceptions other than EDatabaseError pass through.
bool TDataModuleMain::Try(const QString& sql, TBindings values)
{
    try {
        Run(sql, values);
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

bool TDataModuleMain::HasRow(const QString& sql, TBindings values)
{
    return Run(sql, values).next();
}

bool TDataModuleMain::DoSQL(const QString& sql)
{
    if (!Connect())
        return false;
    TCloseGuard close(*this, true);
    try {
        RunText(sql);
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

// --- accounts -----------------------------------------------------------------

bool TDataModuleMain::IsExistsUser(const QString& login)
{
    ConnectOrRaise();
    TCloseGuard close(*this, true);
    return HasRow(QStringLiteral("select ID from TQ_Clients where Login = :Login limit 1;"),
                  {{":Login", login}});
}

bool TDataModuleMain::IsExistsEmail(const QString& email)
{
    ConnectOrRaise();
    TCloseGuard close(*this, true);
    // BINARY compares byte by byte, so "Ann" and "ann" count as different here whatever the
    // collation of the column.
    return HasRow(QStringLiteral("select ID from TQ_Clients where BINARY Email = :Email limit 1;"),
                  {{":Email", email}});
}

qint64 TDataModuleMain::IsExistsUserWithGivenPassword(const QString& login, const QString& password)
{
    ConnectOrRaise();
    TCloseGuard close(*this, true);
    // The two values are copied out so that the select is finished and its query destroyed before
    // the rewrite below uses the same connection.
    qint64 id = -1;
    QString stored;
    {
        QSqlQuery query =
            Run(QStringLiteral("select ID, Pass from TQ_Clients where Login = :Login limit 1;"),
                {{":Login", login}});
        // An unknown login gives the same -1 as a wrong password, so the caller cannot tell them
        // apart.
        if (!query.next())
            return -1;
        id = query.value(0).toLongLong();
        stored = query.value(1).toString();
    }
    switch (CheckPassword(stored, password)) {
    case TPasswordCheck::Mismatch:
        return -1;
    case TPasswordCheck::Match:
        return id;
    case TPasswordCheck::MatchPlain:
        // A row of an older client: keep only the hash from now on. A failed
        // rewrite does not refuse the sign-in; the next one tries again.
        try {
            // The old text is part of the condition: if the password was changed since the select,
            // the row no longer matches and the newer value is kept.
            Run(QStringLiteral("update TQ_Clients set Pass = :Hash where (ID = :ID) and "
                               "(Pass = :Plain);"),
                {{":Hash", HashPassword(password)}, {":ID", id}, {":Plain", stored}});
        } catch (const EDatabaseError&) {
        }
        return id;
    }
    return -1;
}

qint64 TDataModuleMain::GetClientIdByUserLogin(const QString& login)
{
    if (!Connect())
        return -1;
    TCloseGuard close(*this, true);
    // The guard is declared before the query and is therefore destroyed after it, once the result
    // has been read. A failing statement raises EDatabaseError here; -1 stands for a login without
    // a row.
    QSqlQuery query = Run(QStringLiteral("select ID FROM TQ_Clients where Login = :Login limit 1;"),
                          {{":Login", login}});
    return query.next() ? query.value(0).toLongLong() : -1;
}

TClientUserRec TDataModuleMain::GetUserRecForID(qint64 ID)
{
    ConnectOrRaise();
    TCloseGuard close(*this, true);
    TClientUserRec rec;
    QSqlQuery query = Run(ClientRowStatement, {{":ID", ID}});
    // An ID without a row gives a record with nothing filled in rather than an error.
    if (!query.next())
        return rec;
    const auto field = [&query](const char* name) {
        return query.value(QLatin1String(name)).toString();
    };
    rec.Login = field("Login");
    // This is the column as stored, normally a hash, and not the password the user types.
    rec.Pass = field("Pass");
    rec.Surname = field("Surname");
    rec.Name = field("Name");
    rec.Patronymic = field("Patronymic");
    rec.GUID = field("GUID");
    rec.Tel = field("Tel");
    rec.Email = field("Email");
    rec.OS = field("OS");
    return rec;
}

QString TDataModuleMain::GetUserPassword(const QString& login)
{
    if (!Connect())
        return {};
    TCloseGuard close(*this, true);
    QSqlQuery query =
        Run(QStringLiteral("select Pass from TQ_Clients where Login = :Login limit 1;"),
            {{":Login", login}});
    return query.next() ? query.value(0).toString() : QString();
}

// A column name cannot be bound, so it is put into the statement text; pass only fixed names, as
// the callers below do. The value itself is bound.
bool TDataModuleMain::UpdateClientField(const char* column, qint64 client_id, const QVariant& value)
{
    if (!Connect())
        return false;
    TCloseGuard close(*this, true);
    return Try(QStringLiteral("UPDATE TQ_Clients SET %1 = :Value WHERE ID = :ID;")
                   .arg(QLatin1String(column)),
               {{":Value", value}, {":ID", client_id}});
}

bool TDataModuleMain::UpdateUserEmail(qint64 client_id, const QString& Email)
{
    return UpdateClientField("Email", client_id, Email);
}

bool TDataModuleMain::UpdateUserPassword(qint64 client_id, const QString& password)
{
    return UpdateClientField("Pass", client_id, HashPassword(password));
}

bool TDataModuleMain::UpdateUserTelephone(qint64 client_id, const QString& Tel)
{
    return UpdateClientField("Tel", client_id, Tel);
}

bool TDataModuleMain::CreateUser(TClientUserRec& _ClientUserRec)
{
    TClientUserRec& rec = _ClientUserRec;
    rec.OS = RunningSystemName();
    // Read before anything is written: if the parameter cannot be fetched, the exception leaves
    // with no account created.
    const qint32 startingBalance = GetIntParam(13);
    // The hash goes into a separate variable, so the caller's record keeps the password as typed,
    // while its OS field has been overwritten above.
    const QString hash = HashPassword(rec.Pass);
    ConnectOrRaise();
    bool inserted = false;
    try {
        qint64 id = 0;
        {
            QSqlQuery query = Run(
                QStringLiteral(
                    "insert into "
                    "TQ_Clients(Login,Pass,Surname,Name,Patronymic,GUID,Tel,Email,OS,Balance)"
                    "\r\nvalues "
                    "(:Login,:Pass,:Surname,:Name,:Patronymic,:GUID,:Tel,:Email,:OS,:Balance);"),
                {{":Login", rec.Login},
                 {":Pass", hash},
                 {":Surname", rec.Surname},
                 {":Name", rec.Name},
                 {":Patronymic", rec.Patronymic},
                 {":GUID", rec.GUID},
                 {":Tel", rec.Tel},
                 {":Email", rec.Email},
                 {":OS", rec.OS},
                 {":Balance", startingBalance}});
            id = query.lastInsertId().toLongLong();
        }
        // Set as soon as the row exists. A history row that fails later brings a message, but the
        // result stays true because the account is there.
        inserted = true;
        Prompts().ShowMessage(MessageText(msg::UserCreated));
        // The starting balance is also entered as the first change, so the history adds up to the
        // balance: with a start of 100, Balance is 100 and the first row has Change 100.
        if (!AddUserBalanceHistory(id, 0, QDateTime::currentDateTime(), startingBalance,
                                   QStringLiteral("s")))
            Prompts().ShowMessage(MessageText(msg::UnableToCreateUser));
    } catch (const EDatabaseError&) {
    }
    return inserted;
}

// --- balance ------------------------------------------------------------------

qint32 TDataModuleMain::ReadBalance(qint64 user_id, bool close)
{
    if (!Connect())
        return -1;
    TCloseGuard guard(*this, close);
    QSqlQuery query =
        Run(QStringLiteral("SELECT Balance FROM TQ_Clients WHERE ID=:ID"), {{":ID", user_id}});
    // An unknown account gives 0, the same as an empty balance.
    return query.next() ? query.value(0).toInt() : 0;
}

qint32 TDataModuleMain::GetUserBalance(qint64 user_id)
{
    return ReadBalance(user_id, true);
}

qint32 TDataModuleMain::GetUserBalanceNoDisconnect(qint64 user_id)
{
    return ReadBalance(user_id, false);
}

void TDataModuleMain::InsertBalanceHistory(qint64 CID, qint64 EID, const QDateTime& UserDateTime,
                                           qint32 Change, const QString& Kind)
{
    // ServerDateTime is taken from the database clock with NOW(), beside the time the caller
    // supplies. Change is a reserved word in MySQL and needs the backquotes. A failure is raised,
    // not returned, which is what makes ChangeBalance roll back.
    Run(QStringLiteral(
            "insert into TQ_balance_history(CID,EID,ServerDateTime,UserDateTime,`Change`,Kind)"
            "\r\nvalues (:CID,:EID,NOW(),:UserDateTime,:Change,:Kind);"),
        {{":CID", CID},
         {":EID", EID},
         {":UserDateTime", UserDateTime},
         {":Change", qint64(Change)},
         {":Kind", Kind}});
}

bool TDataModuleMain::AddUserBalanceHistory(qint64 CID, qint64 EID, const QDateTime& UserDateTime,
                                            qint32 Change, const QString& Kind)
{
    ConnectOrRaise();
    try {
        InsertBalanceHistory(CID, EID, UserDateTime, Change, Kind);
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

// The balance moves only when the guarded update changed the account's row,
// and the move and its history row are committed together: a concurrent
// change by another organiser can neither fake nor hide a charge.
bool TDataModuleMain::ChangeBalance(qint64 CID, qint32 change, QChar kind, bool close)
{
    if (change == 0)
        return false;
    if (!Connect())
        return false;
    TCloseGuard guard(*this, close);
    if (!UniConnection.transaction())
        return false;
    try {
        // The test and the move are one statement, so no other change can slip in between. With a
        // balance of 50, a change of -70 would give -20, matches no row and is refused, while -50
        // leaves exactly 0 and passes. The one bound :Change fills both places.
        const int changed =
            Run(QStringLiteral("UPDATE TQ_Clients SET Balance = Balance + :Change\r\n"
                               "WHERE (ID = :ID) AND (Balance + :Change >= 0);"),
                {{":Change", change}, {":ID", CID}})
                .numRowsAffected();
        if (changed != 1) {
            UniConnection.rollback();
            return false;
        }
        InsertBalanceHistory(CID, 0, QDateTime::currentDateTime(), change, QString(kind));
        if (UniConnection.commit())
            return true;
    } catch (const EDatabaseError&) {
    }
    // Reached when a statement raised an error or the commit failed; the balance then stays as it
    // was, without a history row.
    UniConnection.rollback();
    return false;
}

bool TDataModuleMain::ChangeUserBalance(qint64 CID, qint32 change, QChar kind)
{
    return ChangeBalance(CID, change, kind, true);
}

bool TDataModuleMain::ChangeUserBalanceNoDisconnect(qint64 CID, qint32 change, QChar kind)
{
    return ChangeBalance(CID, change, kind, false);
}

qint64 TDataModuleMain::GetLastOrderId(qint64 user_id)
{
    if (!Connect())
        return -1;
    TCloseGuard close(*this, true);
    QSqlQuery query =
        Run(QStringLiteral("SELECT Max(id) As MaxId FROM TQ_orders WHERE user_id = :user_id"),
            {{":user_id", user_id}});
    // Max always returns one row, which is NULL for a user without orders and reads as 0.
    return query.next() ? query.value(0).toLongLong() : 0;
}

// --- versions and tokens -------------------------------------------------------

quint32 TDataModuleMain::GetVersionFromBase()
{
    ConnectOrRaise();
    try {
        QSqlQuery query =
            RunText(QStringLiteral("SELECT MAX(`version`) AS lastversion FROM `TQ_versions`"));
        // An empty table gives NULL and so 0, the same as a failed statement; a failed connection
        // raises instead.
        return query.next() ? query.value(0).toUInt() : 0;
    } catch (const EDatabaseError&) {
        return 0;
    }
}

bool TDataModuleMain::InsertApiToken(qint32 user_id, const QString& token_hash)
{
    if (!Connect())
        return false;
    return Try(QStringLiteral("insert into TQ_api_tokens(id,user_id,token_hash,created_at)\r\n"
                              "values (0,:user_id,:token_hash,CURRENT_TIMESTAMP);"),
               {{":user_id", qint64(user_id)}, {":token_hash", token_hash}});
}

bool TDataModuleMain::DeleteApiToken(qint32 user_id, const QString& token_hash)
{
    if (!Connect())
        return false;
    try {
        // Both the user and the hash must match, so a token of another user is left alone.
        // Deleting one that does not exist also counts as success.
        Run(QStringLiteral("delete from TQ_api_tokens where user_id = :user_id and token_hash = "
                           ":token_hash;"),
            {{":user_id", qint64(user_id)}, {":token_hash", token_hash}});
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

bool TDataModuleMain::DeleteAllApiTokensForUser(qint32 user_id)
{
    if (!Connect())
        return false;
    return Try(QStringLiteral("delete from TQ_api_tokens where user_id = :user_id;"),
               {{":user_id", qint64(user_id)}});
}

// --- parameters ---------------------------------------------------------------

QVariant TDataModuleMain::GetParam(const QString& param_name, qint32 id)
{
    static const QStringList columns = {QStringLiteral("boolparam"), QStringLiteral("intparam"),
                                        QStringLiteral("doubleparam"), QStringLiteral("strparam")};
    // The column name goes into the statement text: only the fixed names may.
    if (!columns.contains(param_name))
        throw Exception(QStringLiteral("Unknown parameter column \"%1\".").arg(param_name));
    ConnectOrRaise();
    // The id can be put into the text because it is an integer and adds nothing but a number.
    QSqlQuery query = RunText(
        QStringLiteral("select %1 from params where id = %2 limit 1;").arg(param_name).arg(id));
    // A missing row reads as the number 0, so the typed readers below give false, 0, 0.0 and, for
    // GetStrParam, the text "0". A NULL column gives an empty text there.
    return query.next() ? query.value(0) : QVariant(0);
}

bool TDataModuleMain::GetBoolParam(qint32 id)
{
    // Any value but 0 counts as true, negative ones included.
    return GetParam(QStringLiteral("boolparam"), id).toInt() != 0;
}

qint32 TDataModuleMain::GetIntParam(qint32 id)
{
    return GetParam(QStringLiteral("intparam"), id).toInt();
}

double TDataModuleMain::GetDoubleParam(qint32 id)
{
    return GetParam(QStringLiteral("doubleparam"), id).toDouble();
}

QString TDataModuleMain::GetStrParam(qint32 id)
{
    return GetParam(QStringLiteral("strparam"), id).toString();
}
