// The participants of an active exam in the exam manager, against MariaDB,
// the FTP fixture and the web-service stand-in, whose control request plays
// the examinees: states per language, accepting, removing, and the report
// opened from the exam manager end to end.

#include "DataGridModel.h"
#include "DataModule.h"
#include "DialogDriver.h"
#include "DrawingSurface.h"
#include "ExamTree.h"
#include "MessageTable.h"
#include "PageContent.h"
#include "Prompts.h"
#include "ReportWindow.h"
#include "ResultTable.h"
#include "ServiceEnv.h"
#include "SettingsFile.h"
#include "TestDatabase.h"
#include "UploadExamManager.h"
#include "WebServiceStandIn.h"
#include "manager/ExamManagerCard.h"
#include "manager/ParticipantsPanel.h"
#include "manager/UploadExamsModel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {

// Subfolder of the FTP base; initTestCase creates it together with the base before any test runs.
const QString ExamsFolder = QStringLiteral("TQ_EXAMS");

// One examinee for participate(): the initials and the one-letter state, as TQ_Examiners stores
// it. The letters and their texts are listed in stateText_data: a, w, p, f, and F for a finish
// with JSON answers.
struct Participant
{
    QString initials;
    QString state;
};

} // namespace

class TestParticipants : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void stateText_data();
    void stateText();
    void gridListsTheExamsParticipations();
    void stateColumnShowsItsTextsWhole_data();
    void stateColumnShowsItsTextsWhole();
    void acceptChangesOnlyApplications();
    void acceptWithNothingSelectedChangesNothing();
    void declineRemovesParticipationsAndResults();
    void declineRefusedByServiceKeepsRows();
    void declineWithNothingSelectedChangesNothing();
    void reportNeedsFinishers_data();
    void reportNeedsFinishers();
    void ticketsOpenForTheFocusedExam();
    void publishedExamReportedEndToEnd();

private:
    qint64 insertActiveExam();
    // Participations made by the stand-in; their IDs in order.
    QList<qint64> participate(qint64 examId, const QList<Participant>& participants,
                              const QJsonValue& answers = QStringLiteral("blank"));
    // A participation of a student of one of the account's groups.
    qint64 participateFromGroup(qint64 examId, const QString& state);
    void showExam(qint64 examId);
    void selectIds(const QList<qint64>& ids);
    QString stateOf(qint64 participation);
    QStringList shownStates() const;
    int count(const QString& sql, qint64 id);
    QString writeProject(const QString& name);

    std::unique_ptr<TestDatabase> m_db;
    // Shared by all tests, so behaviour set in one test would reach the next; init resets it.
    std::unique_ptr<WebServiceStandIn> m_service;
    QHash<QString, QString> m_ftp;
    QString m_ftpBase;
    // Holds the project files written by writeProject; the folder goes when the test object is
    // destroyed.
    QTemporaryDir m_files;
    qint64 m_account = 0;
    std::unique_ptr<DataModule> m_module;
    std::unique_ptr<UploadExamManager> m_manager;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    // Refers to *m_prompts, so it has to end first. The declaration order gives that on implicit
    // destruction, and cleanup keeps the same order by hand.
    std::unique_ptr<PromptsGuard> m_promptsGuard;
    std::unique_ptr<ExamManagerCard> m_card;
};

void TestParticipants::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    if (!m_db->problem().isEmpty())
        QFAIL(qPrintable(m_db->problem()));
    m_ftp = readServiceEnv(QStringLiteral("ftp"));
    if (m_ftp.isEmpty())
        QFAIL("The FTP fixture did not run");
    m_ftpBase = TestDatabase::uniqueName(QStringLiteral("participants"));
    // mkpath creates the parents too, so one call makes both the unique base and the exams folder
    // in it. The unique name keeps runs that share the FTP root apart.
    QVERIFY(QDir(m_ftp.value(QStringLiteral("FTP_ROOT"))).mkpath(m_ftpBase + "/" + ExamsFolder));
    m_service = std::make_unique<WebServiceStandIn>();
    if (!m_service->problem().isEmpty())
        QFAIL(qPrintable(m_service->problem()));
}

// Runs before every data row as well as every plain test. The settings are installed before the
// module and the manager are built, and the card comes last because it takes the account's ID and
// works with the globals set above it.
void TestParticipants::init()
{
    setLanguageIndex(0);
    m_db->installSettings();
    TestDatabase::installFtpSettings(m_ftp, m_ftpBase);

    m_module = std::make_unique<DataModule>();
    dataModule = m_module.get();
    m_manager = std::make_unique<UploadExamManager>();
    uploadExamManager = m_manager.get();
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_promptsGuard = std::make_unique<PromptsGuard>(*m_prompts);
    m_service->resetBehaviour();
    // The surfaces have no parent widget that would free them; cleanup deletes whatever these
    // globals point to by then.
    mainSurface = new DrawingSurface;
    headerSurface = new DrawingSurface;
    footerSurface = new DrawingSurface;
    copyBitmap = std::make_unique<QImage>();
    moveBitmap = std::make_unique<QImage>();
    // The 100 is the balance the end-to-end test counts from: two finishers with three questions
    // each cost 6, which leaves 94.
    m_account = m_db->addClient(TestDatabase::uniqueName(QStringLiteral("pt")), 100);
    m_card = std::make_unique<ExamManagerCard>(m_account);
    m_card->resize(1000, 700);
    m_card->show();
    m_card->refresh();
}

// Takes down in the reverse order of use: the card goes first, since its panel shows the module's
// query. The surfaces are deleted through the globals because a report replaces the ones init
// made; deleting a null pointer does nothing.
void TestParticipants::cleanup()
{
    m_card.reset();
    delete mainSurface;
    delete headerSurface;
    delete footerSurface;
    copyBitmap.reset();
    moveBitmap.reset();
    m_promptsGuard.reset();
    m_prompts.reset();
    // Each global is cleared before its owner frees the object, so it never points to a freed
    // manager or module.
    uploadExamManager = nullptr;
    m_manager.reset();
    dataModule = nullptr;
    m_module.reset();
    TestDatabase::removeSettings();
}

void TestParticipants::cleanupTestCase()
{
    m_service.reset();
}

// Makes only the database row and returns its ID. No package with questions is uploaded, so tests
// that need real questions publish a project through the card instead. The unique name keeps exams
// of one account apart.
qint64 TestParticipants::insertActiveExam()
{
    return m_db->exec(QStringLiteral("insert into TQ_Exams(CID, ExKey, Exam, Duration, Active) "
                                     "values(:c, 'pass1234', :e, 600, 'Y')"),
                      {{":c", m_account}, {":e", TestDatabase::uniqueName("exam")}});
}

QList<qint64> TestParticipants::participate(qint64 examId, const QList<Participant>& participants,
                                            const QJsonValue& answers)
{
    QList<qint64> ids;
    for (const Participant& participant : participants) {
        const QJsonArray made = m_service->addParticipations(
            {{"exam_id", examId},
             {"state", participant.state},
             {"participants",
              QJsonArray{QJsonObject{{"initials", participant.initials}, {"answers", answers}}}}});
        // QJsonValue carries numbers as double, which holds whole numbers exactly up to 2^53, far
        // beyond these IDs.
        ids << (made.isEmpty() ? 0 : qint64(made[0].toObject()["id"].toDouble()));
    }
    return ids;
}

qint64 TestParticipants::participateFromGroup(qint64 examId, const QString& state)
{
    const qint64 group = m_db->exec("insert into TQ_Groups(CID, `Group`) values(:c, 'Class 9')",
                                    {{":c", m_account}});
    const qint64 student =
        m_db->exec("insert into TQ_Students(GID, Initials, `Identity`) values(:g, 'Grouped', :i)",
                   {{":g", group}, {":i", TestDatabase::uniqueName("G").left(10)}});
    return m_db->exec("insert into TQ_Examiners(CID, EID, SID, State) values(:c, :e, :s, :t)",
                      {{":c", m_account}, {":e", examId}, {":s", student}, {":t", state}});
}

// The refresh has to come first: an exam inserted by SQL has no node to find until the tree is
// read again. Making its node current is what brings its participants into the panel.
// Participations made after this call need another refresh.
void TestParticipants::showExam(qint64 examId)
{
    m_card->refresh();
    m_card->uploadExamsTree->setCurrentIndex(m_card->uploadExamsModel->findUploadExamNode(examId));
}

// Finds each ID in the data set and selects the same row number in the grid's model, as both keep
// the same row order. An ID that is not loaded selects nothing and raises no error, so showExam
// must have run before.
void TestParticipants::selectIds(const QList<qint64>& ids)
{
    const DataSetModel& rows = *m_module->examinersQuery;
    QItemSelectionModel& selection = *m_card->panelExaminers->examinersGrid->selectionModel();
    selection.clearSelection();
    for (qint64 id : ids)
        for (int row = 0; row < rows.rowCount(); ++row)
            if (rows.value(row, "ID").toLongLong() == id)
                selection.select(m_card->panelExaminers->examinersModel->index(row, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Asks the database and not the grid, so it tells what was stored; shownStates tells what the user
// sees.
QString TestParticipants::stateOf(qint64 participation)
{
    return m_db->scalar("select State from TQ_Examiners where ID = :i", {{":i", participation}})
        .toString();
}

QStringList TestParticipants::shownStates() const
{
    QStringList states;
    const DataGridModel& model = *m_card->panelExaminers->examinersModel;
    // The grid model keeps every field of the query as a column, the hidden ones included, so the
    // field's index is also the column's.
    const int column = m_module->examinersQuery->fieldIndex(QStringLiteral("State"));
    for (int row = 0; row < model.rowCount(); ++row)
        states << model.index(row, column).data().toString();
    return states;
}

// The statement must name its one parameter :i, whatever kind of ID it stands for.
int TestParticipants::count(const QString& sql, qint64 id)
{
    return m_db->scalar(sql, {{":i", id}}).toInt();
}

// Writes a project of one subject with three choice questions and returns the file's path. Each
// key has five places with its letter at its own position, A first, B second and C third, so an
// examinee who answers by the key gets three correct and one who leaves all blank gets none.
QString TestParticipants::writeProject(const QString& name)
{
    ExamProject project(true);
    project.setName(name);
    auto* subject = project.addNew<ExamContainer>();
    subject->setName(QStringLiteral("Maths"));
    int number = 0;
    for (const char* key : {"A    ", " B   ", "  C  "}) {
        auto* question = subject->addNew<Question>();
        question->setName(QString::number(++number));
        question->setQuestionType(QuestionType::Choice);
        question->setAnswerType(AnswerType::Alphabet);
        question->setAnswer(QString::fromLatin1(key));
        question->body()->pages.add(std::make_unique<Page>());
    }
    const QString path = m_files.filePath(name + QStringLiteral(".tqproj"));
    project.saveToFile(path);
    return path;
}

void TestParticipants::stateText_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("applied") << 0 << "a"
                             << "Application to join the exam";
    QTest::newRow("accepted") << 0 << "w"
                              << "Accepted, waiting";
    QTest::newRow("taking") << 0 << "p"
                            << "Taking the exam";
    QTest::newRow("finished") << 0 << "f"
                              << "Has finished taking the exam";
    // F shows the finished text in capitals, and the capitals follow the language: in Azerbaijani
    // and Turkish i becomes İ, and ı becomes I, which a language-neutral conversion would get
    // wrong.
    QTest::newRow("finished, JSON answers") << 0 << "F"
                                            << "HAS FINISHED TAKING THE EXAM";
    QTest::newRow("Azerbaijani capitals") << 1 << "F"
                                          << "İMTAHANI BİTİRİB";
    QTest::newRow("Russian capitals") << 2 << "F"
                                      << "ЭКЗАМЕН ЗАВЕРШЁН";
    QTest::newRow("Turkish finished") << 3 << "f"
                                      << "Sınavı bitirdi";
    QTest::newRow("Turkish capitals") << 3 << "F"
                                      << "SINAVI BİTİRDİ";
    // Only the first letter is looked at, so "fx" counts as f.
    QTest::newRow("first letter decides") << 0 << "fx"
                                          << "Has finished taking the exam";
    // A letter without a text is shown as it is stored, in any language; an empty state stays
    // empty.
    QTest::newRow("unknown kept") << 3 << "x"
                                  << "x";
    QTest::newRow("empty kept") << 0 << ""
                                << "";
}

// The language is left changed at the end; init sets it back to 0 before the next row.
void TestParticipants::stateText()
{
    QFETCH(int, language);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    setLanguageIndex(language);
    QCOMPARE(ParticipantsPanel::stateText(stored), shown);
}

void TestParticipants::gridListsTheExamsParticipations()
{
    const qint64 exam = insertActiveExam();
    showExam(exam);
    // An exam without participations shows no grid at all, rather than an empty one.
    QVERIFY(!m_card->panelExaminers->examinersGrid->isVisible());

    const qint64 other = insertActiveExam();
    // A row of another exam of the same account, which must not turn up in the list below.
    participate(other, {{"Elsewhere", "a"}});
    participate(exam, {{"Ann", "a"}, {"Bob", "F"}});
    participateFromGroup(exam, QStringLiteral("p"));
    // The language changes while the grid already exists, so captions and state texts have to
    // follow it without a new card.
    setLanguageIndex(int(Language::Turkish));
    m_card->setCaptions();
    QTest::mouseClick(m_card->panelExaminers->buttonRefreshExaminers, Qt::LeftButton);
    QTableView& grid = *m_card->panelExaminers->examinersGrid;
    QVERIFY(grid.isVisible());
    QCOMPARE(shownStates(), QStringList({messageText(msg::StateApplied), "SINAVI BİTİRDİ",
                                         messageText(msg::StateTakingExam)}));
    const DataSetModel& rows = *m_module->examinersQuery;
    QCOMPARE(rows.fieldNames(),
             QStringList({"ID", "SID", "CID", "EID", "Group", "Initials", "Identity", "State"}));
    // The eight fields are also the columns: 0 to 3 are IDs and stay hidden, 4 to 7 are group,
    // initials, identity and state.
    for (int column = 0; column < 4; ++column)
        QVERIFY(grid.isColumnHidden(column));
    for (int column = 4; column < 8; ++column)
        QVERIFY(!grid.isColumnHidden(column));
    // The group fits its names, at most its designed 250 pixels; the state
    // takes at least its designed width.
    const int group = grid.columnWidth(4);
    QVERIFY2(group > grid.fontMetrics().horizontalAdvance(QStringLiteral("Class 9")) &&
                 group <= 250,
             qPrintable(QString::number(group)));
    QCOMPARE(grid.columnWidth(5), 400);
    QCOMPARE(grid.columnWidth(6), 120);
    QVERIFY(grid.columnWidth(7) >= 250);
    QCOMPARE(grid.model()->headerData(7, Qt::Horizontal).toString(),
             messageText(msg::ParticipationStatus, Language::Turkish));
    QCOMPARE(rows.value(2, "Group").toString(), QStringLiteral("Class 9"));
    QVERIFY(rows.value(0, "Group").isNull());
}

// A state's text is never cut short, however wide it is drawn.
void TestParticipants::stateColumnShowsItsTextsWhole_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("English") << 0;
    QTest::newRow("Azerbaijani") << 1;
    QTest::newRow("Russian") << 2;
    QTest::newRow("Turkish") << 3;
}

// Whatever state a row takes at the next refresh, its text fits (the
// longest is the finished state in capitals); a group column without names
// takes no more than its caption needs.
void TestParticipants::stateColumnShowsItsTextsWhole()
{
    QFETCH(int, language);
    setLanguageIndex(language);
    // QVERIFY returns from the function on failure, so a scope guard puts the language back on
    // every way out.
    const auto english = qScopeGuard([] { setLanguageIndex(0); });
    const qint64 exam = insertActiveExam();
    participate(exam, {{"Ann", "a"}});
    showExam(exam);
    QTableView& grid = *m_card->panelExaminers->examinersGrid;
    QFont large = grid.font();
    large.setPixelSize(40);
    grid.setFont(large);
    QTest::mouseClick(m_card->panelExaminers->buttonRefreshExaminers, Qt::LeftButton);
    QVERIFY(grid.isVisible());
    // The only row is an application, yet the width is measured against the finished text: the
    // column must be sized for any state and not just for the ones now shown.
    const int text =
        QFontMetrics(large).horizontalAdvance(ParticipantsPanel::stateText(QStringLiteral("F")));
    QVERIFY2(grid.columnWidth(7) > text, qPrintable(QString::number(grid.columnWidth(7))));
    // Ann has no group, so the caption alone sets the need of the group column.
    const int caption = grid.horizontalHeader()->sectionSizeHint(4);
    QVERIFY2(grid.columnWidth(4) <= caption, qPrintable(QString::number(grid.columnWidth(4))));
}

// Ann has applied, Bob is taking the exam, and Cem has applied but is not selected. One question
// covers the whole selection, and afterwards only Ann has moved from a to w: Bob's state bars him
// and Cem was not chosen.
void TestParticipants::acceptChangesOnlyApplications()
{
    const qint64 exam = insertActiveExam();
    const QList<qint64> ids = participate(exam, {{"Ann", "a"}, {"Bob", "p"}, {"Cem", "a"}});
    showExam(exam);
    selectIds({ids[0], ids[1]});
    m_prompts->answers = {Prompts::Answer::Yes};
    QTest::mouseClick(m_card->panelExaminers->buttonAcceptSelectionExaminers, Qt::LeftButton);
    QCOMPARE(m_prompts->questionsAsked, QStringList(messageText(msg::ConfirmAcceptApplications)));
    QCOMPARE(stateOf(ids[0]), QStringLiteral("w"));
    QCOMPARE(stateOf(ids[1]), QStringLiteral("p"));
    QCOMPARE(stateOf(ids[2]), QStringLiteral("a"));
    QCOMPARE(shownStates(),
             QStringList({messageText(msg::StateAccepted), messageText(msg::StateTakingExam),
                          messageText(msg::StateApplied)}));
}

void TestParticipants::acceptWithNothingSelectedChangesNothing()
{
    const qint64 exam = insertActiveExam();
    const QList<qint64> ids = participate(exam, {{"Ann", "a"}});
    showExam(exam);
    // With a Yes waiting, an unchanged state cannot be put down to a refused question.
    m_prompts->answers = {Prompts::Answer::Yes};
    m_card->panelExaminers->acceptSelection();
    QCOMPARE(stateOf(ids[0]), QStringLiteral("a"));
    QVERIFY(m_prompts->messages.isEmpty());
}

// Removes one student without a group and one from a group. Both participations go, but only the
// student without a group is deleted along with it; the grouped one stays in the group. The
// unselected Bob keeps his row and his result file.
void TestParticipants::declineRemovesParticipationsAndResults()
{
    const qint64 exam = insertActiveExam();
    const QList<qint64> ids = participate(exam, {{"Ann", "f"}, {"Bob", "a"}});
    const qint64 grouped = participateFromGroup(exam, QStringLiteral("w"));
    // The student IDs are read now because the participation rows that lead to them are about to
    // be deleted.
    const qint64 loneStudent =
        m_db->scalar("select SID from TQ_Examiners where ID = :i", {{":i", ids[0]}}).toLongLong();
    const qint64 groupStudent =
        m_db->scalar("select SID from TQ_Examiners where ID = :i", {{":i", grouped}}).toLongLong();
    // Makes sure there is a result file to remove, so that its absence later proves something.
    QVERIFY(!m_service->stored(QStringLiteral("%1.result.json").arg(ids[0])).isEmpty());
    showExam(exam);
    selectIds({ids[0], grouped});
    m_prompts->answers = {Prompts::Answer::Yes};
    m_card->panelExaminers->declineSelection();
    QCOMPARE(m_prompts->questionsAsked, QStringList(messageText(msg::ConfirmRemoveFromExam)));
    QVERIFY(m_prompts->messages.isEmpty());

    // Three participations less the two selected leave Bob's.
    QCOMPARE(count("select count(*) from TQ_Examiners where EID = :i", exam), 1);
    QCOMPARE(count("select count(*) from TQ_Students where ID = :i", loneStudent), 0);
    QCOMPARE(count("select count(*) from TQ_Students where ID = :i", groupStudent), 1);
    QVERIFY(m_service->stored(QStringLiteral("%1.result.json").arg(ids[0])).isEmpty());
    QVERIFY(!m_service->stored(QStringLiteral("%1.result.json").arg(ids[1])).isEmpty());
    const QJsonObject request = m_service->requests().last();
    QCOMPARE(request["route"].toString(), QStringLiteral("results"));
    QCOMPARE(request["status"].toInt(), 200);
    QCOMPARE(shownStates(), QStringList(messageText(msg::StateApplied)));
    QVERIFY(m_card->panelExaminers->isEnabled());
}

void TestParticipants::declineRefusedByServiceKeepsRows()
{
    const qint64 exam = insertActiveExam();
    const QList<qint64> ids = participate(exam, {{"Ann", "f"}});
    showExam(exam);
    selectIds(ids);
    m_service->setBehaviour(QStringLiteral("results"),
                            {{"status", 500}, {"message", "results store offline"}});
    m_prompts->answers = {Prompts::Answer::Yes};
    QString shown;
    // declineSelection is called directly so that its exception arrives here; thrown from a click
    // it would have to pass through Qt's event handling, which does not support exceptions.
    try {
        m_card->panelExaminers->declineSelection();
    } catch (const Exception& error) {
        shown = error.message();
    }
    QVERIFY2(shown.startsWith(QStringLiteral("Error : ")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("results store offline")), qPrintable(shown));
    QCOMPARE(count("select count(*) from TQ_Examiners where EID = :i", exam), 1);
    QCOMPARE(shownStates().size(), 1);
    // The failure must also undo the busy state: the panel is enabled again and no wait cursor is
    // left behind.
    QVERIFY(m_card->panelExaminers->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
}

void TestParticipants::declineWithNothingSelectedChangesNothing()
{
    const qint64 exam = insertActiveExam();
    participate(exam, {{"Ann", "f"}});
    showExam(exam);
    const int requests = int(m_service->requests().size());
    m_prompts->answers = {Prompts::Answer::Yes};
    m_card->panelExaminers->declineSelection();
    QCOMPARE(count("select count(*) from TQ_Examiners where EID = :i", exam), 1);
    // Only the health check reached the service.
    QCOMPARE(m_service->requests().size(), requests + 1);
    QVERIFY(m_card->panelExaminers->examinersGrid->isVisible());
    QVERIFY(m_card->panelExaminers->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
}

void TestParticipants::reportNeedsFinishers_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::newRow("nothing selected") << QStringList();
    QTest::newRow("not finished") << QStringList({"a", "w", "p"});
}

void TestParticipants::reportNeedsFinishers()
{
    QFETCH(QStringList, selected);
    const qint64 exam = insertActiveExam();
    // Made in the order a, w, p, f. The test takes as many IDs from the front as the row lists
    // letters, so three letters select A, W and P, an empty list selects nothing, and the finisher
    // F is never selected.
    const QList<qint64> ids = participate(exam, {{"A", "a"}, {"W", "w"}, {"P", "p"}, {"F", "f"}});
    showExam(exam);
    selectIds(ids.mid(0, selected.size()));
    QTest::mouseClick(m_card->panelExaminers->buttonReport, Qt::LeftButton);
    QCOMPARE(m_prompts->messages, QStringList(messageText(msg::NoFinishers)));
    QVERIFY(!reportWindow);
}

void TestParticipants::ticketsOpenForTheFocusedExam()
{
    const qint64 exam =
        m_db->exec("insert into TQ_Exams(CID, Exam) values(:c, 'Geometry')", {{":c", m_account}});
    showExam(exam);
    QString title;
    // Has to be set up before the action is triggered, since the window is answered while
    // trigger() is still running; the title is already compared right after it.
    whenDialogShows<QDialog>(this, [&title](QDialog& window) {
        title = window.windowTitle();
        window.reject();
    });
    m_card->actionTickets->trigger();
    QCOMPARE(title, messageText(msg::TicketsTitle, {"Geometry"}));
}

// Publishes a project through the card, lets examinees finish it, and opens the report with the
// panel's button. It checks the marks, the charge to the account's balance and the state of the
// drawing surfaces afterwards.
void TestParticipants::publishedExamReportedEndToEnd()
{
    const QString name = TestDatabase::uniqueName(QStringLiteral("Final"));
    // The project file and the exam's password are queued beforehand, as the action asks for both
    // while it runs.
    m_prompts->fileNames << writeProject(name);
    m_prompts->inputs << QStringLiteral("pass1234");
    m_card->actionAddExamToUpload->trigger();
    QVERIFY2(m_prompts->messages.isEmpty(), qPrintable(m_prompts->messages.join('\n')));
    // The account is new for this test, so its only exam is the one just published.
    const qint64 exam =
        m_db->scalar("select ID from TQ_Exams where CID = :i", {{":i", m_account}}).toLongLong();
    QVERIFY(exam != 0);
    m_db->exec("update TQ_Exams set Active = 'Y', Duration = 600 where ID = :i", {{":i", exam}});

    // The stand-in reads the questions from the package it was given.
    const QList<qint64> right = participate(exam, {{"Ann", "f"}}, QStringLiteral("key"));
    // The demo names the exam instead of giving its ID.
    const QJsonArray blank = m_service->addParticipations(
        {{"exam", name},
         {"state", "F"},
         {"participants", QJsonArray{QJsonObject{{"initials", "Bob"}, {"answers", "blank"}}}}});
    // Cem is still taking the exam. selectAll includes him, yet the report must hold only the two
    // finishers.
    participate(exam, {{"Cem", "p"}});
    QVERIFY(!right.contains(0) && blank.size() == 1);
    showExam(exam);
    m_card->panelExaminers->examinersGrid->selectAll();

    // A QPointer turns null when its object is destroyed, which is how the end of the test sees
    // that the old surfaces are gone.
    const QPointer<DrawingSurface> oldMain = mainSurface.data();
    const QPointer<DrawingSurface> oldHeader = headerSurface.data();
    // Stays -1 if the report window never shows, so the comparison with 2 fails in that case too.
    int delivered = -1;
    QStringList correct;
    whenDialogShows<ReportWindow>(this, [&](ReportWindow& report) {
        QTRY_VERIFY2(report.clientDataSet() && report.clientDataSet()->size() == 2,
                     qPrintable(m_prompts->messages.join('\n')));
        const ResultTable& table = *report.clientDataSet();
        delivered = table.size();
        for (int row = 0; row < table.size(); ++row)
            correct << table.value(row, QStringLiteral("Initials")).toString() + ":" +
                           table.value(row, QStringLiteral("Correct")).toString();
        report.reject();
    });
    m_prompts->answers = {Prompts::Answer::Yes};
    QTest::mouseClick(m_card->panelExaminers->buttonReport, Qt::LeftButton);
    QVERIFY2(m_prompts->messages.isEmpty(), qPrintable(m_prompts->messages.join('\n')));
    QCOMPARE(delivered, 2);
    // Sorted so that the test does not depend on the order in which results arrive. Ann answered
    // by the key and has 3 correct; Bob left everything blank and has 0.
    correct.sort();
    QCOMPARE(correct, QStringList({"Ann:3", "Bob:0"}));
    // Three questions for each of the two finishers.
    QCOMPARE(
        m_db->scalar("select Balance from TQ_Clients where ID = :i", {{":i", m_account}}).toInt(),
        94);

    // The surfaces the report borrowed are new ones, and they work.
    QVERIFY(!oldMain && !oldHeader);
    QVERIFY(mainSurface && headerSurface && footerSurface && copyBitmap && moveBitmap);
    // Without a parent the surface is not tied to the closed report window and does not go with
    // it.
    QVERIFY(!mainSurface->parentWidget());
    mainSurface->resize(200, 100);
    QVERIFY(!mainSurface->grab().isNull());
    QVERIFY(m_card->panelExaminers->examinersGrid->isVisible());
    QVERIFY(!reportWindow);
}

QTEST_MAIN(TestParticipants)
#include "tst_participants.moc"
