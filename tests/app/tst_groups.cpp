// The groups mode against MariaDB, driven offscreen with scripted prompts:
// the group and student dialogs' checks, and every change of the card
// looked at both on the server and in the views.

#include "DataGridModel.h"
#include "DataModule.h"
#include "DialogDriver.h"
#include "GroupManager.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "TestDatabase.h"
#include "groups/GroupDialog.h"
#include "groups/GroupsCard.h"
#include "groups/StudentDialog.h"
#include "widgets/DataGrid.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

// Lets the answer be stored in a QVariant, which addColumn() and QFETCH need for the "answer"
// column of generateAccessCode().
Q_DECLARE_METATYPE(Prompts::Answer)

class TestGroups : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyAccountShowsHint();
    void groupNameCheck_data();
    void groupNameCheck();
    void addEditDeleteGroup();
    void deletingLastGroupBringsHintBack();
    void studentInitialsCheck_data();
    void studentInitialsCheck();
    void accessCodeCheckAcrossGroups();
    void addEditDeleteStudent();
    void generateAccessCode_data();
    void generateAccessCode();
    void refusedStudentWriteIsReported();
    void captionsFollowTheLanguage();

private:
    // The two add functions write straight to the server, behind the card's back. A card already
    // shown has to be refreshed before it can list such rows.
    qint64 addGroup(const QString& name, qint64 account = 0);
    qint64 addStudent(qint64 gid, const QString& initials, const QString& identity);
    QStringList treeTexts() const;
    QStringList gridColumn(const char* field) const;
    QString currentInitials() const;
    void focusGroup(int row);

    // Declared first and therefore destroyed last, after the objects that work with the database.
    TestDatabase m_db;
    // Owner of the groups in the current test; init() creates a new client for each test or row.
    qint64 m_account = 0;
    // The module and the manager are owned here, while the application reaches them through the
    // global pointers dataModule and groupManager, which init() and cleanup() keep in step.
    std::unique_ptr<DataModule> m_module;
    std::unique_ptr<GroupManager> m_groups;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<PromptsGuard> m_promptsGuard;
    std::unique_ptr<GroupsCard> m_card;
};

void TestGroups::initTestCase()
{
    // Without a database the run stops here: a failure in initTestCase() makes Qt Test skip the
    // test functions.
    if (!m_db.problem().isEmpty())
        QFAIL(qPrintable(m_db.problem()));
}

// Builds a complete groups mode for each test or data row, from the bottom up: settings, data
// module, manager, scripted prompts, account and finally the card. cleanup() takes it down the
// other way round.
void TestGroups::init()
{
    // Undoes the switch made by captionsFollowTheLanguage(), so a test does not inherit another's
    // language.
    setLanguageIndex(0);
    m_db.installSettings();
    m_module = std::make_unique<DataModule>();
    dataModule = m_module.get();
    m_groups = std::make_unique<GroupManager>();
    groupManager = m_groups.get();
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_promptsGuard = std::make_unique<PromptsGuard>(*m_prompts);
    // A new client starts without groups. Rows written by earlier tests may stay in the database,
    // since they belong to other accounts and do not show up in this card.
    m_account = m_db.addClient(TestDatabase::uniqueName(QStringLiteral("gr")));
    m_card = std::make_unique<GroupsCard>(m_account);
    m_card->resize(900, 600);
    // isVisible() is true for a child only while its window is shown too, so the visibility checks
    // depend on this call.
    m_card->show();
}

// The card goes first because it works with the objects below it. The global pointers are cleared
// before their objects are destroyed, so they never point to a dead one.
void TestGroups::cleanup()
{
    m_card.reset();
    m_promptsGuard.reset();
    m_prompts.reset();
    groupManager = nullptr;
    m_groups.reset();
    dataModule = nullptr;
    m_module.reset();
    TestDatabase::removeSettings();
}

// An account of 0 stands for the test's own one; groupNameCheck() passes another to create a
// foreign group. The result serves callers as the new group's ID. Group is a reserved word in SQL,
// hence the backticks.
qint64 TestGroups::addGroup(const QString& name, qint64 account)
{
    return m_db.exec(QStringLiteral("insert into TQ_Groups(CID, `Group`) values(:c, :g)"),
                     {{":c", account ? account : m_account}, {":g", name}});
}

// A gid of 0 makes a student who belongs to no group, which several tests need as a special case.
// Codes must be unique on the server, so callers build them from a unique name.
qint64 TestGroups::addStudent(qint64 gid, const QString& initials, const QString& identity)
{
    return m_db.exec(
        QStringLiteral("insert into TQ_Students(GID, Initials, `Identity`) values(:g, :i, :c)"),
        {{":g", gid}, {":i", initials}, {":c", identity}});
}

// Reads the top-level rows in the order of the model, so a comparison checks the order of the
// groups as well as their names.
QStringList TestGroups::treeTexts() const
{
    QStringList texts;
    for (int row = 0; row < m_card->groupsModel->rowCount(); ++row)
        texts << m_card->groupsModel->index(row, 0).data().toString();
    return texts;
}

// Reads the query's rows rather than the painted cells, which also gives access to columns the
// grid hides.
QStringList TestGroups::gridColumn(const char* field) const
{
    QStringList values;
    const DataSetModel& rows = *m_module->studentsQuery;
    for (int row = 0; row < rows.rowCount(); ++row)
        values << rows.value(row, QString::fromLatin1(field)).toString();
    return values;
}

// Uses the grid's current row as a row of the query, which holds as long as the grid shows the
// rows in the query's order.
QString TestGroups::currentInitials() const
{
    return m_module->studentsQuery
        ->value(m_card->studentsGrid->currentIndex().row(), QStringLiteral("Initials"))
        .toString();
}

// Makes the group current as a click in the tree would. Tests call it after refresh(), because the
// index has to exist in the model.
void TestGroups::focusGroup(int row)
{
    m_card->groupsTree->setCurrentIndex(m_card->groupsModel->index(row, 0));
}

// With no groups the students' panel stays visible to carry the hint, but its tools and the grid
// are hidden.
void TestGroups::emptyAccountShowsHint()
{
    m_card->refresh();
    QCOMPARE(m_card->groupsModel->rowCount(), 0);
    QCOMPARE(m_card->labelGroupName->text(), messageText(msg::NoGroupsYet));
    QVERIFY(m_card->panelStudents->isVisible());
    QVERIFY(!m_card->panelStudentsTools->isVisible());
    QVERIFY(!m_card->studentsGrid->isVisible());
}

// groupName is what the dialog returns after OK: the typed text without its outer blanks, even
// when it was refused.
void TestGroups::groupNameCheck_data()
{
    QTest::addColumn<bool>("editMode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("groupName");
    const QStringList none;
    // Qt Test calls a data function before init() runs for its first row, so this text is in the
    // language the previous test left. That is one reason to keep the test that switches the
    // language last.
    const QStringList taken{messageText(msg::GroupNameExists)};
    QTest::newRow("new name") << false << "  Group C\t" << true << none << "Group C";
    QTest::newRow("taken") << false << "Group A" << false << taken << "Group A";
    // Names are compared with regard to letter case, so "group a" may stand beside "Group A".
    QTest::newRow("other case is free") << false << "group a" << true << none << "group a";
    // A name of blanks is refused without a message; the focus staying in the field is the sole
    // sign.
    QTest::newRow("empty") << false << " \t " << false << none << "";
    // While editing, the group's own name does not count as taken, but the name of a sister group
    // in the next row does.
    QTest::newRow("own name kept") << true << "Group A" << true << none << "Group A";
    QTest::newRow("other group's name") << true << "Group B" << false << taken << "Group B";
    QTest::newRow("another account's name") << false << "Foreign" << true << none << "Foreign";
}

void TestGroups::groupNameCheck()
{
    QFETCH(bool, editMode);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QStringList, messages);
    QFETCH(QString, groupName);
    const qint64 groupA = addGroup(QStringLiteral("Group A"));
    addGroup(QStringLiteral("Group B"));
    // Names must be unique within one account, so this group of another client must not get in the
    // way.
    addGroup(QStringLiteral("Foreign"), m_db.addClient(TestDatabase::uniqueName("other")));

    GroupDialog dialog(m_account);
    if (editMode) {
        dialog.setEditMode(true);
        // The ID tells the check which group to leave out, without which keeping the own name
        // would be refused.
        dialog.setId(groupA);
        dialog.setGroupName(QStringLiteral("Group A"));
    }
    // Shown without a modal loop, so the test can type and click directly and look at the dialog
    // afterwards.
    dialog.show();
    dialog.edit->setText(typed);
    QTest::mouseClick(dialog.buttonOk, Qt::LeftButton);
    // A refused dialog stays open with its initial result, which equals Rejected, so the
    // comparison works for both outcomes.
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(m_prompts->messages, messages);
    QCOMPARE(dialog.groupName(), groupName);
    if (!accepted)
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.edit));
}

void TestGroups::addEditDeleteGroup()
{
    addGroup(QStringLiteral("First"));
    m_card->refresh();
    // Groups exist but none is current, so the whole panel is hidden. This differs from the
    // account without groups, where the panel shows the hint.
    QVERIFY(!m_card->panelStudents->isVisible());

    // Has to be set up before addGroup() is called, because the dialog opens and closes inside
    // that call. A failing QCOMPARE in the lambda leaves just the lambda.
    whenDialogShows<GroupDialog>(this, [](GroupDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), messageText(msg::NewGroup));
        dialog.edit->setText(QStringLiteral("Second"));
        // Return in the field confirms the dialog; the edit below uses the OK button, so both ways
        // are covered.
        QTest::keyClick(dialog.edit, Qt::Key_Return);
    });
    m_card->addGroup();
    // The names used here have the same order by age and by alphabet, before and after the
    // renaming, so the comparison does not fix which of the two the card sorts by.
    QCOMPARE(treeTexts(), QStringList({"First", "Second"}));
    // The new group becomes the current one, and its ID must be the one the server gave it.
    QCOMPARE(m_card->focusedGroupId(),
             m_db.scalar("select ID from TQ_Groups where CID = :c and `Group` = 'Second'",
                         {{":c", m_account}})
                 .toLongLong());
    QVERIFY(m_card->panelStudentsTools->isVisible());
    // A group without students shows its tools, so that one can be added, but no empty grid.
    QVERIFY(!m_card->studentsGrid->isVisible());
    QCOMPARE(m_card->labelGroupName->text(), messageText(msg::GroupNameTitle, {"Second"}));

    focusGroup(0);
    whenDialogShows<GroupDialog>(this, [](GroupDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), messageText(msg::EditGroup));
        QCOMPARE(dialog.edit->text(), QStringLiteral("First"));
        dialog.edit->setText(QStringLiteral("Renamed"));
        QTest::mouseClick(dialog.buttonOk, Qt::LeftButton);
    });
    m_card->editGroup();
    QCOMPARE(treeTexts(), QStringList({"Renamed", "Second"}));
    // The list is expected to keep the edited group current, which deleteGroup() below relies on.
    QCOMPARE(m_card->groupsTree->currentIndex().row(), 0);
    QCOMPARE(m_card->labelGroupName->text(), messageText(msg::GroupNameTitle, {"Renamed"}));

    // The answers are used up in order: No leaves the group in place at the first deleteGroup(),
    // Yes removes it at the second.
    m_prompts->answers = {Prompts::Answer::No, Prompts::Answer::Yes};
    m_card->deleteGroup();
    QCOMPARE(treeTexts(), QStringList({"Renamed", "Second"}));
    m_card->deleteGroup();
    // This constructor takes a count and a value: the question must have been asked twice, once
    // per attempt.
    QCOMPARE(m_prompts->questionsAsked, QStringList(2, messageText(msg::ConfirmDelete)));
    QCOMPARE(treeTexts(), QStringList({"Second"}));
    QCOMPARE(
        m_db.scalar("select count(*) from TQ_Groups where CID = :c", {{":c", m_account}}).toInt(),
        1);
    QCOMPARE(m_prompts->messages, QStringList());
}

// Ends in the state that emptyAccountShowsHint() starts from, this time reached by deleting
// instead of loading.
void TestGroups::deletingLastGroupBringsHintBack()
{
    addGroup(QStringLiteral("Only"));
    m_card->refresh();
    focusGroup(0);
    m_prompts->answers = {Prompts::Answer::Yes};
    m_card->deleteGroup();
    QCOMPARE(m_card->groupsModel->rowCount(), 0);
    QCOMPARE(m_card->labelGroupName->text(), messageText(msg::NoGroupsYet));
    QVERIFY(!m_card->panelStudentsTools->isVisible());
    QVERIFY(!m_card->studentsGrid->isVisible());
}

// Initials must be unique within a group, not across the account: those of a student in the other
// group or in none are free.
void TestGroups::studentInitialsCheck_data()
{
    QTest::addColumn<bool>("editMode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("messages");
    const QStringList taken{messageText(msg::AlreadyExistsInGroup)};
    QTest::newRow("new initials") << false << " Cem Ak " << true << QStringList();
    QTest::newRow("taken in the group") << false << "Ali Veli" << false << taken;
    QTest::newRow("taken in another group") << false << "Other One" << true << QStringList();
    QTest::newRow("held only outside groups") << false << "Loose" << true << QStringList();
    QTest::newRow("empty") << false << "  " << false << QStringList();
    QTest::newRow("own initials kept") << true << "Ali Veli" << true << QStringList();
    QTest::newRow("another student's") << true << "Deniz" << false << taken;
}

void TestGroups::studentInitialsCheck()
{
    QFETCH(bool, editMode);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QStringList, messages);
    const qint64 group = addGroup(QStringLiteral("Class"));
    const qint64 other = addGroup(QStringLiteral("Other"));
    // The six last characters of a unique name and two more make a code of 8, the length that
    // generated codes have. Being unique, they do not clash with codes stored by other tests.
    const QString prefix = TestDatabase::uniqueName(QStringLiteral("s")).right(6);
    const qint64 ali = addStudent(group, QStringLiteral("Ali Veli"), prefix + "01");
    addStudent(group, QStringLiteral("Deniz"), prefix + "02");
    addStudent(other, QStringLiteral("Other One"), prefix + "03");
    addStudent(0, QStringLiteral("Loose"), prefix + "04");

    StudentDialog dialog(m_account, {});
    // The group limits the check of the initials; with the other group's ID, "Ali Veli" would no
    // longer be taken.
    dialog.setGid(group);
    if (editMode) {
        dialog.setEditMode(true);
        // Leaves the student's own record out of the check, so unchanged initials are accepted.
        dialog.setId(ali);
        dialog.setInitials(QStringLiteral("Ali Veli"));
        dialog.setIdentity(prefix + "01");
    }
    dialog.show();
    dialog.editInitials->setText(typed);
    QTest::mouseClick(dialog.buttonOk, Qt::LeftButton);
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(m_prompts->messages, messages);
    if (!accepted)
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.editInitials));
    else
        QCOMPARE(dialog.initials(), typed.trimmed());
}

// Unlike initials, access codes are checked across the account's groups, so a code used in another
// class is refused.
void TestGroups::accessCodeCheckAcrossGroups()
{
    const qint64 group = addGroup(QStringLiteral("Class"));
    const qint64 other = addGroup(QStringLiteral("Other class"));
    const QString prefix = TestDatabase::uniqueName(QStringLiteral("c")).right(6);
    const qint64 ali = addStudent(group, QStringLiteral("Ali"), prefix + "A1");
    addStudent(other, QStringLiteral("Bora"), prefix + "B1");
    addStudent(0, QStringLiteral("Loose"), prefix + "L1");

    // Opens a new dialog for Ali with the given code and presses OK. It returns a text instead of
    // a bool, so a failed comparison also tells whether the focus was in the wrong place.
    auto tryCode = [&](const QString& code) {
        // Drops the messages of the previous try, so the checks after a call see those of that
        // call alone.
        m_prompts->clearMessages();
        StudentDialog dialog(m_account, {});
        dialog.setEditMode(true);
        dialog.setId(ali);
        dialog.setGid(group);
        dialog.setInitials(QStringLiteral("Ali"));
        dialog.setIdentity(code);
        dialog.show();
        QTest::mouseClick(dialog.buttonOk, Qt::LeftButton);
        if (dialog.result() == QDialog::Accepted)
            return QStringLiteral("accepted");
        // A refused code takes the focus.
        return dialog.focusWidget() == dialog.editWorkNumber
                   ? QStringLiteral("refused")
                   : QStringLiteral("refused, focus elsewhere");
    };
    QCOMPARE(tryCode(prefix + "B1"), QStringLiteral("refused"));
    // The message names both the code and the class where it is in use, so the user can find the
    // other student.
    QCOMPARE(m_prompts->messages, QStringList(messageText(msg::WorkNumberExistsInGroup,
                                                          {prefix + "B1", "Other class"})));
    // Ali's own code is no conflict, because the dialog was given his ID.
    QCOMPARE(tryCode(prefix + "A1"), QStringLiteral("accepted"));
    QVERIFY(m_prompts->messages.isEmpty());
    // Students outside groups are not the account's: their codes do not count.
    QCOMPARE(tryCode(prefix + "L1"), QStringLiteral("accepted"));
    // Nor do codes differing in letter case.
    QCOMPARE(tryCode(prefix + "b1"), QStringLiteral("accepted"));
}

void TestGroups::addEditDeleteStudent()
{
    const qint64 group = addGroup(QStringLiteral("Class"));
    const QString prefix = TestDatabase::uniqueName(QStringLiteral("d")).right(6);
    addStudent(group, QStringLiteral("Ayla"), prefix + "01");
    addStudent(group, QStringLiteral("Berk"), prefix + "02");
    m_card->refresh();
    focusGroup(0);
    QVERIFY(m_card->studentsGrid->isVisible());
    QCOMPARE(gridColumn("Initials"), QStringList({"Ayla", "Berk"}));
    QVERIFY(!m_card->studentsGrid->isColumnHidden(
        m_module->studentsQuery->fieldIndex(QStringLiteral("Identity"))));
    // The first two columns of the query are hidden from the user, while the access code is shown.
    QVERIFY(m_card->studentsGrid->isColumnHidden(0));
    QVERIFY(m_card->studentsGrid->isColumnHidden(1));

    whenDialogShows<StudentDialog>(this, [](StudentDialog& dialog) {
        // A new student has no code yet, so there is nothing to replace and the button is
        // disabled. The code is made once the dialog is accepted, as the checks after addStudent()
        // show.
        QVERIFY(!dialog.buttonGenerateWorkNumber->isEnabled());
        QVERIFY(dialog.editWorkNumber->text().isEmpty());
        dialog.editInitials->setText(QStringLiteral("Cem"));
        QTest::mouseClick(dialog.buttonOk, Qt::LeftButton);
    });
    m_card->addStudent();
    QCOMPARE(gridColumn("Initials"), QStringList({"Ayla", "Berk", "Cem"}));
    // The list was read again and the new student must be found in it: Cem is third, in row 2.
    QCOMPARE(m_card->studentsGrid->currentIndex().row(), 2);
    const QString code = gridColumn("Identity").at(2);
    QCOMPARE(code.size(), 8);
    // Looking the student up by the code proves that the code in the grid is the one stored on the
    // server.
    QCOMPARE(m_db.scalar("select Initials from TQ_Students where `Identity` = :c", {{":c", code}})
                 .toString(),
             QStringLiteral("Cem"));

    // The edited row stays current after the list is read again.
    selectGridRow(*m_card->studentsGrid, 1);
    // The prefix is captured by value, so the lambda does not depend on when the dialog appears.
    whenDialogShows<StudentDialog>(this, [prefix](StudentDialog& dialog) {
        QCOMPARE(dialog.editInitials->text(), QStringLiteral("Berk"));
        QCOMPARE(dialog.editWorkNumber->text(), prefix + "02");
        dialog.editInitials->setText(QStringLiteral("Berkay"));
        QTest::mouseClick(dialog.buttonOk, Qt::LeftButton);
    });
    m_card->editStudent();
    QCOMPARE(gridColumn("Initials"), QStringList({"Ayla", "Berkay", "Cem"}));
    QCOMPARE(currentInitials(), QStringLiteral("Berkay"));

    // Berkay is still the current row after the edit, so he is the one who goes.
    m_prompts->answers = {Prompts::Answer::Yes};
    m_card->deleteStudent();
    QCOMPARE(gridColumn("Initials"), QStringList({"Ayla", "Cem"}));
    QCOMPARE(
        m_db.scalar("select count(*) from TQ_Students where GID = :g", {{":g", group}}).toInt(), 2);
    // No row is selected between the two calls: after a deletion a remaining student has to become
    // current, or the second call would have nothing to delete.
    m_prompts->answers = {Prompts::Answer::Yes, Prompts::Answer::Yes};
    m_card->deleteStudent();
    m_card->deleteStudent();
    // With the last student gone the grid disappears, but the tools stay because the group is
    // still current.
    QVERIFY(!m_card->studentsGrid->isVisible());
    QVERIFY(m_card->panelStudentsTools->isVisible());
    QVERIFY(m_prompts->messages.isEmpty());
}

void TestGroups::generateAccessCode_data()
{
    QTest::addColumn<Prompts::Answer>("answer");
    QTest::addColumn<bool>("changed");
    QTest::newRow("yes") << Prompts::Answer::Yes << true;
    QTest::newRow("no") << Prompts::Answer::No << false;
}

void TestGroups::generateAccessCode()
{
    // Presses the generate button while editing, answers the question as the row says, then saves.
    // In both rows the question must come up exactly once.
    QFETCH(Prompts::Answer, answer);
    QFETCH(bool, changed);
    const qint64 group = addGroup(QStringLiteral("Class"));
    const QString old = TestDatabase::uniqueName(QStringLiteral("g")).right(8);
    const qint64 student = addStudent(group, QStringLiteral("Ayla"), old);
    m_card->refresh();
    focusGroup(0);
    m_prompts->answers = {answer};
    // Declared outside the lambda, which writes to it by reference while editStudent() runs; it is
    // read after that call has returned.
    QString shown;
    whenDialogShows<StudentDialog>(this, [&shown](StudentDialog& dialog) {
        QTest::mouseClick(dialog.buttonGenerateWorkNumber, Qt::LeftButton);
        shown = dialog.editWorkNumber->text();
        QTest::mouseClick(dialog.buttonOk, Qt::LeftButton);
    });
    m_card->editStudent();
    QCOMPARE(m_prompts->questionsAsked, QStringList(messageText(msg::ConfirmChangeAccessCode)));
    QCOMPARE(shown != old, changed);
    // Whatever the dialog showed is what must be stored: a new code after Yes, the old one after
    // No.
    QCOMPARE(m_db.scalar("select `Identity` from TQ_Students where ID = :i", {{":i", student}})
                 .toString(),
             shown);
    QCOMPARE(gridColumn("Identity"), QStringList(shown));
}

void TestGroups::refusedStudentWriteIsReported()
{
    // The code of a student outside the account's groups passes the check,
    // but the server keeps codes unique and refuses the update.
    const qint64 group = addGroup(QStringLiteral("Class"));
    const QString prefix = TestDatabase::uniqueName(QStringLiteral("r")).right(6);
    addStudent(group, QStringLiteral("Ayla"), prefix + "01");
    addStudent(group, QStringLiteral("Berk"), prefix + "02");
    // Gives the code a holder in no group, whom the dialog's check does not consider, as
    // accessCodeCheckAcrossGroups() shows.
    addStudent(0, QStringLiteral("Loose"), prefix + "L1");
    m_card->refresh();
    focusGroup(0);
    selectGridRow(*m_card->studentsGrid, 1);
    whenDialogShows<StudentDialog>(this, [prefix](StudentDialog& dialog) {
        // Initials and code are changed together, so the test can see that a refused write leaves
        // neither a new name nor a half-done update.
        dialog.editInitials->setText(QStringLiteral("Berkay"));
        dialog.editWorkNumber->setText(prefix + "L1");
        QTest::mouseClick(dialog.buttonOk, Qt::LeftButton);
    });
    m_card->editStudent();
    QCOMPARE(m_prompts->messages, QStringList(messageText(msg::FailedOperation)));
    // The failure must be announced as an error, and once: the list holds a single kind.
    QCOMPARE(m_prompts->messageKinds, QList{Prompts::MessageKind::Error});
    QCOMPARE(gridColumn("Initials"), QStringList({"Ayla", "Berk"}));
    // The selection survives the failed write, so the user can try again with the same student.
    QCOMPARE(currentInitials(), QStringLiteral("Berk"));
}

// Switches the language while the card is already open, so the texts must be replaced in place
// rather than chosen on creation.
void TestGroups::captionsFollowTheLanguage()
{
    addGroup(QStringLiteral("Sınıf"));
    m_card->refresh();
    focusGroup(0);
    // Comes after the card is built and filled; until setCaptions() runs, the card has no reason
    // to use the new language.
    setLanguageIndex(int(Language::Turkish));
    m_card->setCaptions();
    const DataSetModel& rows = *m_module->studentsQuery;
    // The header is asked for by field name, so the check does not depend on the order of the
    // columns.
    QCOMPARE(m_card->studentsModel->headerData(rows.fieldIndex("Initials"), Qt::Horizontal),
             QVariant(messageText(msg::Initials, Language::Turkish)));
    // No language is given here, so the current one applies, which is Turkish by now. The group's
    // own name must appear in the title unchanged, with its letters outside ASCII.
    QCOMPARE(m_card->labelGroupName->text(),
             messageText(msg::GroupNameTitle, {QStringLiteral("Sınıf")}));
    // Guards the comparison above: if both languages had the same title, it would pass even
    // without any change of language.
    QVERIFY(messageText(msg::GroupNameTitle) !=
            messageText(msg::GroupNameTitle, Language::English));
}

// Supplies main() with a QApplication for the widgets. The moc file follows because the test class
// is defined in this source file.
QTEST_MAIN(TestGroups)
#include "tst_groups.moc"
