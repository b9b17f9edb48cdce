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
        for (const Run& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
            for (const auto& [counter, value] : run.counters) counters[run.benchmark_name()][counter] = value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of a case: the median of its repetitions when they were reported, else its one run.
    std::optional<double> timeOf(const std::string& name) const { return lookUp(times, name); }
    std::optional<double> cpuTimeOf(const std::string& name) const { return lookUp(cpuTimes, name); }

    // Prints the ratio of two cases' real times (CPU times with `cpu`) with its budget, marking one
    // over it, and says whether it is within; nothing is printed, and true returned, when either
    // case did not run.
    bool printRatio(const std::string& measured, const std::string& against, double budget,
                    bool cpu = false) const {
        const auto measuredTime = cpu ? cpuTimeOf(measured) : timeOf(measured);
        const auto againstTime = cpu ? cpuTimeOf(against) : timeOf(against);
        if (!measuredTime || !againstTime) return true;
        const double actual = *measuredTime / *againstTime;
        std::printf("%s / %s%s = %.3f (budget %.2f)%s\n", measured.c_str(), against.c_str(),
                    cpu ? " in CPU" : "", actual, budget, actual <= budget ? "" : " OVER BUDGET");
        return actual <= budget;
    }

    // Prints a counter of a case (the median of its repetitions when they were reported) with its
    // budget, marking one over it, and says whether it is within; true when the case did not run.
    bool printCounter(const std::string& name, const std::string& counter, double budget) const {
        for (const auto& key : {name + "_median", name}) {
            const auto found = counters.find(key);
            if (found == counters.end()) continue;
            const auto value = found->second.find(counter);
            if (value == found->second.end()) return true;
            const double actual = value->second;
            std::printf("%s %s = %.3f (budget %.2f)%s\n", name.c_str(), counter.c_str(), actual, budget,
                        actual <= budget ? "" : " OVER BUDGET");
            return actual <= budget;
        }
        return true;
    }

    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;
    std::map<std::string, std::map<std::string, double>> counters;

private:
    static std::optional<double> lookUp(const std::map<std::string, double>& from, const std::string& name) {
        for (const auto& key : {name + "_median", name}) {
            if (const auto found = from.find(key); found != from.end()) return found->second;
        }
        return std::nullopt;
    }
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

// A case's median held against another's: `measured` / `against` at most `ratio`, in real time or,
// with `cpu`, in CPU time. With `against` empty, `counter` names the case's own counter that holds
// the ratio, timed within each run.
struct Budget {
    std::string measured;
    std::string against;
    double ratio;
    std::string counter{};
    bool cpu = false;
};

// Prints and checks each budget against the cases `reporter` saw; the program's exit status: 0
// when every ratio is within its budget, 1 when one is over, so that `make bench` names the
// program. A budget whose cases did not run (a filter left them out) holds.
inline int budgetStatus(const BudgetReporter& reporter, const std::vector<Budget>& budgets) {
    bool within = true;
    for (const Budget& budget : budgets) {
        const bool holds =
            budget.against.empty()
                ? reporter.printCounter(budget.measured, budget.counter, budget.ratio)
                : reporter.printRatio(budget.measured, budget.against, budget.ratio, budget.cpu);
        within = holds && within;
    }
    return within ? 0 : 1;
}

// How a program runs its cases: as runWithMedians does, or each once in order, as the programs
// whose budgets were set on single runs do (shuffled repetitions tripled ActivityBench's ratio of
// a log of 100,000 lines to one of 100).
enum class Runs { medians, once };

// Runs the cases once each, reporting to `reporter`; false when an argument is not the library's.
inline bool runOnce(int argc, char** argv, BudgetReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

// The whole of a benchmark program that states budgets: its cases run as `runs` says, and each
// budget is printed and checked (budgetStatus); 1 also when an argument is not the library's.
inline int runAgainstBudgets(int argc, char** argv, const std::vector<Budget>& budgets,
                             Runs runs = Runs::medians) {
    BudgetReporter reporter;
    const bool ran =
        runs == Runs::medians ? runWithMedians(argc, argv, reporter) : runOnce(argc, argv, reporter);
    if (!ran) return 1;
    return budgetStatus(reporter, budgets);
}

}  // namespace glim::bench
