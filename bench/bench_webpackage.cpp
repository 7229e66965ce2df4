// Web package of a project with ~200 MB of media, half of it compressible
// text and half random bytes, against zlib deflating the same bytes as
// libzip does (raw deflate, level 6, memLevel 9), in pairs in the same run.

#include "BenchSupport.h"
#include "ExamTree.h"

#include <QBuffer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <zlib.h>

namespace {

constexpr int MediaItems = 20;
constexpr qsizetype ItemSize = 10 << 20;

struct Results
{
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

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArray exportPackage(ExamProject& root)
{
    QBuffer package;
    package.open(QIODevice::ReadWrite);
    if (!root.exportForWebStream(package))
        std::abort();
    return package.buffer();
}

// Every medium deflated on its own as libzip deflates an entry, into one
// growing buffer as the package grows.
QByteArray deflateMedia(ExamProject& root)
{
    QByteArray out;
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    for (const auto& subject : root.nodes)
        for (const auto& question : subject->asContainer()->nodes)
            for (const auto& item : question->asQuestion()->body()->pages.first()->items) {
                const QByteArray& content = static_cast<MediaItem*>(item.get())->content();
                deflateReset(&stream);
                const qsizetype start = out.size();
                out.resize(start + qsizetype(deflateBound(&stream, uLong(content.size()))));
                stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
                stream.avail_in = uInt(content.size());
                stream.next_out = reinterpret_cast<Bytef*>(out.data() + start);
                stream.avail_out = uInt(out.size() - start);
                if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
                    std::abort();
                out.resize(start + qsizetype(stream.total_out));
            }
    deflateEnd(&stream);
    return out;
}

// Each pair exports the package, then deflates the same media alone. The
// first export runs before any baseline, so the peak it leaves is its own.
void webPackageVsDeflate(benchmark::State& state)
{
    ExamProject& root = project();
    pairedRatios().run(
        state, "web_package_vs_deflate", 1.10,
        [&] {
            QByteArray package = exportPackage(root);
            results.packageBytes = package.size();
            if (results.exportPeakKiB == 0)
                results.exportPeakKiB = peakKiB();
            return package;
        },
        [&] { return deflateMedia(root); });
}

BENCHMARK(webPackageVsDeflate)->Apply(pairedRuns)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    initializeBenchmarks(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double projectMiB = double(MediaItems) * ItemSize / (1 << 20);
    const double packageMiB = double(results.packageBytes) / (1 << 20);
    const double peakMiB = double(results.exportPeakKiB) / 1024;
    std::printf("peak memory of the export %.1f MiB (project media %.1f MiB + package %.1f MiB)\n",
                peakMiB, projectMiB, packageMiB);
    std::printf("ratio web_package_peak_memory %.2f target 1.10\n",
                peakMiB / (projectMiB + packageMiB));
    pairedRatios().print();
    return 0;
}
