// Exporting 10,000 scored participations of a 20-question, 2-subject project
// to JSON, XML and an .xlsx workbook (every row's answers installed and its
// values read, the file written), each against writing the same number of
// bytes to a file. The two sides of a ratio run interleaved.
#include "BenchSupport.h"
#include "CompactAnswers.h"
#include "ExamTree.h"
#include "ExportFiles.h"
#include "ReportRows.h"
#include "ResultJsonExport.h"
#include "ResultTable.h"
#include "ResultWorkbook.h"
#include "ResultXmlExport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int Subjects = 2;
constexpr int QuestionsPerSubject = 10;
constexpr int Rows = 10000;

struct Fixture
{
    ExamProject project{true};
    ResultTable table;
    ReportAnswers answers;
    QTemporaryDir folder;
    QList<int> columns;
    qint64 jsonBytes = 0;
    qint64 xmlBytes = 0;
    qint64 workbookBytes = 0;

    Fixture()
    {
        QRandomGenerator random(20241217);
        const auto grid = [&random] {
            QString text(5, QLatin1Char(' '));
            text[random.bounded(5)] = QLatin1Char(char('A' + random.bounded(5)));
            return text;
        };
        project.setName(QStringLiteral("Spring finals"));
        QList<QUuid> guids;
        for (int s = 0; s < Subjects; ++s) {
            auto* subject = project.addNew<ExamContainer>();
            subject->setName(QStringLiteral("Subject %1").arg(s + 1));
            for (int q = 0; q < QuestionsPerSubject; ++q) {
                auto* question = subject->addNew<Question>();
                question->setName(QString::number(q + 1));
                question->setQuestionType(QuestionType::Choice);
                question->setAnswerType(AnswerType::Alphabet);
                question->setAnswer(grid());
                guids.append(question->guid());
            }
        }
        project.makeAnswerable();
        table.createFields(project);
        for (int row = 0; row < Rows; ++row) {
            auto package = std::make_unique<CompactAnswers>();
            for (const QUuid& guid : guids)
                package->answers.append({guid, grid()});
            project.installCompactAnswers(*package);
            QVariantList values = table.newRow();
            using F = ResultTable::FixedField;
            values[int(F::Id)] = row + 1;
            values[int(F::Login)] = QStringLiteral("organizer");
            values[int(F::Group)] = QStringLiteral("Group 7");
            values[int(F::Initials)] = QStringLiteral("Examinee %1").arg(row + 1);
            values[int(F::Tel)] = QStringLiteral("555-0100");
            values[int(F::Identity)] = QStringLiteral("ID%1").arg(row + 1, 6, 10, QLatin1Char('0'));
            values[int(F::StartDateTime)] = QStringLiteral("2024-05-06 09:30:00");
            values[int(F::FinishDateTime)] = QStringLiteral("2024-05-06 10:45:15");
            values[table.countField(ResultTable::CountKind::Correct)] = project.correctCount();
            values[table.countField(ResultTable::CountKind::Incorrect)] = project.inCorrectCount();
            values[table.countField(ResultTable::CountKind::Unanswered)] =
                project.unansweredCount();
            values[table.scoreField()] = project.score();
            table.appendRow(std::move(values));
            answers[row + 1] = std::move(package);
        }
        for (int field = 0; field < table.fields().size(); ++field)
            if (table.fields()[field].visible)
                columns.append(field);
    }

    QString path(const char* name) const { return folder.filePath(QLatin1String(name)); }

    template <class Export> qint64 exportRecords(const char* name)
    {
        {
            ReportRows rows(project, table, answers);
            ExportFileWriter file(path(name));
            Export out(file);
            for (int row = 0; row < rows.size(); ++row) {
                rows.install(row);
                out.addRecord(row + 1, rows.recordHeader(row), ResultValues::read(project));
            }
            out.finish();
            file.commit();
        }
        return QFileInfo(path(name)).size();
    }

    qint64 exportWorkbook()
    {
        writeResultWorkbook(table, columns, path("results.xlsx"));
        return QFileInfo(path("results.xlsx")).size();
    }

    // The baseline: the same number of bytes written to a file.
    void writeBytes(qint64 size)
    {
        static const QByteArray chunk(1 << 16, 'x');
        QFile file(path("plain.bin"));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the baseline file");
        for (qint64 left = size; left > 0; left -= chunk.size())
            file.write(chunk.constData(), qMin<qint64>(left, chunk.size()));
    }
};

Fixture* theFixture = nullptr;

void check(qint64 size, qint64 expected, benchmark::State& state)
{
    if (size != expected)
        state.SkipWithError("the export's size changed between runs");
}

void jsonExport(benchmark::State& state)
{
    for (auto _ : state)
        check(theFixture->exportRecords<ResultJsonExport>("results.json"), theFixture->jsonBytes,
              state);
}
void jsonBaseline(benchmark::State& state)
{
    for (auto _ : state)
        theFixture->writeBytes(theFixture->jsonBytes);
}
void xmlExport(benchmark::State& state)
{
    for (auto _ : state)
        check(theFixture->exportRecords<ResultXmlExport>("results.xml"), theFixture->xmlBytes,
              state);
}
void xmlBaseline(benchmark::State& state)
{
    for (auto _ : state)
        theFixture->writeBytes(theFixture->xmlBytes);
}
void workbookExport(benchmark::State& state)
{
    for (auto _ : state)
        check(theFixture->exportWorkbook(), theFixture->workbookBytes, state);
}
void workbookBaseline(benchmark::State& state)
{
    for (auto _ : state)
        theFixture->writeBytes(theFixture->workbookBytes);
}

#define EXPORT_BENCHMARK(function)                                                                 \
    BENCHMARK(function)                                                                            \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Iterations(1)                                                                            \
        ->Repetitions(5)                                                                           \
        ->ComputeStatistics("min", fastest)                                                        \
        ->ReportAggregatesOnly(true)

EXPORT_BENCHMARK(jsonExport);
EXPORT_BENCHMARK(jsonBaseline);
EXPORT_BENCHMARK(xmlExport);
EXPORT_BENCHMARK(xmlBaseline);
EXPORT_BENCHMARK(workbookExport);
EXPORT_BENCHMARK(workbookBaseline);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Fixture fixture;
    theFixture = &fixture;
    // Sizes of the files whose bytes the baselines write.
    fixture.jsonBytes = fixture.exportRecords<ResultJsonExport>("results.json");
    fixture.xmlBytes = fixture.exportRecords<ResultXmlExport>("results.xml");
    fixture.workbookBytes = fixture.exportWorkbook();

    // The repetitions of all six run in random interleaved order.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&reporter](const char* name, const char* measured, const char* baseline,
                                   double target) {
        std::printf("ratio %s %.2f target %.1f\n", name,
                    reporter.seconds[measured] / reporter.seconds[baseline], target);
    };
    ratio("export_json_vs_write", "jsonExport", "jsonBaseline", 3.0);
    ratio("export_xml_vs_write", "xmlExport", "xmlBaseline", 3.0);
    ratio("export_xlsx_vs_write", "workbookExport", "workbookBaseline", 10.0);
    return 0;
}
