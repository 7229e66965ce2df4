// The data module against a real MariaDB server: groups, students, exams,
// participations, tickets and the two list managers.

#include "Prompts.h"
#include "TestDatabase.h"
#include "UnitDataModule.h"
#include "UnitGroupManager.h"
#include "UnitUploadExamManager.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QtTest>

namespace {

using TValues = std::initializer_list<std::pair<QString, QVariant>>;

} // namespace

class TestDataModuleExams : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void groupNameChecks_data();
    void groupNameChecks();
    void groupsAreInsertedUpdatedAndDeleted();
    void studentInitialsChecks_data();
    void studentInitialsChecks();
    void studentIdentityChecks_data();
    void studentIdentityChecks();
    void studentsAreInsertedUpdatedAndDeleted();
    void createStudentWithKey_data();
    void createStudentWithKey();
    void generatedAccessCodeIsFree();
    void studentsGridSurvivesClosedConnection();

    void examInsertUpdateDelete();
    void participationCounts();
    void acceptingMovesOnlyAppliedRowsOfTheIds();
    void declineDeletesParticipationsAndGrouplessStudents();
    void declineRollsBackCompletely();

    void ticketGeneration_data();
    void ticketGeneration();
    void exportMarkingRunsInBatches();
    void exportMarkingRollsBackAndShowsTheError();

    void groupManager();
    void uploadExamManager();

private:
    qint64 NewAccount() { return fDb->AddClient(TTestDatabase::UniqueName(QStringLiteral("ex"))); }
    qint64 NewGroup(qint64 cid, const QString& name)
    {
        return fDb->Exec(QStringLiteral("insert into TQ_Groups(CID, `Group`) values (:c, :g)"),
                         {{QStringLiteral(":c"), cid}, {QStringLiteral(":g"), name}});
    }
    qint64 NewStudent(qint64 gid, const QString& initials, const QString& identity = QString())
    {
        return fDb->Exec(QStringLiteral("insert into TQ_Students(GID, Initials, `Identity`) "
                                        "values (:g, :i, :k)"),
                         {{QStringLiteral(":g"), gid},
                          {QStringLiteral(":i"), initials},
                          {QStringLiteral(":k"), identity.isEmpty() ? QVariant() : identity}});
    }
    qint64 NewExam(qint64 cid, const QString& name = QStringLiteral("Exam"))
    {
        return fDb->Exec(QStringLiteral("insert into TQ_Exams(CID, Exam) values (:c, :e)"),
                         {{QStringLiteral(":c"), cid}, {QStringLiteral(":e"), name}});
    }
    qint64 NewParticipation(qint64 cid, qint64 eid, qint64 sid, const QString& state)
    {
        return fDb->Exec(QStringLiteral("insert into TQ_Examiners(CID, EID, SID, State) "
                                        "values (:c, :e, :s, :st)"),
                         {{QStringLiteral(":c"), cid},
                          {QStringLiteral(":e"), eid},
                          {QStringLiteral(":s"), sid},
                          {QStringLiteral(":st"), state}});
    }
    int Count(const QString& sql, TValues values) { return fDb->Scalar(sql, values).toInt(); }
    // A trigger that refuses changes to one row; removed again by cleanup().
    void RefuseRow(const QString& table, const QString& event, qint64 id);

    std::unique_ptr<TTestDatabase> fDb;
    std::unique_ptr<TDataModuleMain> fModule;
    TScriptedPrompts fPrompts;
    std::unique_ptr<TPromptsGuard> fPromptsGuard;
    QStringList fTriggers;
};

void TestDataModuleExams::initTestCase()
{
    fDb = std::make_unique<TTestDatabase>();
    if (!fDb->Problem().isEmpty())
        QFAIL(qPrintable(fDb->Problem()));
}

void TestDataModuleExams::init()
{
    fDb->InstallSettings();
    fModule = std::make_unique<TDataModuleMain>();
    DataModuleMain = fModule.get();
    fPrompts = TScriptedPrompts();
    fPromptsGuard = std::make_unique<TPromptsGuard>(fPrompts);
}

void TestDataModuleExams::cleanup()
{
    for (const QString& trigger : std::as_const(fTriggers))
        fDb->Exec(QStringLiteral("drop trigger if exists %1").arg(trigger));
    fTriggers.clear();
    fPromptsGuard.reset();
    DataModuleMain = nullptr;
    fModule.reset();
    TTestDatabase::RemoveSettings();
}

void TestDataModuleExams::RefuseRow(const QString& table, const QString& event, qint64 id)
{
    const QString name = TTestDatabase::UniqueName(QStringLiteral("refuse_"));
    fDb->Exec(QStringLiteral("create trigger %1 before %2 on %3 for each row "
                             "if OLD.ID = %4 then signal sqlstate '45000' "
                             "set message_text = 'row %4 is locked by the test'; end if")
                  .arg(name, event, table)
                  .arg(id));
    fTriggers << name;
}

// --- groups and students ------------------------------------------------------

void TestDataModuleExams::groupNameChecks_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("ownAccount");
    QTest::addColumn<bool>("excludeOwnRow"); // the ForUpdate check, for the group itself
    QTest::addColumn<bool>("found");

    QTest::newRow("same name") << "Group A" << true << false << true;
    QTest::newRow("other letter case") << "group a" << true << false << false;
    QTest::newRow("trailing blank") << "Group A " << true << false << false;
    QTest::newRow("other account") << "Group A" << false << false << false;
    QTest::newRow("own row excluded") << "Group A" << true << true << false;
}

void TestDataModuleExams::groupNameChecks()
{
    QFETCH(QString, asked);
    QFETCH(bool, ownAccount);
    QFETCH(bool, excludeOwnRow);
    QFETCH(bool, found);

    const qint64 cid = NewAccount();
    const qint64 other = NewAccount();
    const qint64 gid = NewGroup(cid, QStringLiteral("Group A"));
    NewGroup(cid, QStringLiteral("Group B"));
    const qint64 asker = ownAccount ? cid : other;

    if (excludeOwnRow) {
        QCOMPARE(fModule->CheckGroupNameForUpdate(gid, asker, asked), found);
    } else {
        QCOMPARE(fModule->CheckGroupName(asker, asked), found);
        // Another group of the account that asks for the name finds it too.
        const qint64 otherGroup = NewGroup(asker, QStringLiteral("Other"));
        QCOMPARE(fModule->CheckGroupNameForUpdate(otherGroup, asker, asked), found);
    }
    QVERIFY(!fModule->Connected());
}

void TestDataModuleExams::groupsAreInsertedUpdatedAndDeleted()
{
    const qint64 cid = NewAccount();
    const QString hostile = QStringLiteral("9-B'; delete from TQ_Groups; -- /*");
    QVERIFY(fModule->InsertGroup(cid, hostile));
    QVERIFY(fModule->CheckGroupName(cid, hostile));
    const qint64 gid = fDb->Scalar(QStringLiteral("select ID from TQ_Groups where CID = :c"),
                                   {{QStringLiteral(":c"), cid}})
                           .toLongLong();
    QVERIFY(fModule->UpdateGroup(QStringLiteral("10-A"), gid));
    QCOMPARE(fDb->Scalar(QStringLiteral("select `Group` from TQ_Groups where ID = :g"),
                         {{QStringLiteral(":g"), gid}})
                 .toString(),
             QStringLiteral("10-A"));
    QVERIFY(fModule->Connected()); // these leave the connection open
    QVERIFY(fModule->DeleteGroup(gid));
    QCOMPARE(Count(QStringLiteral("select count(*) from TQ_Groups where CID = :c"),
                   {{QStringLiteral(":c"), cid}}),
             0);
    QVERIFY(!fModule->InsertGroup(cid, QString(300, QLatin1Char('g')))); // refused: too long
}

void TestDataModuleExams::studentInitialsChecks_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<int>("where"); // 0 the group, 1 GID 0, 2 the group, own row excluded
    QTest::addColumn<bool>("found");

    QTest::newRow("same initials") << "Aliyev Ali" << 0 << true;
    QTest::newRow("other letter case") << "ALIYEV ALI" << 0 << true;
    QTest::newRow("other initials") << "Aliyev Vali" << 0 << false;
    QTest::newRow("groupless student, GID 0 asked") << "Groupless One" << 1 << false;
    QTest::newRow("own row excluded") << "Aliyev Ali" << 2 << false;
}

void TestDataModuleExams::studentInitialsChecks()
{
    QFETCH(QString, asked);
    QFETCH(int, where);
    QFETCH(bool, found);

    const qint64 gid = NewGroup(NewAccount(), QStringLiteral("G"));
    const qint64 sid = NewStudent(gid, QStringLiteral("Aliyev Ali"));
    const qint64 groupless = NewStudent(0, QStringLiteral("Groupless One"));
    switch (where) {
    case 0:
        QCOMPARE(fModule->CheckStudentInitials(gid, asked), found);
        QCOMPARE(fModule->CheckStudentForUpdateInitials(groupless, gid, asked), found);
        break;
    case 1:
        QCOMPARE(fModule->CheckStudentInitials(0, asked), found);
        QCOMPARE(fModule->CheckStudentForUpdateInitials(sid, 0, asked), found);
        break;
    default:
        QCOMPARE(fModule->CheckStudentForUpdateInitials(sid, gid, asked), found);
    }
    QVERIFY(!fModule->Connected());
}

void TestDataModuleExams::studentIdentityChecks_data()
{
    QTest::addColumn<QString>("asked"); // %1: the unique part of the codes
    QTest::addColumn<bool>("ownAccount");
    QTest::addColumn<bool>("excludeOwnRow");
    QTest::addColumn<bool>("found");

    QTest::newRow("code in the account's second group") << "Ab%1" << true << false << true;
    QTest::newRow("other letter case") << "AB%1" << true << false << false;
    QTest::newRow("other account") << "Ab%1" << false << false << false;
    QTest::newRow("own row excluded") << "Ab%1" << true << true << false;
    QTest::newRow("groupless student's code") << "Zz%1" << true << false << false;
}

void TestDataModuleExams::studentIdentityChecks()
{
    QFETCH(QString, asked);
    QFETCH(bool, ownAccount);
    QFETCH(bool, excludeOwnRow);
    QFETCH(bool, found);

    const QString unique = TTestDatabase::UniqueName(QStringLiteral("c"));
    const qint64 cid = NewAccount();
    const qint64 other = NewAccount();
    NewGroup(cid, QStringLiteral("First"));
    const qint64 second = NewGroup(cid, QStringLiteral("Second"));
    NewGroup(other, QStringLiteral("Theirs"));
    const qint64 sid = NewStudent(second, QStringLiteral("Student"), QStringLiteral("Ab") + unique);
    NewStudent(0, QStringLiteral("Groupless"), QStringLiteral("Zz") + unique);

    qint64 gid = -1;
    QString group = QStringLiteral("stale");
    const qint64 asker = ownAccount ? cid : other;
    const QString code = asked.arg(unique);
    const bool result = excludeOwnRow
                            ? fModule->CheckStudentForUpdateIdentity(sid, asker, code, gid, group)
                            : fModule->CheckStudentIdentity(asker, code, gid, group);
    QCOMPARE(result, found);
    QCOMPARE(gid, found ? second : qint64(0));
    QCOMPARE(group, found ? QStringLiteral("Second") : QString());
    if (!excludeOwnRow) {
        // Another student's update check finds the code as well.
        QCOMPARE(fModule->CheckStudentForUpdateIdentity(sid + 100000, asker, code, gid, group),
                 found);
    }
    QVERIFY(!fModule->Connected());
}

void TestDataModuleExams::studentsAreInsertedUpdatedAndDeleted()
{
    const qint64 gid = NewGroup(NewAccount(), QStringLiteral("G"));
    const QString code = TTestDatabase::UniqueName(QStringLiteral("K"));
    const QString initials = QStringLiteral("O'Neil \"Jr\"; --");
    QVERIFY(fModule->InsertStudent(gid, initials, code));
    QVERIFY(fModule->CheckStudentInitials(gid, initials));
    const qint64 sid = fDb->Scalar(QStringLiteral("select ID from TQ_Students where GID = :g"),
                                   {{QStringLiteral(":g"), gid}})
                           .toLongLong();
    // Access codes are unique: a second student cannot take the same one.
    QVERIFY(!fModule->InsertStudent(gid, QStringLiteral("Other"), code));

    QVERIFY(fModule->UpdateStudent(QStringLiteral("New Name"), code + QStringLiteral("x"), sid));
    QCOMPARE(fDb->Scalar(QStringLiteral("select concat(Initials, '|', `Identity`) from TQ_Students "
                                        "where ID = :s"),
                         {{QStringLiteral(":s"), sid}})
                 .toString(),
             QStringLiteral("New Name|") + code + QStringLiteral("x"));
    QVERIFY(fModule->DeleteStudent(sid));
    QCOMPARE(Count(QStringLiteral("select count(*) from TQ_Students where GID = :g"),
                   {{QStringLiteral(":g"), gid}}),
             0);
}

void TestDataModuleExams::createStudentWithKey_data()
{
    QTest::addColumn<bool>("groupExists");
    QTest::addColumn<QString>("initials");
    QTest::addColumn<QString>("error");

    QTest::newRow("plain") << true << "Həsənova Leyla"
                           << "";
    QTest::newRow("quotes and comments") << true << "x'); drop table TQ_Students; -- #"
                                         << "";
    QTest::newRow("no such group") << false << "Anyone"
                                   << "Group not found";
    QTest::newRow("blank initials") << true << "  "
                                    << "Initials are empty";
}

void TestDataModuleExams::createStudentWithKey()
{
    QFETCH(bool, groupExists);
    QFETCH(QString, initials);
    QFETCH(QString, error);

    const qint64 gid =
        groupExists
            ? NewGroup(NewAccount(), QStringLiteral("G"))
            : fDb->Scalar(QStringLiteral("select max(ID) + 1000 from TQ_Groups")).toLongLong();
    qint64 sid = -1;
    QString key = QStringLiteral("stale");
    QString message = QStringLiteral("stale");
    QCOMPARE(fModule->CreateStudentWithKey(gid, initials, QStringLiteral("+994 55 1"), sid, key,
                                           message),
             error.isEmpty());
    QCOMPARE(message, error);
    QVERIFY(fModule->Connected()); // the user variables live in the connection
    if (!error.isEmpty()) {
        QCOMPARE(sid, qint64(0));
        QCOMPARE(key, QString());
        return;
    }
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-Z]{8}$")).match(key).hasMatch());
    QSqlQuery row(fDb->Admin());
    row.prepare(
        QStringLiteral("select GID, Initials, Tel, `Identity` from TQ_Students where ID = :s"));
    row.bindValue(QStringLiteral(":s"), sid);
    QVERIFY(row.exec() && row.next());
    QCOMPARE(row.value(0).toLongLong(), gid);
    QCOMPARE(row.value(1).toString(), initials);
    QCOMPARE(row.value(2).toString(), QStringLiteral("+994 55 1"));
    QCOMPARE(row.value(3).toString(), key);
}

void TestDataModuleExams::generatedAccessCodeIsFree()
{
    const qint64 cid = NewAccount();
    const qint64 sid = NewStudent(NewGroup(cid, QStringLiteral("G")), QStringLiteral("S"));
    QSet<QString> codes;
    for (int i = 0; i < 20; ++i) {
        QString message = QStringLiteral("stale");
        const QString code = fModule->GenerateInternalKeyForStudent(sid, cid, message);
        QCOMPARE(message, QString());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-Z]{8}$")).match(code).hasMatch());
        QCOMPARE(Count(QStringLiteral("select count(*) from TQ_Students where `Identity` = :k"),
                       {{QStringLiteral(":k"), code}}),
                 0);
        codes << code;
    }
    QCOMPARE(codes.size(), 20);
}

void TestDataModuleExams::studentsGridSurvivesClosedConnection()
{
    const qint64 gid = NewGroup(NewAccount(), QStringLiteral("G"));
    const qint64 first = NewStudent(gid, QStringLiteral("First"));
    const qint64 second = NewStudent(gid, QStringLiteral("Second"));
    NewStudent(gid + 100000, QStringLiteral("Elsewhere"));

    QVERIFY(fModule->SelectStudentsForGroup(gid));
    TDataSetModel& grid = *fModule->UniQueryStudents;
    QCOMPARE(grid.FieldNames(),
             (QStringList{QStringLiteral("ID"), QStringLiteral("GID"), QStringLiteral("Initials"),
                          QStringLiteral("Identity")}));
    // The next method closes the connection; the rows stay.
    QVERIFY(!fModule->CheckGroupName(1, QStringLiteral("none")));
    QVERIFY(!fModule->Connected());
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(grid.Value(0, QStringLiteral("ID")).toLongLong(), first);
    QCOMPARE(grid.data(grid.index(1, 2)).toString(), QStringLiteral("Second"));
    QCOMPARE(grid.Value(1, QStringLiteral("id")).toLongLong(), second);
}

// --- exams and participations -------------------------------------------------

void TestDataModuleExams::examInsertUpdateDelete()
{
    const qint64 cid = NewAccount();
    const QString name = QStringLiteral("Final 'exam'; --");
    qint64 first = 0;
    qint64 second = 0;
    QVERIFY(fModule->InsertIntoExam(cid, QStringLiteral("Pass1234"), name, 0, QStringLiteral("N"),
                                    QStringLiteral("N"), first));
    QVERIFY(fModule->InsertIntoExam(cid, QStringLiteral("Pass5678"), name + QStringLiteral("2"), 0,
                                    QStringLiteral("Y"), QStringLiteral("N"), second));
    QVERIFY(first > 0);
    QVERIFY(second > first);
    QCOMPARE(fDb->Scalar(QStringLiteral("select concat(CID, '|', ExKey, '|', Exam, '|', "
                                        "AutoResult, Active, IsFree) from TQ_Exams where ID = :e"),
                         {{QStringLiteral(":e"), second}})
                 .toString(),
             QStringLiteral("%1|Pass5678|%2|YNN").arg(cid).arg(name + QStringLiteral("2")));

    QVERIFY(fModule->UpdateActivateOfExam(QStringLiteral("Y"), QStringLiteral("Y"),
                                          QStringLiteral("Y"), first));
    QVERIFY(fModule->UpdateDuartionOfExam(5400, first));
    QCOMPARE(fDb->Scalar(QStringLiteral("select concat(Duration, AutoResult, Active, IsFree) from "
                                        "TQ_Exams where ID = :e"),
                         {{QStringLiteral(":e"), first}})
                 .toString(),
             QStringLiteral("5400YYY"));

    // Deleting takes the participations and tickets along, and only the exam's.
    NewParticipation(cid, first, 1, QStringLiteral("f"));
    NewParticipation(cid, second, 1, QStringLiteral("f"));
    QVERIFY(fModule->GenerateTickets(first, 3, true, false, false) == 3);
    QVERIFY(fModule->GenerateTickets(second, 2, true, false, false) == 2);
    fModule->Disconnect();
    QVERIFY(fModule->DeleteFromExam(first)); // opens the connection itself
    const auto remaining = [&](qint64 eid) {
        return Count(QStringLiteral("select (select count(*) from TQ_Exams where ID = :e) + "
                                    "(select count(*) from TQ_Examiners where EID = :e) + "
                                    "(select count(*) from TQ_Tickets where EID = :e)"),
                     {{QStringLiteral(":e"), eid}});
    };
    QCOMPARE(remaining(first), 0);
    QCOMPARE(remaining(second), 1 + 1 + 2);
    QVERIFY(!fModule->DeleteFromExam(first)); // no such exam any more
}

void TestDataModuleExams::participationCounts()
{
    const qint64 cid = NewAccount();
    const qint64 eid = NewExam(cid);
    const qint64 otherExam = NewExam(cid);
    for (const char* state : {"a", "w", "p", "f", "F"})
        NewParticipation(cid, eid, 1, QString::fromLatin1(state));
    NewParticipation(cid, otherExam, 1, QStringLiteral("f"));

    QCOMPARE(fModule->Get_Exam_ExaminersCount(eid), 5);
    // 'F' (answers as JSON) is finished too: the column compares without case.
    QCOMPARE(fModule->GetFinishedExaminersCount(cid, eid), 2);
    QCOMPARE(fModule->GetFinishedExaminersCount(cid + 100000, eid), 0);
    QCOMPARE(fModule->Get_Exam_ExaminersCount(eid + 100000), 0);
}

void TestDataModuleExams::acceptingMovesOnlyAppliedRowsOfTheIds()
{
    const qint64 cid = NewAccount();
    const qint64 eid = NewExam(cid);
    const qint64 applied = NewParticipation(cid, eid, 1, QStringLiteral("a"));
    const qint64 notSelected = NewParticipation(cid, eid, 2, QStringLiteral("a"));
    const qint64 finished = NewParticipation(cid, eid, 3, QStringLiteral("f"));

    TDataSetModel& grid = *fModule->UniQueryExaminers;
    grid.SetSQL(QStringLiteral("select ID, State from TQ_Examiners where EID = :EID order by ID"));
    grid.BindValue(QStringLiteral(":EID"), eid);
    grid.Open();

    QVERIFY(fModule->DoUpdateExaminerState(QStringLiteral("w"), QStringLiteral("a"),
                                           {applied, finished}));
    const auto state = [&](qint64 id) {
        return fDb
            ->Scalar(QStringLiteral("select State from TQ_Examiners where ID = :i"),
                     {{QStringLiteral(":i"), id}})
            .toString();
    };
    QCOMPARE(state(applied), QStringLiteral("w"));
    QCOMPARE(state(notSelected), QStringLiteral("a"));
    QCOMPARE(state(finished), QStringLiteral("f"));
    // The grid shows the new states.
    QCOMPARE(grid.Value(0, QStringLiteral("State")).toString(), QStringLiteral("w"));
    QCOMPARE(grid.Value(1, QStringLiteral("State")).toString(), QStringLiteral("a"));

    QVERIFY(fModule->DoUpdateExaminerState(QStringLiteral("w"), QStringLiteral("a"), {}));
    QCOMPARE(state(notSelected), QStringLiteral("a"));
}

void TestDataModuleExams::declineDeletesParticipationsAndGrouplessStudents()
{
    const qint64 cid = NewAccount();
    const qint64 eid = NewExam(cid);
    const qint64 grouped = NewStudent(NewGroup(cid, QStringLiteral("G")), QStringLiteral("In"));
    const qint64 groupless = NewStudent(0, QStringLiteral("Out"));
    const qint64 p1 = NewParticipation(cid, eid, grouped, QStringLiteral("a"));
    const qint64 p2 = NewParticipation(cid, eid, groupless, QStringLiteral("a"));
    const qint64 kept = NewParticipation(cid, eid, grouped, QStringLiteral("a"));

    QVERIFY(fModule->DoDecline({p1, p2}, {grouped, groupless}));
    QCOMPARE(Count(QStringLiteral("select count(*) from TQ_Examiners where EID = :e"),
                   {{QStringLiteral(":e"), eid}}),
             1);
    QCOMPARE(Count(QStringLiteral("select count(*) from TQ_Examiners where ID = :p"),
                   {{QStringLiteral(":p"), kept}}),
             1);
    QCOMPARE(Count(QStringLiteral("select count(*) from TQ_Students where ID in (:a, :b)"),
                   {{QStringLiteral(":a"), grouped}, {QStringLiteral(":b"), groupless}}),
             1); // the grouped student stays
    QVERIFY(fModule->DoDecline({}, {}));
}

void TestDataModuleExams::declineRollsBackCompletely()
{
    const qint64 cid = NewAccount();
    const qint64 eid = NewExam(cid);
    const qint64 groupless = NewStudent(0, QStringLiteral("Out"));
    const qint64 locked = NewStudent(0, QStringLiteral("Locked"));
    const qint64 p1 = NewParticipation(cid, eid, groupless, QStringLiteral("a"));
    const qint64 p2 = NewParticipation(cid, eid, locked, QStringLiteral("a"));
    RefuseRow(QStringLiteral("TQ_Students"), QStringLiteral("delete"), locked);

    QString raised;
    try {
        fModule->DoDecline({p1, p2}, {groupless, locked});
    } catch (const Exception& e) {
        raised = e.Message();
    }
    QVERIFY2(raised.contains(QLatin1String("locked by the test")), qPrintable(raised));
    QCOMPARE(Count(QStringLiteral("select count(*) from TQ_Examiners where EID = :e"),
                   {{QStringLiteral(":e"), eid}}),
             2);
    QCOMPARE(Count(QStringLiteral("select count(*) from TQ_Students where ID in (:a, :b)"),
                   {{QStringLiteral(":a"), groupless}, {QStringLiteral(":b"), locked}}),
             2);
    // The connection is usable afterwards, outside any transaction.
    QVERIFY(fModule->DoDecline({p1}, {}));
    QCOMPARE(Count(QStringLiteral("select count(*) from TQ_Examiners where EID = :e"),
                   {{QStringLiteral(":e"), eid}}),
             1);
}

// --- tickets ------------------------------------------------------------------

void TestDataModuleExams::ticketGeneration_data()
{
    QTest::addColumn<bool>("digit");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<bool>("lower");
    for (int mask = 0; mask < 8; ++mask) {
        const bool digit = mask & 1, upper = mask & 2, lower = mask & 4;
        QTest::addRow("digit %d upper %d lower %d", digit, upper, lower) << digit << upper << lower;
    }
}

void TestDataModuleExams::ticketGeneration()
{
    QFETCH(bool, digit);
    QFETCH(bool, upper);
    QFETCH(bool, lower);

    const qint64 eid = NewExam(NewAccount());
    const int wanted = 40;
    const bool any = digit || upper || lower;
    QCOMPARE(fModule->GenerateTickets(eid, wanted, digit, upper, lower), any ? wanted : 0);

    QSqlQuery codes(fDb->Admin());
    codes.prepare(QStringLiteral("select `Identity`, Exported from TQ_Tickets where EID = :e"));
    codes.bindValue(QStringLiteral(":e"), eid);
    QVERIFY(codes.exec());
    const QString allowed = QStringLiteral("^[%1%2%3]+$")
                                .arg(digit ? QStringLiteral("0-9") : QString(),
                                     upper ? QStringLiteral("A-Z") : QString(),
                                     lower ? QStringLiteral("a-z") : QString());
    QSet<QString> seen;
    while (codes.next()) {
        const QString code = codes.value(0).toString();
        QVERIFY2(QRegularExpression(allowed).match(code).hasMatch(), qPrintable(code));
        QCOMPARE(code.contains(QRegularExpression(QStringLiteral("[0-9]"))), digit);
        QCOMPARE(code.contains(QRegularExpression(QStringLiteral("[A-Z]"))), upper);
        QCOMPARE(code.contains(QRegularExpression(QStringLiteral("[a-z]"))), lower);
        QCOMPARE(codes.value(1).toString(), QStringLiteral("N"));
        seen << code;
    }
    QCOMPARE(seen.size(), any ? wanted : 0);
}

void TestDataModuleExams::exportMarkingRunsInBatches()
{
    const qint64 eid = NewExam(NewAccount());
    QCOMPARE(fModule->GenerateTickets(eid, 2500, true, true, false), 2500);
    QCOMPARE(fModule->GenerateTickets(eid + 100000, 5, true, true, false), 0); // no such exam
    QList<qint64> ids;
    {
        QSqlQuery query(fDb->Admin());
        query.prepare(QStringLiteral("select ID from TQ_Tickets where EID = :e order by ID"));
        query.bindValue(QStringLiteral(":e"), eid);
        QVERIFY(query.exec());
        while (query.next())
            ids << query.value(0).toLongLong();
    }
    QCOMPARE(ids.size(), 2500);

    // Statements are counted on the data module's own session.
    const auto updates = [&]() {
        QSqlQuery status(fModule->UniConnection);
        if (!status.exec(QStringLiteral("show session status like 'Com_update'")) || !status.next())
            return -1;
        return status.value(1).toInt();
    };
    QVERIFY(fModule->Connect());
    const int before = updates();
    QVERIFY(fModule->UpdateExportedTickets(ids.mid(0, 2499), QLatin1Char('Y')));
    QCOMPARE(updates() - before, 3); // 1000 + 1000 + 499
    QVERIFY(fModule->UpdateExportedTickets({}, QLatin1Char('Y')));
    QCOMPARE(updates() - before, 3); // none for an empty list
    QVERIFY(fPrompts.Messages.isEmpty());

    const auto exported = [&]() {
        return Count(
            QStringLiteral("select count(*) from TQ_Tickets where EID = :e and Exported = 'Y'"),
            {{QStringLiteral(":e"), eid}});
    };
    QCOMPARE(exported(), 2499);
    QVERIFY(fModule->DeleteExportedTickets(eid));
    QCOMPARE(exported(), 0);
    QCOMPARE(Count(QStringLiteral("select count(*) from TQ_Tickets where EID = :e"),
                   {{QStringLiteral(":e"), eid}}),
             1);
}

void TestDataModuleExams::exportMarkingRollsBackAndShowsTheError()
{
    const qint64 eid = NewExam(NewAccount());
    QCOMPARE(fModule->GenerateTickets(eid, 1500, true, false, false), 1500);
    QList<qint64> ids;
    {
        QSqlQuery query(fDb->Admin());
        query.prepare(QStringLiteral("select ID from TQ_Tickets where EID = :e order by ID"));
        query.bindValue(QStringLiteral(":e"), eid);
        QVERIFY(query.exec());
        while (query.next())
            ids << query.value(0).toLongLong();
    }
    RefuseRow(QStringLiteral("TQ_Tickets"), QStringLiteral("update"), ids.last()); // second batch

    QVERIFY(!fModule->UpdateExportedTickets(ids, QLatin1Char('Y')));
    QCOMPARE(fPrompts.Messages.size(), 1);
    QVERIFY2(fPrompts.Messages.first().contains(QLatin1String("locked by the test")),
             qPrintable(fPrompts.Messages.first()));
    const auto exported = [&]() {
        return Count(
            QStringLiteral("select count(*) from TQ_Tickets where EID = :e and Exported = 'Y'"),
            {{QStringLiteral(":e"), eid}});
    };
    QCOMPARE(exported(), 0);
    // Nothing of the first batch is left pending for a later commit.
    QVERIFY(fModule->DoDecline({}, {}));
    QCOMPARE(exported(), 0);
}

// --- managers -----------------------------------------------------------------

void TestDataModuleExams::groupManager()
{
    const qint64 cid = NewAccount();
    const qint64 b = NewGroup(cid, QStringLiteral("B"));
    NewGroup(NewAccount(), QStringLiteral("Theirs"));
    const qint64 a = NewGroup(cid, QStringLiteral("A"));

    TGroupManager manager;
    manager.Groups.Add(std::make_unique<TGroup>(1, QStringLiteral("left over")));
    manager.Build(cid);
    QCOMPARE(manager.Groups.Count(), 2);
    QCOMPARE(manager.Groups[0]->ID, b);
    QCOMPARE(manager.Groups[0]->Name, QStringLiteral("B"));
    QCOMPARE(manager.Groups[1]->ID, a);

    manager.Build(NewAccount());
    QVERIFY(manager.Groups.IsEmpty());
}

void TestDataModuleExams::uploadExamManager()
{
    const qint64 cid = NewAccount();
    const qint64 first = fDb->Exec(
        QStringLiteral(
            "insert into TQ_Exams(CID, ExKey, Exam, Duration, AutoResult, Active, IsFree) "
            "values (:c, 'Key12345', 'Physics', 3600, 'Y', 'N', 'Y')"),
        {{QStringLiteral(":c"), cid}});
    const qint64 second = fDb->Exec(
        QStringLiteral(
            "insert into TQ_Exams(CID, ExKey, Exam, Duration, AutoResult, Active, IsFree) "
            "values (:c, 'Key67890', 'Chemistry', 60, 'y', 'Y', '')"),
        {{QStringLiteral(":c"), cid}});
    NewExam(NewAccount(), QStringLiteral("Physics"));

    TUploadExamManager manager;
    manager.Build(cid);
    QCOMPARE(manager.UploadExams.Count(), 2);
    const TUploadExam* physics = manager.UploadExams[0];
    QCOMPARE(physics->ID, first);
    QCOMPARE(physics->CID, cid);
    QCOMPARE(physics->ExKey, QStringLiteral("Key12345"));
    QCOMPARE(physics->Exam, QStringLiteral("Physics"));
    QCOMPARE(physics->Duration, 3600);
    QCOMPARE(physics->AutoResult, true);
    QCOMPARE(physics->Active, false);
    QCOMPARE(physics->IsFree, true);
    const TUploadExam* chemistry = manager.UploadExams.Last();
    QCOMPARE(chemistry->ID, second);        // the newest is last
    QCOMPARE(chemistry->AutoResult, false); // 'y' is not 'Y'
    QCOMPARE(chemistry->Active, true);
    QCOMPARE(chemistry->IsFree, false); // empty

    QCOMPARE(manager.GetExamByName(QStringLiteral("Chemistry")), chemistry);
    QCOMPARE(manager.GetExamByName(QStringLiteral("chemistry")), nullptr);
    QCOMPARE(manager.GetExamByName(QStringLiteral("Chem")), nullptr);

    manager.Build(NewAccount());
    QVERIFY(manager.UploadExams.IsEmpty());
}

QTEST_GUILESS_MAIN(TestDataModuleExams)
#include "tst_datamodule_exams.moc"
