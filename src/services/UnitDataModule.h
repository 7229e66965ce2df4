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

    // Groups and students. The checks compare group names and access codes
    // with letter case, initials by the column's collation; students outside
    // any group (GID 0) are never found.
    bool CheckGroupName(qint64 CID, const QString& Group);
    bool CheckGroupNameForUpdate(qint64 ID, qint64 CID, const QString& Group);
    bool InsertGroup(qint64 CID, const QString& Group);
    bool UpdateGroup(const QString& Group, qint64 ID);
    bool DeleteGroup(qint64 ID);
    bool CheckStudentInitials(qint64 GID, const QString& Initials);
    bool CheckStudentForUpdateInitials(qint64 ID, qint64 GID, const QString& Initials);
    // GID and Group name the group of the student found, else 0 and empty.
    bool CheckStudentIdentity(qint64 CID, const QString& Identity, qint64& GID, QString& Group);
    bool CheckStudentForUpdateIdentity(qint64 ID, qint64 CID, const QString& Identity, qint64& GID,
                                       QString& Group);
    bool InsertStudent(qint64 GID, const QString& Initials, const QString& Identity);
    // A new student of the group with an access code made by the server.
    bool CreateStudentWithKey(qint64 GroupID, const QString& Initials, const QString& Tel,
                              qint64& StudentID, QString& InternalKey, QString& ErrorMessage);
    bool UpdateStudent(const QString& Initials, const QString& Identity, qint64 ID);
    bool DeleteStudent(qint64 ID);
    // A new access code, empty when none was made (ErrorMessage then says why).
    QString GenerateInternalKeyForStudent(qint64 StudentID, qint64 ClientID, QString& ErrorMessage);
    // Loads the group's students into UniQueryStudents.
    bool SelectStudentsForGroup(qint64 GID);

    // Exams, participations and tickets. Flags are the texts 'Y' and 'N'.
    // NewID receives the new exam's ID (0 when the insert failed).
    bool InsertIntoExam(qint64 CID, const QString& ExKey, const QString& Exam, qint32 Duration,
                        const QString& AutoResult, const QString& Active, qint64& NewID);
    bool UpdateActivateOfExam(const QString& AutoResult, const QString& IsFree,
                              const QString& Active, qint64 ID);
    bool UpdateDuartionOfExam(qint32 Duration, qint64 ID);
    // Removes the exam with its participations and tickets; errors reach the caller.
    bool DeleteFromExam(qint64 ID);
    qint32 Get_Exam_ExaminersCount(qint64 EID);
    qint32 GetFinishedExaminersCount(qint64 _UserID, qint64 _ExamID);
    // Moves the listed participations that are in state0 to state and
    // refreshes UniQueryExaminers. An empty list changes nothing.
    bool DoUpdateExaminerState(const QString& state, const QString& state0,
                               const QList<qint64>& ids);
    // Deletes the participations IDS and those of the students SIDS that
    // belong to no group, all or nothing; raises the server's error.
    bool DoDecline(const QList<qint64>& IDS, const QList<qint64>& SIDS);
    // The number of tickets made; -1 on failure.
    qint32 GenerateTickets(qint64 exam_id, qint32 count, bool contains_digit, bool contains_upper,
                           bool contains_lower);
    // Marks the tickets, all or none; shows the server's error itself.
    bool UpdateExportedTickets(const QList<qint64>& ticket_ids, QChar ExportSTATE);
    bool DeleteExportedTickets(qint64 EID);

    // The connection; windows run statements of their own on it.
    QSqlDatabase UniConnection;
    // Rows of the students grid and of the participants grid.
    std::unique_ptr<TDataSetModel> UniQueryStudents;
    std::unique_ptr<TDataSetModel> UniQueryExaminers;

    // Opens the connection when it is closed, for statements that run
    // without Connect; raises EDatabaseError (not message 23) on failure.
    QSqlDatabase& OpenedConnection();

    struct TBinding
    {
        const char* Name;
        QVariant Value;
    };
    using TBindings = std::initializer_list<TBinding>;

    // Runs a statement of a window or a list manager on the connection,
    // opening it when closed; raises EDatabaseError.
    QSqlQuery OpenQuery(const QString& sql, TBindings values = {});

private:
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
    // Runs a statement that returns nothing; false when the server refused it.
    bool Try(const QString& sql, TBindings values);

    QString fConnectionName;
};

// The program's data module, created by the main window.
extern TDataModuleMain* DataModuleMain;
