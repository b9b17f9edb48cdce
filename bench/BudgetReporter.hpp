#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glim::bench {

// The console report, keeping each run's adjusted real time by name so that a program can
// compare two of its cases against a budget.
class BudgetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of a case: the median of its repetitions when they were reported, else its one run.
    std::optional<double> timeOf(const std::string& name) const {
        for (const auto& key : {name + "_median", name}) {
            if (const auto found = times.find(key); found != times.end()) return found->second;
        }
        return std::nullopt;
    }

    // Prints the ratio of two cases with its budget, marking one over it, and says whether it is
    // within; nothing is printed, and true returned, when either case did not run.
    bool printRatio(const std::string& measured, const std::string& against, double budget) const {
        const auto measuredTime = timeOf(measured);
        const auto againstTime = timeOf(against);
        if (!measuredTime || !againstTime) return true;
        const double actual = *measuredTime / *againstTime;
        std::printf("%s / %s = %.3f (budget %.2f)%s\n", measured.c_str(), against.c_str(), actual, budget,
                    actual <= budget ? "" : " OVER BUDGET");
        return actual <= budget;
    }

    std::map<std::string, double> times;
};

// Initialises the library with repetitions of all cases shuffled together and only their
// aggregates reported, so that ratios compare medians and a burst of load on a shared machine
// falls on both sides of a ratio instead of on one. Flags given on the command line come later
// and win. False when an argument is not the library's.
inline bool initializeWithMedians(int argc, char** argv) {
    static std::string repetitions = "--benchmark_repetitions=9";
    static std::string interleaving = "--benchmark_enable_random_interleaving=true";
    static std::string aggregates = "--benchmark_report_aggregates_only=true";
    static std::vector<char*> arguments;
    arguments = {argv[0], repetitions.data(), interleaving.data(), aggregates.data()};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    return !benchmark::ReportUnrecognizedArguments(count, arguments.data());
}

// Runs the cases so, reporting to `reporter`, which then holds their times; false as above.
inline bool runWithMedians(int argc, char** argv, BudgetReporter& reporter) {
    if (!initializeWithMedians(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

}  // namespace glim::bench
