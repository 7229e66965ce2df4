// Scoring many participants against one project: every package is inflated,
// decoded, installed and scored, against inflating the same packages alone.

#include "BenchSupport.h"
#include "CompactAnswers.h"
#include "ExamTree.h"
#include "Zlib.h"

#include <QRandomGenerator>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

constexpr int Subjects = 5;
constexpr int QuestionsPerSubject = 20;
constexpr int Packages = 10000;

struct Fixture
{
    ExamProject project{true};
    std::vector<QByteArray> packages;

    Fixture()
    {
        QRandomGenerator random(20240101);
        auto letterGrid = [&random] {
            QString grid(5, QLatin1Char(' '));
            grid[random.bounded(5)] = QLatin1Char(char('A' + random.bounded(5)));
            return grid;
        };
        for (int s = 0; s < Subjects; ++s) {
            auto* subject = project.addNew<ExamContainer>();
            for (int q = 0; q < QuestionsPerSubject; ++q) {
                auto* doc = subject->addNew<Question>();
                doc->setQuestionType(QuestionType::Choice);
                doc->setAnswerType(AnswerType::Alphabet);
                doc->setWrongRightLead(true);
                doc->setAnswer(letterGrid());
            }
        }
        CompactAnswers key;
        project.makeCompactAnswers(key);
        packages.reserve(Packages);
        for (int p = 0; p < Packages; ++p) {
            CompactAnswers answers;
            answers.answers.append({QUuid::createUuid(), QStringLiteral("Participant %1").arg(p)});
            for (const CompactAnswer& entry : key.answers) {
                const quint32 roll = random.bounded(10);
                // Mostly right, some wrong, a few skipped or left out.
                if (roll == 9)
                    continue;
                answers.answers.append({entry.guid, roll < 6   ? entry.answer
                                                    : roll < 8 ? letterGrid()
                                                               : QString(5, QLatin1Char(' '))});
            }
            packages.push_back(answers.saveToStreamZip());
        }
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// Inflated the way the packages are: one inflater for all of them.
void inflateOnly(benchmark::State& state)
{
    const Fixture& f = fixture();
    Zlib::ReusedInflater inflater;
    for (auto _ : state)
        for (const QByteArray& package : f.packages)
            benchmark::DoNotOptimize(inflater.inflate(package, CompactAnswers::MaxInflatedSize));
}

void decodeInstallScore(benchmark::State& state)
{
    Fixture& f = fixture();
    QList<ResultTally> subjects;
    AnswerInstaller installer(f.project); // as the report installs
    for (auto _ : state) {
        for (const QByteArray& package : f.packages) {
            CompactAnswers answers;
            answers.loadFromStreamZip(package);
            answers.answers.removeFirst(); // the exam properties entry
            installer.install(answers);
            f.project.makeAnswerable();
            subjects.clear();
            benchmark::DoNotOptimize(f.project.tally(&subjects));
        }
    }
}

BENCHMARK(inflateOnly)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(decodeInstallScore)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    fixture();
    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double inflate = reporter.seconds["inflateOnly"];
    const double scoring = reporter.seconds["decodeInstallScore"];
    if (inflate > 0 && scoring > 0)
        std::printf("ratio scoring_vs_inflate %.2f target 2.0\n", scoring / inflate);
    return 0;
}
