// The data module's groups, students, exams, participations and tickets.

#include "DataModule.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "ServerStatements.h"

#include <QDateTime>
#include <QSqlRecord>
#include <atomic>

namespace {

// Identifiers as the decimal list of an "in (...)" clause: only integers
// ever reach the statement text this way.
QString idList(QList<qint64>::const_iterator first, QList<qint64>::const_iterator last)
{
    // An empty range gives an empty text, and "in ()" is not valid MySQL, so callers must return
    // early on an empty list, as doUpdateExaminerState and updateExportedTickets do. The IDs 3, 7
    // and 12 give "3,7,12".
    QString text;
    for (auto it = first; it != last; ++it) {
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += QString::number(*it);
    }
    return text;
}

// Gives a boolean as the bare digit that generateTickets writes, unquoted, into the text of its
// procedure call.
QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Upper limit of IDs in one update of updateExportedTickets, which keeps the statement text
// bounded however many tickets are marked.
constexpr qsizetype TicketBatchSize = 1000;

// The group (ID, name) of the student an identity check found.
bool readGroupOfStudent(QSqlQuery& query, qint64& gid, QString& group)
{
    // Without a row both out parameters keep what they held, so the callers reset them before they
    // query.
    if (!query.next())
        return false;
    // Values are read by position: both callers must keep the group's ID first and its name second
    // in their select lists.
    gid = query.value(0).toLongLong();
    group = query.value(1).toString();
    return true;
}

} // namespace

// --- groups -------------------------------------------------------------------

bool DataModule::checkGroupName(qint64 cid, const QString& group)
{
    connectOrRaise();
    // The returned expression is evaluated before the guard is destroyed, so hasRow has finished
    // with its query by then. The guard comes after connectOrRaise: if that raises, there is no
    // guard to unwind.
    CloseGuard close(*this, true);
    // True means the name is taken within this CID. BINARY compares bytes, so "Group a" and "Group
    // A" count as two different names.
    return hasRow(
        QStringLiteral("select ID\r\nfrom TQ_Groups eg\r\n"
                       "where (eg.CID = :CID) and (BINARY eg.Group = :Group)\r\nlimit 1;"),
        {{":CID", cid}, {":Group", group}});
}

// The counterpart of checkGroupName for an existing row: the row's own ID is left out, so saving a
// group under its present name is not reported as a clash.
bool DataModule::checkGroupNameForUpdate(qint64 id, qint64 cid, const QString& group)
{
    connectOrRaise();
    CloseGuard close(*this, true);
    return hasRow(QStringLiteral("select ID\r\nfrom TQ_Groups eg\r\nwhere (eg.ID <> :ID) and "
                                 "(eg.CID = :CID) and (BINARY eg.Group = :Group)\r\nlimit 1;"),
                  {{":ID", id}, {":CID", cid}, {":Group", group}});
}

bool DataModule::insertGroup(qint64 cid, const QString& group)
{
    connectOrRaise();
    // GROUP is a reserved word in MySQL and needs backquotes here; in the checks above it follows
    // "eg." and is accepted without them. This statement does not look for a duplicate:
    // checkGroupName is a separate call.
    return runStatement(
        QStringLiteral("insert into TQ_Groups(CID,`Group`)\r\nvalues(:CID,:Group);"),
        {{":CID", cid}, {":Group", group}});
}

// The new value comes first and the ID last, the reverse of checkGroupNameForUpdate.
bool DataModule::updateGroup(const QString& group, qint64 id)
{
    connectOrRaise();
    return runStatement(QStringLiteral("update TQ_Groups set `Group` = :Group\r\nwhere ID = :ID;"),
                        {{":Group", group}, {":ID", id}});
}

bool DataModule::deleteGroup(qint64 id)
{
    connectOrRaise();
    return runStatement(QStringLiteral("delete from TQ_Groups\r\nwhere ID = :ID;"), {{":ID", id}});
}

// --- students -----------------------------------------------------------------

bool DataModule::checkStudentInitials(qint64 gid, const QString& initials)
{
    connectOrRaise();
    CloseGuard close(*this, true);
    // Unlike group names, initials are compared without BINARY, so the column's collation decides
    // what is equal. The condition on zero makes a call with gid 0 return false: students outside
    // a group are not checked against each other.
    return hasRow(QStringLiteral("select ID\r\nfrom TQ_Students es\r\nwhere (es.GID = :GID) and "
                                 "(es.Initials = :Initials) and (es.GID <> 0)\r\nlimit 1;"),
                  {{":GID", gid}, {":Initials", initials}});
}

bool DataModule::checkStudentForUpdateInitials(qint64 id, qint64 gid, const QString& initials)
{
    connectOrRaise();
    CloseGuard close(*this, true);
    // As in checkStudentInitials, but the student being edited is left out, so unchanged initials
    // do not clash with themselves.
    return hasRow(
        QStringLiteral(
            "select ID\r\nfrom TQ_Students es\r\nwhere (es.ID <> :ID) and (es.GID = :GID) "
            "and (es.Initials = :Initials) and (es.GID <> 0)\r\nlimit 1;"),
        {{":ID", id}, {":GID", gid}, {":Initials", initials}});
}

bool DataModule::checkStudentIdentity(qint64 cid, const QString& identity, qint64& gid,
                                      QString& group)
{
    // Reset before anything can fail, so a caller sees 0 and an empty name unless a matching
    // student was found.
    gid = 0;
    group.clear();
    connectOrRaise();
    CloseGuard close(*this, true);
    // The search spans all groups of the CID, not just one, which is why the group is handed back:
    // the caller can tell where the identity is in use. The CID is taken from the joined group,
    // and the identity is compared byte by byte.
    QSqlQuery query = read(QStringLiteral("select eg.ID, eg.Group\r\nfrom TQ_Students es\r\n"
                                          "inner join TQ_Groups eg on es.GID = eg.ID\r\n"
                                          "where (eg.CID = :CID) and (BINARY es.Identity = "
                                          ":Identity) and (es.GID <> 0)\r\nlimit 1;"),
                           {{":CID", cid}, {":Identity", identity}});
    return readGroupOfStudent(query, gid, group);
}

bool DataModule::checkStudentForUpdateIdentity(qint64 id, qint64 cid, const QString& identity,
                                               qint64& gid, QString& group)
{
    gid = 0;
    group.clear();
    connectOrRaise();
    CloseGuard close(*this, true);
    // The same search as checkStudentIdentity without the row being edited, so keeping one's own
    // identity is not a clash.
    QSqlQuery query = read(QStringLiteral("select eg.ID, eg.Group\r\nfrom TQ_Students es\r\n"
                                          "inner join TQ_Groups eg on es.GID = eg.ID\r\n"
                                          "where (es.ID <> :ID) and (eg.CID = :CID) and "
                                          "(BINARY es.Identity = :Identity) and (es.GID <> 0)"
                                          "\r\nlimit 1;"),
                           {{":ID", id}, {":CID", cid}, {":Identity", identity}});
    return readGroupOfStudent(query, gid, group);
}

bool DataModule::insertStudent(qint64 gid, const QString& initials, const QString& identity)
{
    connectOrRaise();
    return runStatement(QStringLiteral("insert into TQ_Students(GID,Initials,Identity)\r\n"
                                       "values(:GID,:Initials,:Identity);"),
                        {{":GID", gid}, {":Initials", initials}, {":Identity", identity}});
}

// The procedure's out values live in user variables of this connection, so
// the call and the read-back run one after the other on it, and it stays open.
// Qt's MySQL driver returns nothing from a prepared CALL, so the typed values
// are bound into session variables first and the CALL names only variables.
bool DataModule::createStudentWithKey(qint64 groupId, const QString& initials, const QString& tel,
                                      qint64& studentId, QString& internalKey,
                                      QString& errorMessage)
{
    // Cleared before the connection is made, so no earlier result survives a failure on any path
    // below.
    studentId = 0;
    internalKey.clear();
    errorMessage.clear();
    connectOrRaise();
    try {
        // The three out variables are set to NULL as well: user variables last as long as the
        // session, and a leftover from an earlier call could otherwise be read back as this call's
        // result.
        run(QStringLiteral("SET @p_GID = :p_GID, @p_Initials = :p_Initials, @p_Tel = :p_Tel, "
                           "@o_StudentID = NULL, @o_InternalKey = NULL, @o_ErrorMessage = NULL;"),
            {{":p_GID", groupId}, {":p_Initials", initials}, {":p_Tel", tel}});
        runText(QStringLiteral("CALL CreateStudentWithKey(@p_GID, @p_Initials, @p_Tel, "
                               "@o_StudentID, @o_InternalKey, @o_ErrorMessage);"));
        QSqlQuery query = runText(
            QStringLiteral("SELECT @o_StudentID AS StudentID, @o_InternalKey AS InternalKey, "
                           "@o_ErrorMessage AS ErrorMessage;"));
        if (!query.next())
            return false;
        // The error text is read first because it decides the outcome. NULL turns into an empty
        // string, which counts as success; with any other text the ID and key stay at their reset
        // values.
        errorMessage = query.value(2).toString();
        if (!errorMessage.isEmpty())
            return false;
        studentId = query.value(0).toLongLong();
        internalKey = query.value(1).toString();
        return true;
    } catch (const DatabaseError& error) {
        // A failed statement is reported through errorMessage and false, while a failure in
        // connectOrRaise, outside the try block, reaches the caller as an exception.
        errorMessage = error.message();
        return false;
    }
}

bool DataModule::updateStudent(const QString& initials, const QString& identity, qint64 id)
{
    connectOrRaise();
    return runStatement(
        QStringLiteral("update TQ_Students set Initials = :Initials, Identity = :Identity\r\n"
                       "where ID = :ID;"),
        {{":Initials", initials}, {":Identity", identity}, {":ID", id}});
}

bool DataModule::deleteStudent(qint64 id)
{
    connectOrRaise();
    return runStatement(QStringLiteral("delete from TQ_Students\r\nwhere ID = :ID;"),
                        {{":ID", id}});
}

QString DataModule::generateInternalKeyForStudent(qint64 studentId, qint64 clientId,
                                                  QString& errorMessage)
{
    errorMessage.clear();
    connectOrRaise();
    try {
        // The procedure only reads: it may run again on a new connection.
        QSqlQuery query;
        // The query lives outside the lambda because its row is read after retried returns; a
        // repeated run replaces the earlier query.
        retried(
            [&] {
                // The IDs are written into the text as integers rather than bound, since a
                // prepared CALL would return no row through Qt's MySQL driver.
                query = runText(QStringLiteral("CALL GenerateInternalKeyForStudent(%1, %2);")
                                    .arg(studentId)
                                    .arg(clientId));
            },
            true);
        // No row gives an empty key with an empty errorMessage, so a caller must test the key
        // itself and not just the message.
        return query.next() ? query.value(QStringLiteral("InternalKey")).toString() : QString();
    } catch (const DatabaseError& error) {
        errorMessage = error.message();
        return {};
    }
}

bool DataModule::selectStudentsForGroup(qint64 gid)
{
    connectOrRaise();
    try {
        // The dataset is a shared member and may still be open for another group: it is closed
        // before its text changes, then bound and opened again. It stays open on success for its
        // readers.
        studentsQuery->close();
        studentsQuery->setSql(
            QStringLiteral("SELECT es.ID, es.GID, es.Initials, es.`Identity`\r\nfrom TQ_Students es"
                           "\r\nwhere es.GID = :GID\r\norder by ID;"));
        studentsQuery->bindValue(QStringLiteral(":GID"), gid);
        studentsQuery->open();
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

// --- exams --------------------------------------------------------------------

bool DataModule::insertIntoExam(qint64 cid, const QString& exKey, const QString& exam,
                                qint32 duration, const QString& autoResult, const QString& active,
                                qint64& newId)
{
    newId = 0;
    connectOrRaise();
    try {
        // The new ID is taken from the very query that ran the insert. If the insert raises, the
        // assignment does not happen and newId keeps its 0.
        newId = run(QStringLiteral("insert into TQ_Exams(CID,ExKey,Exam,Duration,AutoResult,Active)"
                                   "\r\nvalues (:CID,:ExKey,:Exam,:Duration,:AutoResult,:Active);"),
                    {{":CID", cid},
                     {":ExKey", exKey},
                     {":Exam", exam},
                     {":Duration", duration},
                     {":AutoResult", autoResult},
                     {":Active", active}})
                    .lastInsertId()
                    .toLongLong();
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

bool DataModule::updateActivateOfExam(const QString& autoResult, const QString& isFree,
                                      const QString& active, qint64 id)
{
    connectOrRaise();
    // Values are bound by name, so the statement's order need not follow the parameters, where
    // isFree stands before active. All three are strings, so the compiler does not notice swapped
    // arguments.
    return runStatement(
        QStringLiteral("update TQ_Exams set AutoResult = :AutoResult, Active = :Active, "
                       "IsFree = :IsFree where ID = :ID;"),
        {{":AutoResult", autoResult}, {":Active", active}, {":IsFree", isFree}, {":ID", id}});
}

bool DataModule::updateDuartionOfExam(qint32 duration, qint64 id)
{
    connectOrRaise();
    return runStatement(QStringLiteral("update TQ_Exams set Duration = :Duration where ID = :ID;"),
                        {{":Duration", duration}, {":ID", id}});
}

// The procedure deletes in one transaction; one the server aborts is run
// again.
bool DataModule::deleteFromExam(qint64 id)
{
    openedConnection();
    // Declared outside the lambda and assigned anew in each run, so a repeated run leaves only its
    // own state to be judged.
    QString state;
    retried(
        [&] {
            // The state comes back in a session variable, so the call and the select after it must
            // use the same connection.
            runText(QStringLiteral("CALL DeleteExamData(%1, @_State);").arg(id));
            QSqlQuery query = runText(QStringLiteral("SELECT @_State;"));
            state = query.next() ? query.value(0).toString() : QString();
        },
        false);
    // A leading plus sign means success, whatever follows it. An empty state, from a missing row
    // or NULL, gives false; a database error is not caught here and goes to the caller.
    return state.startsWith(QLatin1Char('+'));
}

// --- participations -----------------------------------------------------------

qint32 DataModule::examExaminersCount(qint64 eid)
{
    // -1 tells "no connection" apart from a true count of 0, so callers must test for it before
    // using the number.
    if (!connect())
        return -1;
    QSqlQuery query =
        read(QStringLiteral("select count(*) As Value from TQ_Examiners where EID = :EID;"),
             {{":EID", eid}});
    return query.next() ? query.value(0).toInt() : 0;
}

// The State column's collation ignores case, so the JSON-answer state 'F'
// counts as finished together with 'f'.
qint32 DataModule::getFinishedExaminersCount(qint64 _UserID, qint64 _ExamID)
{
    if (!connect())
        return -1;
    QSqlQuery query = read(QStringLiteral("select COUNT(ee.ID) As Res\r\nfrom TQ_Examiners ee\r\n"
                                          "where (ee.CID = :CID) and (ee.EID = :EID) and "
                                          "(ee.State = 'f')"),
                           {{":CID", _UserID}, {":EID", _ExamID}});
    return query.next() ? query.value(0).toInt() : 0;
}

bool DataModule::doUpdateExaminerState(const QString& state, const QString& state0,
                                       const QList<qint64>& ids)
{
    connectOrRaise();
    // Besides saving a round trip, this keeps an empty "in ()" out of the statement. It comes
    // after connectOrRaise, so even an empty list can raise when there is no connection.
    if (ids.isEmpty())
        return true;
    // Moving the same rows again changes nothing: the update may repeat.
    const bool ran = runStatement(QStringLiteral("update TQ_Examiners set State = :State\r\n"
                                                 "where (State = :State0) and (ID in (%1));")
                                      .arg(idList(ids.cbegin(), ids.cend())),
                                  {{":State", state}, {":State0", state0}}, true);
    // Refreshed even if the update failed, so the dataset is read again either way. Rows no longer
    // in state0 were passed over by the update: of the IDs 4 and 9, with only 4 in state0, just 4
    // moves.
    examinersQuery->refresh();
    return ran;
}

// Deleting the same rows twice is harmless, so the transaction may run
// again after a lost connection as well as after an abort.
bool DataModule::doDecline(const QList<qint64>& ids, const QList<qint64>& sids)
{
    connectOrRaise();
    try {
        retried(
            [&] {
                // Both loops share one transaction, so participations are not removed without the
                // students that go with them.
                inTransaction([&] {
                    for (qint64 id : ids)
                        runText(QStringLiteral("delete from TQ_Examiners where ID = %1;").arg(id));
                    // The condition on GID keeps any student who belongs to a group, even if
                    // listed in sids; only those without a group are deleted.
                    for (qint64 sid : sids)
                        runText(QStringLiteral("delete from TQ_Students where ID = %1 and GID = 0;")
                                    .arg(sid));
                    return true;
                });
            },
            true);
        return true;
    } catch (const DatabaseError& error) {
        // A failure leaves as an Exception, so this method either returns true or raises; it has
        // no path that returns false.
        throw Exception(error.message());
    }
}

// --- tickets ------------------------------------------------------------------

DataModule::TicketSale DataModule::generateTickets(qint64 cid, qint64 examId, qint32 count,
                                                   bool containsDigit, bool containsUpper,
                                                   bool containsLower)
{
    connectOrRaise();
    // The request identifier is the program's own hexadecimal text and the
    // time is formatted here: only they and integers enter the statement.
    const QString userTime =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Written by the body on the step thread and read here after moneyStep returns, hence atomic.
    std::atomic<bool> balanceTooLow = false;
    // moneyStep may run this body more than once, under a new request identifier after a lost run.
    // The time text was fixed outside, so each run sends the same one.
    const auto body = [&, cid, examId, count](QSqlDatabase& server, const QString& requestId,
                                              bool& sent) {
        const QString call =
            QStringLiteral("CALL ChargeAndGenerateTickets('%1', %2, %3, %4, %5, %6, %7, '%8');")
                .arg(requestId)
                .arg(cid)
                .arg(examId)
                .arg(count)
                .arg(flag(containsDigit), flag(containsUpper), flag(containsLower), userTime);
        // Set before the call goes out, because a connection lost during the call leaves its
        // outcome unknown. With the flag set, moneyStep looks the request up; were it set
        // afterwards, such a loss would count as not sent and the sale could be charged twice.
        sent = true;
        QSqlQuery query = ServerStatements::runText(server, call);
        if (!query.next())
            return 0;
        // Known only when the procedure's row arrives. If moneyStep learns the count by looking
        // the request up, this line was not reached in that run and the flag keeps its earlier
        // value, initially false.
        balanceTooLow = query.value(QStringLiteral("BalanceTooLow")).toInt() != 0;
        return query.value(QStringLiteral("TicketsGenerated")).toInt();
    };
    TicketSale sale;
    // An outcome that stays unknown raises from here, so a returned TicketSale stands for a
    // settled answer.
    sale.made = moneyStep(MoneyStep(MoneyStep::Kind::TicketSale, cid, examId), body);
    sale.balanceTooLow = balanceTooLow;
    return sale;
}

// Marking the same tickets twice is harmless: the transaction may run again
// after a lost connection as well as after an abort.
bool DataModule::updateExportedTickets(const QList<qint64>& ticketIds, QChar exportState)
{
    connectOrRaise();
    if (ticketIds.isEmpty())
        return true;
    const auto markBatches = [&] {
        for (qsizetype first = 0; first < ticketIds.size(); first += TicketBatchSize) {
            // The last batch is cut to the list's end: 2500 tickets give the ranges 0 to 1000,
            // 1000 to 2000 and 2000 to 2500, each without its upper end.
            const qsizetype last = std::min(first + TicketBatchSize, ticketIds.size());
            run(QStringLiteral("UPDATE TQ_Tickets SET Exported = :State WHERE ID IN (%1);")
                    .arg(idList(ticketIds.cbegin() + first, ticketIds.cbegin() + last)),
                {{":State", QString(exportState)}});
        }
        return true;
    };
    try {
        // All batches lie in one transaction, and a retry starts again at the first batch, so
        // tickets are not left half marked between batches.
        retried([&] { inTransaction(markBatches); }, true);
        return true;
    } catch (const DatabaseError& error) {
        // The error is shown to the user here, so a caller that gets false need not report it
        // again.
        prompts().showMessage(error.message());
        return false;
    }
}

// A server that stays too busy raises message 281 rather than passing for a
// refusal.
bool DataModule::deleteExportedTickets(qint64 eid)
{
    if (!connect())
        return false;
    try {
        retried(
            [&] {
                // Only tickets marked 'Y' go, the rest of the exam's tickets stay. A second run
                // finds just what the first left, so it may follow a lost connection.
                run(QStringLiteral("DELETE FROM TQ_Tickets WHERE EID = :EID AND Exported = 'Y';"),
                    {{":EID", eid}});
            },
            true);
        return true;
    } catch (const DatabaseError& error) {
        if (error.serverBusy())
            throw;
        // Any other database error looks the same to the caller as having no connection: false,
        // without a message.
        return false;
    }
}
