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
    TExamTreeBase project{true};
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
            auto* subject = project.AddNew<TExamContainer>();
            for (int q = 0; q < QuestionsPerSubject; ++q) {
                auto* doc = subject->AddNew<TExamDocument>();
                doc->SetQuestionType(qtChoice);
                doc->SetAnswerType(atAlphabet);
                doc->SetWrongRightLead(true);
                doc->SetAnswer(letterGrid());
            }
        }
        TExamCompactAnswers key;
        project.MakeCompactAnswers(key);
        packages.reserve(Packages);
        for (int p = 0; p < Packages; ++p) {
            TExamCompactAnswers answers;
            answers.Answers.append({QUuid::createUuid(), QStringLiteral("Participant %1").arg(p)});
            for (const TCompactAnswer& entry : key.Answers) {
                const quint32 roll = random.bounded(10);
                // Mostly right, some wrong, a few skipped or left out.
                if (roll == 9)
                    continue;
                answers.Answers.append({entry.GUID, roll < 6   ? entry.Answer
                                                    : roll < 8 ? letterGrid()
                                                               : QString(5, QLatin1Char(' '))});
            }
            packages.push_back(answers.SaveToStreamZip());
        }
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// Inflated the way the packages are: one inflater for all of them.
void InflateOnly(benchmark::State& state)
{
    const Fixture& f = fixture();
    Zlib::TReusedInflater inflater;
    for (auto _ : state)
        for (const QByteArray& package : f.packages)
            benchmark::DoNotOptimize(
                inflater.Inflate(package, TExamCompactAnswers::MaxInflatedSize));
}

void DecodeInstallScore(benchmark::State& state)
{
    Fixture& f = fixture();
    QList<TResultTally> subjects;
    TAnswerInstaller installer(f.project); // as the report installs
    for (auto _ : state) {
        for (const QByteArray& package : f.packages) {
            TExamCompactAnswers answers;
            answers.LoadFromStreamZip(package);
            answers.Answers.removeFirst(); // the exam properties entry
            installer.Install(answers);
            f.project.MakeAnswerable();
            subjects.clear();
            benchmark::DoNotOptimize(f.project.Tally(&subjects));
        }
    }
}

BENCHMARK(InflateOnly)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(DecodeInstallScore)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    fixture();
    TFastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double inflate = reporter.seconds["InflateOnly"];
    const double scoring = reporter.seconds["DecodeInstallScore"];
    if (inflate > 0 && scoring > 0)
        std::printf("ratio scoring_vs_inflate %.2f target 2.0\n", scoring / inflate);
    return 0;
}
