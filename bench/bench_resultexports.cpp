// Exporting 10,000 scored participations of a 20-question, 2-subject project
// to JSON, XML and an .xlsx workbook (every row's answers installed and its
// values read, the file written). The two sides of a ratio run interleaved.
//
// JSON and XML are timed against writing the same number of bytes to a file
// and against saving them the way every export file is saved (a temporary
// file beside the target, synced to disk, renamed into place): the second is
// what no export code of ours can go below, and its own ratio to the plain
// write is shown beside them. The workbook is timed against libxlsxwriter
// alone writing the same cells from values converted in advance, since the
// library's work is most of the export's.
#include "BenchSupport.h"
#include "CompactAnswers.h"
#include "ExamTree.h"
#include "ExportFiles.h"
#include "ReportRows.h"
#include "ResultJsonExport.h"
#include "ResultTable.h"
#include "ResultWorkbook.h"
#include "ResultXmlExport.h"
#include "ScoringKey.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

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
        const ScoringKey key(project);
        ScoringKey::Scratch scratch;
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
            key.score(*package, nullptr, scratch);
            answers[row + 1] = scratch.packedAnswers();
        }
        for (int field = 0; field < table.fields().size(); ++field)
            if (table.fields()[field].visible)
                columns.append(field);
    }

    // The workbook's cells as libxlsxwriter takes them: UTF-8 texts and
    // numbers, the captions first; a cell without a value is left out.
    struct Cell
    {
        bool isNumber = false;
        double number = 0;
        std::string text;
        bool present = true;
    };
    std::vector<std::vector<Cell>> cells;

    void prepareCells()
    {
        const QList<ResultField>& fields = table.fields();
        std::vector<Cell> captions;
        for (int field : columns)
            captions.push_back({false, 0, fields[field].label.toStdString(), true});
        cells.push_back(std::move(captions));
        for (int row = 0; row < table.size(); ++row) {
            std::vector<Cell> line;
            for (int field : columns) {
                const QVariant value = table.value(row, field);
                if (value.isNull())
                    line.push_back({false, 0, {}, false});
                else if (fields[field].kind != ResultFieldKind::Text)
                    line.push_back({true, value.toDouble(), {}, true});
                else
                    line.push_back({false, 0, value.toString().toStdString(), true});
            }
            cells.push_back(std::move(line));
        }
    }

    QString path(const char* name) const { return folder.filePath(QLatin1String(name)); }

    template <class Export> qint64 exportRecords(const char* name)
    {
        {
            ReportRows rows(project, table, answers);
            ExportFileWriter file(path(name));
            Export out(file);
            // As the window's batch does it.
            ResultValues values;
            for (int row = 0; row < rows.size(); ++row) {
                rows.install(row);
                values.readFrom(project);
                out.addRecord(row + 1, rows.recordHeader(row), values);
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

    // The floor of libxlsxwriter: the prepared cells in a constant-memory
    // workbook with a bold caption line, as the export writes them.
    qint64 writeCellsWithLibraryAlone()
    {
        const QByteArray name = QFile::encodeName(path("library.xlsx"));
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* workbook = workbook_new_opt(name.constData(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
        lxw_format* bold = workbook_add_format(workbook);
        format_set_bold(bold);
        for (size_t row = 0; row < cells.size(); ++row) {
            for (size_t column = 0; column < cells[row].size(); ++column) {
                const Cell& cell = cells[row][column];
                if (!cell.present)
                    continue;
                if (cell.isNumber)
                    worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(column), cell.number,
                                           nullptr);
                else
                    worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column),
                                           cell.text.c_str(), row == 0 ? bold : nullptr);
            }
        }
        if (workbook_close(workbook) != LXW_NO_ERROR)
            qFatal("libxlsxwriter could not write its workbook");
        return QFileInfo(path("library.xlsx")).size();
    }

    // The floor of the streamed exports: the same number of bytes saved as
    // an export file is, in the pieces the exports hand on.
    qint64 saveBytes(qint64 size)
    {
        static const QByteArray piece(ExportWriteChunk, 'x');
        {
            ExportFileWriter file(path("saved.bin"));
            for (qint64 left = size; left > 0; left -= piece.size())
                file.write(QByteArrayView(piece).first(qMin<qint64>(left, piece.size())));
            file.commit();
        }
        return QFileInfo(path("saved.bin")).size();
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

// Seconds that work takes. Afterwards, off the clock, the disk is given
// whatever the work left for it to write later, so that no side pays for
// the other's: the baseline replaces its file by truncation, and ext4
// starts writing such a file when it is closed, which would otherwise land
// in the next export's flush to disk.
template <typename Work> double settledSecondsOf(Work&& work)
{
    const double seconds = secondsOf(work);
    ::sync();
    return seconds;
}

// Times an export against a baseline, pair by pair; the export must write
// the same file every time. A workbook's size may move by a few bytes, since
// its compressed properties hold the time it was written.
template <typename Export, typename Baseline>
void exportVs(benchmark::State& state, const char* name, double target, qint64 expected,
              Export&& exportFile, Baseline&& baseline, qint64 sizeTolerance = 0)
{
    pairedRatios().runTimed(
        state, name, target,
        [&](qint64) {
            return settledSecondsOf([&] {
                if (qAbs(exportFile() - expected) > sizeTolerance)
                    state.SkipWithError("the export's size changed between runs");
            });
        },
        [&](qint64) { return settledSecondsOf(baseline); });
}

// The same against writing as many bytes to a file.
template <typename Export>
void exportVsWrite(benchmark::State& state, const char* name, double target, qint64 expected,
                   Export&& exportFile)
{
    exportVs(state, name, target, expected, exportFile,
             [expected] { theFixture->writeBytes(expected); });
}

constexpr qint64 WorkbookSizeTolerance = 16;

// A floor has no target of its own.
constexpr double NoTarget = 0;

qint64 exportJson()
{
    return theFixture->exportRecords<ResultJsonExport>("results.json");
}
qint64 exportXml()
{
    return theFixture->exportRecords<ResultXmlExport>("results.xml");
}

void jsonExport(benchmark::State& state)
{
    exportVsWrite(state, "export_json_vs_write", 3.0, theFixture->jsonBytes, exportJson);
}
void jsonExportVsSave(benchmark::State& state)
{
    const qint64 bytes = theFixture->jsonBytes;
    exportVs(state, "export_json_vs_saving_its_bytes", 2.5, bytes, exportJson,
             [bytes] { theFixture->saveBytes(bytes); });
}
void xmlExport(benchmark::State& state)
{
    exportVsWrite(state, "export_xml_vs_write", 3.0, theFixture->xmlBytes, exportXml);
}
void xmlExportVsSave(benchmark::State& state)
{
    const qint64 bytes = theFixture->xmlBytes;
    exportVs(state, "export_xml_vs_saving_its_bytes", 2.5, bytes, exportXml,
             [bytes] { theFixture->saveBytes(bytes); });
}
// The library writes the file: what the export can answer for is what it
// adds to the library's work.
void workbookExport(benchmark::State& state)
{
    exportVs(
        state, "export_xlsx_vs_library_alone", 1.3, theFixture->workbookBytes,
        [] { return theFixture->exportWorkbook(); },
        [] { theFixture->writeCellsWithLibraryAlone(); }, WorkbookSizeTolerance);
}
void jsonSaveFloor(benchmark::State& state)
{
    exportVsWrite(state, "floor_save_json_bytes_vs_write", NoTarget, theFixture->jsonBytes,
                  [] { return theFixture->saveBytes(theFixture->jsonBytes); });
}
void xmlSaveFloor(benchmark::State& state)
{
    exportVsWrite(state, "floor_save_xml_bytes_vs_write", NoTarget, theFixture->xmlBytes,
                  [] { return theFixture->saveBytes(theFixture->xmlBytes); });
}

BENCHMARK(jsonExport)->Apply(pairedRuns);
BENCHMARK(jsonExportVsSave)->Apply(pairedRuns);
BENCHMARK(jsonSaveFloor)->Apply(pairedRuns);
BENCHMARK(xmlExport)->Apply(pairedRuns);
BENCHMARK(xmlExportVsSave)->Apply(pairedRuns);
BENCHMARK(xmlSaveFloor)->Apply(pairedRuns);
BENCHMARK(workbookExport)->Apply(pairedRuns);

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
    fixture.prepareCells();
    // The floor writes the workbook the export writes, cell for cell.
    if (qAbs(fixture.writeCellsWithLibraryAlone() - fixture.workbookBytes) > WorkbookSizeTolerance)
        qFatal("the library-alone workbook differs from the export's");

    initializeBenchmarks(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    pairedRatios().print();
    return 0;
}
