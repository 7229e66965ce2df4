// Loading a report: 5,000 finished participations of a 100-question,
// 5-subject project read from MariaDB, every package decoded, installed and
// scored into the result table, against fetching the same rows with the same
// statement and doing nothing with them.
//
// Needs a MariaDB with the program's schema, as the tests' fixture starts it:
//   tests/support/mariadb_fixture.sh start <folder> <lkcwrite>
//   TESSARIN_TEST_STATE=<folder> bench_report
#include "BenchSupport.h"
#include "CompactAnswers.h"
#include "ExamTree.h"
#include "LKCryptorEngine.h"
#include "ResultLoader.h"
#include "ResultTable.h"
#include "UnitDataModule.h"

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

QHash<QString, QString> ServerSettings()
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

void Exec(QSqlQuery& query)
{
    if (!query.exec())
        qFatal("%s", qPrintable(query.lastError().text()));
}

struct Fixture
{
    TExamTreeBase project{true};
    QList<qint64> ids;
    qint64 cid = 0;
    qint64 eid = 0;

    explicit Fixture(const QHash<QString, QString>& server)
    {
        auto* engine = new TLKCryptorEngine(QString());
        const auto set = [engine](const char* key, TLKCryptorParamType type) -> TLKCryptorParam& {
            return engine->Params.AddOrSetValue(QLatin1String(key),
                                                std::make_unique<TLKCryptorParam>(type));
        };
        set("SQL_Provider", cptString).SetStringParam(QStringLiteral("MySQL"));
        set("SQL_Server", cptString).SetStringParam(server.value("MARIADB_HOST"));
        set("SQL_Port", cptUInt16).SetUInt16Param(server.value("MARIADB_PORT").toUShort());
        set("SQL_UserName", cptString).SetStringParam(server.value("MARIADB_USER"));
        set("SQL_Password", cptString).SetStringParam(server.value("MARIADB_PASSWORD"));
        set("SQL_Database", cptString).SetStringParam(server.value("MARIADB_DATABASE"));
        SettingsEngine = engine;
        DataModuleMain = new TDataModuleMain;

        QRandomGenerator random(20240101);
        const auto letterGrid = [&random] {
            QString grid(5, QLatin1Char(' '));
            grid[random.bounded(5)] = QLatin1Char(char('A' + random.bounded(5)));
            return grid;
        };
        for (int s = 0; s < Subjects; ++s) {
            auto* subject = project.AddNew<TExamContainer>();
            subject->SetName(QStringLiteral("Subject %1").arg(s + 1));
            for (int q = 0; q < QuestionsPerSubject; ++q) {
                auto* doc = subject->AddNew<TExamDocument>();
                doc->SetQuestionType(qtChoice);
                doc->SetAnswerType(atAlphabet);
                doc->SetAnswer(letterGrid());
            }
        }
        auto* city = project.ExamProperties()->Values.Add(
            std::make_unique<TExamProperty>(QStringLiteral("City")));
        city->Strings = {QStringLiteral("Baku"), QStringLiteral("Ganja")};
        TExamCompactAnswers key;
        project.MakeCompactAnswers(key);

        QSqlDatabase& db = DataModuleMain->OpenedConnection();
        const QString login = QStringLiteral("bench%1").arg(QDateTime::currentMSecsSinceEpoch());
        QSqlQuery query(db);
        query.prepare(QStringLiteral("insert into TQ_Clients(Login, Pass) values (?, '')"));
        query.addBindValue(login);
        Exec(query);
        cid = query.lastInsertId().toLongLong();
        query.prepare(QStringLiteral("insert into TQ_Exams(CID, Exam) values (?, ?)"));
        query.addBindValue(cid);
        query.addBindValue(login);
        Exec(query);
        eid = query.lastInsertId().toLongLong();
        query.prepare(QStringLiteral("insert into TQ_Groups(CID, `Group`) values (?, 'Bench')"));
        query.addBindValue(cid);
        Exec(query);
        const qint64 gid = query.lastInsertId().toLongLong();

        db.transaction();
        for (int p = 0; p < Participations; ++p) {
            query.prepare(QStringLiteral("insert into TQ_Students(GID, Initials, Tel, `Identity`) "
                                         "values (?, ?, '555', ?)"));
            query.addBindValue(gid);
            query.addBindValue(QStringLiteral("Examinee number %1").arg(p));
            query.addBindValue(QStringLiteral("%1-%2").arg(login).arg(p));
            Exec(query);
            const qint64 sid = query.lastInsertId().toLongLong();

            TExamCompactAnswers answers;
            answers.Answers.append({QUuid::createUuid(), QStringLiteral("%1").arg(p % 2)});
            for (const TCompactAnswer& entry : key.Answers) {
                const quint32 roll = random.bounded(10);
                if (roll == 9)
                    continue;
                answers.Answers.append({entry.GUID, roll < 6 ? entry.Answer : letterGrid()});
            }
            query.prepare(QStringLiteral(
                "insert into TQ_Examiners(CID, EID, SID, StartDateTime, FinishDateTime, Answers, "
                "`State`) values (?, ?, ?, '2024-05-06 09:30:00', '2024-05-06 10:45:00', ?, 'f')"));
            query.addBindValue(cid);
            query.addBindValue(eid);
            query.addBindValue(sid);
            query.addBindValue(answers.SaveToStreamZip());
            Exec(query);
            ids.append(query.lastInsertId().toLongLong());
        }
        db.commit();
    }

    ~Fixture()
    {
        QSqlQuery query(DataModuleMain->OpenedConnection());
        for (const char* sql : {"delete es from TQ_Students es join TQ_Examiners ee on ee.SID = "
                                "es.ID where ee.EID = ?",
                                "delete from TQ_Examiners where EID = ?"}) {
            query.prepare(QLatin1String(sql));
            query.addBindValue(eid);
            Exec(query);
        }
        for (const char* sql :
             {"delete from TQ_Groups where CID = ?", "delete from TQ_Exams where CID = ?",
              "delete from TQ_Clients where ID = ?"}) {
            query.prepare(QLatin1String(sql));
            query.addBindValue(cid);
            Exec(query);
        }
        delete DataModuleMain;
        DataModuleMain = nullptr;
        delete SettingsEngine;
        SettingsEngine = nullptr;
    }

    QSqlQuery Open() const
    {
        return DataModuleMain->OpenQuery(ReportQueryText(ids), {{":CID", cid}, {":EID", eid}});
    }
};

Fixture* TheFixture = nullptr;

void BareFetch(benchmark::State& state)
{
    for (auto _ : state) {
        QSqlQuery query = TheFixture->Open();
        int rows = 0;
        while (query.next()) {
            for (int column = 0; column < 10; ++column)
                benchmark::DoNotOptimize(query.value(column));
            ++rows;
        }
        if (rows != Participations)
            state.SkipWithError("rows missing");
    }
}

void ReportLoad(benchmark::State& state)
{
    for (auto _ : state) {
        auto table = std::make_unique<TResultTable>();
        auto answers = std::make_unique<TReportAnswers>();
        table->CreateFields(TheFixture->project);
        QSqlQuery query = TheFixture->Open();
        table->BeginLoad();
        TResultLoader(TheFixture->project, *table, *answers).LoadRows(query);
        table->EndLoad();
        if (table->RowCount() != Participations)
            state.SkipWithError("rows missing");
        // The window keeps the table and the answers until it closes.
        state.PauseTiming();
        table.reset();
        answers.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BareFetch)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(ReportLoad)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QHash<QString, QString> server = ServerSettings();
    if (server.isEmpty()) {
        std::printf("bench_report: skipped, no MariaDB: start one with "
                    "tests/support/mariadb_fixture.sh start <folder> <lkcwrite> and run with "
                    "TESSARIN_TEST_STATE=<folder>\n");
        return 0;
    }
    {
        Fixture fixture(server);
        TheFixture = &fixture;
        TFastestReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        TheFixture = nullptr;
        const double fetch = reporter.seconds["BareFetch"];
        const double load = reporter.seconds["ReportLoad"];
        if (fetch > 0 && load > 0)
            std::printf("ratio report_load_vs_fetch %.2f target 3.0\n", load / fetch);
    }
    benchmark::Shutdown();
    return 0;
}
