#pragma once

#include "DataSetModel.h"
#include "Errors.h"
#include "TessarinUtils.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

// The server's own text of an error, else the driver's.
QString databaseErrorText(const QSqlError& error);

// A statement that the server refused, or a connection that could not be
// opened implicitly; carries the server's text and its error number.
class DatabaseError : public Exception
{
public:
    explicit DatabaseError(const QString& message, int code = 0) : Exception(message), m_code(code)
    {}
    explicit DatabaseError(const QSqlError& error)
        : DatabaseError(databaseErrorText(error), error.nativeErrorCode().toInt())
    {}

    // The server's (or the client library's) error number; 0 when none.
    int code() const { return m_code; }
    // The connection can serve no more: the server went away (2006), was
    // lost in the middle of a statement (2013), closed it after it sat idle
    // too long (4031, from newer servers), or its node is not ready for use
    // (1047, a cluster node out of sync) or shutting down (1053). A new
    // connection may reach a node that serves it.
    bool connectionLost() const
    {
        return m_code == 2006 || m_code == 2013 || m_code == 4031 || m_code == 1047 ||
               m_code == 1053;
    }
    // The server was busy with other work on the same rows: it aborted the
    // transaction (1213, a deadlock, or the certification conflict a
    // multi-primary cluster reports when two nodes changed the same row), or
    // a lock was not granted in time (1205). Nothing of the transaction
    // stays once it is rolled back; it may be run again.
    bool serverBusy() const { return m_code == 1213 || m_code == 1205; }
    // A lock wait ran out (1205).
    bool lockWaitTimedOut() const { return m_code == 1205; }
    // After this error a statement that was sent may still have been carried
    // out: the connection was lost or killed (1927), the query interrupted
    // (1317) or stopped at its time limit (1969) after its own commit, or a
    // cluster node lost its quorum at COMMIT (1180) while the others went on.
    bool outcomeUnknown() const
    {
        return connectionLost() || m_code == 1180 || m_code == 1927 || m_code == 1317 ||
               m_code == 1969;
    }

private:
    int m_code;
};

// A money step was sent, and the server could not be reached again to look
// up whether it was carried out: it may have been. Carries the text that
// says so; what was done shows once the server answers again. The data
// module remembers the step and settles it before the account's next one.
class UnconfirmedStep : public Exception
{
public:
    using Exception::Exception;
};

// A money step sent to the server whose outcome the program could not
// learn. The data module keeps it for the program's life, until a lookup of
// its request tells whether it was made.
struct MoneyStep
{
    enum class Kind
    {
        Charge,
        TicketSale
    };
    explicit MoneyStep(Kind kind = Kind::Charge, qint64 cid = 0, qint64 eid = 0,
                       const QList<qint64>& participations = {})
        : kind(kind), cid(cid), eid(eid), participations(participations)
    {}

    Kind kind;
    qint64 cid;
    // The exam sold or reported on; 0 for a charge of no exam.
    qint64 eid;
    // The participations a report's charge paid for.
    QList<qint64> participations;
    QString requestId;
};

// Retries of a transaction the server was too busy for, and the pause before
// each.
namespace ServerRetry {
constexpr int Attempts = 8;
// A random pause of 1 ms to FirstPauseMs * 2^(attempt - 1) ms, at most MaxPauseMs.
constexpr int FirstPauseMs = 10;
constexpr int MaxPauseMs = 300;
// While a money step's outcome is looked up after its reply was lost, the
// pause between attempts to reach the server again: the first, and the
// longest it grows to (doubling each time).
constexpr int FirstLookupPauseMs = 100;
constexpr int MaxLookupPauseMs = 4000;
// Money steps' requests are kept this long for their lookups, then deleted.
constexpr int RequestKeepDays = 1;
} // namespace ServerRetry

struct ConnectionSettings;
class KeptConnection;
class ServerWorker;

class SettingsParams;
// Points a connection at the server, port, account and database of the
// settings keys "SQL_Server", "SQL_Port", "SQL_UserName", "SQL_Password" and
// "SQL_Database"; a missing key raises.
void setConnectionSettings(QSqlDatabase& connection, const SettingsParams& params);

// The program's one holder of the connection to the server database. Every
// method connects when the connection is closed, runs its statement and then
// either closes the connection or leaves it open for the next call. Values a
// user typed are always bound; only integers the program holds and fixed
// column names are written into statement text.
//
// Connection settings (SQL_Provider, SQL_Server, SQL_Port, SQL_UserName,
// SQL_Password, SQL_Database) are read from the settings engine each time the
// connection opens.
class DataModule
{
public:
    DataModule();
    ~DataModule();
    DataModule(const DataModule&) = delete;
    DataModule& operator=(const DataModule&) = delete;

    // The start-up test connection; the creator calls it right after
    // construction. Raises message 23 when the server cannot be reached.
    void dataModuleCreate();

    // Opens the connection when it is closed; true when it is open. Any
    // failure, a missing setting included, raises message 23.
    bool connect();
    bool connected() const { return connection.isOpen(); }
    void disconnect();
    // Runs one statement without parameters; false when it failed. Closes.
    bool doSql(const QString& sql);

    // Accounts.
    bool isExistsUser(const QString& login);
    bool isExistsEmail(const QString& email);
    // The account's ID when login and password match, else -1.
    qint64 isExistsUserWithGivenPassword(const QString& login, const QString& password);
    qint64 getClientIdByUserLogin(const QString& login);
    ClientUser getClientUserForId(qint64 id);
    // The stored password hash (a plain password of an older client's row is
    // replaced by its hash first); empty when there is no such account.
    QString getUserPassword(const QString& login);
    bool updateUserEmail(qint64 clientId, const QString& email);
    bool updateUserPassword(qint64 clientId, const QString& password);
    bool updateUserTelephone(qint64 clientId, const QString& tel);
    bool createUser(ClientUser& user);

    // Balance.
    qint32 getUserBalance(qint64 userId);
    qint32 getUserBalanceNoDisconnect(qint64 userId);
    // The balance moves by change, never below 0, with its history row;
    // false when it did not move (the balance did not cover the change, or
    // no such account). Raises DatabaseError when it did not move for
    // another reason (the server refused, stayed busy or could not be
    // reached), and UnconfirmedStep when the change was sent but its outcome
    // could not be learnt.
    bool changeUserBalance(qint64 cid, qint32 change, QChar kind);
    bool changeUserBalanceNoDisconnect(qint64 cid, qint32 change, QChar kind);
    // The charge of a report on exam eid (kind 'd'), as changeUserBalance;
    // when its outcome stays unknown, what it paid for is remembered.
    bool chargeReport(qint64 cid, qint64 eid, const QList<qint64>& participations, qint32 charge);
    bool addUserBalanceHistory(qint64 cid, qint64 eid, const QDateTime& userDateTime, qint32 change,
                               const QString& kind);
    qint64 getLastOrderId(qint64 userId);
    // Records a payment order of price hundredths of a manat; the new
    // order's ID, or 0 when it was not recorded.
    qint64 insertOrder(qint64 userId, qint32 price);

    // Published program version (major * 65536 + minor); 0 on any error.
    quint32 getVersionFromBase();

    // One-time tokens of the exam web service.
    bool insertApiToken(qint32 userId, const QString& tokenHash);
    bool deleteAllApiTokensForUser(qint32 userId);
    // Withdraws one token, leaving the account's other tokens (another
    // computer of the same organiser may be using them).
    bool deleteApiToken(qint32 userId, const QString& tokenHash);

    // Server parameters; paramName is one of "boolparam", "intparam",
    // "doubleparam" and "strparam". A missing row gives the integer 0.
    QVariant getParam(const QString& paramName, qint32 id);
    bool getBoolParam(qint32 id);
    qint32 getIntParam(qint32 id);
    double getDoubleParam(qint32 id);
    QString getStrParam(qint32 id);

    // Groups and students. The checks compare group names and access codes
    // with letter case, initials by the column's collation; students outside
    // any group (GID 0) are never found.
    bool checkGroupName(qint64 cid, const QString& group);
    bool checkGroupNameForUpdate(qint64 id, qint64 cid, const QString& group);
    bool insertGroup(qint64 cid, const QString& group);
    bool updateGroup(const QString& group, qint64 id);
    bool deleteGroup(qint64 id);
    bool checkStudentInitials(qint64 gid, const QString& initials);
    bool checkStudentForUpdateInitials(qint64 id, qint64 gid, const QString& initials);
    // GID and Group name the group of the student found, else 0 and empty.
    bool checkStudentIdentity(qint64 cid, const QString& identity, qint64& gid, QString& group);
    bool checkStudentForUpdateIdentity(qint64 id, qint64 cid, const QString& identity, qint64& gid,
                                       QString& group);
    bool insertStudent(qint64 gid, const QString& initials, const QString& identity);
    // A new student of the group with an access code made by the server.
    bool createStudentWithKey(qint64 groupId, const QString& initials, const QString& tel,
                              qint64& studentId, QString& internalKey, QString& errorMessage);
    bool updateStudent(const QString& initials, const QString& identity, qint64 id);
    bool deleteStudent(qint64 id);
    // A new access code, empty when none was made (errorMessage then says why).
    QString generateInternalKeyForStudent(qint64 studentId, qint64 clientId, QString& errorMessage);
    // Loads the group's students into studentsQuery.
    bool selectStudentsForGroup(qint64 gid);

    // Exams, participations and tickets. Flags are the texts 'Y' and 'N'.
    // newId receives the new exam's ID (0 when the insert failed).
    bool insertIntoExam(qint64 cid, const QString& exKey, const QString& exam, qint32 duration,
                        const QString& autoResult, const QString& active, qint64& newId);
    bool updateActivateOfExam(const QString& autoResult, const QString& isFree,
                              const QString& active, qint64 id);
    bool updateDuartionOfExam(qint32 duration, qint64 id);
    // Removes the exam with its participations and tickets; errors reach the caller.
    bool deleteFromExam(qint64 id);
    qint32 examExaminersCount(qint64 eid);
    qint32 getFinishedExaminersCount(qint64 _UserID, qint64 _ExamID);
    // Moves the listed participations that are in state0 to state and
    // refreshes examinersQuery. An empty list changes nothing.
    bool doUpdateExaminerState(const QString& state, const QString& state0,
                               const QList<qint64>& ids);
    // Deletes the participations IDS and those of the students SIDS that
    // belong to no group, all or nothing; raises the server's error.
    bool doDecline(const QList<qint64>& ids, const QList<qint64>& sids);
    // Makes up to count tickets for the exam and charges the account one
    // unit per ticket made, in one server transaction: the tickets stay
    // exactly when they were paid for. Raises DatabaseError when nothing was
    // made (the server refused, stayed busy or could not be reached), and
    // UnconfirmedStep when the sale was sent but its outcome could not be
    // learnt.
    struct TicketSale
    {
        qint32 made = 0;            // tickets made and charged
        bool balanceTooLow = false; // the balance did not cover count
    };
    TicketSale generateTickets(qint64 cid, qint64 examId, qint32 count, bool containsDigit,
                               bool containsUpper, bool containsLower);
    // Money steps whose outcome was not learnt. Each money step of an account
    // first settles the account's earlier ones, by looking their requests
    // up; settleSteps() does the same for a window that is about to show
    // what they did. It raises UnconfirmedStep while one stays unknown.
    void settleSteps(qint64 cid);
    // A ticket sale for the exam whose outcome is not known yet.
    bool saleUnsettled(qint64 eid) const;
    // A report charge that was reported unconfirmed and then found made
    // paid for every one of participations of the exam; the report shows
    // them without a new charge, and forgetPaidReport() then drops it.
    bool reportPaid(qint64 cid, qint64 eid, const QList<qint64>& participations) const;
    void forgetPaidReport(qint64 cid, qint64 eid, const QList<qint64>& participations);

    // Marks the tickets, all or none; shows the server's error itself.
    bool updateExportedTickets(const QList<qint64>& ticketIds, QChar exportState);
    bool deleteExportedTickets(qint64 eid);

    // The connection; windows run statements of their own on it.
    QSqlDatabase connection;
    // Rows of the students grid and of the participants grid.
    std::unique_ptr<DataSetModel> studentsQuery;
    std::unique_ptr<DataSetModel> examinersQuery;

    // Opens the connection when it is closed, for statements that run
    // without connect(); raises DatabaseError (not message 23) on failure.
    QSqlDatabase& openedConnection();

    struct Binding
    {
        const char* name;
        QVariant value;
    };
    using Bindings = std::initializer_list<Binding>;

    // Runs a read of a window or a list manager on the connection, opening
    // it when closed and reopening it once when it was lost; raises
    // DatabaseError.
    QSqlQuery openQuery(const QString& sql, Bindings values = {});

private:
    // Closes the connection when the scope ends, if asked to.
    class CloseGuard
    {
    public:
        CloseGuard(DataModule& module, bool close) : m_module(module), m_close(close) {}
        ~CloseGuard()
        {
            if (m_close)
                m_module.disconnect();
        }
        CloseGuard(const CloseGuard&) = delete;
        CloseGuard& operator=(const CloseGuard&) = delete;

    private:
        DataModule& m_module;
        bool m_close;
    };

    // Points the closed connection at the server of the settings.
    void applySettings();
    void open();
    // connect(), raising message 16 when it reports no connection.
    void connectOrRaise();
    // A prepared statement with its values bound, already run; raises
    // DatabaseError. A lost connection is closed, so that the next call
    // opens a new one.
    QSqlQuery run(const QString& sql, Bindings values = {});
    // A statement run as plain text (for procedure calls that return rows).
    QSqlQuery runText(const QString& sql);
    // A read: run() again on a new connection when the connection was lost.
    QSqlQuery read(const QString& sql, Bindings values = {});
    DatabaseError raised(const QSqlError& error);

    // Runs step (one statement that commits by itself, or a whole
    // transaction) again while the server is busy, after a short random
    // pause, up to ServerRetry::Attempts times; with repeatAfterLoss, once
    // more on a new connection when the connection was lost (for reads and
    // steps that may safely run twice).
    void retried(const std::function<void()>& step, bool repeatAfterLoss);
    // Runs body in one transaction: committed when it returns true, else
    // (or when anything fails) rolled back.
    void inTransaction(const std::function<bool()>& body);
    // A money step: body(connection, requestId, sent) runs it under a request
    // identifier of its own (see TQ_requests) on the step thread's connection,
    // while the window shows what it waits for, and
    // returns its result; it sets sent just before it sends the statement
    // after which the step may have been made. The account's unsettled steps
    // are settled first. A step whose outcome is unknown is looked up: made,
    // its recorded result is returned; not made, it runs once more under a
    // new identifier; not learnt by the deadline of a request, it is
    // remembered and UnconfirmedStep raised. A step known not to be made
    // raises DatabaseError saying so.
    using StepBody =
        std::function<qint32(QSqlDatabase& connection, const QString& requestId, bool& sent)>;
    qint32 moneyStep(MoneyStep step, const StepBody& body);
    // The server and account the money steps' connections use.
    ConnectionSettings stepSettings();
    // Whether the statement returned a row.
    bool hasRow(const QString& sql, Bindings values);
    qint32 readBalance(qint64 userId, bool close);
    // A charge or credit of step's account as a money step.
    bool changeBalance(const MoneyStep& step, qint32 change, QChar kind, bool close);
    bool updateClientField(const char* column, qint64 clientId, const QVariant& value);
    // The hash of a stored password; a plain one of an older client's row
    // is hashed and the row rewritten (best effort). Empty stays empty.
    QString storedPasswordHash(qint64 id, const QString& stored);
    // Runs a statement that returns nothing, again while the server aborts
    // it, and when repeatable (it may safely run twice) once more after a
    // lost connection; false when the server refused it.
    bool runStatement(const QString& sql, Bindings values, bool repeatable = false);

    QString m_connectionName;
    // Money steps whose outcome was not learnt, oldest first.
    QList<MoneyStep> m_unsettled;
    // Report charges found made after they were reported unconfirmed.
    QList<MoneyStep> m_paidReports;
    // A money step or settlement waits on the server (events run meanwhile).
    bool m_waiting = false;
    // The thread the money steps run on, and the connection it keeps open
    // between them (used on that thread only).
    std::unique_ptr<ServerWorker> m_stepThread;
    std::unique_ptr<KeptConnection> m_stepConnection;
};

// The program's data module, created by the main window.
extern DataModule* dataModule;
