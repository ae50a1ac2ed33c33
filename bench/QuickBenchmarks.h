#pragma once

// Google Benchmark programs in a quick run: every registered benchmark runs one iteration, and a
// benchmark that reports an error fails the program (in a full run too).
#include "BenchQuick.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace brisola::bench {

// The console's table, and whether any run reported an error.
class Reporter : public benchmark::ConsoleReporter {
public:
    bool failed = false;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            failed = failed || run.error_occurred;
        ConsoleReporter::ReportRuns(runs);
    }
};

// Iterations for a benchmark registered with a fixed count: one in a quick run.
inline benchmark::IterationCount iterations(benchmark::IterationCount full)
{
    return sized<benchmark::IterationCount>(full, 1);
}

// Reads the benchmark options of the command line (a quick run adds a minimum time of zero, which
// stops each benchmark after its first iteration) and runs the registered benchmarks through
// `reporter`; the program's exit status.
inline int runBenchmarks(int argc, char **argv, Reporter *reporter = nullptr)
{
    std::vector<char *> arguments(argv, argv + argc);
    static char once[] = "--benchmark_min_time=0";
    if (quick())
        arguments.push_back(once);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    Reporter console;
    Reporter &used = reporter ? *reporter : console;
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&used);
    benchmark::Shutdown();
    return used.failed || ran == 0 ? 1 : 0;
}

} // namespace brisola::bench
