// Web package of a project with ~200 MB of media, half of it compressible
// text and half random bytes, against zlib deflating the same bytes at the
// archive's level in the same run.

#include "ExamTree.h"
#include "ZipWriter.h"
#include "Zlib.h"

#include <QBuffer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <random>
#include <sys/resource.h>

namespace {

constexpr int MediaItems = 20;
constexpr qsizetype ItemSize = 10 << 20;

struct Results
{
    double exportSeconds = 1e30;
    double deflateSeconds = 1e30;
    qint64 packageBytes = 0;
    long exportPeakKiB = 0;
} results;

QByteArray randomBytes(std::mt19937_64& random, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        const quint64 value = random();
        memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

// Words drawn at random from a small vocabulary deflate to about a third.
QByteArray textBytes(std::mt19937_64& random, qsizetype size)
{
    static const char* const words[] = {"exam ", "question ", "answer ",  "subject ", "score ",
                                        "page ", "image ",    "variant ", "block ",   "result\n"};
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size)
        bytes += words[random() % std::size(words)];
    bytes.truncate(size);
    return bytes;
}

// Two subjects of five questions, each question one page with one item.
ExamProject& project()
{
    static UploadExam upload;
    static ExamProject root(true);
    if (!root.nodes.isEmpty())
        return root;
    root.uploadExam = &upload;
    std::mt19937_64 random(7);
    for (int i = 0; i < MediaItems; ++i) {
        if (i % (MediaItems / 2) == 0)
            root.addNew<ExamContainer>();
        auto* question = root.nodes.last()->asContainer()->addNew<Question>();
        Page* page = question->body()->pages.add(std::make_unique<Page>());
        if (i % 2 == 0)
            page->items.add(std::make_unique<ImageItem>())->setContent(textBytes(random, ItemSize));
        else
            page->items.add(std::make_unique<VideoItem>())
                ->setContent(randomBytes(random, ItemSize));
    }
    return root;
}

template <typename Work> double timeSeconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_WebPackage(benchmark::State& state)
{
    ExamProject& root = project();
    for (auto _ : state) {
        QBuffer package;
        package.open(QIODevice::ReadWrite);
        const double seconds = timeSeconds([&] {
            if (!root.exportForWebStream(package))
                state.SkipWithError("export failed");
        });
        results.exportSeconds = std::min(results.exportSeconds, seconds);
        results.packageBytes = package.size();
    }
    results.exportPeakKiB = peakKiB();
}

void BM_ZlibDeflate(benchmark::State& state)
{
    ExamProject& root = project();
    for (auto _ : state) {
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        const double seconds = timeSeconds([&] {
            for (const auto& subject : root.nodes)
                for (const auto& question : subject->asContainer()->nodes)
                    for (const auto& item : question->asQuestion()->body()->pages.first()->items) {
                        const QByteArray& content = static_cast<MediaItem*>(item.get())->content();
                        Zlib::compressToDevice(content.constData(), content.size(), out,
                                               ZipDeflateLevel);
                    }
        });
        results.deflateSeconds = std::min(results.deflateSeconds, seconds);
    }
}

// The export runs first, so that the peak it leaves is its own.
BENCHMARK(BM_WebPackage)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double projectMiB = double(MediaItems) * ItemSize / (1 << 20);
    const double packageMiB = double(results.packageBytes) / (1 << 20);
    const double peakMiB = double(results.exportPeakKiB) / 1024;
    std::printf("peak memory of the export %.1f MiB (project media %.1f MiB + package %.1f MiB)\n",
                peakMiB, projectMiB, packageMiB);
    std::printf("ratio web_package_peak_memory %.2f target 1.10\n",
                peakMiB / (projectMiB + packageMiB));
    std::printf("ratio web_package_vs_deflate %.2f target 1.10\n",
                results.exportSeconds / results.deflateSeconds);
    return 0;
}
