// Building the tree rows of a question-base folder of 100,000 questions
// against ten builds of a folder of 10,000 questions, the two sides
// interleaved. A tree built in time that grows with its rows gives 1.

#include "BenchSupport.h"
#include "ExamTree.h"
#include "designer/ExamTreeModel.h"

#include <QCoreApplication>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int LargeFolder = 100'000;
constexpr int SmallFolder = LargeFolder / 10;

// A base root holding one folder of that many questions.
std::unique_ptr<ExamContainer> baseWithFolder(int questions)
{
    auto root = std::make_unique<ExamContainer>(false);
    auto* folder = root->addNew<ExamContainer>();
    for (int q = 0; q < questions; ++q)
        folder->addNew<Question>()->setName(QString::number(q + 1));
    return root;
}

std::unique_ptr<ExamTreeModel> buildTree(ExamContainer& root, int questions)
{
    auto model = std::make_unique<ExamTreeModel>();
    const QModelIndex top = model->addNode(root, {}, TreeShape::Nodes);
    if (model->rowCount(model->index(0, 0, top)) != questions) {
        std::fprintf(stderr, "bench_trees: rows missing from the tree\n");
        std::abort();
    }
    return model;
}

void treeLargeVsSmall(benchmark::State& state)
{
    const std::unique_ptr<ExamContainer> large = baseWithFolder(LargeFolder);
    std::array<std::unique_ptr<ExamContainer>, 10> small;
    for (auto& base : small)
        base = baseWithFolder(SmallFolder);
    pairedRatios().run(
        state, "tree_100k_vs_10x_10k", 1.3, [&] { return buildTree(*large, LargeFolder); },
        [&] {
            std::array<std::unique_ptr<ExamTreeModel>, 10> trees;
            for (size_t i = 0; i < small.size(); ++i)
                trees[i] = buildTree(*small[i], SmallFolder);
            return trees;
        });
}

BENCHMARK(treeLargeVsSmall)->Apply(pairedRuns);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    initializeBenchmarks(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pairedRatios().print();
    return 0;
}
