// The data module's groups, students, exams, participations and tickets.

#include "Prompts.h"
#include "UnitDataModule.h"

#include <QSqlRecord>

namespace {

// Identifiers as the decimal list of an "in (...)" clause: only integers
// ever reach the statement text this way.
QString IdList(QList<qint64>::const_iterator first, QList<qint64>::const_iterator last)
{
    // The caller supplies a half-open range, so a whole list or one slice of it works alike: 5, 9,
    // 12 becomes "5,9,12". An empty range gives an empty text, and "in ()" is a syntax error in
    // MySQL, so callers must return early for an empty list.
    QString text;
    for (auto it = first; it != last; ++it) {
        // Testing the text instead of the position puts a comma before each ID but the first, so
        // no trailing comma has to be removed.
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += QString::number(*it);
    }
    return text;
}

// Digits for the procedure's arguments, unlike the 'Y' and 'N' texts the tables use. Returning
// text lets several flags go into one QString::arg call.
QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Upper limit of IDs in one "IN (...)" list, so that statement length does not grow with the
// number of tickets.
constexpr qsizetype TicketBatchSize = 1000;

// The group (ID, name) of the student an identity check found.
bool ReadGroupOfStudent(QSqlQuery& query, qint64& GID, QString& Group)
{
    // Moves to the first row, so the query must not have been advanced before. Without a row GID
    // and Group stay untouched, which is why the callers reset them first.
    if (!query.next())
        return false;
    GID = query.value(0).toLongLong();
    Group = query.value(1).toString();
    return true;
}

} // namespace

// --- groups -------------------------------------------------------------------

bool TDataModuleMain::CheckGroupName(qint64 CID, const QString& Group)
{
    ConnectOrRaise();
    // The result of HasRow is computed before the guard's destructor runs, so the connection
    // closes only after the row has been looked for, and also when HasRow raises.
    TCloseGuard close(*this, true);
    // BINARY makes the match exact: "A1" and "a1" count as two different names for the same CID.
    return HasRow(
        QStringLiteral("select ID\r\nfrom TQ_Groups eg\r\n"
                       "where (eg.CID = :CID) and (BINARY eg.Group = :Group)\r\nlimit 1;"),
        {{":CID", CID}, {":Group", Group}});
}

bool TDataModuleMain::CheckGroupNameForUpdate(qint64 ID, qint64 CID, const QString& Group)
{
    ConnectOrRaise();
    TCloseGuard close(*this, true);
    // Leaving out the row's own ID lets a group be saved under its unchanged name; otherwise it
    // would be reported as a duplicate of itself.
    return HasRow(QStringLiteral("select ID\r\nfrom TQ_Groups eg\r\nwhere (eg.ID <> :ID) and "
                                 "(eg.CID = :CID) and (BINARY eg.Group = :Group)\r\nlimit 1;"),
                  {{":ID", ID}, {":CID", CID}, {":Group", Group}});
}

bool TDataModuleMain::InsertGroup(qint64 CID, const QString& Group)
{
    ConnectOrRaise();
    // Group is a reserved word in MySQL, so the bare column name needs backticks. The checks can
    // write eg.Group without them because a reserved word is allowed after the qualifying dot.
    return Try(QStringLiteral("insert into TQ_Groups(CID,`Group`)\r\nvalues(:CID,:Group);"),
               {{":CID", CID}, {":Group", Group}});
}

bool TDataModuleMain::UpdateGroup(const QString& Group, qint64 ID)
{
    ConnectOrRaise();
    return Try(QStringLiteral("update TQ_Groups set `Group` = :Group\r\nwhere ID = :ID;"),
               {{":Group", Group}, {":ID", ID}});
}

bool TDataModuleMain::DeleteGroup(qint64 ID)
{
    ConnectOrRaise();
    // The statement names only TQ_Groups; this method does not itself touch the students that
    // carry the group's ID.
    return Try(QStringLiteral("delete from TQ_Groups\r\nwhere ID = :ID;"), {{":ID", ID}});
}

// --- students -----------------------------------------------------------------

bool TDataModuleMain::CheckStudentInitials(qint64 GID, const QString& Initials)
{
    ConnectOrRaise();
    TCloseGuard close(*this, true);
    // The search stays within one group, so the same initials may exist in another. With GID 0 the
    // two conditions contradict each other and nothing is found.
    return HasRow(QStringLiteral("select ID\r\nfrom TQ_Students es\r\nwhere (es.GID = :GID) and "
                                 "(es.Initials = :Initials) and (es.GID <> 0)\r\nlimit 1;"),
                  {{":GID", GID}, {":Initials", Initials}});
}

bool TDataModuleMain::CheckStudentForUpdateInitials(qint64 ID, qint64 GID, const QString& Initials)
{
    ConnectOrRaise();
    TCloseGuard close(*this, true);
    // The student being edited is excluded by ID, so unchanged initials do not clash with
    // themselves.
    return HasRow(
        QStringLiteral(
            "select ID\r\nfrom TQ_Students es\r\nwhere (es.ID <> :ID) and (es.GID = :GID) "
            "and (es.Initials = :Initials) and (es.GID <> 0)\r\nlimit 1;"),
        {{":ID", ID}, {":GID", GID}, {":Initials", Initials}});
}

bool TDataModuleMain::CheckStudentIdentity(qint64 CID, const QString& Identity, qint64& GID,
                                           QString& Group)
{
    // Both results are reset before connecting, so the caller never sees stale values, even when
    // the connection or the query raises.
    GID = 0;
    Group.clear();
    ConnectOrRaise();
    // Declared before the query on purpose: locals are destroyed in reverse order, so the query is
    // released first and the connection closes after it.
    TCloseGuard close(*this, true);
    // The join widens the search from one group to every group of the CID, so an access code found
    // in any of them counts as taken, and the row tells which group holds it.
    QSqlQuery query = Run(QStringLiteral("select eg.ID, eg.Group\r\nfrom TQ_Students es\r\n"
                                         "inner join TQ_Groups eg on es.GID = eg.ID\r\n"
                                         "where (eg.CID = :CID) and (BINARY es.Identity = "
                                         ":Identity) and (es.GID <> 0)\r\nlimit 1;"),
                          {{":CID", CID}, {":Identity", Identity}});
    return ReadGroupOfStudent(query, GID, Group);
}

bool TDataModuleMain::CheckStudentForUpdateIdentity(qint64 ID, qint64 CID, const QString& Identity,
                                                    qint64& GID, QString& Group)
{
    GID = 0;
    Group.clear();
    ConnectOrRaise();
    TCloseGuard close(*this, true);
    // Same search as CheckStudentIdentity, less the student being edited, whose own code would
    // otherwise be found.
    QSqlQuery query = Run(QStringLiteral("select eg.ID, eg.Group\r\nfrom TQ_Students es\r\n"
                                         "inner join TQ_Groups eg on es.GID = eg.ID\r\n"
                                         "where (es.ID <> :ID) and (eg.CID = :CID) and "
                                         "(BINARY es.Identity = :Identity) and (es.GID <> 0)"
                                         "\r\nlimit 1;"),
                          {{":ID", ID}, {":CID", CID}, {":Identity", Identity}});
    return ReadGroupOfStudent(query, GID, Group);
}

bool TDataModuleMain::InsertStudent(qint64 GID, const QString& Initials, const QString& Identity)
{
    ConnectOrRaise();
    return Try(QStringLiteral("insert into TQ_Students(GID,Initials,Identity)\r\n"
                              "values(:GID,:Initials,:Identity);"),
               {{":GID", GID}, {":Initials", Initials}, {":Identity", Identity}});
}

// The procedure's out values live in user variables of this connection, so
// the call and the read-back run one after the other on it, and it stays open.
// Qt's MySQL driver returns nothing from a prepared CALL, so the typed values
// are bound into session variables first and the CALL names only variables.
bool TDataModuleMain::CreateStudentWithKey(qint64 GroupID, const QString& Initials,
                                           const QString& Tel, qint64& StudentID,
                                           QString& InternalKey, QString& ErrorMessage)
{
    StudentID = 0;
    InternalKey.clear();
    ErrorMessage.clear();
    ConnectOrRaise();
    try {
        // The three output variables are set to NULL so that values left by an earlier call on
        // this connection cannot be taken for results of this one.
        Run(QStringLiteral("SET @p_GID = :p_GID, @p_Initials = :p_Initials, @p_Tel = :p_Tel, "
                           "@o_StudentID = NULL, @o_InternalKey = NULL, @o_ErrorMessage = NULL;"),
            {{":p_GID", GroupID}, {":p_Initials", Initials}, {":p_Tel", Tel}});
        RunText(QStringLiteral("CALL CreateStudentWithKey(@p_GID, @p_Initials, @p_Tel, "
                               "@o_StudentID, @o_InternalKey, @o_ErrorMessage);"));
        QSqlQuery query = RunText(
            QStringLiteral("SELECT @o_StudentID AS StudentID, @o_InternalKey AS InternalKey, "
                           "@o_ErrorMessage AS ErrorMessage;"));
        if (!query.next())
            return false;
        // A NULL message converts to an empty string, so both NULL and empty mean success. It is
        // tested before the other two values are read, so a reported error leaves StudentID at 0
        // and InternalKey empty.
        ErrorMessage = query.value(2).toString();
        if (!ErrorMessage.isEmpty())
            return false;
        StudentID = query.value(0).toLongLong();
        InternalKey = query.value(1).toString();
        return true;
    } catch (const EDatabaseError& error) {
        // A refused statement is reported through the same ErrorMessage as the procedure's own
        // message, so callers have one place to look.
        ErrorMessage = error.Message();
        return false;
    }
}

bool TDataModuleMain::UpdateStudent(const QString& Initials, const QString& Identity, qint64 ID)
{
    ConnectOrRaise();
    return Try(
        QStringLiteral("update TQ_Students set Initials = :Initials, Identity = :Identity\r\n"
                       "where ID = :ID;"),
        {{":Initials", Initials}, {":Identity", Identity}, {":ID", ID}});
}

bool TDataModuleMain::DeleteStudent(qint64 ID)
{
    ConnectOrRaise();
    return Try(QStringLiteral("delete from TQ_Students\r\nwhere ID = :ID;"), {{":ID", ID}});
}

QString TDataModuleMain::GenerateInternalKeyForStudent(qint64 StudentID, qint64 ClientID,
                                                       QString& ErrorMessage)
{
    ErrorMessage.clear();
    ConnectOrRaise();
    try {
        // Both arguments are integers, so they can be written into the text directly, with no
        // session variables as in CreateStudentWithKey.
        QSqlQuery query = RunText(QStringLiteral("CALL GenerateInternalKeyForStudent(%1, %2);")
                                      .arg(StudentID)
                                      .arg(ClientID));
        return query.next() ? query.value(QStringLiteral("InternalKey")).toString() : QString();
    } catch (const EDatabaseError& error) {
        ErrorMessage = error.Message();
        return {};
    }
}

bool TDataModuleMain::SelectStudentsForGroup(qint64 GID)
{
    ConnectOrRaise();
    try {
        // The order matters: the old result is closed before the text changes, and :GID can be
        // bound only once the text that contains it is set.
        UniQueryStudents->Close();
        UniQueryStudents->SetSQL(
            QStringLiteral("SELECT es.ID, es.GID, es.Initials, es.`Identity`\r\nfrom TQ_Students es"
                           "\r\nwhere es.GID = :GID\r\norder by ID;"));
        UniQueryStudents->BindValue(QStringLiteral(":GID"), GID);
        UniQueryStudents->Open();
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

// --- exams --------------------------------------------------------------------

bool TDataModuleMain::InsertIntoExam(qint64 CID, const QString& ExKey, const QString& Exam,
                                     qint32 Duration, const QString& AutoResult,
                                     const QString& Active, qint64& NewID)
{
    NewID = 0;
    ConnectOrRaise();
    try {
        // The new ID is read from the very query object that ran the insert. If Run raises, the
        // assignment never happens and NewID keeps the 0 set above.
        NewID = Run(QStringLiteral("insert into TQ_Exams(CID,ExKey,Exam,Duration,AutoResult,Active)"
                                   "\r\nvalues (:CID,:ExKey,:Exam,:Duration,:AutoResult,:Active);"),
                    {{":CID", CID},
                     {":ExKey", ExKey},
                     {":Exam", Exam},
                     {":Duration", Duration},
                     {":AutoResult", AutoResult},
                     {":Active", Active}})
                    .lastInsertId()
                    .toLongLong();
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

// Three neighbouring parameters share one type, so swapped arguments still compile. Their order
// here also differs from the order in the statement, which is harmless because values are bound by
// name.
bool TDataModuleMain::UpdateActivateOfExam(const QString& AutoResult, const QString& IsFree,
                                           const QString& Active, qint64 ID)
{
    ConnectOrRaise();
    return Try(
        QStringLiteral("update TQ_Exams set AutoResult = :AutoResult, Active = :Active, "
                       "IsFree = :IsFree where ID = :ID;"),
        {{":AutoResult", AutoResult}, {":Active", Active}, {":IsFree", IsFree}, {":ID", ID}});
}

bool TDataModuleMain::UpdateDuartionOfExam(qint32 Duration, qint64 ID)
{
    ConnectOrRaise();
    return Try(QStringLiteral("update TQ_Exams set Duration = :Duration where ID = :ID;"),
               {{":Duration", Duration}, {":ID", ID}});
}

bool TDataModuleMain::DeleteFromExam(qint64 ID)
{
    // Used instead of ConnectOrRaise, so a failed opening reaches the caller as EDatabaseError,
    // like a failure of the statements below.
    OpenedConnection();
    // The procedure leaves its outcome in @_State, a session variable, so the SELECT must follow
    // on the same connection.
    RunText(QStringLiteral("CALL DeleteExamData(%1, @_State);").arg(ID));
    QSqlQuery query = RunText(QStringLiteral("SELECT @_State;"));
    // Only a state text beginning with '+' means success; NULL, an empty text or any other
    // beginning gives false.
    return query.next() && query.value(0).toString().startsWith(QLatin1Char('+'));
}

// --- participations -----------------------------------------------------------

qint32 TDataModuleMain::Get_Exam_ExaminersCount(qint64 EID)
{
    // -1 keeps "no connection" apart from a true count of 0. An error of the query itself is not
    // caught here and reaches the caller.
    if (!Connect())
        return -1;
    QSqlQuery query =
        Run(QStringLiteral("select count(*) As Value from TQ_Examiners where EID = :EID;"),
            {{":EID", EID}});
    return query.next() ? query.value(0).toInt() : 0;
}

// The State column's collation ignores case, so the JSON-answer state 'F'
// counts as finished together with 'f'.
qint32 TDataModuleMain::GetFinishedExaminersCount(qint64 _UserID, qint64 _ExamID)
{
    if (!Connect())
        return -1;
    QSqlQuery query = Run(QStringLiteral("select COUNT(ee.ID) As Res\r\nfrom TQ_Examiners ee\r\n"
                                         "where (ee.CID = :CID) and (ee.EID = :EID) and "
                                         "(ee.State = 'f')"),
                          {{":CID", _UserID}, {":EID", _ExamID}});
    return query.next() ? query.value(0).toInt() : 0;
}

bool TDataModuleMain::DoUpdateExaminerState(const QString& state, const QString& state0,
                                            const QList<qint64>& ids)
{
    ConnectOrRaise();
    if (ids.isEmpty())
        return true;
    // The State0 condition is checked by the server during the update, so a listed participation
    // that has meanwhile left that state is skipped, not overwritten.
    bool ran = Try(QStringLiteral("update TQ_Examiners set State = :State\r\n"
                                  "where (State = :State0) and (ID in (%1));")
                       .arg(IdList(ids.cbegin(), ids.cend())),
                   {{":State", state}, {":State0", state0}});
    // Runs whether or not the update succeeded, so the grid shows what the server holds now; the
    // update's own result is returned afterwards.
    UniQueryExaminers->Refresh();
    return ran;
}

bool TDataModuleMain::DoDecline(const QList<qint64>& IDS, const QList<qint64>& SIDS)
{
    ConnectOrRaise();
    // Stands outside the try block because nothing has begun yet that could be rolled back.
    if (!UniConnection.transaction())
        throw Exception(DatabaseErrorText(UniConnection.lastError()));
    try {
        for (qint64 id : IDS)
            RunText(QStringLiteral("delete from TQ_Examiners where ID = %1;").arg(id));
        // The GID = 0 condition protects students who have been placed in a group: their rows stay
        // even when their IDs are in SIDS.
        for (qint64 sid : SIDS)
            RunText(QStringLiteral("delete from TQ_Students where ID = %1 and GID = 0;").arg(sid));
        if (!UniConnection.commit())
            throw EDatabaseError(DatabaseErrorText(UniConnection.lastError()));
        return true;
    } catch (const EDatabaseError& error) {
        UniConnection.rollback();
        // The message was captured when the error was raised, so the rollback cannot replace it.
        // It leaves as a plain Exception, which a handler for EDatabaseError alone will not catch.
        throw Exception(error.Message());
    }
}

// --- tickets ------------------------------------------------------------------

qint32 TDataModuleMain::GenerateTickets(qint64 exam_id, qint32 count, bool contains_digit,
                                        bool contains_upper, bool contains_lower)
{
    if (!Connect())
        return -1;
    try {
        // Each single arg call fills the lowest marker left, and the last one fills three. Exam 7
        // with 50 tickets of digits and capitals gives "CALL GenerateTicketsForExam(7, 50, 1, 1,
        // 0);".
        QSqlQuery query =
            RunText(QStringLiteral("CALL GenerateTicketsForExam(%1, %2, %3, %4, %5);")
                        .arg(exam_id)
                        .arg(count)
                        .arg(Flag(contains_digit), Flag(contains_upper), Flag(contains_lower)));
        // No row means 0 tickets, which callers can tell from the -1 for a failure.
        return query.next() ? query.value(QStringLiteral("TicketsGenerated")).toInt() : 0;
    } catch (const EDatabaseError&) {
        return -1;
    }
}

bool TDataModuleMain::UpdateExportedTickets(const QList<qint64>& ticket_ids, QChar ExportSTATE)
{
    ConnectOrRaise();
    if (ticket_ids.isEmpty())
        return true;
    try {
        if (!UniConnection.transaction())
            throw EDatabaseError(DatabaseErrorText(UniConnection.lastError()));
        // With 2500 tickets the slices are 0 to 999, 1000 to 1999 and 2000 to 2499; min cuts the
        // last end from 3000 to 2500. One transaction spans all slices, so an error in the third
        // also undoes the first two.
        for (qsizetype first = 0; first < ticket_ids.size(); first += TicketBatchSize) {
            const qsizetype last = std::min(first + TicketBatchSize, ticket_ids.size());
            Run(QStringLiteral("UPDATE TQ_Tickets SET Exported = :State WHERE ID IN (%1);")
                    .arg(IdList(ticket_ids.cbegin() + first, ticket_ids.cbegin() + last)),
                {{":State", QString(ExportSTATE)}});
        }
        if (!UniConnection.commit())
            throw EDatabaseError(DatabaseErrorText(UniConnection.lastError()));
        return true;
    } catch (const EDatabaseError& error) {
        UniConnection.rollback();
        Prompts().ShowMessage(error.Message());
        return false;
    }
}

bool TDataModuleMain::DeleteExportedTickets(qint64 EID)
{
    if (!Connect())
        return false;
    // Only tickets whose Exported flag is 'Y' go, the flag UpdateExportedTickets writes; the
    // exam's other tickets stay.
    return Try(QStringLiteral("DELETE FROM TQ_Tickets WHERE EID = :EID AND Exported = 'Y';"),
               {{":EID", EID}});
}
