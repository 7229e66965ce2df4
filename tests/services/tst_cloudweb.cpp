// The exam web service client against the stand-in of tools/, which checks
// bearer tokens against the MariaDB fixture like the real service.

#include "ExamTree.h"
#include "MessageTable.h"
#include "TestDatabase.h"
#include "UnitDataModule.h"
#include "UnitTessarinCloud.h"
#include "UnitWait.h"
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
    void healthCheckGivesUpAfterFiveSeconds();
    void uploadPublishesThePackage();
    void uploadRejectedByTheService();
    void uploadAbortedByTheUser();
    void updateSendsTheSettingsBody();
    void deleteExam_data();
    void deleteExam();
    void deleteResults();
    void deleteResultsOfEmptyListSendsNothing();
    void tokenThatCannotBeStoredSendsNothing();

private:
    qint64 AddExam(qint64 account);
    qint64 TokenCount(qint64 account);
    std::unique_ptr<TExamTreeBase> Project(TUploadExam& exam);

    std::unique_ptr<TTestDatabase> fDb;
    std::unique_ptr<TWebServiceStandIn> fService;
    std::unique_ptr<TDataModuleMain> fModule;
    qint64 fAccount = 0;
};

void TestCloudWeb::initTestCase()
{
    fDb = std::make_unique<TTestDatabase>();
    if (!fDb->Problem().isEmpty())
        QFAIL(qPrintable(fDb->Problem()));
    fService = std::make_unique<TWebServiceStandIn>();
    if (!fService->Problem().isEmpty())
        QFAIL(qPrintable(fService->Problem()));
    fAccount = fDb->AddClient(TTestDatabase::UniqueName(QStringLiteral("web")));
}

void TestCloudWeb::init()
{
    fDb->InstallSettings();
    fModule = std::make_unique<TDataModuleMain>();
    DataModuleMain = fModule.get();
    fService->ResetBehaviour();
}

void TestCloudWeb::cleanup()
{
    DataModuleMain = nullptr;
    fModule.reset();
    TTestDatabase::RemoveSettings();
}

void TestCloudWeb::cleanupTestCase()
{
    fService.reset();
}

qint64 TestCloudWeb::AddExam(qint64 account)
{
    return fDb->Exec(
        QStringLiteral("insert into TQ_Exams(CID, ExKey, Exam, Duration, AutoResult, "
                       "Active, IsFree) values (:cid, '12345678', :name, 0, 'Y', 'N', 'N')"),
        {{QStringLiteral(":cid"), account},
         {QStringLiteral(":name"), TTestDatabase::UniqueName(QStringLiteral("exam"))}});
}

qint64 TestCloudWeb::TokenCount(qint64 account)
{
    return fDb
        ->Scalar(QStringLiteral("select count(*) from TQ_api_tokens where user_id = :id"),
                 {{QStringLiteral(":id"), qint64(qint32(account))}})
        .toLongLong();
}

std::unique_ptr<TExamTreeBase> TestCloudWeb::Project(TUploadExam& exam)
{
    auto project = std::make_unique<TExamTreeBase>(true);
    auto* subject = project->AddNew<TExamContainer>();
    subject->SetName(QStringLiteral("Maths"));
    auto* question = subject->AddNew<TExamDocument>();
    auto* page = question->Body()->Pages.Add(std::make_unique<TPage>());
    auto* image = page->Items.Add(std::make_unique<TImageItem>());
    image->SetContent(QByteArray(200000, 'i'));
    project->UploadExam = &exam;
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
    if (status != 200)
        fService->SetBehaviour(QStringLiteral("health"), {{QStringLiteral("status"), status}});
    if (status == 200) {
        QVERIFY(TVorvelCloud::IsGoServiceAvailable());
        return;
    }
    try {
        TVorvelCloud::IsGoServiceAvailable();
        QFAIL("no exception");
    } catch (const Exception& error) {
        QCOMPARE(error.Message(),
                 MessageText(msg::WebNotAccessible,
                             {qint64(503), QStringLiteral("Service Unavailable")}));
    }
}

void TestCloudWeb::healthCheckGivesUpAfterFiveSeconds()
{
    fService->SetBehaviour(QStringLiteral("health"), {{QStringLiteral("delay"), 6.5}});
    QElapsedTimer clock;
    clock.start();
    QVERIFY_THROWS_EXCEPTION(Exception, TVorvelCloud::IsGoServiceAvailable());
    QVERIFY2(clock.elapsed() < 6400, qPrintable(QString::number(clock.elapsed())));
}

void TestCloudWeb::uploadPublishesThePackage()
{
    TUploadExam exam;
    exam.ID = AddExam(fAccount);
    exam.CID = fAccount;
    auto project = Project(exam);
    // Another computer of the same organiser holds a token of its own.
    fDb->Exec(
        QStringLiteral("insert into TQ_api_tokens(user_id, token_hash) values (:id, 'other')"),
        {{QStringLiteral(":id"), qint64(qint32(fAccount))}});

    QString response;
    QVERIFY2(TVorvelCloud::UploadExamToWebServer(qint32(fAccount), *project, response),
             qPrintable(response));
    QVERIFY(response.contains(QStringLiteral("Exam uploaded")));
    const QJsonObject exported =
        QJsonDocument::fromJson(fService->Stored(QStringLiteral("%1.exam.json").arg(exam.ID)))
            .object();
    QCOMPARE(exported.value(QStringLiteral("main_id")).toInteger(), exam.ID);
    const QJsonObject request = fService->Requests().last();
    QCOMPARE(request.value(QStringLiteral("account")).toInteger(), fAccount); // token valid then
    QCOMPARE(request.value(QStringLiteral("file_name")).toString(), QStringLiteral("_package.zip"));
    QCOMPARE(TokenCount(fAccount), qint64(1)); // only the other computer's token is left
    QVERIFY(!FormWait);
    fDb->Exec(QStringLiteral("delete from TQ_api_tokens where token_hash = 'other'"));
}

void TestCloudWeb::uploadRejectedByTheService()
{
    // An exam of another account: the service refuses the package.
    TUploadExam exam;
    exam.ID = AddExam(fDb->AddClient(TTestDatabase::UniqueName(QStringLiteral("other"))));
    auto project = Project(exam);
    QString response;
    QVERIFY(!TVorvelCloud::UploadExamToWebServer(qint32(fAccount), *project, response));
    QVERIFY2(response.startsWith(MessageText(msg::WebServerReplied, {qint64(403), QString()})),
             qPrintable(response));
    QCOMPARE(TokenCount(fAccount), qint64(0));
}

void TestCloudWeb::uploadAbortedByTheUser()
{
    TUploadExam exam;
    exam.ID = AddExam(fAccount);
    auto project = Project(exam);
    fService->SetBehaviour(QStringLiteral("upload"), {{QStringLiteral("delay"), 3}});
    // The organiser closes the progress window while the reply is awaited.
    QTimer::singleShot(500, [] {
        if (FormWait)
            FormWait->close();
    });
    QString response;
    QVERIFY(!TVorvelCloud::UploadExamToWebServer(qint32(fAccount), *project, response));
    QVERIFY2(response.startsWith(MessageText(msg::WebUploadCritical)), qPrintable(response));
    QCOMPARE(TokenCount(fAccount), qint64(0));
}

void TestCloudWeb::updateSendsTheSettingsBody()
{
    TUploadExam exam;
    exam.ID = AddExam(fAccount);
    exam.Duration = 300;
    exam.Active = true;
    exam.AutoResult = true;
    QString response;
    QVERIFY2(TVorvelCloud::UpdateExamOnWebServer(qint32(fAccount), exam, response),
             qPrintable(response));
    QCOMPARE(fService->Stored(QStringLiteral("%1.settings.json").arg(exam.ID)),
             QByteArray(R"({"duration":300,"auto_result":true,"active":true,"is_free":false})"));
    const QJsonObject request = fService->Requests().last();
    QVERIFY(request.value(QStringLiteral("content_type")).isNull());
    QCOMPARE(TokenCount(fAccount), qint64(0));
}

void TestCloudWeb::deleteExam_data()
{
    QTest::addColumn<bool>("published");
    QTest::addColumn<int>("status");
    QTest::newRow("published") << true << 200;
    QTest::newRow("unknown to the service") << false << 404;
}

void TestCloudWeb::deleteExam()
{
    QFETCH(bool, published);
    QFETCH(int, status);
    TUploadExam exam;
    exam.ID = AddExam(fAccount);
    QString response;
    if (published) {
        auto project = Project(exam);
        QVERIFY(TVorvelCloud::UploadExamToWebServer(qint32(fAccount), *project, response));
    }
    QVERIFY2(TVorvelCloud::DeleteExamFromWebServer(qint32(fAccount), exam.ID, response),
             qPrintable(response));
    QCOMPARE(fService->Requests().last().value(QStringLiteral("status")).toInt(), status);
}

void TestCloudWeb::deleteResults()
{
    const qint64 exam = AddExam(fAccount);
    QList<qint64> ids;
    for (int i = 0; i < 2; ++i)
        ids << fDb->Exec(QStringLiteral("insert into TQ_Examiners(CID, EID, SID, State) "
                                        "values (:cid, :eid, 0, 'f')"),
                         {{QStringLiteral(":cid"), fAccount}, {QStringLiteral(":eid"), exam}});
    QString response;
    QVERIFY2(TVorvelCloud::DeleteExamResultsFromServer(qint32(fAccount), ids, response),
             qPrintable(response));
    const QJsonObject request = fService->Requests().last();
    QCOMPARE(request.value(QStringLiteral("body")).toString(),
             QStringLiteral("{\"seids\": [%1,%2]}").arg(ids[0]).arg(ids[1]));
    QCOMPARE(request.value(QStringLiteral("content_type")).toString(),
             QStringLiteral("application/json"));
}

void TestCloudWeb::deleteResultsOfEmptyListSendsNothing()
{
    const qsizetype before = fService->Requests().size();
    QString response;
    QVERIFY(!TVorvelCloud::DeleteExamResultsFromServer(qint32(fAccount), {}, response));
    QCOMPARE(response, MessageText(msg::DeleteIdListEmpty));
    QCOMPARE(fService->Requests().size(), before);
}

void TestCloudWeb::tokenThatCannotBeStoredSendsNothing()
{
    fDb->InstallBrokenSettings(1); // nothing listens there
    const qsizetype before = fService->Requests().size();
    TUploadExam exam;
    exam.ID = 1;
    auto project = Project(exam);
    QString response;
    QVERIFY(!TVorvelCloud::UploadExamToWebServer(qint32(fAccount), *project, response));
    QCOMPARE(response, MessageText(msg::WebTokenSaveFailed));
    QVERIFY(!TVorvelCloud::UpdateExamOnWebServer(qint32(fAccount), exam, response));
    QCOMPARE(response, MessageText(msg::WebUpdateTokenFailed));
    QVERIFY(!TVorvelCloud::DeleteExamFromWebServer(qint32(fAccount), 1, response));
    QCOMPARE(response, MessageText(msg::WebDeleteTokenFailed));
    QCOMPARE(fService->Requests().size(), before);
}

QTEST_MAIN(TestCloudWeb)
#include "tst_cloudweb.moc"
