// Saving and opening a project with ~200 MB of incompressible media and a
// few hundred questions, against plain zlib level 1 over the same serialized
// bytes in the same run. The peak memory of an open is measured in a fresh
// child process (this program started again with --measure-open FILE).

#include "BenchSupport.h"
#include "ExamTree.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <zlib.h>

namespace {

constexpr int Subjects = 5;
constexpr int QuestionsPerSubject = 60;
constexpr int MediaItems = 50;
constexpr qsizetype MediaSize = 4 * 1000 * 1000; // 50 x 4 MB = 200 MB
constexpr int QuestionsPerMedia = Subjects * QuestionsPerSubject / MediaItems;

std::unique_ptr<ExamProject> makeProject()
{
    auto root = std::make_unique<ExamProject>(true);
    root->setName(QStringLiteral("Benchmark exam"));
    QRandomGenerator random(20240601);
    int questionIndex = 0;
    for (int s = 0; s < Subjects; ++s) {
        auto* subject = root->addNew<ExamContainer>();
        subject->setName(QStringLiteral("Subject %1").arg(s + 1));
        for (int q = 0; q < QuestionsPerSubject; ++q, ++questionIndex) {
            auto* question = subject->addNew<Question>();
            question->setName(QString::number(q + 1));
            question->header()->textItem()->setText(QStringLiteral("Header of question %1").arg(q));
            question->footer()->textItem()->setText(QStringLiteral("Footer"));
            Page* page = question->body()->pages.add(std::make_unique<Page>());
            page->items.add(std::make_unique<TextItem>())
                ->setText(QStringLiteral("Which of the following is true? ").repeated(8));
            if (questionIndex % QuestionsPerMedia != 0)
                continue;
            QByteArray media(MediaSize, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(media.data()), MediaSize / 4);
            page->items.add(std::make_unique<ImageItem>())->setContent(std::move(media));
        }
    }
    return root;
}

struct Fixture
{
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<ExamProject> project;
    QByteArray serialized;
    QByteArray compressed;
};

Fixture* fixture = nullptr;

// Plain zlib level 1 over the serialized project.
QByteArray plainDeflate()
{
    const QByteArray& in = fixture->serialized;
    QByteArray out(qsizetype(compressBound(uLong(in.size()))), Qt::Uninitialized);
    uLongf size = uLongf(out.size());
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(in.constData()), uLong(in.size()), 1);
    benchmark::DoNotOptimize(out.data());
    return out;
}

QByteArray plainInflate()
{
    const QByteArray& in = fixture->compressed;
    QByteArray out(fixture->serialized.size(), Qt::Uninitialized);
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(in.constData()), uLong(in.size())) != Z_OK ||
        qsizetype(size) != out.size())
        std::abort();
    return out;
}

// Each pair saves the project, then deflates its serialized bytes.
void saveVsDeflate(benchmark::State& state)
{
    pairedRatios().run(
        state, "project_save_vs_deflate", 1.10, [] { fixture->project->saveToFile(fixture->path); },
        plainDeflate);
}

// Each pair opens the file, then inflates the same stream; what each made is
// freed after its clock stops.
void openVsInflate(benchmark::State& state)
{
    pairedRatios().run(
        state, "project_open_vs_inflate", 1.05,
        [] {
            auto root = std::make_unique<ExamProject>(false);
            root->loadFromFile(fixture->path);
            if (root->nodes.count() != Subjects)
                std::abort();
            return root;
        },
        plainInflate);
}

// Child mode: open the file once and print how far the resident set rose.
int measureOpen(const QString& path)
{
    const qint64 before = statusBytes("VmRSS:");
    ExamProject root(false);
    root.loadFromFile(path);
    std::printf("%lld\n", static_cast<long long>(statusBytes("VmHWM:") - before));
    return 0;
}

qint64 peakOfOpenInChild(const QString& program, const QString& path)
{
    QProcess child;
    child.start(program, {QStringLiteral("--measure-open"), path});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toLongLong();
}

} // namespace

BENCHMARK(saveVsDeflate)->Apply(pairedRuns)->Iterations(5);
BENCHMARK(openVsInflate)->Apply(pairedRuns)->Iterations(7);

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Every large block comes fresh from the system, as it does for a program
    // that opens one project. Otherwise malloc would hand each timed open the
    // pages of the media the last one freed, sparing it the page faults that
    // plain inflate, whose one large buffer is always mapped anew, pays for.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--measure-open") == 0)
        return measureOpen(QString::fromLocal8Bit(argv[2]));

    Fixture shared;
    fixture = &shared;
    shared.path = shared.dir.filePath(QStringLiteral("bench.tqproj"));
    shared.project = makeProject();
    QBuffer buffer(&shared.serialized);
    buffer.open(QIODevice::WriteOnly);
    shared.project->writeToStream(buffer);
    buffer.close();
    shared.project->saveToFile(shared.path);
    shared.compressed = shared.project->saveToStreamZip();

    initializeBenchmarks(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double serializedSize = double(shared.serialized.size());
    const double fileSize = double(QFile(shared.path).size());
    shared.project.reset();
    const qint64 peak = peakOfOpenInChild(QCoreApplication::applicationFilePath(), shared.path);
    const double budget = fileSize + 1.2 * serializedSize;

    std::printf("serialized %.1f MB, file %.1f MB, open peak %.1f MB\n", serializedSize / 1e6,
                fileSize / 1e6, double(peak) / 1e6);
    pairedRatios().print();
    std::printf("ratio project_open_memory_vs_budget %.2f target 1.00\n", double(peak) / budget);
    return 0;
}
