// Scoring many participants against one project: every package is inflated,
// decoded and scored, against zlib inflating the same packages alone.

#include "BenchSupport.h"
#include "CompactAnswers.h"
#include "ExamTree.h"
#include "ScoringKey.h"

#include <QRandomGenerator>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <zlib.h>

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

// zlib itself, as a program that only inflated the packages would use it:
// one stream state reset for each package, one output buffer.
class PlainInflater
{
public:
    PlainInflater() : m_out(1 << 16, Qt::Uninitialized)
    {
        if (inflateInit(&m_stream) != Z_OK)
            std::abort();
    }
    ~PlainInflater() { inflateEnd(&m_stream); }

    uLong inflate(const QByteArray& package)
    {
        inflateReset(&m_stream);
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(package.constData()));
        m_stream.avail_in = uInt(package.size());
        m_stream.next_out = reinterpret_cast<Bytef*>(m_out.data());
        m_stream.avail_out = uInt(m_out.size());
        if (::inflate(&m_stream, Z_FINISH) != Z_STREAM_END)
            std::abort();
        return m_stream.total_out;
    }

private:
    z_stream m_stream{};
    QByteArray m_out;
};

// Each pair decodes and scores every package as the report does (one scoring
// key for all), and then inflates the same packages with zlib alone.
void scoringVsInflate(benchmark::State& state)
{
    Fixture& f = fixture();
    f.project.makeAnswerable();
    const ScoringKey key(f.project);
    ScoringKey::Scratch scratch;
    QList<ResultTally> subjects;
    PlainInflater inflater;
    pairedRatios().run(
        state, "scoring_vs_inflate", 1.1,
        [&] {
            for (const QByteArray& package : f.packages) {
                CompactAnswers answers;
                answers.loadFromStreamZip(package);
                answers.answers.removeFirst(); // the exam properties entry
                subjects.clear();
                benchmark::DoNotOptimize(key.score(answers, &subjects, scratch));
            }
        },
        [&] {
            for (const QByteArray& package : f.packages)
                benchmark::DoNotOptimize(inflater.inflate(package));
        });
}

BENCHMARK(scoringVsInflate)->Apply(pairedRuns);

} // namespace

int main(int argc, char** argv)
{
    initializeBenchmarks(argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pairedRatios().print();
    return 0;
}
