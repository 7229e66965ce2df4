#pragma once

#include "DataSetModel.h"
#include "Errors.h"
#include "UnitTessarinUtils.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <initializer_list>
#include <memory>

// A statement that the server refused, or a connection that could not be
// opened implicitly; carries the server's text.
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};

// The server's own text of an error, else the driver's.
QString DatabaseErrorText(const QSqlError& error);

// The program's one holder of the connection to the server database. Every
// method connects when the connection is closed, runs its statement and then
// either closes the connection or leaves it open for the next call. Values a
// user typed are always bound; only integers the program holds and fixed
// column names are written into statement text.
//
// Connection settings (SQL_Provider, SQL_Server, SQL_Port, SQL_UserName,
// SQL_Password, SQL_Database) are read from the settings engine each time the
// connection opens.
class TDataModuleMain
{
public:
    TDataModuleMain();
    ~TDataModuleMain();
    TDataModuleMain(const TDataModuleMain&) = delete;
    TDataModuleMain& operator=(const TDataModuleMain&) = delete;

    // The start-up test connection; the creator calls it right after
    // construction. Raises message 23 when the server cannot be reached.
    void DataModuleCreate();

    // Opens the connection when it is closed; true when it is open. Any
    // failure, a missing setting included, raises message 23.
    bool Connect();
    bool Connected() const { return UniConnection.isOpen(); }
    void Disconnect();
    // Runs one statement without parameters; false when it failed. Closes.
    bool DoSQL(const QString& sql);

    // Accounts.
    bool IsExistsUser(const QString& login);
    bool IsExistsEmail(const QString& email);
    // The account's ID when login and password match, else -1.
    qint64 IsExistsUserWithGivenPassword(const QString& login, const QString& password);
    qint64 GetClientIdByUserLogin(const QString& login);
    TClientUserRec GetUserRecForID(qint64 ID);
    // The stored password hash; empty when there is no such account.
    QString GetUserPassword(const QString& login);
    bool UpdateUserEmail(qint64 client_id, const QString& Email);
    bool UpdateUserPassword(qint64 client_id, const QString& password);
    bool UpdateUserTelephone(qint64 client_id, const QString& Tel);
    bool CreateUser(TClientUserRec& _ClientUserRec);

    // Balance.
    qint32 GetUserBalance(qint64 user_id);
    qint32 GetUserBalanceNoDisconnect(qint64 user_id);
    bool ChangeUserBalance(qint64 CID, qint32 change, QChar kind);
    bool ChangeUserBalanceNoDisconnect(qint64 CID, qint32 change, QChar kind);
    bool AddUserBalanceHistory(qint64 CID, qint64 EID, const QDateTime& UserDateTime, qint32 Change,
                               const QString& Kind);
    qint64 GetLastOrderId(qint64 user_id);

    // Published program version (major * 65536 + minor); 0 on any error.
    quint32 GetVersionFromBase();

    // One-time tokens of the exam web service.
    bool InsertApiToken(qint32 user_id, const QString& token_hash);
    bool DeleteAllApiTokensForUser(qint32 user_id);
    // Withdraws one token, leaving the account's other tokens (another
    // computer of the same organiser may be using them).
    bool DeleteApiToken(qint32 user_id, const QString& token_hash);

    // Server parameters; param_name is one of "boolparam", "intparam",
    // "doubleparam" and "strparam". A missing row gives the integer 0.
    QVariant GetParam(const QString& param_name, qint32 id);
    bool GetBoolParam(qint32 id);
    qint32 GetIntParam(qint32 id);
    double GetDoubleParam(qint32 id);
    QString GetStrParam(qint32 id);

    // The connection; windows run statements of their own on it.
    QSqlDatabase UniConnection;
    // Rows of the students grid and of the participants grid.
    std::unique_ptr<TDataSetModel> UniQueryStudents;
    std::unique_ptr<TDataSetModel> UniQueryExaminers;

    // Opens the connection when it is closed, for statements that run
    // without Connect; raises EDatabaseError (not message 23) on failure.
    QSqlDatabase& OpenedConnection();

private:
    struct TBinding
    {
        const char* Name;
        QVariant Value;
    };
    using TBindings = std::initializer_list<TBinding>;

    // Closes the connection when the scope ends, if asked to.
    class TCloseGuard
    {
    public:
        TCloseGuard(TDataModuleMain& module, bool close) : fModule(module), fClose(close) {}
        ~TCloseGuard()
        {
            if (fClose)
                fModule.Disconnect();
        }
        TCloseGuard(const TCloseGuard&) = delete;
        TCloseGuard& operator=(const TCloseGuard&) = delete;

    private:
        TDataModuleMain& fModule;
        bool fClose;
    };

    void Open();
    // Connect, raising message 16 when it reports no connection.
    void ConnectOrRaise();
    // A prepared statement with its values bound, already run; raises
    // EDatabaseError.
    QSqlQuery Run(const QString& sql, TBindings values = {});
    // A statement run as plain text (for procedure calls that return rows).
    QSqlQuery RunText(const QString& sql);
    // Whether the statement returned a row.
    bool HasRow(const QString& sql, TBindings values);
    qint32 ReadBalance(qint64 user_id, bool close);
    bool ChangeBalance(qint64 CID, qint32 change, QChar kind, bool close);
    void InsertBalanceHistory(qint64 CID, qint64 EID, const QDateTime& UserDateTime, qint32 Change,
                              const QString& Kind);
    bool UpdateClientField(const char* column, qint64 client_id, const QVariant& value);

    QString fConnectionName;
};

// The program's data module, created by the main window.
extern TDataModuleMain* DataModuleMain;
