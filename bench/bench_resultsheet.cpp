// Result sheets of a report exported as pictures: 500 sheets of a project of
// 5 subjects and 100 questions rendered and encoded to PNG at 1024 pixels
// wide, against encoding the same 500 ready-made pictures alone.

#include "BenchSupport.h"
#include "DrawingSurface.h"
#include "ExamTree.h"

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

namespace {

constexpr int Subjects = 5;
constexpr int QuestionsPerSubject = 20;
// One pass goes through the ten answer sets 50 times.
constexpr int Sheets = 500;
// Examinees answer in a few different ways; more than the layouts a sheet
// keeps, so every sheet is laid out anew.
constexpr int AnswerSets = 10;
constexpr float Width = 1024;

// The project, its answers and the ready-made pictures, shared by both sides of the ratio. The
// surface keeps a pointer to the project, so it is declared after it and destroyed before it.
struct Fixture
{
    ExamProject project{true};
    std::vector<Question*> questions;
    // Indexed by answer set, then by question in the order of questions.
    std::vector<std::vector<QString>> answerSets;
    std::vector<QImage> pictures; // one ready-made sheet per answer set
    DrawingSurface surface;
    QTemporaryDir folder;

    Fixture()
    {
        // A fixed seed gives the same answers in every run, so results can be compared.
        QRandomGenerator random(20240301);
        // Builds five characters per block, with one letter from A to E at a random place in each:
        // three blocks give 15 characters, with a letter in 0-4, 5-9 and 10-14.
        auto grid = [&random](int blocks) {
            QString text(5 * blocks, QLatin1Char(' '));
            for (int b = 0; b < blocks; ++b)
                text[5 * b + random.bounded(5)] = QLatin1Char(char('A' + random.bounded(5)));
            return text;
        };
        project.setName(QStringLiteral("Spring finals"));
        project.resultHeader = {QStringLiteral("City school"), QString(),
                                QDateTime(QDate(2024, 3, 5), QTime(9, 15)),
                                QDateTime(QDate(2024, 3, 5), QTime(10, 45))};
        for (int s = 0; s < Subjects; ++s) {
            auto* subject = project.addNew<ExamContainer>();
            subject->setName(QStringLiteral("Subject %1").arg(s + 1));
            for (int q = 0; q < QuestionsPerSubject; ++q) {
                auto* question = subject->addNew<Question>();
                // Every fifth question matches three pairs.
                const bool matching = q % 5 == 4;
                question->setQuestionType(matching ? QuestionType::Matching : QuestionType::Choice);
                question->setAnswerType(AnswerType::Alphabet);
                // The block count has to agree with the length of the answer set next: 15
                // characters for three blocks, 5 for one.
                question->setNumberOfBlocks(matching ? 3 : 1);
                question->setAnswer(grid(matching ? 3 : 1));
                questions.push_back(question);
            }
        }
        project.makeNumbering(false);
        project.makeAnswerable();
        for (int a = 0; a < AnswerSets; ++a) {
            std::vector<QString> answers;
            for (const Question* question : questions) {
                const quint32 roll = random.bounded(10);
                // Rolls 0-5 copy the right answer, 6 and 7 draw a random one, which may still be
                // right by chance, and 8 and 9 leave blanks of the same length.
                answers.push_back(roll < 6   ? question->trueAnswer()
                                  : roll < 8 ? grid(question->numberOfBlocks())
                                             : QString(question->trueAnswer().size(), u' '));
            }
            answerSets.push_back(std::move(answers));
        }

        surface.setPaintType(SurfacePaintType::ShowResult);
        surface.setPaintObject(&project);
        // The height must be known before a picture can be created, so this single pixel stands in
        // as the device to measure on.
        const QImage measuring(1, 1, QImage::Format_RGB32);
        for (int a = 0; a < AnswerSets; ++a) {
            // The surface draws what the project holds, so the answers go in before measuring and
            // painting.
            install(a);
            const float height = surface.getResultHeight(measuring, QRectF(0, 0, Width, 0));
            QImage picture(int(Width), int(std::nearbyint(height)), QImage::Format_RGB32);
            QPainter painter(&picture);
            surface.paintResultOnTheCanvas(painter, QRectF(picture.rect()));
            pictures.push_back(std::move(picture));
        }
    }

    // Sheet 13 gets answer set 3 but the name Examinee 13, while the ready-made picture for that
    // set shows Examinee 3.
    void install(int sheet)
    {
        const std::vector<QString>& answers = answerSets[size_t(sheet % AnswerSets)];
        for (size_t q = 0; q < questions.size(); ++q)
            questions[q]->setExaminerAnswer(answers[q]);
        project.resultHeader.examiner = QStringLiteral("Examinee %1").arg(sheet);
    }

    QString fileName(int sheet) const
    {
        // Names repeat after 50 sheets, so sheets 0, 50 and 100 replace one another and the folder
        // stays small.
        return folder.filePath(QStringLiteral("sheet %1").arg(sheet % 50));
    }
};

Fixture& fixture()
{
    // Built on the first call, which main makes before the benchmarks run, so that setup stays out
    // of the timing.
    static Fixture instance;
    return instance;
}

// Saved as the export saves a sheet: PNG through a file that appears whole.
void savePng(const QImage& picture, const QString& path)
{
    // A failed write or commit ends the program, so a pass that saved nothing cannot count as a
    // fast one.
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    QImageWriter writer(&file, "png");
    if (!writer.write(picture) || !file.commit())
        std::abort();
}

// Each pair renders and encodes every sheet, then encodes the ready-made
// pictures of the same sheets alone.
void renderVsEncode(benchmark::State& state)
{
    Fixture& f = fixture();
    pairedRatios().run(
        state, "result_sheet_render_vs_encode", 1.25,
        [&] {
            for (int sheet = 0; sheet < Sheets; ++sheet) {
                // Installing the answers is part of the timed work, as the export reads them from
                // the project.
                f.install(sheet);
                f.surface.exportResultImage(f.fileName(sheet), Width, true, 0);
            }
        },
        [&] {
            for (int sheet = 0; sheet < Sheets; ++sheet)
                savePng(f.pictures[size_t(sheet % AnswerSets)],
                        f.fileName(sheet) + QStringLiteral(".png"));
        });
}

BENCHMARK(renderVsEncode)->Apply(pairedRuns)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Set before the application object exists, because its constructor picks the platform.
    // Offscreen needs no display, and a value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    initializeBenchmarks(argc, argv);
    // Needs the application above, since painting text uses Qt's fonts.
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pairedRatios().print();
    return 0;
}
