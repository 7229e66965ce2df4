#pragma once

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The fastest of several repetitions is the one least disturbed by other
// work on the machine; the ratios compare those.
inline double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

// Prints as usual and keeps the fastest time of every benchmark (registered
// with ComputeStatistics("min", Fastest)) so that the ratio can be printed.
class FastestReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.aggregate_name == "min")
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

// A ratio whose two sides run alternately, one of each per iteration, so that
// both see the same load on a shared machine.
struct InterleavedRatio
{
    std::string name;
    double measured = 0; // seconds per iteration
    double baseline = 0;
    double target = 0;
};

inline std::vector<InterleavedRatio>& interleavedRatios()
{
    static std::vector<InterleavedRatio> ratios;
    return ratios;
}

template <typename Work> double timeSeconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each side is given the iteration's number and returns the seconds of the
// work it measures (see timeSeconds), so that it can leave set-up out.
template <typename Measured, typename Baseline>
void measureInterleaved(benchmark::State& state, const char* name, double target, Measured measured,
                        Baseline baseline)
{
    InterleavedRatio ratio{name, 0, 0, target};
    qint64 item = 0;
    for (auto _ : state) {
        ratio.measured += measured(item);
        ratio.baseline += baseline(item);
        ++item;
    }
    ratio.measured /= double(item);
    ratio.baseline /= double(item);
    state.counters["measured_us"] = ratio.measured * 1e6;
    state.counters["baseline_us"] = ratio.baseline * 1e6;
    // The framework may run a workload several times to size it: the last run counts.
    auto& ratios = interleavedRatios();
    const auto same =
        std::find_if(ratios.begin(), ratios.end(),
                     [&](const InterleavedRatio& other) { return other.name == name; });
    if (same == ratios.end())
        ratios.push_back(ratio);
    else
        *same = ratio;
}

inline void printInterleavedRatios()
{
    for (const InterleavedRatio& ratio : interleavedRatios())
        std::printf("ratio %s %.2f target %.2f\n", ratio.name.c_str(),
                    ratio.measured / ratio.baseline, ratio.target);
}
