// Loading a report: 5,000 finished participations of a 100-question,
// 5-subject project read from MariaDB, every package decoded, installed and
// scored into the result table, against fetching the same rows with the same
// statement and doing nothing with them. The load decodes and scores on
// worker threads (the count is printed) while the calling thread fetches.
//
// Needs a MariaDB with the program's schema, as the tests' fixture starts it:
//   tests/support/mariadb_fixture.sh start <folder> <lkcwrite>
//   TESSARIN_TEST_STATE=<folder> bench_report
#include "BenchSupport.h"
#include "CompactAnswers.h"
#include "DataModule.h"
#include "ExamTree.h"
#include "ResultLoader.h"
#include "ResultTable.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

constexpr int Subjects = 5;
constexpr int QuestionsPerSubject = 20;
constexpr int Participations = 5000;

QHash<QString, QString> serverSettings()
{
    QHash<QString, QString> values;
    const QString folder = qEnvironmentVariable("TESSARIN_TEST_STATE");
    QFile file(folder + QStringLiteral("/mariadb.env"));
    if (folder.isEmpty() || !file.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values.insert(QString::fromUtf8(line.left(equals)),
                          QString::fromUtf8(line.mid(equals + 1)).trimmed());
    }
    return values;
}

void exec(QSqlQuery& query)
{
    if (!query.exec())
        qFatal("%s", qPrintable(query.lastError().text()));
}

struct Fixture
{
    ExamProject project{true};
    QList<qint64> ids;
    qint64 cid = 0;
    qint64 eid = 0;

    explicit Fixture(const QHash<QString, QString>& server)
    {
        auto* engine = new SettingsFile(QString());
        const auto set = [engine](const char* key, SettingsParamType type) -> SettingsParam& {
            return engine->params.addOrSetValue(QLatin1String(key),
                                                std::make_unique<SettingsParam>(type));
        };
        set("SQL_Provider", SettingsParamType::String).setStringParam(QStringLiteral("MySQL"));
        set("SQL_Server", SettingsParamType::String).setStringParam(server.value("MARIADB_HOST"));
        set("SQL_Port", SettingsParamType::UInt16)
            .setUInt16Param(server.value("MARIADB_PORT").toUShort());
        set("SQL_UserName", SettingsParamType::String).setStringParam(server.value("MARIADB_USER"));
        set("SQL_Password", SettingsParamType::String)
            .setStringParam(server.value("MARIADB_PASSWORD"));
        set("SQL_Database", SettingsParamType::String)
            .setStringParam(server.value("MARIADB_DATABASE"));
        settingsFile = engine;
        dataModule = new DataModule;

        QRandomGenerator random(20240101);
        const auto letterGrid = [&random] {
            QString grid(5, QLatin1Char(' '));
            grid[random.bounded(5)] = QLatin1Char(char('A' + random.bounded(5)));
            return grid;
        };
        for (int s = 0; s < Subjects; ++s) {
            auto* subject = project.addNew<ExamContainer>();
            subject->setName(QStringLiteral("Subject %1").arg(s + 1));
            for (int q = 0; q < QuestionsPerSubject; ++q) {
                auto* doc = subject->addNew<Question>();
                doc->setQuestionType(QuestionType::Choice);
                doc->setAnswerType(AnswerType::Alphabet);
                doc->setAnswer(letterGrid());
            }
        }
        auto* city = project.examProperties()->values.add(
            std::make_unique<ExamProperty>(QStringLiteral("City")));
        city->strings = {QStringLiteral("Baku"), QStringLiteral("Ganja")};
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

        db.transaction();
        for (int p = 0; p < Participations; ++p) {
            query.prepare(QStringLiteral("insert into TQ_Students(GID, Initials, Tel, `Identity`) "
                                         "values (?, ?, '555', ?)"));
            query.addBindValue(gid);
            query.addBindValue(QStringLiteral("Examinee number %1").arg(p));
            query.addBindValue(QStringLiteral("%1-%2").arg(login).arg(p));
            exec(query);
            const qint64 sid = query.lastInsertId().toLongLong();

            CompactAnswers answers;
            answers.answers.append({QUuid::createUuid(), QStringLiteral("%1").arg(p % 2)});
            for (const CompactAnswer& entry : key.answers) {
                const quint32 roll = random.bounded(10);
                if (roll == 9)
                    continue;
                answers.answers.append({entry.guid, roll < 6 ? entry.answer : letterGrid()});
            }
            query.prepare(QStringLiteral(
                "insert into TQ_Examiners(CID, EID, SID, StartDateTime, FinishDateTime, Answers, "
                "`State`) values (?, ?, ?, '2024-05-06 09:30:00', '2024-05-06 10:45:00', ?, 'f')"));
            query.addBindValue(cid);
            query.addBindValue(eid);
            query.addBindValue(sid);
            query.addBindValue(answers.saveToStreamZip());
            exec(query);
            ids.append(query.lastInsertId().toLongLong());
        }
        db.commit();
    }

    ~Fixture()
    {
        QSqlQuery query(dataModule->openedConnection());
        for (const char* sql : {"delete es from TQ_Students es join TQ_Examiners ee on ee.SID = "
                                "es.ID where ee.EID = ?",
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
        delete dataModule;
        dataModule = nullptr;
        delete settingsFile;
        settingsFile = nullptr;
    }

    QSqlQuery open() const
    {
        return dataModule->openQuery(reportQueryText(ids), {{":CID", cid}, {":EID", eid}});
    }
};

Fixture* theFixture = nullptr;

// What the window keeps of a load: the table and the answers, freed when the
// next load replaces them.
struct LoadedReport
{
    std::unique_ptr<ResultTable> table;
    std::unique_ptr<ReportAnswers> answers;
};

// Each pair loads the report as the window does, freeing the results of the
// load before (the window does that on every load), then fetches the same
// rows with the same statement and reads every value.
void reportLoadVsFetch(benchmark::State& state)
{
    LoadedReport loaded;
    const auto fail = [](const char* what) {
        std::fprintf(stderr, "bench_report: %s\n", what);
        std::abort();
    };
    pairedRatios().run(
        state, "report_load_vs_fetch", 1.5,
        [&] {
            loaded = LoadedReport{};
            loaded.table = std::make_unique<ResultTable>();
            loaded.answers = std::make_unique<ReportAnswers>();
            loaded.table->createFields(theFixture->project);
            QSqlQuery query = theFixture->open();
            loaded.table->beginLoad();
            ResultLoader(theFixture->project, *loaded.table, *loaded.answers).loadRows(query);
            loaded.table->endLoad();
            if (loaded.table->size() != Participations)
                fail("rows missing from the report");
        },
        [&] {
            QSqlQuery query = theFixture->open();
            int rows = 0;
            while (query.next()) {
                for (int column = 0; column < 10; ++column)
                    benchmark::DoNotOptimize(query.value(column));
                ++rows;
            }
            if (rows != Participations)
                fail("rows missing from the fetch");
        });
}

BENCHMARK(reportLoadVsFetch)->Apply(pairedRuns);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    initializeBenchmarks(argc, argv);
    const QHash<QString, QString> server = serverSettings();
    if (server.isEmpty()) {
        std::printf("bench_report: skipped, no MariaDB: start one with "
                    "tests/support/mariadb_fixture.sh start <folder> <lkcwrite> and run with "
                    "TESSARIN_TEST_STATE=<folder>\n");
        return 0;
    }
    {
        Fixture fixture(server);
        theFixture = &fixture;
        benchmark::RunSpecifiedBenchmarks();
        theFixture = nullptr;
        std::printf("workers %d (threads that decode and score, besides the fetch)\n",
                    ResultLoader::defaultWorkers());
        pairedRatios().print();
    }
    benchmark::Shutdown();
    return 0;
}
