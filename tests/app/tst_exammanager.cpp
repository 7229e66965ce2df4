// The exam manager card against MariaDB, the FTP fixture and the web-service
// stand-in, driven offscreen with scripted prompts. Every scenario looks at
// the three places an uploaded exam lives in: its row of TQ_Exams, its file in
// the FTP store and the package the web service keeps.

#include "DataModule.h"
#include "ExamTree.h"
#include "MessageTable.h"
#include "PageContent.h"
#include "ProgressWindow.h"
#include "Prompts.h"
#include "ServiceEnv.h"
#include "SettingsFile.h"
#include "ShownText.h"
#include "TestDatabase.h"
#include "UploadExamManager.h"
#include "WebServiceStandIn.h"
#include "manager/DurationEdit.h"
#include "manager/ExamManagerCard.h"
#include "manager/UploadExamsModel.h"
#include "widgets/ToggleSwitch.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <optional>

namespace {

// ftpPath, accountFtpFiles and the marker written in initTestCase all build on this name, so it
// has to match the folder the program uploads into.
const QString ExamsFolder = QStringLiteral("TQ_EXAMS");
const QString BasePath = QStringLiteral("exammanager");
// A base path whose exam folder refuses every upload.
const QString RefusingBasePath = QStringLiteral("exammanager-refusing");

// What writeProject leaves out of the project. Ready has one subject with one complete question.
// EmptyQuestion and EmptyAnswer keep that complete question and add a faulty second one, so the
// check has to walk past a good question, and the expected messages name question "2" at position
// 2.
enum class ProjectKind
{
    Ready,
    Empty,
    EmptySubject,
    EmptyQuestion,
    EmptyAnswer
};

// One row of TQ_Exams as the test reads it.
struct ExamRow
{
    qint64 id = 0;
    // The eight-character exam password, which the tree shows in braces after the exam's name.
    QString exKey;
    // 'Y' or 'N' as the column holds it. The flags stay text here, so a comparison also catches
    // any other letter.
    QString active;
    // In seconds, while the card shows hours and minutes: 600 here is 00:10 there.
    qint32 duration = 0;
    QString autoResult;
    QString isFree;
};

// A choice question with the answer key (none when empty) and, when asked,
// one page.
Question* addQuestion(ExamContainer& subject, const QString& name, bool withPage,
                      const QString& key)
{
    // The subject creates the question itself and hands back a plain pointer, so nothing here
    // deletes it.
    auto* question = subject.addNew<Question>();
    question->setName(name);
    question->setQuestionType(QuestionType::Choice);
    question->setAnswerType(AnswerType::Alphabet);
    // With an empty key setAnswer is not called at all, which is the state the EmptyAnswer kind
    // needs.
    if (!key.isEmpty())
        question->setAnswer(key);
    // The page is handed over as a unique_ptr, so the list owns it from here on.
    if (withPage)
        question->body()->pages.add(std::make_unique<Page>());
    return question;
}

} // namespace

// QTest carries the values of a data column in a QVariant, so each enum used as a column has to be
// a known metatype. The macro must stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(ProjectKind)
Q_DECLARE_METATYPE(Prompts::Answer)
Q_DECLARE_METATYPE(Prompts::MessageKind)

class TestExamManager : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls the private slots by name and in the order of declaration: this one once before
    // the others, init and cleanup around every test and every data row. A slot ending in _data is
    // no test but supplies the rows of the test it is named after.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void emptyAccountShowsTwoRoots();
    void captionsFollowTheLanguage();
    void publishStoresAllThreePlaces();
    void projectNotReady_data();
    void projectNotReady();
    void duplicateName_data();
    void duplicateName();
    void passwordMustHaveEightCharacters();
    void cancelEndsPublishing_data();
    void cancelEndsPublishing();
    void changedOpenProject_data();
    void changedOpenProject();
    void refusedFtpStoreStopsPublishing();
    void refusedWebUploadKeepsRowAndFile();
    void replace_data();
    void replace();
    void replaceRefusedWithParticipants();
    void replaceTellsRefusedServiceSteps_data();
    void replaceTellsRefusedServiceSteps();
    void replaceStopsWhenUploadFails();
    void remove_data();
    void remove();
    void removeRefusedByService();
    void activate_data();
    void activate();
    void activationRefusedByService();
    void deactivate_data();
    void deactivate();
    void durationIsWrittenWhenEditingEnds();
    void durationWriteFailureShowsStoredValue();
    void typedDurations_data();
    void typedDurations();
    void activationTakesTheTypedDuration();
    void switchesChangeOnlyMemory();
    void elidedExamNamesHaveTheirTextAsToolTip();
    void switchesTakeTheKeyboardAndReadOnlyFieldsLookIt();
    void nothingReentersDuringTransfers_data();
    void nothingReentersDuringTransfers();

private:
    // Rewrites the FTP settings only. A test may call it halfway through to make the next upload
    // fail, because init sets the ordinary path again before the next test.
    void useBasePath(const QString& basePath);
    QString writeProject(const QString& name, ProjectKind kind = ProjectKind::Ready,
                         const QString& subject = QStringLiteral("Maths"));
    // Publishes a ready project through the card; the new row's ID.
    qint64 publish(const QString& name, const QString& password = QStringLiteral("pass1234"));
    // Writes the database row alone: the exam has neither a file in the FTP store nor a package in
    // the service. Tests that need all three use publish.
    qint64 insertExam(const QString& name, const QString& active, qint32 duration = 0);
    std::optional<ExamRow> row(qint64 id);
    std::optional<ExamRow> rowNamed(const QString& name);
    // The path is only computed; the file need not exist.
    QString ftpPath(qint64 id, const QString& basePath = BasePath) const;
    QByteArray ftpFile(qint64 id) const;
    QStringList accountFtpFiles(const QString& basePath = BasePath) const;
    // The main_id inside the stored package, or 0 when the service has none for this exam. A row
    // ID is never 0 here, so comparing with the exam's own ID also proves that the package exists.
    qint64 packageMainId(qint64 id) const;
    int requestCount(const QString& route) const;
    // Texts of the tree, roots and exams in display order.
    QStringList treeTexts() const;
    // Selects the exam's node as a click would. A QVERIFY in a helper returns only from the
    // helper: the test is marked as failed, but its next lines still run.
    void focus(qint64 id);
    // Clicks into the not active exam's duration and types text; Enter ends
    // the editing when confirmed.
    void typeDuration(const QString& text, bool confirmed = true);
    static QByteArray fileBytes(const QString& path);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<WebServiceStandIn> m_service;
    QHash<QString, QString> m_ftp;
    // Holds the project files written by all tests. QTemporaryDir deletes the folder when the test
    // object goes.
    QTemporaryDir m_files;

    // A fresh client for every test and data row. Row lookups by name and FTP listings are limited
    // to it, so tests do not see each other's exams although they share one database and one
    // store.
    qint64 m_account = 0;
    std::unique_ptr<DataModule> m_module;
    std::unique_ptr<UploadExamManager> m_manager;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    // Built on a reference to the object in m_prompts, so it has to be released before that
    // object; cleanup resets the two in this order.
    std::unique_ptr<PromptsGuard> m_promptsGuard;
    std::unique_ptr<ExamManagerCard> m_card;
};

void TestExamManager::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    if (!m_db->problem().isEmpty())
        QFAIL(qPrintable(m_db->problem()));
    m_ftp = readServiceEnv(QStringLiteral("ftp"));
    if (m_ftp.isEmpty())
        QFAIL("The FTP fixture did not run");
    m_service = std::make_unique<WebServiceStandIn>();
    if (!m_service->problem().isEmpty())
        QFAIL(qPrintable(m_service->problem()));
    const QString root = m_ftp.value(QStringLiteral("FTP_ROOT"));
    // The exam folder below the ordinary path is not made here, while the refusing path gets its
    // own at once because the marker has to lie in it.
    QDir(root).mkpath(BasePath);
    QDir(root).mkpath(RefusingBasePath + QLatin1Char('/') + ExamsFolder);
    // The marker file is what sets this folder apart from the ordinary one. Its leading dot keeps
    // it out of the way, and accountFtpFiles does not count it either, since its name does not
    // begin with an account number.
    QFile marker(root + QLatin1Char('/') + RefusingBasePath + QLatin1Char('/') + ExamsFolder +
                 QStringLiteral("/.refuse-stor"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
}

// The order matters: first the settings, then the objects that may read them, then the scripted
// prompts, and the card last, because it works with all of these.
void TestExamManager::init()
{
    m_db->installSettings();
    useBasePath(BasePath);
    m_module = std::make_unique<DataModule>();
    // The global pointer does not own the object; m_module does. cleanup therefore clears the
    // global before it frees the module, so nothing can reach a dead one through it. The same
    // holds for uploadExamManager below.
    dataModule = m_module.get();
    m_manager = std::make_unique<UploadExamManager>();
    uploadExamManager = m_manager.get();
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_promptsGuard = std::make_unique<PromptsGuard>(*m_prompts);
    m_service->resetBehaviour();
    m_account = m_db->addClient(TestDatabase::uniqueName(QStringLiteral("em")));
    m_card = std::make_unique<ExamManagerCard>(m_account);
    m_card->resize(900, 600);
    // The card is really shown, since the duration tests need an active window that takes key
    // presses.
    m_card->show();
    // Loads the new account's exams, of which there are none yet: the tree starts with its two
    // roots only.
    m_card->refresh();
}

void TestExamManager::cleanup()
{
    // Whatever happened, the cursor is the default one and no progress
    // window is left behind.
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!formWait);
    // The card goes first, while the prompts, the manager and the data module it uses still exist.
    m_card.reset();
    m_promptsGuard.reset();
    m_prompts.reset();
    // Tests with an open project allocate it into this global and leave the deleting to this line.
    // In the other tests the pointer is null, which delete accepts.
    delete currentProject;
    currentProject = nullptr;
    uploadExamManager = nullptr;
    m_manager.reset();
    dataModule = nullptr;
    m_module.reset();
    TestDatabase::removeSettings();
}

void TestExamManager::cleanupTestCase()
{
    m_service.reset();
}

// The FTP login data always comes from the fixture; the base path is the one thing a test varies.
void TestExamManager::useBasePath(const QString& basePath)
{
    TestDatabase::installFtpSettings(m_ftp, basePath);
}

// Builds the project in memory, saves it and returns the path, which the tests then feed to the
// scripted file dialog. The project object itself ends with this function, so the program under
// test sees nothing but the file.
QString TestExamManager::writeProject(const QString& name, ProjectKind kind,
                                      const QString& subjectName)
{
    ExamProject project(true);
    project.setName(name);
    if (kind != ProjectKind::Empty) {
        auto* subject = project.addNew<ExamContainer>();
        subject->setName(subjectName);
        // Runs for Ready, EmptyQuestion and EmptyAnswer, giving them all a complete question "1".
        // Only EmptySubject keeps a subject with no question at all.
        if (kind != ProjectKind::EmptySubject)
            addQuestion(*subject, QStringLiteral("1"), true, QStringLiteral("A    "));
        if (kind == ProjectKind::EmptyQuestion)
            addQuestion(*subject, QStringLiteral("2"), false, QStringLiteral(" B   "));
        if (kind == ProjectKind::EmptyAnswer)
            addQuestion(*subject, QStringLiteral("2"), true, QString());
    }
    // The file name does not depend on the exam's name. The replace tests write two projects with
    // the same exam name, and with equal paths the second would overwrite the first.
    const QString path =
        m_files.filePath(TestDatabase::uniqueName(QStringLiteral("p")) + QStringLiteral(".tqproj"));
    project.saveToFile(path);
    return path;
}

// Scripts the file dialog and the password box, triggers the action and looks up what came of it.
// A failure does not end the test: it prints a warning and may give 0, so callers that depend on
// the exam check the ID.
qint64 TestExamManager::publish(const QString& name, const QString& password)
{
    m_prompts->fileNames << writeProject(name);
    m_prompts->inputs << password;
    m_card->actionAddExamToUpload->trigger();
    // The row is found by name because the action returns nothing. It is written before the
    // transfers, so a row alone does not prove that the file and the package arrived; the messages
    // tell about those.
    const auto row = rowNamed(name);
    if (!row || !m_prompts->messages.isEmpty())
        qWarning() << "publishing failed:" << m_prompts->messages;
    // Lets the test that follows compare the messages with exactly what its own action caused.
    m_prompts->clearMessages();
    return row ? row->id : 0;
}

// The password is fixed to key45678, which is why the tree texts of these exams end in { key45678
// }. AutoResult and IsFree start as 'N'.
qint64 TestExamManager::insertExam(const QString& name, const QString& active, qint32 duration)
{
    const qint64 id = m_db->exec(
        QStringLiteral("insert into TQ_Exams(CID, ExKey, Exam, Duration, AutoResult, Active, "
                       "IsFree) values (:cid, 'key45678', :name, :duration, 'N', :active, 'N')"),
        {{QStringLiteral(":cid"), m_account},
         {QStringLiteral(":name"), name},
         {QStringLiteral(":duration"), duration},
         {QStringLiteral(":active"), active}});
    // The row was written behind the card's back. Without the refresh the model has no node for it
    // and focus would fail.
    m_card->refresh();
    return id;
}

std::optional<ExamRow> TestExamManager::row(qint64 id)
{
    // Reads over the test's own admin connection, so the result is what the database holds and not
    // what the card keeps in memory. Several tests rely on that difference.
    QSqlQuery query(m_db->admin());
    query.prepare(QStringLiteral("select ID, ExKey, Active, Duration, AutoResult, IsFree "
                                 "from TQ_Exams where ID = :id"));
    query.bindValue(QStringLiteral(":id"), id);
    // A failed query and a missing row both give nullopt, so a test that expects no row cannot
    // tell the two apart.
    if (!query.exec() || !query.next())
        return std::nullopt;
    // The values fill the struct by position: the column order in the select must stay the same as
    // the order of the fields in ExamRow.
    return ExamRow{query.value(0).toLongLong(), query.value(1).toString(),
                   query.value(2).toString(),   query.value(3).toInt(),
                   query.value(4).toString(),   query.value(5).toString()};
}

std::optional<ExamRow> TestExamManager::rowNamed(const QString& name)
{
    // BINARY makes the comparison exact to the letter case. With a collation that ignores case, a
    // search for "Geometry" could find the row "geometry", and duplicateName would then look at
    // the wrong exam.
    const QVariant id = m_db->scalar(
        QStringLiteral("select ID from TQ_Exams where CID = :cid and BINARY Exam = :name"),
        {{QStringLiteral(":cid"), m_account}, {QStringLiteral(":name"), name}});
    // An invalid variant means that no row was found.
    return id.isValid() ? row(id.toLongLong()) : std::nullopt;
}

// For account 12 and exam 34 under the ordinary base path this gives
// FTP_ROOT/exammanager/TQ_EXAMS/12_34. The first arg call fills the three text places together,
// and each later one takes the lowest number still left, so the account must come before the exam.
QString TestExamManager::ftpPath(qint64 id, const QString& basePath) const
{
    return QStringLiteral("%1/%2/%3/%4_%5")
        .arg(m_ftp.value(QStringLiteral("FTP_ROOT")), basePath, ExamsFolder)
        .arg(m_account)
        .arg(id);
}

// Looks below the ordinary base path only. Tests that upload to the refusing path list that folder
// with accountFtpFiles instead.
QByteArray TestExamManager::ftpFile(qint64 id) const
{
    return fileBytes(ftpPath(id));
}

QStringList TestExamManager::accountFtpFiles(const QString& basePath) const
{
    const QDir folder(m_ftp.value(QStringLiteral("FTP_ROOT")) + QLatin1Char('/') + basePath +
                      QLatin1Char('/') + ExamsFolder);
    // The underscore in the pattern ends the account number: "12_*" matches 12_34 but not 123_4.
    // Hidden files are listed as well, so a left-over file would not be missed for that reason. A
    // folder that does not exist gives an empty list.
    return folder.entryList({QStringLiteral("%1_*").arg(m_account)}, QDir::Files | QDir::Hidden);
}

qint64 TestExamManager::packageMainId(qint64 id) const
{
    const QByteArray json = m_service->stored(QStringLiteral("%1.exam.json").arg(id));
    // A package without a main_id also ends as 0, because toInteger falls back to 0 for a missing
    // value.
    return json.isEmpty() ? 0
                          : QJsonDocument::fromJson(json)
                                .object()
                                .value(QStringLiteral("main_id"))
                                .toInteger();
}

int TestExamManager::requestCount(const QString& route) const
{
    int count = 0;
    for (const QJsonObject& request : m_service->requests())
        if (request.value(QStringLiteral("route")).toString() == route)
            ++count;
    return count;
}

// Exams get two leading blanks, which tells them from the roots. With one resting exam the list is
// the active root, the other root and then the exam, so last() is the newest not active exam in
// tests that have just one.
QStringList TestExamManager::treeTexts() const
{
    const QAbstractItemModel& model = *m_card->uploadExamsTree->model();
    QStringList texts;
    for (int root = 0; root < model.rowCount(); ++root) {
        const QModelIndex rootIndex = model.index(root, 0);
        texts << rootIndex.data().toString();
        for (int row = 0; row < model.rowCount(rootIndex); ++row)
            texts << QStringLiteral("  ") + model.index(row, 0, rootIndex).data().toString();
    }
    return texts;
}

void TestExamManager::focus(qint64 id)
{
    const QModelIndex node = m_card->uploadExamsModel->findUploadExamNode(id);
    QVERIFY(node.isValid());
    m_card->uploadExamsTree->setCurrentIndex(node);
}

// A file that is missing or cannot be opened gives the same empty array as an empty file.
QByteArray TestExamManager::fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// --- the tree -------------------------------------------------------------------

void TestExamManager::emptyAccountShowsTwoRoots()
{
    QCOMPARE(treeTexts(),
             (QStringList{messageText(msg::ActiveExams), messageText(msg::NonActiveExams)}));
    // The second root is selected although it has no exams: a root alone must not bring up an
    // editing card.
    m_card->uploadExamsTree->setCurrentIndex(m_card->uploadExamsModel->index(1, 0));
    QVERIFY(m_card->cardPanelExamManager->isHidden());

    // An exam row carries the image of its kind; a root has none.
    const qint64 active = insertExam(QStringLiteral("Live"), QStringLiteral("Y"), 600);
    const qint64 resting = insertExam(QStringLiteral("Resting"), QStringLiteral("N"));
    QCOMPARE(treeTexts(),
             (QStringList{messageText(msg::ActiveExams), "  Live { key45678 }",
                          messageText(msg::NonActiveExams), "  Resting { key45678 }"}));
    // QIcon has no comparison operator. Copies of one icon share its cache key, so equal keys show
    // that the model hands out the very image from its list.
    auto image = [this](qint64 id) {
        return m_card->uploadExamsModel->findUploadExamNode(id)
            .data(Qt::DecorationRole)
            .value<QIcon>()
            .cacheKey();
    };
    // Image 1 belongs to active exams and image 0 to the others.
    QCOMPARE(image(active), UploadExamsModel::images().at(1).cacheKey());
    QCOMPARE(image(resting), UploadExamsModel::images().at(0).cacheKey());
    QVERIFY(m_card->uploadExamsModel->index(0, 0).data(Qt::DecorationRole).isNull());

    focus(active);
    QVERIFY(!m_card->cardPanelExamManager->isHidden());
    QCOMPARE(m_card->cardPanelExamManager->currentWidget(), m_card->cardActiveExams);
    // 600 seconds are ten minutes, shown as hours and minutes.
    QCOMPARE(m_card->timeEditDurationOfActiveExam->text(), QStringLiteral("00:10"));
    // Going from an exam back to a root has to hide the card again, not leave the last exam's data
    // standing.
    m_card->uploadExamsTree->setCurrentIndex(m_card->uploadExamsModel->index(0, 0));
    QVERIFY(m_card->cardPanelExamManager->isHidden());
}

void TestExamManager::captionsFollowTheLanguage()
{
    setLanguageIndex(int(Language::Russian));
    // The captions do not change with the language index alone; setCaptions has to be called. The
    // last comparison shows that it also renames the roots in the tree.
    m_card->setCaptions();
    auto russian = [](int row) { return messageText(row, Language::Russian); };
    QCOMPARE(m_card->buttonActivateExam->text(), russian(msg::ActivateExam));
    QCOMPARE(m_card->buttonDoNonActive->text(), russian(msg::Deactivate));
    QCOMPARE(m_card->toggleSwitchAutoResult->captionOn(), russian(msg::ShowResultAfterExam));
    QCOMPARE(m_card->toggleSwitchAutoResult->captionOff(), russian(msg::HideResultAfterExam));
    QCOMPARE(m_card->toggleSwitchIsFree->captionOn(), russian(msg::FreeExam));
    QCOMPARE(m_card->toggleSwitchIsFree->captionOff(), russian(msg::PaidExam));
    QCOMPARE(treeTexts(), (QStringList{russian(msg::ActiveExams), russian(msg::NonActiveExams)}));
    // The language index is global, and the other tests expect the English texts, so it is set
    // back.
    setLanguageIndex(int(Language::English));
}

// --- publishing -----------------------------------------------------------------

void TestExamManager::publishStoresAllThreePlaces()
{
    const QString path = writeProject(QStringLiteral("Algebra"));
    m_prompts->fileNames << path;
    // Any eight characters, blanks included, exactly as typed.
    m_prompts->inputs << QStringLiteral(" ab cd e");
    m_card->actionAddExamToUpload->trigger();

    QCOMPARE(m_prompts->messages, QStringList());
    QCOMPARE(m_prompts->inputsAsked,
             QStringList{messageText(msg::ExamPassword) + QStringLiteral(": ") +
                         messageText(msg::EnterExamPassword)});
    const auto row = rowNamed(QStringLiteral("Algebra"));
    QVERIFY(row);
    QCOMPARE(row->exKey, QStringLiteral(" ab cd e"));
    QCOMPARE(row->active, QStringLiteral("N"));
    QCOMPARE(row->duration, 0);
    QCOMPARE(row->autoResult, QStringLiteral("N"));
    // The store gets the project file byte for byte, while the service gets a package made from
    // it.
    QCOMPARE(ftpFile(row->id), fileBytes(path));
    // The package carries the ID of the new row, which can only be known once the row is written.
    QCOMPARE(packageMainId(row->id), row->id);
    QVERIFY(!m_service->stored(QStringLiteral("%1.zip").arg(row->id)).isEmpty());
    // The tree writes the name and then the password between "{ " and " }". This password begins
    // with a blank itself, hence the two blanks after the brace.
    QCOMPARE(treeTexts(),
             (QStringList{messageText(msg::ActiveExams), messageText(msg::NonActiveExams),
                          QStringLiteral("  Algebra {  ab cd e }")}));
}

void TestExamManager::projectNotReady_data()
{
    QTest::addColumn<ProjectKind>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("no subject") << ProjectKind::Empty << messageText(msg::ProjectNotReady);
    QTest::newRow("subject without questions")
        << ProjectKind::EmptySubject << messageText(msg::SubjectContentEmpty, {"Maths", 1});
    // The arguments are the subject's name and position and the question's name and position, with
    // positions counted from 1.
    QTest::newRow("question without pages")
        << ProjectKind::EmptyQuestion
        << messageText(msg::QuestionContentEmpty, {"Maths", 1, "2", 2});
    QTest::newRow("question without answer")
        << ProjectKind::EmptyAnswer << messageText(msg::QuestionAnswerEmpty, {"Maths", 1, "2", 2});
}

void TestExamManager::projectNotReady()
{
    QFETCH(ProjectKind, kind);
    QFETCH(QString, message);
    const int uploads = requestCount(QStringLiteral("upload"));
    m_prompts->fileNames << writeProject(QStringLiteral("Unready"), kind);
    // A password is ready in the script but must stay unused: the empty inputsAsked below shows
    // that the project is checked before the user is asked for anything.
    m_prompts->inputs << QStringLiteral("pass1234");
    m_card->actionAddExamToUpload->trigger();

    QCOMPARE(m_prompts->messages, QStringList{message});
    QVERIFY(m_prompts->inputsAsked.isEmpty());
    // The refusal comes before the first of the three places is touched, so there is nothing to
    // undo: no row, no file and no upload request.
    QVERIFY(!rowNamed(QStringLiteral("Unready")));
    QCOMPARE(accountFtpFiles(), QStringList());
    QCOMPARE(requestCount(QStringLiteral("upload")), uploads);
}

void TestExamManager::duplicateName_data()
{
    QTest::addColumn<QString>("published");
    QTest::addColumn<bool>("refused");
    QTest::newRow("same name") << QStringLiteral("Geometry") << true;
    // Names that differ only in letter case count as two exams, so this publishing has to go
    // through.
    QTest::newRow("other letter case") << QStringLiteral("geometry") << false;
}

void TestExamManager::duplicateName()
{
    QFETCH(QString, published);
    QFETCH(bool, refused);
    // The earlier exam exists only as a row, which is enough for the name check.
    const qint64 earlier = insertExam(published, QStringLiteral("N"));
    m_prompts->fileNames << writeProject(QStringLiteral("Geometry"));
    m_prompts->inputs << QStringLiteral("pass1234");
    m_card->actionAddExamToUpload->trigger();

    const auto row = rowNamed(QStringLiteral("Geometry"));
    QVERIFY(row);
    if (refused) {
        QCOMPARE(m_prompts->messages, QStringList{messageText(msg::ReadyExamNameExists)});
        // The row found is still the earlier one, so the refused publishing did not add a second
        // row under the same name.
        QCOMPARE(row->id, earlier);
        QVERIFY(m_prompts->inputsAsked.isEmpty());
        QCOMPARE(accountFtpFiles(), QStringList());
        QCOMPARE(packageMainId(earlier), 0);
        return;
    }
    QCOMPARE(m_prompts->messages, QStringList());
    // The exact lookup found the new row and not the earlier one in small letters.
    QVERIFY(row->id != earlier);
    QCOMPARE(packageMainId(row->id), row->id);
    QVERIFY(!ftpFile(row->id).isEmpty());
}

void TestExamManager::passwordMustHaveEightCharacters()
{
    m_prompts->fileNames << writeProject(QStringLiteral("Physics"));
    // Seven and nine characters fail on either side of the limit, and eight passes. The box is
    // asked again after each failure, so three entries bring two messages.
    m_prompts->inputs << QStringLiteral("1234567") << QStringLiteral("123456789")
                      << QStringLiteral("12345678");
    m_card->actionAddExamToUpload->trigger();

    QCOMPARE(m_prompts->messages, QStringList(2, messageText(msg::ExamPasswordLength)));
    QCOMPARE(m_prompts->inputsAsked.size(), 3);
    const auto row = rowNamed(QStringLiteral("Physics"));
    QVERIFY(row);
    QCOMPARE(row->exKey, QStringLiteral("12345678"));
    QCOMPARE(packageMainId(row->id), row->id);
    // Just one file: the two refused passwords did not start a transfer of their own.
    QCOMPARE(accountFtpFiles().size(), 1);
}

void TestExamManager::cancelEndsPublishing_data()
{
    QTest::addColumn<bool>("chooseFile");
    QTest::addColumn<bool>("changedProjectOpen");
    QTest::addColumn<int>("passwordsBeforeCancel");
    // With no file name queued the scripted file dialog has nothing to choose, which stands for
    // the user closing it.
    QTest::newRow("file dialog") << false << false << 0;
    QTest::newRow("unsaved changes question") << true << true << 0;
    QTest::newRow("password box") << true << false << 0;
    QTest::newRow("password box after a short one") << true << false << 1;
}

void TestExamManager::cancelEndsPublishing()
{
    QFETCH(bool, chooseFile);
    QFETCH(bool, changedProjectOpen);
    QFETCH(int, passwordsBeforeCancel);
    const QString path = writeProject(QStringLiteral("Chemistry"));
    const QByteArray onDisk = fileBytes(path);
    if (chooseFile)
        m_prompts->fileNames << path;
    // The question about unsaved changes comes up only when the chosen file is the project that is
    // open, so the same path is loaded and set as its file name.
    if (changedProjectOpen) {
        currentProject = new ExamProject(true);
        currentProject->loadFromFile(path);
        currentProject->fileName = path;
        currentProject->changed = true;
        m_prompts->answers << Prompts::Answer::Cancel;
    }
    for (int i = 0; i < passwordsBeforeCancel; ++i)
        m_prompts->inputs << QStringLiteral("short");
    // An empty optional is the cancelled password box. It is queued in every row, and the rows
    // that end earlier never get to it.
    m_prompts->inputs << std::nullopt;
    const int uploads = requestCount(QStringLiteral("upload"));
    m_card->actionAddExamToUpload->trigger();

    // The list repeats the message once for each short password and is empty for 0, so cancelling
    // itself shows no message.
    QCOMPARE(m_prompts->messages,
             QStringList(passwordsBeforeCancel, messageText(msg::ExamPasswordLength)));
    QVERIFY(!rowNamed(QStringLiteral("Chemistry")));
    QCOMPARE(accountFtpFiles(), QStringList());
    QCOMPARE(requestCount(QStringLiteral("upload")), uploads);
    // Cancelling must not save the open project either: the file keeps its bytes.
    QCOMPARE(fileBytes(path), onDisk);
}

void TestExamManager::changedOpenProject_data()
{
    QTest::addColumn<Prompts::Answer>("answer");
    QTest::addColumn<bool>("savedFirst");
    QTest::newRow("save, then publish") << Prompts::Answer::Yes << true;
    QTest::newRow("publish the file as it is") << Prompts::Answer::No << false;
}

void TestExamManager::changedOpenProject()
{
    QFETCH(Prompts::Answer, answer);
    QFETCH(bool, savedFirst);
    const QString path = writeProject(QStringLiteral("Biology"));
    const QByteArray onDisk = fileBytes(path);
    currentProject = new ExamProject(true);
    currentProject->loadFromFile(path);
    // The path links the open project with the file chosen below. Without it the two would not be
    // known as the same project and no question would be asked.
    currentProject->fileName = path;
    // An edit not saved yet: a second subject.
    auto* subject = currentProject->addNew<ExamContainer>();
    subject->setName(QStringLiteral("Zoology"));
    addQuestion(*subject, QStringLiteral("1"), true, QStringLiteral("C    "));
    currentProject->changed = true;

    m_prompts->fileNames << path;
    m_prompts->answers << answer;
    m_prompts->inputs << QStringLiteral("pass1234");
    m_card->actionAddExamToUpload->trigger();

    QCOMPARE(m_prompts->questionsAsked, QStringList{messageText(msg::UploadChangedProject)});
    QCOMPARE(m_prompts->messages, QStringList());
    // Answering Yes saves and clears the mark; answering No leaves the project open and still
    // marked as changed.
    QCOMPARE(currentProject->changed, !savedFirst);
    QCOMPARE(fileBytes(path) != onDisk, savedFirst);
    const auto row = rowNamed(QStringLiteral("Biology"));
    QVERIFY(row);
    // The bytes are read again after the action. In the first row this is the newly saved file, in
    // the second the file as it was, and the store must match in both.
    QCOMPARE(ftpFile(row->id), fileBytes(path));
    // The unsaved second subject reaches the service only if it was saved first, which shows that
    // the package is made from the file and not from the project in memory.
    QCOMPARE(m_service->stored(QStringLiteral("%1.exam.json").arg(row->id)).contains("Zoology"),
             savedFirst);
}

void TestExamManager::refusedFtpStoreStopsPublishing()
{
    // Only the settings change here; the card built in init is used on, and it takes the new path
    // for this upload.
    useBasePath(RefusingBasePath);
    const int uploads = requestCount(QStringLiteral("upload"));
    m_prompts->fileNames << writeProject(QStringLiteral("History"));
    m_prompts->inputs << QStringLiteral("pass1234");
    m_card->actionAddExamToUpload->trigger();

    QCOMPARE(m_prompts->messages, QStringList{messageText(msg::FailedOperation)});
    // The row is written before the upload and stays after the refusal, not active, so the user
    // still sees the exam and can replace or remove it.
    const auto row = rowNamed(QStringLiteral("History"));
    QVERIFY(row);
    QCOMPARE(row->active, QStringLiteral("N"));
    QCOMPARE(accountFtpFiles(RefusingBasePath), QStringList());
    // The file goes first and the package second: after a refused file the service is not asked at
    // all.
    QCOMPARE(requestCount(QStringLiteral("upload")), uploads);
    QCOMPARE(packageMainId(row->id), 0);
    QCOMPARE(treeTexts().last(), QStringLiteral("  History { pass1234 }"));
}

void TestExamManager::refusedWebUploadKeepsRowAndFile()
{
    m_service->setBehaviour(QStringLiteral("upload"), {{QStringLiteral("drop"), true}});
    const QString path = writeProject(QStringLiteral("Music"));
    m_prompts->fileNames << path;
    m_prompts->inputs << QStringLiteral("pass1234");
    m_card->actionAddExamToUpload->trigger();

    QCOMPARE(m_prompts->messages.size(), 1);
    const QString shown = m_prompts->messages.first();
    // The message begins with the general text and goes on with details of the failed request, so
    // the test fixes the beginning and one known part instead of the whole text.
    QVERIFY2(shown.startsWith(messageText(msg::WebSyncError, {"\r\n", ""})), qPrintable(shown));
    QVERIFY2(shown.contains(messageText(msg::WebUploadCritical)), qPrintable(shown));
    const auto row = rowNamed(QStringLiteral("Music"));
    QVERIFY(row);
    QCOMPARE(row->active, QStringLiteral("N"));
    // The file was stored before the service refused the package, and it is not taken back.
    QCOMPARE(ftpFile(row->id), fileBytes(path));
    QCOMPARE(packageMainId(row->id), 0);
    QCOMPARE(treeTexts().last(), QStringLiteral("  Music { pass1234 }"));
}

// --- replacing ------------------------------------------------------------------

void TestExamManager::replace_data()
{
    QTest::addColumn<bool>("ftpFileMissing");
    QTest::addColumn<bool>("confirmed");
    // The three rows cover an ordinary replacement, one whose old file has gone from the store,
    // and a user who says no.
    QTest::newRow("replaced") << false << true;
    QTest::newRow("FTP file missing") << true << true;
    QTest::newRow("not confirmed") << false << false;
}

void TestExamManager::replace()
{
    QFETCH(bool, ftpFileMissing);
    QFETCH(bool, confirmed);
    const qint64 id = publish(QStringLiteral("Literature"));
    QVERIFY(id);
    // Writes 15 minutes straight to the database. The refresh after it brings the value into the
    // card, and the new package must contain it later.
    dataModule->updateDuartionOfExam(900, id);
    m_card->refresh();
    const QByteArray oldFile = ftpFile(id);
    if (ftpFileMissing)
        QVERIFY(QFile::remove(ftpPath(id)));
    const auto before = row(id);
    const QStringList tree = treeTexts();
    focus(id);

    // The name stays the same, and only the subject "Poetry" marks the new content. Its presence
    // in the package is how the test tells new from old.
    const QString path =
        writeProject(QStringLiteral("Literature"), ProjectKind::Ready, QStringLiteral("Poetry"));
    m_prompts->answers << (confirmed ? Prompts::Answer::Yes : Prompts::Answer::No);
    m_prompts->fileNames << path;
    const int deletes = requestCount(QStringLiteral("delete"));
    m_card->actionReplaceUploadExam->trigger();

    QCOMPARE(m_prompts->questionsAsked, QStringList{messageText(msg::ConfirmReplaceExam)});
    QCOMPARE(m_prompts->messages, QStringList());
    const auto after = row(id);
    QVERIFY(after);
    // Replacing changes the project only: the row keeps its ID, password and duration, and the
    // tree looks as before.
    QCOMPARE(after->exKey, before->exKey);
    QCOMPARE(after->duration, 900);
    QCOMPARE(treeTexts(), tree);
    const QByteArray package = m_service->stored(QStringLiteral("%1.exam.json").arg(id));
    if (!confirmed) {
        QCOMPARE(m_prompts->fileNames.size(), 1); // no file was asked for
        QCOMPARE(ftpFile(id), ftpFileMissing ? QByteArray() : oldFile);
        QVERIFY(!package.contains("Poetry"));
        QVERIFY(!m_card->cardPanelExamManager->isHidden());
        return;
    }
    QCOMPARE(ftpFile(id), fileBytes(path));
    // The old package is deleted exactly once before the new one takes its place under the same
    // ID.
    QCOMPARE(requestCount(QStringLiteral("delete")), deletes + 1);
    QCOMPARE(packageMainId(id), id);
    QVERIFY(package.contains("Poetry"));
    // The settings in the new package come from the stored row, so the 900 seconds set above must
    // not fall back to 0.
    QVERIFY(package.contains("\"duration\":900"));
    // After a replacement no exam is selected any more, while a declined one leaves the card as it
    // was.
    QVERIFY(m_card->cardPanelExamManager->isHidden());
}

void TestExamManager::replaceRefusedWithParticipants()
{
    const qint64 id = publish(QStringLiteral("Geography"));
    // One examiner row for this exam is enough to make it count as having participants.
    m_db->exec(QStringLiteral("insert into TQ_Examiners(CID, EID, SID, State) "
                              "values (:cid, :eid, 0, 'a')"),
               {{QStringLiteral(":cid"), m_account}, {QStringLiteral(":eid"), id}});
    const QByteArray oldFile = ftpFile(id);
    focus(id);
    m_prompts->answers << Prompts::Answer::Yes;
    m_prompts->fileNames << writeProject(QStringLiteral("Geography"), ProjectKind::Ready,
                                         QStringLiteral("Rivers"));
    m_card->actionReplaceUploadExam->trigger();

    QCOMPARE(m_prompts->messages, QStringList{messageText(msg::ExamHasParticipants)});
    // The check stands before the question and the file dialog, so the scripted answer and the
    // file name are both left over.
    QVERIFY(m_prompts->questionsAsked.isEmpty());
    QCOMPARE(m_prompts->fileNames.size(), 1);
    QCOMPARE(ftpFile(id), oldFile);
    QVERIFY(!m_service->stored(QStringLiteral("%1.exam.json").arg(id)).contains("Rivers"));
}

void TestExamManager::replaceStopsWhenUploadFails()
{
    const qint64 id = publish(QStringLiteral("Economics"));
    const QByteArray package = m_service->stored(QStringLiteral("%1.zip").arg(id));
    // Changed only after publish, which still needed a store that accepts files.
    useBasePath(RefusingBasePath);
    focus(id);
    m_prompts->answers << Prompts::Answer::Yes;
    m_prompts->fileNames << writeProject(QStringLiteral("Economics"), ProjectKind::Ready,
                                         QStringLiteral("Markets"));
    const int requests = m_service->requests().size();
    m_card->actionReplaceUploadExam->trigger();

    QCOMPARE(m_prompts->messages, QStringList{messageText(msg::FailedOperation)});
    // One request more than before: neither the delete nor the upload of a package was sent. The
    // old package is given up only after the new file has reached the store, so the service keeps
    // a usable exam.
    QCOMPARE(m_service->requests().size(), requests + 1); // the health check only
    QCOMPARE(m_service->stored(QStringLiteral("%1.zip").arg(id)), package);
    QVERIFY(row(id));
    QVERIFY(m_card->cardPanelExamManager->isHidden());
}

// --- removing -------------------------------------------------------------------

void TestExamManager::remove_data()
{
    QTest::addColumn<bool>("uploadedToService");
    QTest::addColumn<bool>("inFtpStore");
    QTest::addColumn<bool>("confirmed");
    // The rows walk through exams that are missing in one or two places. Removing has to clear
    // what is there and must not stop at what is not.
    QTest::newRow("removed everywhere") << true << true << true;
    QTest::newRow("unknown to the service (404)") << false << true << true;
    // What a publishing whose FTP upload was refused leaves behind.
    QTest::newRow("project never reached the store") << false << false << true;
    QTest::newRow("not confirmed") << true << true << false;
}

void TestExamManager::remove()
{
    QFETCH(bool, uploadedToService);
    QFETCH(bool, inFtpStore);
    QFETCH(bool, confirmed);
    qint64 id = 0;
    // Publishing fills all three places. Otherwise only the row is made, and the file is added by
    // hand where the row of test data asks for it.
    if (uploadedToService) {
        id = publish(QStringLiteral("Drawing"));
    } else {
        id = insertExam(QStringLiteral("Drawing"), QStringLiteral("N"));
        // The exam folder may not exist yet when nothing has been uploaded before. mkpath creates
        // it with its parents and does nothing when it is there.
        QDir().mkpath(QFileInfo(ftpPath(id)).path());
    }
    if (!uploadedToService && inFtpStore) {
        QFile file(ftpPath(id));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("project");
    }
    focus(id);
    m_prompts->answers << (confirmed ? Prompts::Answer::Yes : Prompts::Answer::No);
    m_card->actionRemoveExamFromUpload->trigger();

    QCOMPARE(m_prompts->questionsAsked, QStringList{messageText(msg::DeleteUploadedExam)});
    QCOMPARE(m_prompts->messages, QStringList());
    const bool zipKept = !m_service->stored(QStringLiteral("%1.zip").arg(id)).isEmpty();
    if (!confirmed) {
        QVERIFY(row(id));
        QCOMPARE(accountFtpFiles().size(), 1);
        QVERIFY(zipKept);
        // The two roots and the exam itself.
        QCOMPARE(treeTexts().size(), 3);
        return;
    }
    QVERIFY(!row(id));
    QCOMPARE(accountFtpFiles(), QStringList());
    QVERIFY(!zipKept);
    QCOMPARE(treeTexts(),
             (QStringList{messageText(msg::ActiveExams), messageText(msg::NonActiveExams)}));
    QVERIFY(m_card->cardPanelExamManager->isHidden());
}

void TestExamManager::removeRefusedByService()
{
    const qint64 id = publish(QStringLiteral("Dance"));
    // The dropped delete request is a failure of the service, unlike the 404 for an unknown exam,
    // which remove accepts.
    m_service->setBehaviour(QStringLiteral("delete"), {{QStringLiteral("drop"), true}});
    focus(id);
    m_prompts->answers << Prompts::Answer::Yes;
    m_card->actionRemoveExamFromUpload->trigger();

    QCOMPARE(m_prompts->messages.size(), 1);
    QVERIFY2(m_prompts->messages.first().startsWith(messageText(msg::WebSyncError, {"\r\n", ""})),
             qPrintable(m_prompts->messages.first()));
    // The service is asked first. As it refuses, the row and the file stay too, so the exam
    // remains whole and removing can be tried again.
    QVERIFY(row(id));
    QCOMPARE(accountFtpFiles().size(), 1);
    QVERIFY(!m_service->stored(QStringLiteral("%1.zip").arg(id)).isEmpty());
    QVERIFY(m_card->cardPanelExamManager->isHidden());
}

// --- activating -----------------------------------------------------------------

void TestExamManager::activate_data()
{
    QTest::addColumn<qint32>("duration");
    QTest::addColumn<Prompts::Answer>("answer");
    QTest::addColumn<bool>("activated");
    // 299 and 300 seconds lie on both sides of the five-minute limit. The check uses the stored
    // seconds, not the full minutes on display.
    QTest::newRow("4:59 is too short") << 299 << Prompts::Answer::Yes << false;
    QTest::newRow("5:00") << 300 << Prompts::Answer::Yes << true;
    QTest::newRow("not confirmed") << 300 << Prompts::Answer::No << false;
}

void TestExamManager::activate()
{
    QFETCH(qint32, duration);
    QFETCH(Prompts::Answer, answer);
    QFETCH(bool, activated);
    const qint64 id = publish(QStringLiteral("Logic"));
    dataModule->updateDuartionOfExam(duration, id);
    m_card->refresh();
    focus(id);
    QCOMPARE(m_card->cardPanelExamManager->currentWidget(), m_card->cardNonActiveExams);
    // Turns the automatic result on. The switch alone writes nothing; the value goes to the
    // database and the service with the activation, as the checks at the end show.
    QTest::mouseClick(m_card->toggleSwitchAutoResult, Qt::LeftButton);
    m_prompts->answers << answer;
    const int updates = requestCount(QStringLiteral("update"));
    m_card->actionActivateExam->trigger();

    const auto updated = row(id);
    QCOMPARE(updated->active, QString::fromLatin1(activated ? "Y" : "N"));
    // The service hears of the activation once, and not at all when it is refused for its duration
    // or declined by the user.
    QCOMPARE(requestCount(QStringLiteral("update")), updates + (activated ? 1 : 0));
    // The duration is checked before the question, so the queued answer stays unused.
    if (duration < 300) {
        QCOMPARE(m_prompts->messages, QStringList{messageText(msg::ExamDurationTooShort)});
        QVERIFY(m_prompts->questionsAsked.isEmpty());
        return;
    }
    QCOMPARE(m_prompts->messages, QStringList());
    QCOMPARE(m_prompts->questionsAsked,
             QStringList{messageText(msg::ConfirmActivateExam) + QStringLiteral("\r\n") +
                         messageText(msg::Duration) + QStringLiteral(": 00:05")});
    if (!activated)
        return;
    QCOMPARE(updated->autoResult, QStringLiteral("Y"));
    QCOMPARE(updated->isFree, QStringLiteral("N"));
    // Compared as exact bytes, so the order and spelling of the fields count as well as their
    // values.
    QCOMPARE(m_service->stored(QStringLiteral("%1.settings.json").arg(id)),
             QByteArray(R"({"duration":300,"auto_result":true,"active":true,"is_free":false})"));
    QCOMPARE(treeTexts(), (QStringList{messageText(msg::ActiveExams), "  Logic { pass1234 }",
                                       messageText(msg::NonActiveExams)}));
    // The exam's node has the focus again and shows its card.
    QCOMPARE(m_card->focusedExam()->id, id);
    QCOMPARE(m_card->cardPanelExamManager->currentWidget(), m_card->cardActiveExams);
    QCOMPARE(m_card->editNameOfActiveExam->text(), QStringLiteral("Logic"));
}

void TestExamManager::activationRefusedByService()
{
    const qint64 id = publish(QStringLiteral("Rhetoric"));
    dataModule->updateDuartionOfExam(600, id);
    m_card->refresh();
    focus(id);
    // The exam is long enough and the user confirms, so the error status from the service is the
    // only thing that can stop the activation.
    m_service->setBehaviour(QStringLiteral("update"), {{QStringLiteral("status"), 500}});
    m_prompts->answers << Prompts::Answer::Yes;
    m_card->actionActivateExam->trigger();

    QCOMPARE(m_prompts->messages.size(), 1);
    QVERIFY(m_prompts->messages.first().startsWith(messageText(msg::WebSyncError, {"\r\n", ""})));
    // Neither the row nor the exam in memory may become active when the service has not taken the
    // change.
    QCOMPARE(row(id)->active, QStringLiteral("N"));
    QVERIFY(!m_card->focusedExam()->active);
    QCOMPARE(treeTexts().last(), QStringLiteral("  Rhetoric { pass1234 }"));
}

void TestExamManager::deactivate_data()
{
    QTest::addColumn<Prompts::Answer>("answer");
    QTest::addColumn<int>("serviceStatus");
    QTest::addColumn<QString>("active");
    // A status of 0 means that the service answers normally; any other value is sent back as the
    // answer to the update.
    QTest::newRow("deactivated") << Prompts::Answer::Yes << 0 << QStringLiteral("N");
    QTest::newRow("not confirmed") << Prompts::Answer::No << 0 << QStringLiteral("Y");
    QTest::newRow("refused by the service") << Prompts::Answer::Yes << 500 << QStringLiteral("Y");
}

void TestExamManager::deactivate()
{
    QFETCH(Prompts::Answer, answer);
    QFETCH(int, serviceStatus);
    QFETCH(QString, active);
    const qint64 id = insertExam(QStringLiteral("Ethics"), QStringLiteral("Y"), 1200);
    // Set directly because insertExam writes 'N'. The exam must still be free after the
    // deactivation, both in the row and in the settings sent.
    m_db->exec(QStringLiteral("update TQ_Exams set IsFree = 'Y' where ID = :id"),
               {{QStringLiteral(":id"), id}});
    m_card->refresh();
    focus(id);
    if (serviceStatus)
        m_service->setBehaviour(QStringLiteral("update"),
                                {{QStringLiteral("status"), serviceStatus}});
    m_prompts->answers << answer;
    m_card->actionDeactivateExam->trigger();

    QCOMPARE(m_prompts->questionsAsked, QStringList{messageText(msg::ConfirmDeactivateExam)});
    QCOMPARE(row(id)->active, active);
    QCOMPARE(row(id)->isFree, QStringLiteral("Y"));
    QCOMPARE(m_card->focusedExam()->active, active == QLatin1String("Y"));
    // The position tells the branch. An active exam stands right after the first root, at index 1;
    // a not active one follows both roots, at index 2.
    QCOMPARE(treeTexts().indexOf("  Ethics { key45678 }"), active == QLatin1String("Y") ? 1 : 2);
    if (serviceStatus)
        QCOMPARE(m_prompts->messages.size(), 1);
    else
        QCOMPARE(m_prompts->messages, QStringList());
    if (answer == Prompts::Answer::Yes && !serviceStatus)
        QCOMPARE(
            m_service->stored(QStringLiteral("%1.settings.json").arg(id)),
            QByteArray(R"({"duration":1200,"auto_result":false,"active":false,"is_free":true})"));
}

// A refused delete of the old package only warns (the new one is still
// uploaded); a refused upload of the new one is an error.
void TestExamManager::replaceTellsRefusedServiceSteps_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("row");
    QTest::addColumn<Prompts::MessageKind>("kind");
    QTest::newRow("delete refused")
        << "delete" << int(msg::WebDeleteOldFailed) << Prompts::MessageKind::Warning;
    QTest::newRow("upload refused")
        << "upload" << int(msg::WebUploadNewFailed) << Prompts::MessageKind::Error;
}

void TestExamManager::replaceTellsRefusedServiceSteps()
{
    QFETCH(QString, route);
    // A line of the message table, not an exam. The local name hides the member function row, so
    // the exam's row cannot be read in this test by calling it.
    QFETCH(int, row);
    QFETCH(Prompts::MessageKind, kind);
    const qint64 id = publish(QStringLiteral("Chemistry"));
    QVERIFY(id);
    focus(id);
    m_service->setBehaviour(route, QJsonObject{{QStringLiteral("status"), 500}});
    m_prompts->answers << Prompts::Answer::Yes;
    m_prompts->fileNames << writeProject(QStringLiteral("Chemistry"));
    m_card->actionReplaceUploadExam->trigger();

    QCOMPARE(m_prompts->messages.size(), 1);
    // Only the beginning is compared, since details of the refusal may follow the table's text.
    QVERIFY2(m_prompts->messages.first().startsWith(messageText(row)),
             qPrintable(m_prompts->messages.first()));
    QCOMPARE(m_prompts->messageKinds, QList<Prompts::MessageKind>{kind});
}

// --- editing a not active exam ----------------------------------------------------

void TestExamManager::typeDuration(const QString& text, bool confirmed)
{
    DurationEdit* editor = m_card->timeEditDurationOfNonActiveExam;
    // A transfer's progress window may have had the activation last.
    m_card->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_card.get()));
    QTest::mouseClick(editor, Qt::LeftButton);
    // The click selects the whole duration: what is typed replaces it.
    QTRY_COMPARE(editor->selectedText(), editor->text());
    QTest::keyClicks(editor, text);
    if (confirmed)
        QTest::keyClick(editor, Qt::Key_Return);
}

void TestExamManager::durationIsWrittenWhenEditingEnds()
{
    const qint64 id = insertExam(QStringLiteral("Latin"), QStringLiteral("N"), 299);
    focus(id);
    // 299 seconds are 4 minutes and 59 seconds, and the field shows full minutes only. This makes
    // the next line matter: writing the shown value back would turn 299 into 240.
    QCOMPARE(m_card->timeEditDurationOfNonActiveExam->minutes(), 4);
    QCOMPARE(row(id)->duration, 299); // showing the card writes nothing
    typeDuration(QStringLiteral("1:30"), false);
    QCOMPARE(row(id)->duration, 299); // nor does a value not yet confirmed
    QTest::keyClick(m_card->timeEditDurationOfNonActiveExam, Qt::Key_Return);
    // One hour and thirty minutes are 90 minutes, which is 5400 seconds.
    QCOMPARE(row(id)->duration, 5400);
    QCOMPARE(m_card->focusedExam()->duration, 5400);
    QCOMPARE(m_prompts->messages, QStringList());

    // An active exam's duration is not edited.
    const qint64 active = insertExam(QStringLiteral("Greek"), QStringLiteral("Y"), 600);
    focus(active);
    // Called directly, as a read-only field offers no way to end an editing. The focused exam is
    // active, so nothing may be written.
    m_card->saveExamDuration();
    QCOMPARE(row(active)->duration, 600);
    QVERIFY(m_card->timeEditDurationOfActiveExam->isReadOnly());
}

void TestExamManager::durationWriteFailureShowsStoredValue()
{
    const qint64 id = insertExam(QStringLiteral("Hebrew"), QStringLiteral("N"), 600);
    const QString trigger = TestDatabase::uniqueName(QStringLiteral("refuse_duration"));
    // Refuses an update of this one row, and only when its duration changes. State 45000 is the
    // general one for errors raised by SQL code itself, and the program meets it as a failed
    // query.
    m_db->exec(QStringLiteral("create trigger %1 before update on TQ_Exams for each row "
                              "if NEW.ID = %2 and NEW.Duration <> OLD.Duration then "
                              "signal sqlstate '45000' set message_text = 'refused'; end if")
                   .arg(trigger)
                   .arg(id));
    focus(id);
    // Only the end of the editing writes, so the refusal is told once.
    typeDuration(QStringLiteral("2:10"));
    QCOMPARE(m_card->timeEditDurationOfNonActiveExam->minutes(), 10);
    // A failed comparison leaves the test function at once, so the trigger is dropped before the
    // remaining checks.
    m_db->exec(QStringLiteral("drop trigger %1").arg(trigger));

    QCOMPARE(m_prompts->messages, QStringList{messageText(msg::FailedOperation)});
    QCOMPARE(row(id)->duration, 600);
    // After the refusal the database, the exam in memory and the field all agree on 600 seconds
    // again.
    QCOMPARE(m_card->focusedExam()->duration, 600);
    QCOMPARE(m_card->timeEditDurationOfNonActiveExam->text(), QStringLiteral("00:10"));
}

void TestExamManager::typedDurations_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint32>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("minutes") << "30" << 1800 << "00:30";
    QTest::newRow("hours and minutes") << "1:30" << 5400 << "01:30";
    // A number without a colon is taken as minutes even above 59: 90 gives 5400 seconds and is
    // shown as 01:30.
    QTest::newRow("minutes beyond an hour") << "90" << 5400 << "01:30";
    QTest::newRow("leading zeros") << "00:05" << 300 << "00:05";
    // In the last three rows the field falls back to the stored 600 seconds. The longest time it
    // takes is below 24 hours, and after a colon the minutes end at 59.
    QTest::newRow("a day is taken back") << "24:00" << 600 << "00:10";
    QTest::newRow("60 minutes after the hours are taken back") << "1:60" << 600 << "00:10";
    QTest::newRow("nothing is taken back") << "" << 600 << "00:10";
}

void TestExamManager::typedDurations()
{
    QFETCH(QString, typed);
    QFETCH(qint32, stored);
    QFETCH(QString, shown);
    const qint64 id = insertExam(QStringLiteral("Syriac"), QStringLiteral("N"), 600);
    focus(id);
    // Typing an empty text presses no key and would leave the selected duration in place. Delete
    // removes the selection, and Return then ends the editing with an empty field.
    if (typed.isEmpty()) {
        typeDuration(QString(), false);
        QTest::keyClick(m_card->timeEditDurationOfNonActiveExam, Qt::Key_Delete);
        QTest::keyClick(m_card->timeEditDurationOfNonActiveExam, Qt::Key_Return);
    } else {
        typeDuration(typed);
    }
    QCOMPARE(row(id)->duration, stored);
    QCOMPARE(m_card->focusedExam()->duration, stored);
    QCOMPARE(m_card->timeEditDurationOfNonActiveExam->text(), shown);
}

// Activating by the action's key while the typed duration still has the
// focus: the question names the typed duration, which is the one stored.
void TestExamManager::activationTakesTheTypedDuration()
{
    const qint64 id = publish(QStringLiteral("Coptic"));
    dataModule->updateDuartionOfExam(600, id);
    m_card->refresh();
    focus(id);
    typeDuration(QStringLiteral("45"), false);
    m_prompts->answers << Prompts::Answer::No;
    // Triggering the action moves no focus, so the editing has not ended by itself. The activation
    // has to take over the pending text before it checks and asks.
    m_card->actionActivateExam->trigger();
    QCOMPARE(m_prompts->questionsAsked,
             QStringList{messageText(msg::ConfirmActivateExam) + QStringLiteral("\r\n") +
                         messageText(msg::Duration) + QStringLiteral(": 00:45")});
    // 45 minutes are 2700 seconds. The duration is stored although the user then says no, because
    // it belongs to the editing and not to the activation.
    QCOMPARE(row(id)->duration, 2700);
    QCOMPARE(row(id)->active, QStringLiteral("N"));
}

void TestExamManager::switchesChangeOnlyMemory()
{
    const qint64 id = insertExam(QStringLiteral("Sanskrit"), QStringLiteral("N"), 600);
    focus(id);
    ToggleSwitch* free = m_card->toggleSwitchIsFree;
    QVERIFY(!free->isChecked());
    QCOMPARE(free->caption(), messageText(msg::PaidExam));
    QTest::mouseClick(free, Qt::LeftButton);
    QVERIFY(free->isChecked());
    QCOMPARE(free->caption(), messageText(msg::FreeExam));
    QCOMPARE(free->color(), QColor(Qt::white));
    // The exam held by the card follows the switch at once, while the row read from the database
    // still says 'N'.
    QVERIFY(m_card->focusedExam()->isFree);
    QCOMPARE(row(id)->isFree, QStringLiteral("N"));
    QTest::mouseClick(free, Qt::LeftButton);
    QVERIFY(!m_card->focusedExam()->isFree);
    // White marks the switched-on state only.
    QVERIFY(free->color() != QColor(Qt::white));
}

QTEST_MAIN(TestExamManager)
void TestExamManager::elidedExamNamesHaveTheirTextAsToolTip()
{
    // 80 wide letters are far more than the tree has room for, so the text is cut on screen.
    const QString name(80, QLatin1Char('L'));
    const qint64 id = insertExam(name, QStringLiteral("N"), 600);
    m_card->refresh();
    const QModelIndex node = m_card->uploadExamsModel->findUploadExamNode(id);
    QVERIFY(node.isValid());
    // Qt decides by the look of a tool tip's text whether it is plain or rich. The comparison
    // therefore goes through shownText with AutoText and not over the raw strings.
    QCOMPARE(shownText(node.data(Qt::ToolTipRole).toString(), Qt::AutoText),
             node.data(Qt::DisplayRole).toString());
    QVERIFY(node.data(Qt::DisplayRole).toString().startsWith(name));
}

void TestExamManager::switchesTakeTheKeyboardAndReadOnlyFieldsLookIt()
{
    const qint64 id = insertExam(QStringLiteral("Pali"), QStringLiteral("N"), 600);
    focus(id);
    ToggleSwitch* free = m_card->toggleSwitchIsFree;
    // StrongFocus takes the focus by Tab as well as by click, so the switch can be reached without
    // a mouse.
    QCOMPARE(free->focusPolicy(), Qt::StrongFocus);
    QVERIFY(!free->isChecked());
    // Space has to do the same as a click, including the change to the exam in memory.
    QTest::keyClick(free, Qt::Key_Space);
    QVERIFY(free->isChecked());
    QVERIFY(m_card->focusedExam()->isFree);

    // The list needs its type spelled out, because the fields are of different classes and only
    // their common base QWidget fits all of them.
    for (QWidget* field : std::initializer_list<QWidget*>{m_card->editNameOfNonActiveExam,
                                                          m_card->editNameOfActiveExam,
                                                          m_card->timeEditDurationOfActiveExam})
        QCOMPARE(field->palette().color(QPalette::Base), field->palette().color(QPalette::Window));
    // The one field that can be edited must look different from the window behind it, or the
    // read-only look would tell the user nothing.
    QVERIFY(m_card->timeEditDurationOfNonActiveExam->palette().color(QPalette::Base) !=
            m_card->timeEditDurationOfNonActiveExam->palette().color(QPalette::Window));
}

// Transfers let events run. Whatever is clicked meanwhile must not act: a
// refresh would free the exam being uploaded, another publish or a removal
// would work on rows the transfer is writing.
void TestExamManager::nothingReentersDuringTransfers_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::newRow("publish") << false;
    QTest::newRow("replace") << true;
}

void TestExamManager::nothingReentersDuringTransfers()
{
    QFETCH(bool, replacing);
    // An exam that no step is meant to touch. Its file and package are kept here and compared at
    // the end to catch any attempt that did get through.
    const qint64 other = publish(QStringLiteral("Other"));
    const qint64 target = replacing ? publish(QStringLiteral("Target")) : 0;
    QVERIFY(other);
    const QByteArray otherFile = ftpFile(other);
    const QByteArray otherPackage = m_service->stored(QStringLiteral("%1.exam.json").arg(other));
    if (replacing)
        focus(target);
    const QString path = writeProject(replacing ? QStringLiteral("Target") : QStringLiteral("New"),
                                      ProjectKind::Ready, QStringLiteral("Poetry"));

    // Every time the transfer lets events run, everything is tried at once.
    QStringList steps;
    QStringList acted;
    // Declared after the two lists that its handler writes to, so it is destroyed before them.
    QTimer attempts;
    // A timer with interval 0 fires each time the event loop runs out of other events, so the
    // attempts come as often as the transfer gives way.
    attempts.setInterval(0);
    connect(&attempts, &QTimer::timeout, this, [&] {
        // Outside a transfer the actions are rightly enabled, and trying them there would start
        // real work, so the handler waits for a running transfer with its progress window.
        if (!ProgressWindow::transferRunning() || !formWait)
            return;
        // Each title is noted once, so the number of titles is the number of different transfers
        // during which attempts were made.
        if (!steps.contains(formWait->title()))
            steps << formWait->title();
        for (QAction* action :
             {m_card->actionRefreshUploadExams, m_card->actionAddExamToUpload,
              m_card->actionReplaceUploadExam, m_card->actionRemoveExamFromUpload}) {
            // An enabled action is already a failure. It is noted before the trigger, which does
            // nothing on a disabled action.
            if (action->isEnabled())
                acted << action->objectName();
            action->trigger();
        }
        // close returns true only if the card accepted it; during a transfer it has to refuse.
        if (m_card->close())
            acted << QStringLiteral("close");
    });
    attempts.start();
    m_prompts->fileNames << path;
    if (replacing) {
        m_prompts->answers << Prompts::Answer::Yes;
        m_card->actionReplaceUploadExam->trigger();
    } else {
        m_prompts->inputs << QStringLiteral("pass1234");
        m_card->actionAddExamToUpload->trigger();
    }
    attempts.stop();

    QCOMPARE(acted, QStringList());
    // Both transfers ran with the lock on: the project file and the package.
    QCOMPARE(steps.size(), 2);
    QCOMPARE(m_prompts->messages, QStringList());
    QVERIFY(m_card->isVisible());
    // The lock must end with the transfer, or the card would stay unusable after the first upload.
    QVERIFY(m_card->actionRefreshUploadExams->isEnabled());
    QVERIFY(m_card->uploadExamsTree->isEnabled());

    const qint64 changed = replacing ? target : rowNamed(QStringLiteral("New"))->id;
    QCOMPARE(ftpFile(changed), fileBytes(path));
    QCOMPARE(packageMainId(changed), changed);
    QVERIFY(m_service->stored(QStringLiteral("%1.exam.json").arg(changed)).contains("Poetry"));
    // The exam that took no part still has the same file, package and row.
    QCOMPARE(ftpFile(other), otherFile);
    QCOMPARE(m_service->stored(QStringLiteral("%1.exam.json").arg(other)), otherPackage);
    QVERIFY(row(other));
}

#include "tst_exammanager.moc"
