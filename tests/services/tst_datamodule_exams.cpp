// The data module against a real MariaDB server: groups, students, exams,
// participations, tickets and the two list managers.

#include "DataModule.h"
#include "GroupManager.h"
#include "Prompts.h"
#include "TessarinUtils.h"
#include "TestDatabase.h"
#include "UploadExamManager.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QtTest>

namespace {

using Values = std::initializer_list<std::pair<QString, QVariant>>;

} // namespace

// Each test builds its own accounts, groups, students and exams through m_db, calls the module
// under test, and reads the result back through m_db's connection, so it sees what the server
// holds rather than what the module reports. cleanup() deletes no rows, so queries have to be
// limited to a fresh account, group, exam or row ID; a count over a whole table would pick up rows
// of earlier tests.
class TestDataModuleExams : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest runs init() and cleanup() around every data row as well as around every plain test,
    // and runs cleanup() even when the test has failed.
    void init();
    void cleanup();

    // QtTest pairs a slot with its _data slot by name alone, so both have to be renamed together.
    // Each column name and type must also match a QFETCH in the test.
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
    void serverMadeCodesPassTheCheck_data();
    void serverMadeCodesPassTheCheck();
    void exportMarkingRunsInBatches();
    void exportMarkingRollsBackAndShowsTheError();

    void groupManager();
    void uploadExamManager();

private:
    // Rich enough for every ticket the tests buy.
    qint64 newAccount()
    {
        return m_db->addClient(TestDatabase::uniqueName(QStringLiteral("ex")), 100000);
    }
    // Group is a reserved word in SQL, hence the backquotes. The tests use the value that exec()
    // returns as the new row's ID, here and in the helpers below.
    qint64 newGroup(qint64 cid, const QString& name)
    {
        return m_db->exec(QStringLiteral("insert into TQ_Groups(CID, `Group`) values (:c, :g)"),
                          {{QStringLiteral(":c"), cid}, {QStringLiteral(":g"), name}});
    }
    // A gid of 0 makes a groupless student. An empty identity is stored as NULL: access codes are
    // unique, and a unique key accepts many NULLs but only one empty string, so several students
    // without a code can exist side by side.
    qint64 newStudent(qint64 gid, const QString& initials, const QString& identity = QString())
    {
        return m_db->exec(QStringLiteral("insert into TQ_Students(GID, Initials, `Identity`) "
                                         "values (:g, :i, :k)"),
                          {{QStringLiteral(":g"), gid},
                           {QStringLiteral(":i"), initials},
                           {QStringLiteral(":k"), identity.isEmpty() ? QVariant() : identity}});
    }
    // Columns not named here keep the table's defaults. Tests that care about the key, the
    // duration or the flags insert their own row or go through insertIntoExam().
    qint64 newExam(qint64 cid, const QString& name = QStringLiteral("Exam"))
    {
        return m_db->exec(QStringLiteral("insert into TQ_Exams(CID, Exam) values (:c, :e)"),
                          {{QStringLiteral(":c"), cid}, {QStringLiteral(":e"), name}});
    }
    // No student row is needed for sid: several tests pass plain 1, 2 or 3. Only the decline
    // tests, which look at the students afterwards, pass real IDs.
    qint64 newParticipation(qint64 cid, qint64 eid, qint64 sid, const QString& state)
    {
        return m_db->exec(QStringLiteral("insert into TQ_Examiners(CID, EID, SID, State) "
                                         "values (:c, :e, :s, :st)"),
                          {{QStringLiteral(":c"), cid},
                           {QStringLiteral(":e"), eid},
                           {QStringLiteral(":s"), sid},
                           {QStringLiteral(":st"), state}});
    }
    int count(const QString& sql, Values values) { return m_db->scalar(sql, values).toInt(); }
    // A trigger that refuses changes to one row; removed again by cleanup().
    void refuseRow(const QString& table, const QString& event, qint64 id);

    // Lives for the whole run, while the module and the prompts guard are rebuilt for every test.
    // Members are destroyed in reverse order, so the database helper outlives both, and the guard
    // goes before the prompts it was given.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<DataModule> m_module;
    ScriptedPrompts m_prompts;
    std::unique_ptr<PromptsGuard> m_promptsGuard;
    // Kept as a member, not dropped at the end of the test that made them, because a failing
    // QVERIFY or QCOMPARE returns from the test at once and would skip the drop.
    QStringList m_triggers;
};

void TestDataModuleExams::initTestCase()
{
    // A server that cannot be used shows up as a text in problem(). Failing in initTestCase()
    // makes QtTest skip all the tests, so they don't each fail on the same cause.
    m_db = std::make_unique<TestDatabase>();
    if (!m_db->problem().isEmpty())
        QFAIL(qPrintable(m_db->problem()));
}

void TestDataModuleExams::init()
{
    // The settings are in place before the module is constructed, and cleanup() removes them only
    // after the module is gone.
    m_db->installSettings();
    m_module = std::make_unique<DataModule>();
    dataModule = m_module.get();
    // Starts with no recorded messages. exportMarkingRollsBackAndShowsTheError() expects exactly
    // one and exportMarkingRunsInBatches() expects none, so messages of an earlier test would
    // break both.
    m_prompts = ScriptedPrompts();
    m_promptsGuard = std::make_unique<PromptsGuard>(m_prompts);
}

void TestDataModuleExams::cleanup()
{
    // A trigger belongs to the table on the server and would outlast this test, refusing changes
    // to its row in later ones.
    for (const QString& trigger : std::as_const(m_triggers))
        m_db->exec(QStringLiteral("drop trigger if exists %1").arg(trigger));
    m_triggers.clear();
    // Taken down in the opposite order to init(). The global pointer is cleared before the module
    // is destroyed, so it never points to a deleted object.
    m_promptsGuard.reset();
    dataModule = nullptr;
    m_module.reset();
    TestDatabase::removeSettings();
}

// The event has to be update or delete, since an insert trigger has no OLD row. Sqlstate 45000 is
// the code for a user-defined error; the statement fails and the message text travels back with
// the error, where the tests search it for "locked by the test".
void TestDataModuleExams::refuseRow(const QString& table, const QString& event, qint64 id)
{
    const QString name = TestDatabase::uniqueName(QStringLiteral("refuse_"));
    // Names of triggers and tables cannot be bound as values, so they are put into the text. The
    // first arg() call fills %1 to %3 in one pass and leaves %4; the second fills both places of
    // %4, so ID 17 gives "row 17 is locked by the test".
    m_db->exec(QStringLiteral("create trigger %1 before %2 on %3 for each row "
                              "if OLD.ID = %4 then signal sqlstate '45000' "
                              "set message_text = 'row %4 is locked by the test'; end if")
                   .arg(name, event, table)
                   .arg(id));
    m_triggers << name;
}

// --- groups and students ------------------------------------------------------

void TestDataModuleExams::groupNameChecks_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("ownAccount");
    QTest::addColumn<bool>("excludeOwnRow"); // the ForUpdate check, for the group itself
    QTest::addColumn<bool>("found");

    QTest::newRow("same name") << "Group A" << true << false << true;
    // Group names are compared exactly, letter case and trailing blanks included. The check for
    // student initials further down ignores letter case.
    QTest::newRow("other letter case") << "group a" << true << false << false;
    QTest::newRow("trailing blank") << "Group A " << true << false << false;
    // Asked by the second account, which has no "Group A": a name only has to be unique within one
    // account.
    QTest::newRow("other account") << "Group A" << false << false << false;
    QTest::newRow("own row excluded") << "Group A" << true << true << false;
}

void TestDataModuleExams::groupNameChecks()
{
    QFETCH(QString, asked);
    QFETCH(bool, ownAccount);
    QFETCH(bool, excludeOwnRow);
    QFETCH(bool, found);

    // Group A and Group B always belong to cid. The ownAccount column only decides which of the
    // two accounts asks.
    const qint64 cid = newAccount();
    const qint64 other = newAccount();
    const qint64 gid = newGroup(cid, QStringLiteral("Group A"));
    newGroup(cid, QStringLiteral("Group B"));
    const qint64 asker = ownAccount ? cid : other;

    // The update check leaves out the row being edited. Without that, saving a group under its
    // unchanged name would be reported as a duplicate of itself.
    if (excludeOwnRow) {
        QCOMPARE(m_module->checkGroupNameForUpdate(gid, asker, asked), found);
    } else {
        QCOMPARE(m_module->checkGroupName(asker, asked), found);
        // Another group of the account that asks for the name finds it too.
        const qint64 otherGroup = newGroup(asker, QStringLiteral("Other"));
        QCOMPARE(m_module->checkGroupNameForUpdate(otherGroup, asker, asked), found);
    }
    // The name checks close the connection when they are done, unlike the insert, update and
    // delete methods tested next.
    QVERIFY(!m_module->connected());
}

void TestDataModuleExams::groupsAreInsertedUpdatedAndDeleted()
{
    const qint64 cid = newAccount();
    // The quote would end a string literal and the rest would run as SQL or be commented out. The
    // insert and the lookup succeed only if the name is handled as a value.
    const QString hostile = QStringLiteral("9-B'; delete from TQ_Groups; -- /*");
    QVERIFY(m_module->insertGroup(cid, hostile));
    QVERIFY(m_module->checkGroupName(cid, hostile));
    // insertGroup() reports no ID, so it is looked up. The account is new, which makes this its
    // only group.
    const qint64 gid = m_db->scalar(QStringLiteral("select ID from TQ_Groups where CID = :c"),
                                    {{QStringLiteral(":c"), cid}})
                           .toLongLong();
    QVERIFY(m_module->updateGroup(QStringLiteral("10-A"), gid));
    QCOMPARE(m_db->scalar(QStringLiteral("select `Group` from TQ_Groups where ID = :g"),
                          {{QStringLiteral(":g"), gid}})
                 .toString(),
             QStringLiteral("10-A"));
    QVERIFY(m_module->connected()); // these leave the connection open
    QVERIFY(m_module->deleteGroup(gid));
    QCOMPARE(count(QStringLiteral("select count(*) from TQ_Groups where CID = :c"),
                   {{QStringLiteral(":c"), cid}}),
             0);
    QVERIFY(!m_module->insertGroup(cid, QString(300, QLatin1Char('g')))); // refused: too long
}

void TestDataModuleExams::studentInitialsChecks_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<int>("where"); // 0 the group, 1 GID 0, 2 the group, own row excluded
    QTest::addColumn<bool>("found");

    QTest::newRow("same initials") << "Aliyev Ali" << 0 << true;
    // Unlike group names, initials that differ only in letter case count as the same.
    QTest::newRow("other letter case") << "ALIYEV ALI" << 0 << true;
    QTest::newRow("other initials") << "Aliyev Vali" << 0 << false;
    // The student exists with GID 0 and exactly these initials, yet is not found: GID 0 does not
    // act as a group, so groupless students may share initials.
    QTest::newRow("groupless student, GID 0 asked") << "Groupless One" << 1 << false;
    QTest::newRow("own row excluded") << "Aliyev Ali" << 2 << false;
}

void TestDataModuleExams::studentInitialsChecks()
{
    QFETCH(QString, asked);
    QFETCH(int, where);
    QFETCH(bool, found);

    const qint64 gid = newGroup(newAccount(), QStringLiteral("G"));
    const qint64 sid = newStudent(gid, QStringLiteral("Aliyev Ali"));
    const qint64 groupless = newStudent(0, QStringLiteral("Groupless One"));
    switch (where) {
    case 0:
        QCOMPARE(m_module->checkStudentInitials(gid, asked), found);
        // The excluded row is the groupless student, which lies outside the group, so the
        // exclusion cannot hide the match and both checks must agree.
        QCOMPARE(m_module->checkStudentForUpdateInitials(groupless, gid, asked), found);
        break;
    case 1:
        QCOMPARE(m_module->checkStudentInitials(0, asked), found);
        // Here sid is excluded and not the groupless student; otherwise a false result could come
        // from the exclusion instead of from GID 0.
        QCOMPARE(m_module->checkStudentForUpdateInitials(sid, 0, asked), found);
        break;
    default:
        // Student and excluded row are the same, as when a student is saved with unchanged
        // initials.
        QCOMPARE(m_module->checkStudentForUpdateInitials(sid, gid, asked), found);
    }
    QVERIFY(!m_module->connected());
}

void TestDataModuleExams::studentIdentityChecks_data()
{
    QTest::addColumn<QString>("asked"); // %1: the unique part of the codes
    QTest::addColumn<bool>("ownAccount");
    QTest::addColumn<bool>("excludeOwnRow");
    QTest::addColumn<bool>("found");

    // The match sits in the second group, so a check that looked only at the account's first group
    // would miss it.
    QTest::newRow("code in the account's second group") << "Ab%1" << true << false << true;
    QTest::newRow("other letter case") << "AB%1" << true << false << false;
    QTest::newRow("other account") << "Ab%1" << false << false << false;
    QTest::newRow("own row excluded") << "Ab%1" << true << true << false;
    // A student with GID 0 is tied to no account through a group, so the account's check does not
    // find the code, although it exists in the table.
    QTest::newRow("groupless student's code") << "Zz%1" << true << false << false;
}

void TestDataModuleExams::studentIdentityChecks()
{
    QFETCH(QString, asked);
    QFETCH(bool, ownAccount);
    QFETCH(bool, excludeOwnRow);
    QFETCH(bool, found);

    // Codes must be unique across the whole table, and the students of earlier data rows are still
    // there. A fixed code would make the insert fail from the second row on.
    const QString unique = TestDatabase::uniqueName(QStringLiteral("c"));
    const qint64 cid = newAccount();
    const qint64 other = newAccount();
    newGroup(cid, QStringLiteral("First"));
    const qint64 second = newGroup(cid, QStringLiteral("Second"));
    newGroup(other, QStringLiteral("Theirs"));
    const qint64 sid = newStudent(second, QStringLiteral("Student"), QStringLiteral("Ab") + unique);
    newStudent(0, QStringLiteral("Groupless"), QStringLiteral("Zz") + unique);

    // Both output values start out wrong on purpose. When nothing is found, the check must reset
    // them to 0 and an empty name, so a caller never reads the group of an earlier hit.
    qint64 gid = -1;
    QString group = QStringLiteral("stale");
    const qint64 asker = ownAccount ? cid : other;
    const QString code = asked.arg(unique);
    const bool result = excludeOwnRow
                            ? m_module->checkStudentForUpdateIdentity(sid, asker, code, gid, group)
                            : m_module->checkStudentIdentity(asker, code, gid, group);
    QCOMPARE(result, found);
    QCOMPARE(gid, found ? second : qint64(0));
    QCOMPARE(group, found ? QStringLiteral("Second") : QString());
    if (!excludeOwnRow) {
        // Another student's update check finds the code as well.
        QCOMPARE(m_module->checkStudentForUpdateIdentity(sid + 100000, asker, code, gid, group),
                 found);
    }
    QVERIFY(!m_module->connected());
}

void TestDataModuleExams::studentsAreInsertedUpdatedAndDeleted()
{
    const qint64 gid = newGroup(newAccount(), QStringLiteral("G"));
    const QString code = TestDatabase::uniqueName(QStringLiteral("K"));
    // An apostrophe, double quotes, a semicolon and a comment marker, all of which must come back
    // unchanged as part of the name.
    const QString initials = QStringLiteral("O'Neil \"Jr\"; --");
    QVERIFY(m_module->insertStudent(gid, initials, code));
    QVERIFY(m_module->checkStudentInitials(gid, initials));
    const qint64 sid = m_db->scalar(QStringLiteral("select ID from TQ_Students where GID = :g"),
                                    {{QStringLiteral(":g"), gid}})
                           .toLongLong();
    // Access codes are unique: a second student cannot take the same one.
    QVERIFY(!m_module->insertStudent(gid, QStringLiteral("Other"), code));

    QVERIFY(m_module->updateStudent(QStringLiteral("New Name"), code + QStringLiteral("x"), sid));
    // Compares both columns at once. In SQL, concat() gives NULL as soon as one part is NULL, so a
    // lost name or code fails the comparison too.
    QCOMPARE(
        m_db->scalar(QStringLiteral("select concat(Initials, '|', `Identity`) from TQ_Students "
                                    "where ID = :s"),
                     {{QStringLiteral(":s"), sid}})
            .toString(),
        QStringLiteral("New Name|") + code + QStringLiteral("x"));
    QVERIFY(m_module->deleteStudent(sid));
    QCOMPARE(count(QStringLiteral("select count(*) from TQ_Students where GID = :g"),
                   {{QStringLiteral(":g"), gid}}),
             0);
}

void TestDataModuleExams::createStudentWithKey_data()
{
    QTest::addColumn<bool>("groupExists");
    QTest::addColumn<QString>("initials");
    // An empty text means the call succeeds; otherwise it is the exact message expected back.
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

    // For the refused case, an ID 1000 above the highest existing group, so no group can have it.
    const qint64 gid =
        groupExists
            ? newGroup(newAccount(), QStringLiteral("G"))
            : m_db->scalar(QStringLiteral("select max(ID) + 1000 from TQ_Groups")).toLongLong();
    // Started with wrong values to show that the call writes all three outputs: ID, code and an
    // empty message on success; 0, an empty code and the reason on refusal.
    qint64 sid = -1;
    QString key = QStringLiteral("stale");
    QString message = QStringLiteral("stale");
    QCOMPARE(m_module->createStudentWithKey(gid, initials, QStringLiteral("+994 55 1"), sid, key,
                                            message),
             error.isEmpty());
    QCOMPARE(message, error);
    QVERIFY(m_module->connected()); // the user variables live in the connection
    if (!error.isEmpty()) {
        QCOMPARE(sid, qint64(0));
        QCOMPARE(key, QString());
        return;
    }
    // Seven digits or capital letters, then a check character that may be of any class, small
    // letters included. The pattern proves only the shape; the next line recomputes whether the
    // check character fits.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-Z]{7}[0-9A-Za-z]$")).match(key).hasMatch());
    QVERIFY(TessarinUtils::isValidTicketOrWorkNumber(key));
    // Read through the other connection, which shows that the row is visible outside the module's
    // own session.
    QSqlQuery row(m_db->admin());
    row.prepare(
        QStringLiteral("select GID, Initials, Tel, `Identity` from TQ_Students where ID = :s"));
    row.bindValue(QStringLiteral(":s"), sid);
    // A QSqlQuery stands before the first record after exec(), so next() is needed before value()
    // can be read. A missing row fails here as well.
    QVERIFY(row.exec() && row.next());
    QCOMPARE(row.value(0).toLongLong(), gid);
    QCOMPARE(row.value(1).toString(), initials);
    QCOMPARE(row.value(2).toString(), QStringLiteral("+994 55 1"));
    QCOMPARE(row.value(3).toString(), key);
}

// The method only proposes a code and does not store it, so the code must be absent from the table
// straight after every call.
void TestDataModuleExams::generatedAccessCodeIsFree()
{
    const qint64 cid = newAccount();
    const qint64 sid = newStudent(newGroup(cid, QStringLiteral("G")), QStringLiteral("S"));
    QSet<QString> codes;
    for (int i = 0; i < 20; ++i) {
        QString message = QStringLiteral("stale");
        const QString code = m_module->generateInternalKeyForStudent(sid, cid, message);
        QCOMPARE(message, QString());
        QVERIFY(
            QRegularExpression(QStringLiteral("^[0-9A-Z]{7}[0-9A-Za-z]$")).match(code).hasMatch());
        QCOMPARE(count(QStringLiteral("select count(*) from TQ_Students where `Identity` = :k"),
                       {{QStringLiteral(":k"), code}}),
                 0);
        codes << code;
    }
    // Seven characters out of 36 allow about 78 billion bodies, so a repeat among 20 codes would
    // point to the generator and not to chance.
    QCOMPARE(codes.size(), 20);
}

void TestDataModuleExams::studentsGridSurvivesClosedConnection()
{
    const qint64 gid = newGroup(newAccount(), QStringLiteral("G"));
    const qint64 first = newStudent(gid, QStringLiteral("First"));
    const qint64 second = newStudent(gid, QStringLiteral("Second"));
    // Belongs to another GID and must stay out of the grid; the row count of 2 below depends on
    // that.
    newStudent(gid + 100000, QStringLiteral("Elsewhere"));

    QVERIFY(m_module->selectStudentsForGroup(gid));
    DataSetModel& grid = *m_module->studentsQuery;
    // The order matters as well as the names: the check by index below reads column 2, which is
    // Initials only as long as ID and GID come first.
    QCOMPARE(grid.fieldNames(),
             (QStringList{QStringLiteral("ID"), QStringLiteral("GID"), QStringLiteral("Initials"),
                          QStringLiteral("Identity")}));
    // The next method closes the connection; the rows stay.
    QVERIFY(!m_module->checkGroupName(1, QStringLiteral("none")));
    QVERIFY(!m_module->connected());
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(grid.value(0, QStringLiteral("ID")).toLongLong(), first);
    QCOMPARE(grid.data(grid.index(1, 2)).toString(), QStringLiteral("Second"));
    // Asked with a small "id" while the field is called "ID": the model finds fields without
    // regard to letter case.
    QCOMPARE(grid.value(1, QStringLiteral("id")).toLongLong(), second);
}

// --- exams and participations -------------------------------------------------

void TestDataModuleExams::examInsertUpdateDelete()
{
    const qint64 cid = newAccount();
    const QString name = QStringLiteral("Final 'exam'; --");
    qint64 first = 0;
    qint64 second = 0;
    // The last argument receives the ID of the new exam. Both start at 0, so the checks below fail
    // if a call leaves its output alone or returns the earlier exam's ID.
    QVERIFY(m_module->insertIntoExam(cid, QStringLiteral("Pass1234"), name, 0, QStringLiteral("N"),
                                     QStringLiteral("N"), first));
    QVERIFY(m_module->insertIntoExam(cid, QStringLiteral("Pass5678"), name + QStringLiteral("2"), 0,
                                     QStringLiteral("Y"), QStringLiteral("N"), second));
    QVERIFY(first > 0);
    QVERIFY(second > first);
    // Folds the row into one text. The second exam was given Y and then N, and the expected ending
    // YNN shows that the Y landed in AutoResult and in neither of the other flags.
    QCOMPARE(m_db->scalar(QStringLiteral("select concat(CID, '|', ExKey, '|', Exam, '|', "
                                         "AutoResult, Active, IsFree) from TQ_Exams where ID = :e"),
                          {{QStringLiteral(":e"), second}})
                 .toString(),
             QStringLiteral("%1|Pass5678|%2|YNN").arg(cid).arg(name + QStringLiteral("2")));

    QVERIFY(m_module->updateActivateOfExam(QStringLiteral("Y"), QStringLiteral("Y"),
                                           QStringLiteral("Y"), first));
    QVERIFY(m_module->updateDuartionOfExam(5400, first));
    // Duration and the three flags joined: 5400 followed by Y, Y, Y. The two updates must not undo
    // each other.
    QCOMPARE(m_db->scalar(QStringLiteral("select concat(Duration, AutoResult, Active, IsFree) from "
                                         "TQ_Exams where ID = :e"),
                          {{QStringLiteral(":e"), first}})
                 .toString(),
             QStringLiteral("5400YYY"));

    // Deleting takes the participations and tickets along, and only the exam's.
    newParticipation(cid, first, 1, QStringLiteral("f"));
    // The second exam gets rows of the same kinds as a control, to show that the delete is limited
    // to one exam in each table.
    newParticipation(cid, second, 1, QStringLiteral("f"));
    QCOMPARE(m_module->generateTickets(cid, first, 3, true, false, false).made, 3);
    QCOMPARE(m_module->generateTickets(cid, second, 2, true, false, false).made, 2);
    m_module->disconnect();
    QVERIFY(m_module->deleteFromExam(first)); // opens the connection itself
    // Adds up the exam, its participations and its tickets, so one number covers all three tables.
    // For the second exam that is 1 + 1 + 2 = 4; for the deleted one every part must be 0.
    const auto remaining = [&](qint64 eid) {
        return count(QStringLiteral("select (select count(*) from TQ_Exams where ID = :e) + "
                                    "(select count(*) from TQ_Examiners where EID = :e) + "
                                    "(select count(*) from TQ_Tickets where EID = :e)"),
                     {{QStringLiteral(":e"), eid}});
    };
    QCOMPARE(remaining(first), 0);
    QCOMPARE(remaining(second), 1 + 1 + 2);
    QVERIFY(!m_module->deleteFromExam(first)); // no such exam any more
}

void TestDataModuleExams::participationCounts()
{
    const qint64 cid = newAccount();
    const qint64 eid = newExam(cid);
    const qint64 otherExam = newExam(cid);
    // All five rows carry the same student, so the expected 5 shows that participations are
    // counted, not different students. Only "f" and "F" are finished, which gives 2.
    for (const char* state : {"a", "w", "p", "f", "F"})
        newParticipation(cid, eid, 1, QString::fromLatin1(state));
    newParticipation(cid, otherExam, 1, QStringLiteral("f"));

    QCOMPARE(m_module->examExaminersCount(eid), 5);
    // 'F' (answers as JSON) is finished too: the column compares without case.
    QCOMPARE(m_module->getFinishedExaminersCount(cid, eid), 2);
    // The finished count needs the account and the exam to match. An account that does not own the
    // rows gets 0 even with a valid exam ID.
    QCOMPARE(m_module->getFinishedExaminersCount(cid + 100000, eid), 0);
    QCOMPARE(m_module->examExaminersCount(eid + 100000), 0);
}

void TestDataModuleExams::acceptingMovesOnlyAppliedRowsOfTheIds()
{
    const qint64 cid = newAccount();
    const qint64 eid = newExam(cid);
    const qint64 applied = newParticipation(cid, eid, 1, QStringLiteral("a"));
    const qint64 notSelected = newParticipation(cid, eid, 2, QStringLiteral("a"));
    const qint64 finished = newParticipation(cid, eid, 3, QStringLiteral("f"));

    // Opened before the change, so the checks below show that the update also refreshes this
    // model. Ordering by ID fixes the rows: 0 is applied, 1 is notSelected, 2 is finished.
    DataSetModel& grid = *m_module->examinersQuery;
    grid.setSql(QStringLiteral("select ID, State from TQ_Examiners where EID = :EID order by ID"));
    grid.bindValue(QStringLiteral(":EID"), eid);
    grid.open();

    // Arguments are the new state, the required old state and the IDs. A row changes only if it
    // meets both conditions: notSelected has the state "a" but is not listed, finished is listed
    // but has the state "f", so only applied becomes "w".
    QVERIFY(m_module->doUpdateExaminerState(QStringLiteral("w"), QStringLiteral("a"),
                                            {applied, finished}));
    // Reads from the server, not from the grid, so the stored state and the displayed state are
    // checked separately.
    const auto state = [&](qint64 id) {
        return m_db
            ->scalar(QStringLiteral("select State from TQ_Examiners where ID = :i"),
                     {{QStringLiteral(":i"), id}})
            .toString();
    };
    QCOMPARE(state(applied), QStringLiteral("w"));
    QCOMPARE(state(notSelected), QStringLiteral("a"));
    QCOMPARE(state(finished), QStringLiteral("f"));
    // The grid shows the new states.
    QCOMPARE(grid.value(0, QStringLiteral("State")).toString(), QStringLiteral("w"));
    QCOMPARE(grid.value(1, QStringLiteral("State")).toString(), QStringLiteral("a"));

    // An empty list counts as success and changes nothing. It must not be taken as "no
    // restriction", which would accept every applied row.
    QVERIFY(m_module->doUpdateExaminerState(QStringLiteral("w"), QStringLiteral("a"), {}));
    QCOMPARE(state(notSelected), QStringLiteral("a"));
}

void TestDataModuleExams::declineDeletesParticipationsAndGrouplessStudents()
{
    const qint64 cid = newAccount();
    const qint64 eid = newExam(cid);
    const qint64 grouped = newStudent(newGroup(cid, QStringLiteral("G")), QStringLiteral("In"));
    const qint64 groupless = newStudent(0, QStringLiteral("Out"));
    const qint64 p1 = newParticipation(cid, eid, grouped, QStringLiteral("a"));
    const qint64 p2 = newParticipation(cid, eid, groupless, QStringLiteral("a"));
    // Same student as p1 but not in the list. It has to survive, which shows that participations
    // are deleted by their own ID and not by student.
    const qint64 kept = newParticipation(cid, eid, grouped, QStringLiteral("a"));

    // Both students are handed over, but only the one with GID 0 is deleted. Callers may therefore
    // pass the students of all declined rows without sorting them first.
    QVERIFY(m_module->doDecline({p1, p2}, {grouped, groupless}));
    QCOMPARE(count(QStringLiteral("select count(*) from TQ_Examiners where EID = :e"),
                   {{QStringLiteral(":e"), eid}}),
             1);
    QCOMPARE(count(QStringLiteral("select count(*) from TQ_Examiners where ID = :p"),
                   {{QStringLiteral(":p"), kept}}),
             1);
    QCOMPARE(count(QStringLiteral("select count(*) from TQ_Students where ID in (:a, :b)"),
                   {{QStringLiteral(":a"), grouped}, {QStringLiteral(":b"), groupless}}),
             1); // the grouped student stays
    QVERIFY(m_module->doDecline({}, {}));
}

void TestDataModuleExams::declineRollsBackCompletely()
{
    const qint64 cid = newAccount();
    const qint64 eid = newExam(cid);
    const qint64 groupless = newStudent(0, QStringLiteral("Out"));
    const qint64 locked = newStudent(0, QStringLiteral("Locked"));
    const qint64 p1 = newParticipation(cid, eid, groupless, QStringLiteral("a"));
    const qint64 p2 = newParticipation(cid, eid, locked, QStringLiteral("a"));
    // Makes the delete of one student fail on the server, so the whole call has to be undone: both
    // participations and also the other student, who could have been deleted.
    refuseRow(QStringLiteral("TQ_Students"), QStringLiteral("delete"), locked);

    // doDecline() reports a server error by throwing. If nothing is thrown, the text stays empty
    // and the check below fails.
    QString raised;
    try {
        m_module->doDecline({p1, p2}, {groupless, locked});
    } catch (const Exception& e) {
        raised = e.message();
    }
    QVERIFY2(raised.contains(QLatin1String("locked by the test")), qPrintable(raised));
    QCOMPARE(count(QStringLiteral("select count(*) from TQ_Examiners where EID = :e"),
                   {{QStringLiteral(":e"), eid}}),
             2);
    QCOMPARE(count(QStringLiteral("select count(*) from TQ_Students where ID in (:a, :b)"),
                   {{QStringLiteral(":a"), groupless}, {QStringLiteral(":b"), locked}}),
             2);
    // The connection is usable afterwards, outside any transaction.
    QVERIFY(m_module->doDecline({p1}, {}));
    // Counted from the other connection. One of two rows gone shows that the delete was committed;
    // inside a transaction still open on the module's side, the count would stay at 2.
    QCOMPARE(count(QStringLiteral("select count(*) from TQ_Examiners where EID = :e"),
                   {{QStringLiteral(":e"), eid}}),
             1);
}

// --- tickets ------------------------------------------------------------------

void TestDataModuleExams::ticketGeneration_data()
{
    QTest::addColumn<bool>("digit");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<bool>("lower");
    // Runs through all eight combinations, one bit per class: 1 for digits, 2 for capitals, 4 for
    // small letters. Mask 5 is digits and small letters; mask 0 chooses nothing.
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

    const qint64 cid = newAccount();
    const qint64 eid = newExam(cid);
    const int wanted = 40;
    // With no class chosen there is nothing to build a code from, and the expected result is 0
    // tickets.
    const bool any = digit || upper || lower;
    QCOMPARE(m_module->generateTickets(cid, eid, wanted, digit, upper, lower).made,
             any ? wanted : 0);

    QSqlQuery codes(m_db->admin());
    codes.prepare(QStringLiteral("select `Identity`, Exported from TQ_Tickets where EID = :e"));
    codes.bindValue(QStringLiteral(":e"), eid);
    QVERIFY(codes.exec());
    // Seven characters of the chosen classes, then the check character.
    const QString allowed = QStringLiteral("^[%1%2%3]{7}[0-9A-Za-z]$")
                                .arg(digit ? QStringLiteral("0-9") : QString(),
                                     upper ? QStringLiteral("A-Z") : QString(),
                                     lower ? QStringLiteral("a-z") : QString());
    QSet<QString> seen;
    while (codes.next()) {
        const QString code = codes.value(0).toString();
        QVERIFY2(QRegularExpression(allowed).match(code).hasMatch(), qPrintable(code));
        QVERIFY2(TessarinUtils::isValidTicketOrWorkNumber(code), qPrintable(code));
        // The check character is left out because it can be of a class that was not chosen, for
        // example a small letter in a code of digits.
        const QString body = code.left(7);
        // Compared in both directions: a class that was not chosen may not occur, and a chosen one
        // must occur at least once in every body. Codes drawn freely from the joined set would
        // fail this now and then.
        QCOMPARE(body.contains(QRegularExpression(QStringLiteral("[0-9]"))), digit);
        QCOMPARE(body.contains(QRegularExpression(QStringLiteral("[A-Z]"))), upper);
        QCOMPARE(body.contains(QRegularExpression(QStringLiteral("[a-z]"))), lower);
        // New tickets start as not exported; updateExportedTickets() is what turns this into Y.
        QCOMPARE(codes.value(1).toString(), QStringLiteral("N"));
        seen << code;
    }
    // A set drops repeats, so its size equals the number made only if all codes of the exam
    // differ.
    QCOMPARE(seen.size(), any ? wanted : 0);
}

// The server and the program share one rule for codes: every code the
// server makes passes the program's check, and changing any one character
// of it makes the check fail.
void TestDataModuleExams::serverMadeCodesPassTheCheck_data()
{
    QTest::addColumn<bool>("tickets");
    QTest::newRow("ticket codes") << true;
    QTest::newRow("access codes") << false;
}

void TestDataModuleExams::serverMadeCodesPassTheCheck()
{
    QFETCH(bool, tickets);
    const int made = 1000;
    const qint64 cid = newAccount();
    const qint64 eid = newExam(cid);
    QStringList codes;
    if (tickets) {
        QCOMPARE(m_module->generateTickets(cid, eid, made, true, true, true).made, made);
        QSqlQuery query(m_db->admin());
        query.prepare(QStringLiteral("select `Identity` from TQ_Tickets where EID = :e"));
        query.bindValue(QStringLiteral(":e"), eid);
        QVERIFY(query.exec());
        while (query.next())
            codes << query.value(0).toString();
    } else {
        QSqlQuery query(m_db->admin());
        for (int i = 0; i < made; ++i) {
            // Calls the server function directly, without a student. The flags allow digits and
            // capitals, the same classes the access codes show in createStudentWithKey().
            QVERIFY(query.exec(QStringLiteral("select TQ_CheckedCode(TRUE, TRUE, FALSE)")) &&
                    query.next());
            codes << query.value(0).toString();
        }
    }
    QCOMPARE(codes.size(), made);
    const QString alphabet =
        QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    for (const QString& code : std::as_const(codes)) {
        QVERIFY2(TessarinUtils::isValidTicketOrWorkNumber(code), qPrintable(code));
        for (int i = 0; i < code.size(); ++i) {
            QString changed = code;
            // Takes the next character of the alphabet and wraps at the end: "9" becomes "A", "Z"
            // becomes "a" and "z" becomes "0". The result always differs from the original, and
            // the loop covers the check character too.
            changed[i] = alphabet.at((alphabet.indexOf(code.at(i)) + 1) % alphabet.size());
            QVERIFY2(!TessarinUtils::isValidTicketOrWorkNumber(changed), qPrintable(changed));
        }
    }
}

void TestDataModuleExams::exportMarkingRunsInBatches()
{
    const qint64 cid = newAccount();
    const qint64 eid = newExam(cid);
    // Enough for two full batches of 1000 and a partial one.
    QCOMPARE(m_module->generateTickets(cid, eid, 2500, true, true, false).made, 2500);
    // No such exam.
    QCOMPARE(m_module->generateTickets(cid, eid + 100000, 5, true, true, false).made, 0);
    QList<qint64> ids;
    {
        QSqlQuery query(m_db->admin());
        query.prepare(QStringLiteral("select ID from TQ_Tickets where EID = :e order by ID"));
        query.bindValue(QStringLiteral(":e"), eid);
        QVERIFY(query.exec());
        while (query.next())
            ids << query.value(0).toLongLong();
    }
    QCOMPARE(ids.size(), 2500);

    // Statements are counted on the data module's own session.
    const auto updates = [&]() {
        QSqlQuery status(m_module->connection);
        if (!status.exec(QStringLiteral("show session status like 'Com_update'")) || !status.next())
            return -1;
        return status.value(1).toInt();
    };
    // Connected before the first reading, because the counter belongs to the session and a new
    // connection would start another one.
    QVERIFY(m_module->connect());
    const int before = updates();
    // Leaves out the last of the 2500 tickets, so there is one unexported ticket for the delete
    // below to spare.
    QVERIFY(m_module->updateExportedTickets(ids.mid(0, 2499), QLatin1Char('Y')));
    QCOMPARE(updates() - before, 3); // 1000 + 1000 + 499
    QVERIFY(m_module->updateExportedTickets({}, QLatin1Char('Y')));
    QCOMPARE(updates() - before, 3); // none for an empty list
    QVERIFY(m_prompts.messages.isEmpty());

    const auto exported = [&]() {
        return count(
            QStringLiteral("select count(*) from TQ_Tickets where EID = :e and Exported = 'Y'"),
            {{QStringLiteral(":e"), eid}});
    };
    QCOMPARE(exported(), 2499);
    // Deletes only the tickets marked Y, in this exam: 2500 - 2499 leaves 1.
    QVERIFY(m_module->deleteExportedTickets(eid));
    QCOMPARE(exported(), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from TQ_Tickets where EID = :e"),
                   {{QStringLiteral(":e"), eid}}),
             1);
}

void TestDataModuleExams::exportMarkingRollsBackAndShowsTheError()
{
    const qint64 cid = newAccount();
    const qint64 eid = newExam(cid);
    QCOMPARE(m_module->generateTickets(cid, eid, 1500, true, false, false).made, 1500);
    QList<qint64> ids;
    {
        QSqlQuery query(m_db->admin());
        query.prepare(QStringLiteral("select ID from TQ_Tickets where EID = :e order by ID"));
        query.bindValue(QStringLiteral(":e"), eid);
        QVERIFY(query.exec());
        while (query.next())
            ids << query.value(0).toLongLong();
    }
    // The locked ticket is number 1500. Tickets 1 to 1000 form the first batch and go through, and
    // the failure comes in the second, when there is already work to undo.
    refuseRow(QStringLiteral("TQ_Tickets"), QStringLiteral("update"), ids.last()); // second batch

    // Unlike doDecline(), this method does not throw: it returns false and shows the server's
    // message through the prompts, once for the whole call.
    QVERIFY(!m_module->updateExportedTickets(ids, QLatin1Char('Y')));
    QCOMPARE(m_prompts.messages.size(), 1);
    QVERIFY2(m_prompts.messages.first().contains(QLatin1String("locked by the test")),
             qPrintable(m_prompts.messages.first()));
    const auto exported = [&]() {
        return count(
            QStringLiteral("select count(*) from TQ_Tickets where EID = :e and Exported = 'Y'"),
            {{QStringLiteral(":e"), eid}});
    };
    // Not 1000: a failure in a later batch must also take back the batches that had succeeded.
    QCOMPARE(exported(), 0);
    // Nothing of the first batch is left pending for a later commit.
    QVERIFY(m_module->doDecline({}, {}));
    QCOMPARE(exported(), 0);
}

// --- managers -----------------------------------------------------------------

void TestDataModuleExams::groupManager()
{
    const qint64 cid = newAccount();
    // Created before "A" on purpose. The manager is expected to list groups in the order of their
    // IDs, not by name, so "B" comes first.
    const qint64 b = newGroup(cid, QStringLiteral("B"));
    newGroup(newAccount(), QStringLiteral("Theirs"));
    const qint64 a = newGroup(cid, QStringLiteral("A"));

    GroupManager manager;
    // An entry from before the build. build() must replace the list and not add to it, or the
    // count would be 3.
    manager.groups.add(std::make_unique<Group>(1, QStringLiteral("left over")));
    manager.build(cid);
    QCOMPARE(manager.groups.count(), 2);
    QCOMPARE(manager.groups[0]->id, b);
    QCOMPARE(manager.groups[0]->name, QStringLiteral("B"));
    QCOMPARE(manager.groups[1]->id, a);

    // An account without groups has to leave an empty list, not the groups of the account built
    // before.
    manager.build(newAccount());
    QVERIFY(manager.groups.isEmpty());
}

void TestDataModuleExams::uploadExamManager()
{
    const qint64 cid = newAccount();
    // The two exams differ in every field, apart from the account, so a mix-up of rows shows in
    // the checks below.
    const qint64 first = m_db->exec(
        QStringLiteral(
            "insert into TQ_Exams(CID, ExKey, Exam, Duration, AutoResult, Active, IsFree) "
            "values (:c, 'Key12345', 'Physics', 3600, 'Y', 'N', 'Y')"),
        {{QStringLiteral(":c"), cid}});
    const qint64 second = m_db->exec(
        QStringLiteral(
            "insert into TQ_Exams(CID, ExKey, Exam, Duration, AutoResult, Active, IsFree) "
            "values (:c, 'Key67890', 'Chemistry', 60, 'y', 'Y', '')"),
        {{QStringLiteral(":c"), cid}});
    // Same exam name under another account; it must not get into the list.
    newExam(newAccount(), QStringLiteral("Physics"));

    UploadExamManager manager;
    manager.build(cid);
    QCOMPARE(manager.uploadExams.count(), 2);
    const UploadExam* physics = manager.uploadExams[0];
    QCOMPARE(physics->id, first);
    QCOMPARE(physics->cid, cid);
    QCOMPARE(physics->exKey, QStringLiteral("Key12345"));
    QCOMPARE(physics->exam, QStringLiteral("Physics"));
    QCOMPARE(physics->duration, 3600);
    // The flags become true only for a capital Y. "N", a small "y" and an empty text all give
    // false, as the second exam shows.
    QCOMPARE(physics->autoResult, true);
    QCOMPARE(physics->active, false);
    QCOMPARE(physics->isFree, true);
    const UploadExam* chemistry = manager.uploadExams.last();
    QCOMPARE(chemistry->id, second);        // the newest is last
    QCOMPARE(chemistry->autoResult, false); // 'y' is not 'Y'
    QCOMPARE(chemistry->active, true);
    QCOMPARE(chemistry->isFree, false); // empty

    // Compares pointers: the lookup returns the entry in the list itself, not a copy. The name
    // must match in full and in letter case; otherwise the result is nullptr.
    QCOMPARE(manager.getExamByName(QStringLiteral("Chemistry")), chemistry);
    QCOMPARE(manager.getExamByName(QStringLiteral("chemistry")), nullptr);
    QCOMPARE(manager.getExamByName(QStringLiteral("Chem")), nullptr);

    manager.build(newAccount());
    QVERIFY(manager.uploadExams.isEmpty());
}

// Needs only a QCoreApplication, so the tests run without a display. The include below is required
// because the Q_OBJECT class is declared in a source file and its meta-object code has to be
// compiled along with it.
QTEST_GUILESS_MAIN(TestDataModuleExams)
#include "tst_datamodule_exams.moc"
