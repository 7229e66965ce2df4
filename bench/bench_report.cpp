// Loading a report of finished participations of a 100-question,
// 5-subject project from MariaDB, every package decoded, scored and kept
// for the sheets, into the result table:
// - at 5,000 and at 100,000 rows, against fetching the same rows with the
//   same statement (read as they come, as the load reads them) and doing
//   nothing with them. The load decodes and scores on worker threads (the
//   count is printed) while the calling thread fetches;
// - the peak memory of a load of 100,000 rows above what the result table
//   itself takes, per participation, against the size of a compressed
//   answer package (measured in a fresh child process: this program
//   started again with --measure-memory).
//
// Needs a MariaDB with the program's schema, as the tests' fixture starts it:
//   tests/support/mariadb_fixture.sh start <folder> <lkcwrite>
//   TESSARIN_TEST_STATE=<folder> bench_report
#include "BackgroundRelease.h"
#include "BenchServer.h"
#include "BenchSupport.h"
#include "CompactAnswers.h"
#include "DataModule.h"
#include "ExamTree.h"
#include "ResultLoader.h"
#include "ResultTable.h"
#include "StreamedQuery.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>

namespace {

constexpr int Subjects = 5;
constexpr int QuestionsPerSubject = 20;
constexpr int Participations = 100'000;
constexpr int SmallReport = 5'000;
// Rows per insert statement while the fixture is filled.
constexpr int InsertRows = 500;

void exec(QSqlQuery& query)
{
    if (!query.exec())
        qFatal("%s", qPrintable(query.lastError().text()));
}

void exec(QSqlQuery& query, const QString& sql)
{
    if (!query.exec(sql))
        qFatal("%s", qPrintable(query.lastError().text()));
}

// The project, the connection and, in the program that measures times, the
// participations it inserted (removed again at the end).
struct Fixture
{
    BenchServices services;
    ExamProject project{true};
    QList<qint64> ids;
    qint64 cid = 0;
    qint64 eid = 0;
    double packageBytes = 0; // the average compressed answer package
    bool inserted = false;

    explicit Fixture(const QHash<QString, QString>& server) : services(server)
    {

        QRandomGenerator random(20240101);
        for (int s = 0; s < Subjects; ++s) {
            auto* subject = project.addNew<ExamContainer>();
            subject->setName(QStringLiteral("Subject %1").arg(s + 1));
            for (int q = 0; q < QuestionsPerSubject; ++q) {
                auto* doc = subject->addNew<Question>();
                // The same in every process that builds the project.
                doc->setGuid(QUuid::createUuidV5(QUuid(), QStringLiteral("%1.%2").arg(s).arg(q)));
                doc->setQuestionType(QuestionType::Choice);
                doc->setAnswerType(AnswerType::Alphabet);
                doc->setAnswer(letterGrid(random));
            }
        }
        auto* city = project.examProperties()->values.add(
            std::make_unique<ExamProperty>(QStringLiteral("City")));
        city->strings = {QStringLiteral("Baku"), QStringLiteral("Ganja")};
    }

    // The rows of an exam inserted before, by another process.
    void useExam(qint64 account, qint64 exam)
    {
        cid = account;
        eid = exam;
        QSqlQuery query(dataModule->openedConnection());
        query.prepare(QStringLiteral("select ID from TQ_Examiners where EID = ? order by ID"));
        query.addBindValue(eid);
        exec(query);
        while (query.next())
            ids.append(query.value(0).toLongLong());
    }

    static QString letterGrid(QRandomGenerator& random)
    {
        QString grid(5, QLatin1Char(' '));
        grid[random.bounded(5)] = QLatin1Char(char('A' + random.bounded(5)));
        return grid;
    }

    // The participations with their students, many rows per statement (with
    // IDs of their own, so that each row knows its student's).
    void insertParticipations()
    {
        QRandomGenerator random(20240102);
        CompactAnswers key;
        project.makeCompactAnswers(key);
        QSqlDatabase& db = dataModule->openedConnection();
        const QString login = QStringLiteral("bench%1").arg(QDateTime::currentMSecsSinceEpoch());
        QSqlQuery query(db);
        query.prepare(QStringLiteral("insert into TQ_Clients(Login, Pass) values (?, '')"));
        query.addBindValue(login);
        exec(query);
        cid = query.lastInsertId().toLongLong();
        query.prepare(QStringLiteral("insert into TQ_Exams(CID, Exam) values (?, ?)"));
        query.addBindValue(cid);
        query.addBindValue(login);
        exec(query);
        eid = query.lastInsertId().toLongLong();
        query.prepare(QStringLiteral("insert into TQ_Groups(CID, `Group`) values (?, 'Bench')"));
        query.addBindValue(cid);
        exec(query);
        const qint64 gid = query.lastInsertId().toLongLong();
        inserted = true;

        const auto nextId = [&](const char* table) {
            exec(query, QStringLiteral("select coalesce(max(ID), 0) + 1 from %1")
                            .arg(QLatin1String(table)));
            query.next();
            return query.value(0).toLongLong();
        };
        db.transaction();
        const qint64 firstStudent = nextId("TQ_Students");
        const qint64 firstExaminer = nextId("TQ_Examiners");
        qint64 totalBytes = 0;
        for (int first = 0; first < Participations; first += InsertRows) {
            const int count = std::min(InsertRows, Participations - first);
            QStringList students, examiners;
            for (int p = 0; p < count; ++p) {
                students << QStringLiteral("(?, ?, ?, '555', ?)");
                examiners << QStringLiteral("(?, ?, ?, ?, '2024-05-06 09:30:00', "
                                            "'2024-05-06 10:45:00', ?, 'f')");
            }
            query.prepare(QStringLiteral("insert into TQ_Students(ID, GID, Initials, Tel, "
                                         "`Identity`) values ") +
                          students.join(QLatin1Char(',')));
            for (int p = first; p < first + count; ++p) {
                query.addBindValue(firstStudent + p);
                query.addBindValue(gid);
                query.addBindValue(QStringLiteral("Examinee number %1").arg(p));
                query.addBindValue(QStringLiteral("%1-%2").arg(login).arg(p));
            }
            exec(query);
            query.prepare(QStringLiteral("insert into TQ_Examiners(ID, CID, EID, SID, "
                                         "StartDateTime, FinishDateTime, Answers, `State`) "
                                         "values ") +
                          examiners.join(QLatin1Char(',')));
            for (int p = first; p < first + count; ++p) {
                CompactAnswers answers;
                answers.answers.append({QUuid::createUuid(), QStringLiteral("%1").arg(p % 2)});
                for (const CompactAnswer& entry : key.answers) {
                    const quint32 roll = random.bounded(10);
                    if (roll == 9)
                        continue;
                    answers.answers.append(
                        {entry.guid, roll < 6 ? entry.answer : letterGrid(random)});
                }
                const QByteArray package = answers.saveToStreamZip();
                totalBytes += package.size();
                query.addBindValue(firstExaminer + p);
                query.addBindValue(cid);
                query.addBindValue(eid);
                query.addBindValue(firstStudent + p);
                query.addBindValue(package);
                ids.append(firstExaminer + p);
            }
            exec(query);
        }
        db.commit();
        packageBytes = double(totalBytes) / Participations;
    }

    ~Fixture()
    {
        if (inserted) {
            QSqlQuery query(dataModule->openedConnection());
            for (const char* sql : {"delete es from TQ_Students es join TQ_Examiners ee on "
                                    "ee.SID = es.ID where ee.EID = ?",
                                    "delete from TQ_Examiners where EID = ?"}) {
                query.prepare(QLatin1String(sql));
                query.addBindValue(eid);
                exec(query);
            }
            for (const char* sql :
                 {"delete from TQ_Groups where CID = ?", "delete from TQ_Exams where CID = ?",
                  "delete from TQ_Clients where ID = ?"}) {
                query.prepare(QLatin1String(sql));
                query.addBindValue(cid);
                exec(query);
            }
        }
    }

    // The report statement over the first rows participations, read as they
    // come.
    std::unique_ptr<StreamedQuery> open(int rows) const
    {
        return std::make_unique<StreamedQuery>(dataModule->openedConnection(),
                                               reportQueryText(cid, eid, ids.first(rows)));
    }
};

Fixture* theFixture = nullptr;
// How many workers a load uses; "--workers=N" measures another count.
int workerCount = ResultLoader::defaultWorkers();

void fail(const char* what)
{
    std::fprintf(stderr, "bench_report: %s\n", what);
    std::abort();
}

// What the window keeps of a load: the table and the answers, freed when the
// next load replaces them.
struct LoadedReport
{
    std::unique_ptr<ResultTable> table;
    std::unique_ptr<ReportAnswers> answers;
};

// Loads the report of the first rows participations as the window does,
// into what replaces loaded. The results of the load before are let go as
// closing the report window lets them go: the table's rows and the answers
// are freed on the release thread.
void loadReport(LoadedReport& loaded, int rows)
{
    loaded.table.reset();
    releaseInBackground(std::move(loaded.answers));
    loaded.table = std::make_unique<ResultTable>();
    loaded.answers = std::make_unique<ReportAnswers>();
    loaded.table->createFields(theFixture->project);
    const std::unique_ptr<StreamedQuery> query = theFixture->open(rows);
    loaded.table->beginLoad();
    ResultLoader(theFixture->project, *loaded.table, *loaded.answers, workerCount).loadRows(*query);
    loaded.table->endLoad();
    if (loaded.table->size() != rows || int(loaded.answers->size()) != rows)
        fail("rows missing from the report");
}

// Each pair loads the report, letting go of the results of the load before,
// then fetches the same rows with the same statement and reads every value.
void reportLoadVsFetch(benchmark::State& state, const char* name, int rows)
{
    LoadedReport loaded;
    pairedRatios().run(
        state, name, 1.3, [&] { loadReport(loaded, rows); },
        [&] {
            const std::unique_ptr<StreamedQuery> query = theFixture->open(rows);
            int fetched = 0;
            while (query->next()) {
                for (int column = 0; column < query->columnCount(); ++column)
                    benchmark::DoNotOptimize(query->value(column));
                ++fetched;
            }
            if (fetched != rows)
                fail("rows missing from the fetch");
        });
}

BENCHMARK_CAPTURE(reportLoadVsFetch, small, "report_load_vs_fetch", SmallReport)->Apply(pairedRuns);
BENCHMARK_CAPTURE(reportLoadVsFetch, large, "report_load_vs_fetch_100k", Participations)
    ->Apply(pairedRuns)
    ->Iterations(5);

qint64 heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// Child mode: one load of every participation; prints how far the resident
// set rose at its peak, how much of the heap the table alone keeps and how
// much the kept answers take.
int measureMemory(const QHash<QString, QString>& server, qint64 cid, qint64 eid)
{
    Fixture fixture(server);
    theFixture = &fixture;
    fixture.useExam(cid, eid);
    if (fixture.ids.size() != Participations)
        fail("the participations are not there");
    // What the set-up freed goes back to the system first, so that the load
    // cannot hide its peak in pages this process already holds.
    malloc_trim(0);
    const qint64 heapBefore = heapBytes();
    const qint64 before = statusBytes("VmRSS:");
    // The peak from here on (the resident set's high-water mark starts again).
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        fail("cannot reset the peak resident set");
    clearRefs.close();
    LoadedReport loaded;
    loadReport(loaded, Participations);
    const qint64 peak = statusBytes("VmHWM:");
    const qint64 kept = heapBytes() - heapBefore;
    loaded.answers.reset();
    const qint64 table = heapBytes() - heapBefore;
    std::printf("%lld %lld %lld\n", static_cast<long long>(peak - before),
                static_cast<long long>(table), static_cast<long long>(kept - table));
    theFixture = nullptr;
    return 0;
}

struct MemoryOfLoad
{
    qint64 peak = -1;    // the resident set's rise at its peak
    qint64 table = -1;   // the heap the result table keeps
    qint64 answers = -1; // the heap the kept answers take
};

MemoryOfLoad measureMemoryInChild(qint64 cid, qint64 eid)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--measure-memory"), QString::number(cid), QString::number(eid),
                 QStringLiteral("--workers=%1").arg(workerCount)});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 3)
        return {};
    return {figures[0].toLongLong(), figures[1].toLongLong(), figures[2].toLongLong()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QHash<QString, QString> server = serviceSettings("mariadb");
    for (int i = 1; i < argc; ++i)
        if (qstrncmp(argv[i], "--workers=", 10) == 0)
            workerCount = std::max(QByteArray(argv[i] + 10).toInt(), 0);
    if (argc >= 4 && qstrcmp(argv[1], "--measure-memory") == 0)
        return measureMemory(server, QByteArray(argv[2]).toLongLong(),
                             QByteArray(argv[3]).toLongLong());
    initializeBenchmarks(argc, argv);
    if (server.isEmpty()) {
        std::printf("bench_report: skipped, no MariaDB: start one with "
                    "tests/support/mariadb_fixture.sh start <folder> <lkcwrite> and run with "
                    "TESSARIN_TEST_STATE=<folder>\n");
        return 0;
    }
    {
        Fixture fixture(server);
        fixture.insertParticipations();
        theFixture = &fixture;
        benchmark::RunSpecifiedBenchmarks();
        theFixture = nullptr;
        const MemoryOfLoad memory = measureMemoryInChild(fixture.cid, fixture.eid);
        if (memory.peak < 0)
            fail("the memory of a load was not measured");
        const double perRow = double(memory.peak - memory.table) / Participations;
        std::printf("workers %d (threads that decode and score, besides the fetch)\n", workerCount);
        std::printf("load of %d rows: peak %.1f MB, table %.1f MB, answers kept %.1f MB, "
                    "package %.0f bytes\n",
                    Participations, double(memory.peak) / 1e6, double(memory.table) / 1e6,
                    double(memory.answers) / 1e6, fixture.packageBytes);
        pairedRatios().print();
        std::printf("ratio report_peak_memory_per_row_vs_package %.2f target 1.50\n",
                    perRow / fixture.packageBytes);
    }
    benchmark::Shutdown();
    return 0;
}
