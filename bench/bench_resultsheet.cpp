// Result sheets of a report exported as pictures: 500 sheets of a project of
// 5 subjects and 100 questions rendered and encoded to PNG at 1024 pixels
// wide, against encoding the same 500 ready-made pictures alone.

#include "BenchSupport.h"
#include "ExamTree.h"
#include "UnitFMX_Form.h"

#include <QApplication>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

constexpr int Subjects = 5;
constexpr int QuestionsPerSubject = 20;
constexpr int Sheets = 500;
// Examinees answer in a few different ways; more than the layouts a sheet
// keeps, so every sheet is laid out anew.
constexpr int AnswerSets = 10;
constexpr float Width = 1024;

struct Fixture
{
    TExamTreeBase project{true};
    std::vector<TExamDocument*> questions;
    std::vector<std::vector<QString>> answerSets;
    std::vector<QImage> pictures; // one ready-made sheet per answer set
    TFMXForm surface;
    QTemporaryDir folder;

    Fixture()
    {
        QRandomGenerator random(20240301);
        auto grid = [&random](int blocks) {
            QString text(5 * blocks, QLatin1Char(' '));
            for (int b = 0; b < blocks; ++b)
                text[5 * b + random.bounded(5)] = QLatin1Char(char('A' + random.bounded(5)));
            return text;
        };
        project.SetName(QStringLiteral("Spring finals"));
        project.ResultHeader = {QStringLiteral("City school"), QString(),
                                QDateTime(QDate(2024, 3, 5), QTime(9, 15)),
                                QDateTime(QDate(2024, 3, 5), QTime(10, 45))};
        for (int s = 0; s < Subjects; ++s) {
            auto* subject = project.AddNew<TExamContainer>();
            subject->SetName(QStringLiteral("Subject %1").arg(s + 1));
            for (int q = 0; q < QuestionsPerSubject; ++q) {
                auto* question = subject->AddNew<TExamDocument>();
                // Every fifth question matches three pairs.
                const bool matching = q % 5 == 4;
                question->SetQuestionType(matching ? qtMatching : qtChoice);
                question->SetAnswerType(atAlphabet);
                question->SetNumberOfBloks(matching ? 3 : 1);
                question->SetAnswer(grid(matching ? 3 : 1));
                questions.push_back(question);
            }
        }
        project.MakeNumbering(false);
        project.MakeAnswerable();
        for (int a = 0; a < AnswerSets; ++a) {
            std::vector<QString> answers;
            for (const TExamDocument* question : questions) {
                const quint32 roll = random.bounded(10);
                answers.push_back(roll < 6   ? question->TrueAnswer()
                                  : roll < 8 ? grid(question->NumberOfBloks())
                                             : QString(question->TrueAnswer().size(), u' '));
            }
            answerSets.push_back(std::move(answers));
        }

        surface.SetFormPaintType(fptShowResult);
        surface.SetPaintObject(&project);
        const QImage measuring(1, 1, QImage::Format_RGB32);
        for (int a = 0; a < AnswerSets; ++a) {
            Install(a);
            const float height = surface.GetResultHeight(measuring, QRectF(0, 0, Width, 0));
            QImage picture(int(Width), int(std::nearbyint(height)), QImage::Format_RGB32);
            QPainter painter(&picture);
            surface.PaintResultOnTheCanvas(painter, QRectF(picture.rect()));
            pictures.push_back(std::move(picture));
        }
    }

    void Install(int sheet)
    {
        const std::vector<QString>& answers = answerSets[size_t(sheet % AnswerSets)];
        for (size_t q = 0; q < questions.size(); ++q)
            questions[q]->SetExaminerAnswer(answers[q]);
        project.ResultHeader.Examiner = QStringLiteral("Examinee %1").arg(sheet);
    }

    QString FileName(int sheet) const
    {
        return folder.filePath(QStringLiteral("sheet %1").arg(sheet % 50));
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// Saved as the export saves a sheet: PNG through a file that appears whole.
void SavePng(const QImage& picture, const QString& path)
{
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    QImageWriter writer(&file, "png");
    if (!writer.write(picture) || !file.commit())
        std::abort();
}

void EncodeOnly(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        for (int sheet = 0; sheet < Sheets; ++sheet)
            SavePng(f.pictures[size_t(sheet % AnswerSets)],
                    f.FileName(sheet) + QStringLiteral(".png"));
}

void RenderAndEncode(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        for (int sheet = 0; sheet < Sheets; ++sheet) {
            f.Install(sheet);
            f.surface.ExportResultImage(f.FileName(sheet), Width, true, 0);
        }
}

BENCHMARK(EncodeOnly)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(2)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(RenderAndEncode)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(2)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    TFastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double encode = reporter.seconds["EncodeOnly"];
    const double render = reporter.seconds["RenderAndEncode"];
    if (encode > 0 && render > 0)
        std::printf("ratio result_sheet_render_vs_encode %.2f target 1.25\n", render / encode);
    return 0;
}
