// The exam web service client against the stand-in of tools/, which checks
// bearer tokens against the MariaDB fixture like the real service.

#include "CloudClient.h"
#include "DataModule.h"
#include "ExamTree.h"
#include "MessageTable.h"
#include "NetworkLimits.h"
#include "PeakMemory.h"
#include "ProgressWindow.h"
#include "TestDatabase.h"
#include "WebServiceStandIn.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QtTest>

class TestCloudWeb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void healthCheck_data();
    void healthCheck();
    void healthCheckGivesUpAfterFiveSeconds_data();
    void healthCheckGivesUpAfterFiveSeconds();
    void oversizedRepliesFail_data();
    void oversizedRepliesFail();
    void drippingReplyEndsAtTheDeadline();
    void uploadPublishesThePackage();
    void uploadRejectedByTheService();
    void uploadAbortedByTheUser();
    void updateSendsTheSettingsBody();
    void deleteExam_data();
    void deleteExam();
    void deleteResults();
    void deleteResultsOfEmptyListSendsNothing();
    void tokenThatCannotBeStoredSendsNothing();
    void refusedAndLostRequests_data();
    void refusedAndLostRequests();

private:
    qint64 addExam(qint64 account);
    qint64 tokenCount(qint64 account);
    std::unique_ptr<ExamProject> projectOf(UploadExam& exam);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<WebServiceStandIn> m_service;
    std::unique_ptr<DataModule> m_module;
    qint64 m_account = 0;
};

// Builds the parts the tests share. QFAIL returns at once, so no account is added when the
// database or the service cannot start, and Qt Test then skips the test functions.
void TestCloudWeb::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    if (!m_db->problem().isEmpty())
        QFAIL(qPrintable(m_db->problem()));
    m_service = std::make_unique<WebServiceStandIn>();
    if (!m_service->problem().isEmpty())
        QFAIL(qPrintable(m_service->problem()));
    m_account = m_db->addClient(TestDatabase::uniqueName(QStringLiteral("web")));
}

// Qt Test runs this before each data row, not just once per function, so a behaviour set for one
// row does not reach the next.
void TestCloudWeb::init()
{
    m_db->installSettings();
    m_module = std::make_unique<DataModule>();
    dataModule = m_module.get();
    m_service->resetBehaviour();
}

void TestCloudWeb::cleanup()
{
    // The global is cleared before the module is destroyed, so it does not point to a dead object
    // in between.
    dataModule = nullptr;
    m_module.reset();
    TestDatabase::removeSettings();
}

void TestCloudWeb::cleanupTestCase()
{
    m_service.reset();
}

// Adds an inactive exam of duration 0 for the account and returns the result of the insert, which
// the tests use as the exam id.
qint64 TestCloudWeb::addExam(qint64 account)
{
    return m_db->exec(
        QStringLiteral("insert into TQ_Exams(CID, ExKey, Exam, Duration, AutoResult, "
                       "Active, IsFree) values (:cid, '12345678', :name, 0, 'Y', 'N', 'N')"),
        {{QStringLiteral(":cid"), account},
         {QStringLiteral(":name"), TestDatabase::uniqueName(QStringLiteral("exam"))}});
}

qint64 TestCloudWeb::tokenCount(qint64 account)
{
    // The calls under test take the account as qint32, so the id is narrowed the same way here
    // before it is widened for the query. Without that, an id beyond 32 bits would be counted
    // under a different value.
    return m_db
        ->scalar(QStringLiteral("select count(*) from TQ_api_tokens where user_id = :id"),
                 {{QStringLiteral(":id"), qint64(qint32(account))}})
        .toLongLong();
}

// Builds one subject with one question, whose single page holds an image of 200,000 bytes. The
// project keeps the address of exam, not a copy, so exam must outlive it. The callers declare exam
// before the project, and locals are destroyed in reverse order.
std::unique_ptr<ExamProject> TestCloudWeb::projectOf(UploadExam& exam)
{
    auto project = std::make_unique<ExamProject>(true);
    auto* subject = project->addNew<ExamContainer>();
    subject->setName(QStringLiteral("Maths"));
    auto* question = subject->addNew<Question>();
    auto* page = question->body()->pages.add(std::make_unique<Page>());
    auto* image = page->items.add(std::make_unique<ImageItem>());
    image->setContent(QByteArray(200000, 'i'));
    project->uploadExam = &exam;
    return project;
}

void TestCloudWeb::healthCheck_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("up") << 200;
    QTest::newRow("down") << 503;
}

void TestCloudWeb::healthCheck()
{
    QFETCH(int, status);
    // The row with 200 sets nothing and so runs against the behaviour that init() restored.
    if (status != 200)
        m_service->setBehaviour(QStringLiteral("health"), {{QStringLiteral("status"), status}});
    if (status == 200) {
        QVERIFY(CloudClient::isGoServiceAvailable());
        return;
    }
    // The exception is caught by hand because its text is compared as well. If the call returns
    // normally, QFAIL ends the test.
    try {
        CloudClient::isGoServiceAvailable();
        QFAIL("no exception");
    } catch (const Exception& error) {
        QCOMPARE(error.message(),
                 messageText(msg::WebNotAccessible,
                             {qint64(503), QStringLiteral("Service Unavailable")}));
    }
}

// Five seconds in all: a service that keeps silent and one that sends a
// byte now and then (never long enough apart to count as a stall).
void TestCloudWeb::healthCheckGivesUpAfterFiveSeconds_data()
{
    QTest::addColumn<QJsonObject>("behaviour");
    // The silent service would answer after 6.5 seconds, later than the time allowed below, so a
    // late answer cannot pass for giving up.
    QTest::newRow("silent") << QJsonObject{{"delay", 6.5}};
    QTest::newRow("dripping") << QJsonObject{{"drip", 0.5}};
}

void TestCloudWeb::healthCheckGivesUpAfterFiveSeconds()
{
    QFETCH(QJsonObject, behaviour);
    m_service->setBehaviour(QStringLiteral("health"), behaviour);
    QElapsedTimer clock;
    clock.start();
    QVERIFY_THROWS_EXCEPTION(Exception, CloudClient::isGoServiceAvailable());
    // 6400 ms leaves 1.4 seconds of slack above the five second limit and still ends before the
    // silent service's 6500 ms delay.
    QVERIFY2(clock.elapsed() < 6400, qPrintable(QString::number(clock.elapsed())));
}

// A reply longer than its kind may be, or one without end, fails the call
// as a lost request once the limit is passed: at once, not at the deadline,
// and without holding more than the limit.
void TestCloudWeb::oversizedRepliesFail_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QJsonObject>("behaviour");
    // One byte over the limit is the smallest reply that must fail, so this row catches a
    // comparison that is off by one.
    QTest::newRow("health check, larger than its limit")
        << "health" << QJsonObject{{"body_bytes", NetworkLimits::HealthReplyBytes + 1}};
    QTest::newRow("health check, endless") << "health" << QJsonObject{{"endless", true}};
    QTest::newRow("update, larger than its limit")
        << "update" << QJsonObject{{"body_bytes", NetworkLimits::AnswerReplyBytes + 1}};
    QTest::newRow("update, endless") << "update" << QJsonObject{{"endless", true}};
    QTest::newRow("delete results, endless") << "results" << QJsonObject{{"endless", true}};
}

void TestCloudWeb::oversizedRepliesFail()
{
    QFETCH(QString, route);
    QFETCH(QJsonObject, behaviour);
    m_service->setBehaviour(route, behaviour);
    UploadExam exam;
    exam.id = addExam(m_account);
    // The baseline is taken after the exam is inserted, so that only growth during the call is
    // measured.
    const qint64 memoryBefore = peakMemoryBytes();
    QElapsedTimer clock;
    clock.start();
    QString failure;
    // The health check reports failure by an exception, the other calls by false and a text. Both
    // end up in failure, so the checks below serve all routes. If the health check returned
    // normally, failure would stay empty and the test for "larger than" would fail.
    if (route == QLatin1String("health")) {
        try {
            CloudClient::isGoServiceAvailable();
        } catch (const Exception& error) {
            failure = error.message();
        }
    } else {
        // The exam id merely fills the list of result ids; with an empty list the call would fail
        // before it sent anything.
        const bool done =
            route == QLatin1String("update")
                ? CloudClient::updateExamOnWebServer(qint32(m_account), exam, failure)
                : CloudClient::deleteExamResultsFromServer(qint32(m_account), {exam.id}, failure);
        QVERIFY(!done);
        const int lost =
            route == QLatin1String("update") ? msg::WebUpdateCritical : msg::WebDeleteCritical;
        QVERIFY2(failure.startsWith(messageText(lost)), qPrintable(failure));
    }
    QVERIFY2(failure.contains(QLatin1String("larger than")), qPrintable(failure));
    // Four seconds is less than the health check's five second deadline, so a reply ended only by
    // that deadline would come too late to pass.
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    // 32 << 20 is 33,554,432 bytes, or 32 MiB. The shift is done in qint64.
    QVERIFY(peakMemoryBytes() - memoryBefore < (qint64(32) << 20));
    QCOMPARE(tokenCount(m_account), 0);
}

// A reply that keeps coming a byte at a time never stalls; the request's
// deadline (lowered here) ends it as a lost request.
void TestCloudWeb::drippingReplyEndsAtTheDeadline()
{
    m_service->setBehaviour(QStringLiteral("update"), {{QStringLiteral("drip"), 0.1}});
    UploadExam exam;
    exam.id = addExam(m_account);
    // Lowers the deadline to one second, while the bytes come 0.1 seconds apart, so the reply is
    // cut while it is still arriving.
    qputenv("TESSARIN_DEADLINE_MS", "1000");
    QElapsedTimer clock;
    clock.start();
    QString response;
    const bool done = CloudClient::updateExamOnWebServer(qint32(m_account), exam, response);
    const qint64 elapsed = clock.elapsed();
    // The variable is removed before the first check, because a failing QVERIFY returns at once
    // and would leave the short deadline in force for later tests.
    qunsetenv("TESSARIN_DEADLINE_MS");
    QVERIFY(!done);
    QVERIFY2(response.startsWith(messageText(msg::WebUpdateCritical)), qPrintable(response));
    QVERIFY2(response.contains(QLatin1String("no complete reply within")), qPrintable(response));
    // The lower bound shows that the call really waited for its deadline, the upper one that it
    // did not wait much longer.
    QVERIFY2(elapsed >= 1000 && elapsed < 4000, qPrintable(QString::number(elapsed)));
    QCOMPARE(tokenCount(m_account), 0);
}

void TestCloudWeb::uploadPublishesThePackage()
{
    UploadExam exam;
    exam.id = addExam(m_account);
    exam.cid = m_account;
    auto project = projectOf(exam);
    // Another computer of the same organiser holds a token of its own.
    m_db->exec(
        QStringLiteral("insert into TQ_api_tokens(user_id, token_hash) values (:id, 'other')"),
        {{QStringLiteral(":id"), qint64(qint32(m_account))}});

    QString response;
    QVERIFY2(CloudClient::uploadExamToWebServer(qint32(m_account), *project, response),
             qPrintable(response));
    QVERIFY(response.contains(QStringLiteral("Exam uploaded")));
    // The service keeps the exported exam under a name built from the exam id, so finding the
    // right main_id there shows that the package was received and could be read.
    const QJsonObject exported =
        QJsonDocument::fromJson(m_service->stored(QStringLiteral("%1.exam.json").arg(exam.id)))
            .object();
    QCOMPARE(exported.value(QStringLiteral("main_id")).toInteger(), exam.id);
    const QJsonObject request = m_service->requests().last();
    QCOMPARE(request.value(QStringLiteral("account")).toInteger(), m_account); // token valid then
    QCOMPARE(request.value(QStringLiteral("file_name")).toString(), QStringLiteral("_package.zip"));
    QCOMPARE(tokenCount(m_account), qint64(1)); // only the other computer's token is left
    // The progress window must be gone when the call returns, on success as well.
    QVERIFY(!formWait);
    // The added token belongs to the shared account, so it has to go: later tests expect a count
    // of 0.
    m_db->exec(QStringLiteral("delete from TQ_api_tokens where token_hash = 'other'"));
}

void TestCloudWeb::uploadRejectedByTheService()
{
    // An exam of another account: the service refuses the package.
    UploadExam exam;
    exam.id = addExam(m_db->addClient(TestDatabase::uniqueName(QStringLiteral("other"))));
    auto project = projectOf(exam);
    QString response;
    QVERIFY(!CloudClient::uploadExamToWebServer(qint32(m_account), *project, response));
    QVERIFY2(response.startsWith(messageText(msg::WebServerReplied, {qint64(403), QString()})),
             qPrintable(response));
    // A refusal by the service must not leave the call's token behind.
    QCOMPARE(tokenCount(m_account), qint64(0));
}

void TestCloudWeb::uploadAbortedByTheUser()
{
    UploadExam exam;
    exam.id = addExam(m_account);
    auto project = projectOf(exam);
    // A reply held back for 3 seconds leaves room for the timer at 500 ms. The timer fires only
    // because the call processes events while it waits.
    m_service->setBehaviour(QStringLiteral("upload"), {{QStringLiteral("delay"), 3}});
    // The organiser closes the progress window while the reply is awaited.
    QTimer::singleShot(500, [] {
        if (formWait)
            formWait->close();
    });
    QString response;
    QVERIFY(!CloudClient::uploadExamToWebServer(qint32(m_account), *project, response));
    QVERIFY2(response.startsWith(messageText(msg::WebUploadCritical)), qPrintable(response));
    QCOMPARE(tokenCount(m_account), qint64(0));
}

void TestCloudWeb::updateSendsTheSettingsBody()
{
    UploadExam exam;
    exam.id = addExam(m_account);
    exam.duration = 300;
    exam.active = true;
    exam.autoResult = true;
    QString response;
    QVERIFY2(CloudClient::updateExamOnWebServer(qint32(m_account), exam, response),
             qPrintable(response));
    // The body is compared byte for byte, so the order of the keys and the absence of spaces count
    // too. is_free is false although the test does not set it.
    QCOMPARE(m_service->stored(QStringLiteral("%1.settings.json").arg(exam.id)),
             QByteArray(R"({"duration":300,"auto_result":true,"active":true,"is_free":false})"));
    const QJsonObject request = m_service->requests().last();
    // The settings request carries no content type, unlike the request that deletes results.
    QVERIFY(request.value(QStringLiteral("content_type")).isNull());
    QCOMPARE(tokenCount(m_account), qint64(0));
}

void TestCloudWeb::deleteExam_data()
{
    QTest::addColumn<bool>("published");
    QTest::addColumn<int>("status");
    QTest::newRow("published") << true << 200;
    // An exam the service does not know counts as deleted: the call must return true although the
    // answer is 404.
    QTest::newRow("unknown to the service") << false << 404;
}

void TestCloudWeb::deleteExam()
{
    QFETCH(bool, published);
    QFETCH(int, status);
    UploadExam exam;
    exam.id = addExam(m_account);
    QString response;
    if (published) {
        auto project = projectOf(exam);
        QVERIFY(CloudClient::uploadExamToWebServer(qint32(m_account), *project, response));
    }
    QVERIFY2(CloudClient::deleteExamFromWebServer(qint32(m_account), exam.id, response),
             qPrintable(response));
    // The last request is the deletion, also in the row that uploads first.
    QCOMPARE(m_service->requests().last().value(QStringLiteral("status")).toInt(), status);
}

void TestCloudWeb::deleteResults()
{
    const qint64 exam = addExam(m_account);
    QList<qint64> ids;
    for (int i = 0; i < 2; ++i)
        ids << m_db->exec(QStringLiteral("insert into TQ_Examiners(CID, EID, SID, State) "
                                         "values (:cid, :eid, 0, 'f')"),
                          {{QStringLiteral(":cid"), m_account}, {QStringLiteral(":eid"), exam}});
    QString response;
    QVERIFY2(CloudClient::deleteExamResultsFromServer(qint32(m_account), ids, response),
             qPrintable(response));
    const QJsonObject request = m_service->requests().last();
    // The text is compared exactly, with a space after the colon and none after the comma. For the
    // ids 7 and 8 it is {"seids": [7,8]}.
    QCOMPARE(request.value(QStringLiteral("body")).toString(),
             QStringLiteral("{\"seids\": [%1,%2]}").arg(ids[0]).arg(ids[1]));
    QCOMPARE(request.value(QStringLiteral("content_type")).toString(),
             QStringLiteral("application/json"));
}

void TestCloudWeb::deleteResultsOfEmptyListSendsNothing()
{
    // The service keeps its list of requests across tests, so the size is compared with the one
    // before the call instead of with 0.
    const qsizetype before = m_service->requests().size();
    QString response;
    QVERIFY(!CloudClient::deleteExamResultsFromServer(qint32(m_account), {}, response));
    QCOMPARE(response, messageText(msg::DeleteIdListEmpty));
    QCOMPARE(m_service->requests().size(), before);
}

void TestCloudWeb::tokenThatCannotBeStoredSendsNothing()
{
    m_db->installBrokenSettings(1); // nothing listens there
    const qsizetype before = m_service->requests().size();
    UploadExam exam;
    // No exam row is needed, since each call must fail before it reaches the service.
    exam.id = 1;
    auto project = projectOf(exam);
    QString response;
    QVERIFY(!CloudClient::uploadExamToWebServer(qint32(m_account), *project, response));
    QCOMPARE(response, messageText(msg::WebTokenSaveFailed));
    // The same response is passed to all three calls and compared in full, so each call has to
    // replace the earlier text, not append to it.
    QVERIFY(!CloudClient::updateExamOnWebServer(qint32(m_account), exam, response));
    QCOMPARE(response, messageText(msg::WebUpdateTokenFailed));
    QVERIFY(!CloudClient::deleteExamFromWebServer(qint32(m_account), 1, response));
    QCOMPARE(response, messageText(msg::WebDeleteTokenFailed));
    QCOMPARE(m_service->requests().size(), before);
}

// The test functions are found through the meta-object, so those defined below this macro run as
// well.
QTEST_MAIN(TestCloudWeb)
// Refused, dropped and stalled requests of every signed call fail with the
// message of their kind, naming the host really called, and never block:
// a stall ends at the stall limit (lowered here). The call's own token is
// withdrawn in every case.
void TestCloudWeb::refusedAndLostRequests_data()
{
    // Three calls with three faults each give nine rows. A refusal has one message for all calls,
    // while a dropped or stalled request has the message of its call.
    QTest::addColumn<QString>("route");
    QTest::addColumn<QJsonObject>("behaviour");
    QTest::addColumn<int>("message");

    const struct
    {
        const char* route;
        int lost;
    } calls[] = {{"update", msg::WebUpdateCritical},
                 {"delete", msg::WebDeleteCritical},
                 {"results", msg::WebDeleteCritical}};
    for (const auto& call : calls) {
        QTest::addRow("%s, status 500", call.route)
            << call.route << QJsonObject{{"status", 500}} << int(msg::WebServerReplied);
        QTest::addRow("%s, dropped", call.route)
            << call.route << QJsonObject{{"drop", true}} << call.lost;
        QTest::addRow("%s, stalled", call.route)
            << call.route << QJsonObject{{"delay", 3}} << call.lost;
    }
}

void TestCloudWeb::refusedAndLostRequests()
{
    QFETCH(QString, route);
    QFETCH(QJsonObject, behaviour);
    QFETCH(int, message);
    // The stall limit of 1 second is shorter than the 3 second delay of the stalled rows, so those
    // end before the answer comes.
    qputenv("TESSARIN_STALL_LIMIT_MS", "1000");
    m_service->setBehaviour(route, behaviour);
    UploadExam exam;
    exam.id = addExam(m_account);
    QString response;
    bool done = true;
    if (route == QLatin1String("update"))
        done = CloudClient::updateExamOnWebServer(qint32(m_account), exam, response);
    else if (route == QLatin1String("delete"))
        done = CloudClient::deleteExamFromWebServer(qint32(m_account), exam.id, response);
    else
        done = CloudClient::deleteExamResultsFromServer(qint32(m_account), {exam.id}, response);
    // Restored before any check can return from the function, or later tests would run with the
    // short limit.
    qunsetenv("TESSARIN_STALL_LIMIT_MS");

    QVERIFY(!done);
    // A refusal names its status before the reply; a lost request has the
    // failure's own text after the message.
    const QString expected = message == msg::WebServerReplied
                                 ? messageText(message, {qint64(500), QString()})
                                 : messageText(message);
    QVERIFY2(response.startsWith(expected), qPrintable(response));
    QVERIFY2(response.contains(QLatin1String("127.0.0.1")), qPrintable(response));
    QCOMPARE(tokenCount(m_account), 0);
}

#include "tst_cloudweb.moc"
