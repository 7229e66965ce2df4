#pragma once

#include <benchmark/benchmark.h>

#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

// Starts the benchmark library with its colours off. Its console output ends
// with a colour reset even when the output is not a terminal, and the ratio
// lines that follow must start their lines. Flags given on the command line
// still win.
inline void initializeBenchmarks(int& argc, char**& argv)
{
    static char noColour[] = "--benchmark_color=false";
    static std::vector<char*> arguments;
    arguments.assign(argv, argv + argc);
    arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), noColour);
    argc = int(arguments.size());
    arguments.push_back(nullptr);
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
}

// Seconds that work takes. What it returns is freed after the clock stops:
// the measured side and its baseline both leave their results alive.
template <typename Work> double secondsOf(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } else {
        [[maybe_unused]] const auto kept = work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

// Resident set figures of this process in bytes, from /proc/self/status
// ("VmRSS:", "VmHWM:"); -1 when not known.
inline qint64 statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The two sides of each ratio are measured in pairs: every iteration of a
// benchmark that calls run() times the measured side once and then its
// baseline once, so that both meet the same load on a machine others share.
// A ratio is the median of its pairs' ratios (register at least five
// iterations, with UseManualTime).
class PairedRatios
{
public:
    template <typename Measured, typename Baseline>
    void run(benchmark::State& state, const char* name, double target, Measured&& measured,
             Baseline&& baseline)
    {
        runTimed(
            state, name, target, [&](qint64) { return secondsOf(measured); },
            [&](qint64) { return secondsOf(baseline); });
    }

    // The same for sides that time themselves, so that they can leave their
    // set-up out: each is given the pair's number and returns the seconds of
    // the work it measures (see secondsOf).
    template <typename MeasuredSeconds, typename BaselineSeconds>
    void runTimed(benchmark::State& state, const char* name, double target,
                  MeasuredSeconds&& measured, BaselineSeconds&& baseline)
    {
        Ratio& ratio = find(name, target);
        ratio.ratios.clear();
        qint64 pair = 0;
        for (auto _ : state) {
            const double measuredSeconds = measured(pair);
            const double baselineSeconds = baseline(pair);
            ++pair;
            ratio.ratios.push_back(measuredSeconds / baselineSeconds);
            state.SetIterationTime(measuredSeconds + baselineSeconds);
            state.counters["measured_ms"] = measuredSeconds * 1e3;
            state.counters["baseline_ms"] = baselineSeconds * 1e3;
        }
        state.counters["ratio"] = median(ratio.ratios);
    }

    // One line per ratio, in the order first measured; a ratio registered
    // with target 0 has none.
    void print() const
    {
        for (const Ratio& ratio : m_ratios) {
            if (ratio.ratios.empty())
                continue;
            if (ratio.target > 0)
                std::printf("ratio %s %.2f target %.2f\n", ratio.name.c_str(), median(ratio.ratios),
                            ratio.target);
            else // a floor, shown beside the ratios it bounds
                std::printf("ratio %s %.2f\n", ratio.name.c_str(), median(ratio.ratios));
        }
    }

private:
    struct Ratio
    {
        std::string name;
        double target = 0;
        std::vector<double> ratios;
    };

    Ratio& find(const char* name, double target)
    {
        const auto found = std::find_if(m_ratios.begin(), m_ratios.end(),
                                        [name](const Ratio& ratio) { return ratio.name == name; });
        if (found != m_ratios.end())
            return *found;
        m_ratios.push_back(Ratio{name, target, {}});
        return m_ratios.back();
    }

    std::vector<Ratio> m_ratios;
};

inline PairedRatios& pairedRatios()
{
    static PairedRatios ratios;
    return ratios;
}

// Sets up a benchmark of paired measurements: seven pairs (a benchmark may
// ask for fewer, not under five), manual time.
inline void pairedRuns(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
}
