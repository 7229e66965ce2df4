// Opening the report of an exam against the tests' MariaDB and FTP store:
// the work of the report window from the Report button to the filled grid,
// as the program does it (the project downloaded from the store, the
// balance read, the finished participations read, decoded and scored, the
// charge made as a money step), against the bare round trips it needs: one
// FTP download of the same file, one database connection with the same
// balance read, the same report statement and the charge's statements in
// one transaction, with the same decoding and scoring of the same rows.
//
// Needs the tests' MariaDB and FTP store, as their fixtures start them:
//   tests/support/mariadb_fixture.sh start <folder> <lkcwrite>
//   tests/support/ftp_fixture.sh start <folder>
//   TESSARIN_TEST_STATE=<folder> bench_reportopen
#include "BenchServer.h"
#include "BenchSupport.h"
#include "CloudClient.h"
#include "CompactAnswers.h"
#include "DataModule.h"
#include "ExamTree.h"
#include "ResultLoader.h"
#include "ResultTable.h"
#include "StreamedQuery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <cstdio>
#include <curl/curl.h>

namespace {

constexpr int Subjects = 2;
constexpr int QuestionsPerSubject = 5;
constexpr int Participations = 30;
// One open costs 2 subjects × 5 questions × 30 participations = 300, and both sides of a pair
// charge the account, so a pair takes 600. This start covers well over a million pairs and still
// fits a qint32.
constexpr qint32 StartBalance = 1'000'000'000;
const QString ExamsFolder = QStringLiteral("TQ_EXAMS");

// An account with a finished exam: its project in the FTP store, its
// participations with their answers; removed again at the end.
struct Exam
{
    ExamProject project{true};
    QString ftpFile;
    QString fileName;
    // Filled in insertion order; both sides pass this list to reportQueryText, so they ask for the
    // same rows.
    QList<qint64> ids;
    qint64 cid = 0;
    qint64 eid = 0;

    explicit Exam(const QString& ftpRoot)
    {
        for (int s = 0; s < Subjects; ++s) {
            auto* subject = project.addNew<ExamContainer>();
            subject->setName(QStringLiteral("Subject %1").arg(s + 1));
            for (int q = 0; q < QuestionsPerSubject; ++q) {
                auto* question = subject->addNew<Question>();
                question->setGuid(QUuid::createUuid());
                question->setQuestionType(QuestionType::Choice);
                question->setAnswerType(AnswerType::Alphabet);
                // The key is five characters wide with the C moving left: q % 3 = 0 keeps it
                // third, 1 puts it second, 2 puts it first. mid() returns fewer than five
                // characters for 1 and 2, and leftJustified pads the string back to five.
                question->setAnswer(QStringLiteral("  C  ").mid(q % 3, 5).leftJustified(5));
            }
        }
        QSqlDatabase& db = dataModule->openedConnection();
        // The milliseconds keep the login apart from earlier runs. It also serves as the exam's
        // name and as the prefix of each student's Identity.
        const QString login =
            QStringLiteral("bench.report.%1").arg(QDateTime::currentMSecsSinceEpoch());
        cid = execBound(
                  db,
                  QStringLiteral("insert into TQ_Clients(Login, Pass, Balance) values (?, '', ?)"),
                  {login, StartBalance})
                  .lastInsertId()
                  .toLongLong();
        eid = execBound(db, QStringLiteral("insert into TQ_Exams(CID, Exam) values (?, ?)"),
                        {cid, login})
                  .lastInsertId()
                  .toLongLong();
        const qint64 gid =
            execBound(db, QStringLiteral("insert into TQ_Groups(CID, `Group`) values (?, 'Bench')"),
                      {cid})
                .lastInsertId()
                .toLongLong();
        // A package starts with the examinee's choices of the exam's
        // properties (none here); the key's answers follow.
        CompactAnswers package;
        package.answers.append({QUuid::createUuid(), QString()});
        project.makeCompactAnswers(package);
        // Packed once, because each participation stores the same bytes. Loading still decodes and
        // scores them once per row.
        const QByteArray answers = package.saveToStreamZip();
        for (int p = 0; p < Participations; ++p) {
            // Rows go in one at a time because the participation needs the ID the database has
            // just given its student.
            const qint64 sid =
                execBound(db,
                          QStringLiteral("insert into TQ_Students(GID, Initials, Tel, `Identity`) "
                                         "values (?, ?, '555', ?)"),
                          {gid, QStringLiteral("Examinee %1").arg(p),
                           QStringLiteral("%1-%2").arg(login).arg(p)})
                    .lastInsertId()
                    .toLongLong();
            ids << execBound(
                       db,
                       QStringLiteral("insert into TQ_Examiners(CID, EID, SID, StartDateTime, "
                                      "FinishDateTime, Answers, `State`) values (?, ?, ?, "
                                      "'2024-05-06 09:30:00', '2024-05-06 10:45:00', ?, 'f')"),
                       {cid, eid, sid, answers})
                       .lastInsertId()
                       .toLongLong();
        }
        // The set-up's connection is closed here; programOpen connects again itself, and bareOpen
        // opens a connection of its own.
        dataModule->disconnect();

        // Account and exam ID joined by an underscore, such as 12_34. Both downloads ask for the
        // file by this name, within ExamsFolder.
        fileName = QStringLiteral("%1_%2").arg(cid).arg(eid);
        QDir(ftpRoot).mkpath(ExamsFolder);
        // The file is written straight into the store's directory on disk, so ftpRoot must be the
        // folder the FTP server serves. It is flushed and closed when file goes out of scope at
        // the end of the constructor, before a download can ask for it.
        ftpFile = ftpRoot + QLatin1Char('/') + ExamsFolder + QLatin1Char('/') + fileName;
        QFile file(ftpFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(project.saveToStreamZip()) < 0)
            benchFailure("the project could not be put into the FTP store");
    }

    ~Exam()
    {
        QFile::remove(ftpFile);
        QSqlDatabase& db = dataModule->openedConnection();
        // Students go first: they are found only through their participations, so deleting
        // TQ_Examiners before them would leave them behind.
        execBound(
            db,
            QStringLiteral("delete es from TQ_Students es join TQ_Examiners ee on ee.SID = es.ID "
                           "where ee.EID = ?"),
            {eid});
        execBound(db, QStringLiteral("delete from TQ_Examiners where EID = ?"), {eid});
        // The charges of the runs leave rows in the history and request tables. bareOpen writes
        // its history with EID 0, so these rows are matched by account and not by exam.
        for (const char* table : {"TQ_balance_history", "TQ_requests", "TQ_Groups", "TQ_Exams"})
            execBound(db, QStringLiteral("delete from %1 where CID = ?").arg(QLatin1String(table)),
                      {cid});
        execBound(db, QStringLiteral("delete from TQ_Clients where ID = ?"), {cid});
        dataModule->disconnect();
    }
};

// Set by main only while the benchmarks run; both open functions and balance() dereference it
// unchecked.
Exam* exam = nullptr;
QHash<QString, QString> ftp;

// What the window holds once the report is open.
struct OpenReport
{
    // Declared before the table and the answers and therefore destroyed after them.
    std::unique_ptr<ExamProject> project = std::make_unique<ExamProject>(false);
    ResultTable table;
    ReportAnswers answers;
    qint64 charge = 0;

    // The project, decoded, and the result table set up for it.
    void takeProject(const QByteArray& bytes)
    {
        // The project must be decoded first, since createFields sets up the table from its
        // content.
        project->loadFromStreamZip(bytes);
        table.createFields(*project);
    }
    // Needs takeProject to have run: the rows are scored against the project and go into the
    // fields made from it.
    void load(StreamedQuery& query)
    {
        table.beginLoad();
        ResultLoader(*project, table, answers).loadRows(query);
        table.endLoad();
        if (table.size() != Participations)
            benchFailure("rows missing from the report");
        // One unit per question and participation, here 10 × 30 = 300. The cast comes before the
        // multiplication so that the product is formed in 64 bits.
        charge = qint64(project->questionCount()) * table.size();
    }
};

// Takes the connection as a parameter so that bareOpen can read before and after its charge on the
// same one.
qint32 balance(QSqlDatabase& db)
{
    QSqlQuery query =
        execBound(db, QStringLiteral("SELECT Balance FROM TQ_Clients WHERE ID=?"), {exam->cid});
    if (!query.next())
        benchFailure("no balance");
    return query.value(0).toInt();
}

void programOpen()
{
    OpenReport report;
    const DownloadResult download = CloudClient::downloadStream(ExamsFolder, exam->fileName);
    if (!download.ok)
        benchFailure(qPrintable(download.errorText));
    report.takeProject(download.data);
    const qint32 before = dataModule->getUserBalance(exam->cid);
    // The charge is known in advance from the constants (300), so a short balance stops the run
    // before any rows are loaded.
    if (before < Subjects * QuestionsPerSubject * Participations)
        benchFailure("the balance ran out");
    dataModule->connect();
    {
        // The inner block ends the streamed query before the charge is made, so its result no
        // longer occupies the connection.
        StreamedQuery query(dataModule->openedConnection(),
                            reportQueryText(exam->cid, exam->eid, exam->ids));
        report.load(query);
    }
    // The charge is counted as a positive number and passed negated, as a change of -300.
    if (!dataModule->changeUserBalance(exam->cid, -qint32(report.charge), QLatin1Char('d')))
        benchFailure("the charge was refused");
}

// libcurl may deliver the file in several pieces, each without a terminating zero, so the length
// is passed along. Returning anything but the full byte count would make libcurl abort the
// transfer.
size_t appendTo(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

QByteArray bareDownload()
{
    QByteArray bytes;
    const QByteArray url =
        QStringLiteral("ftp://%1:%2/%3/%4")
            .arg(ftp.value("FTP_HOST"), ftp.value("FTP_PORT"), ExamsFolder, exam->fileName)
            .toUtf8();
    const QByteArray user = ftp.value("FTP_USER").toUtf8();
    const QByteArray password = ftp.value("FTP_PASSWORD").toUtf8();
    // A fresh handle for each download, so no connection is kept from the run before and each one
    // pays for its own FTP login.
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // Checking after the cleanup is fine, as the error text belongs to the library and not to the
    // handle.
    if (code != CURLE_OK)
        benchFailure(curl_easy_strerror(code));
    return bytes;
}

void bareOpen()
{
    OpenReport report;
    report.takeProject(bareDownload());
    // The clone copies the settings but is not open yet. It needs a name of its own, or it would
    // replace another registered connection.
    QSqlDatabase db = QSqlDatabase::cloneDatabase(dataModule->connection, QStringLiteral("bare"));
    {
        if (!db.open())
            benchFailure(qPrintable(db.lastError().text()));
        const qint32 before = balance(db);
        {
            StreamedQuery query(db, reportQueryText(exam->cid, exam->eid, exam->ids));
            report.load(query);
        }
        const qint32 change = -qint32(report.charge);
        db.transaction();
        execBound(
            db, QStringLiteral("INSERT INTO TQ_requests(RequestID, CID, Result) VALUES (?, ?, ?)"),
            {QUuid::createUuid().toString(QUuid::Id128), exam->cid, change});
        // The condition lets the update match no row when the balance would drop below zero. With
        // 200 left and a change of -300 it stays 200, and the comparison after the commit,
        // expecting -100, reports the failure.
        execBound(db,
                  QStringLiteral("UPDATE TQ_Clients SET Balance = Balance + ? WHERE (ID = ?) AND "
                                 "(Balance + ? >= 0)"),
                  {change, exam->cid, change});
        execBound(
            db,
            QStringLiteral("insert into TQ_balance_history(CID,EID,ServerDateTime,UserDateTime,"
                           "`Change`,Kind) values (?,0,NOW(),?,?,'d')"),
            {exam->cid, QDateTime::currentDateTime(), change});
        if (!db.commit() || balance(db) != before + change)
            benchFailure("the bare charge was not made");
        db.close();
    }
    // Qt wants no handle or query left on a connection when it is removed. The block above has
    // ended the queries, and this assignment drops the last handle; the name is then free for the
    // next run.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
}

void openReport(benchmark::State& state)
{
    pairedRatios().run(state, "report_open_vs_round_trips", 1.5, programOpen, bareOpen);
}

BENCHMARK(openReport)->Apply(pairedRuns);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    initializeBenchmarks(argc, argv);
    const QHash<QString, QString> server = serviceSettings("mariadb");
    ftp = serviceSettings("ftp");
    // Exits with 0, so a machine without the servers does not count as a failure.
    if (server.isEmpty() || ftp.isEmpty()) {
        std::printf("bench_reportopen: skipped, no MariaDB or FTP store: start them with "
                    "tests/support/mariadb_fixture.sh start <folder> <lkcwrite> and "
                    "tests/support/ftp_fixture.sh start <folder>, and run with "
                    "TESSARIN_TEST_STATE=<folder>\n");
        return 0;
    }
    // Runs before any transfer and is matched by the cleanup after the block, when the fixture and
    // the services are gone.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    {
        BenchServices services(server, ftp);
        // Declared after services and so destroyed before it: the destructor still needs the
        // database to delete its rows.
        Exam fixture(ftp.value("FTP_ROOT"));
        exam = &fixture;
        benchmark::RunSpecifiedBenchmarks();
        exam = nullptr;
    }
    pairedRatios().print();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
