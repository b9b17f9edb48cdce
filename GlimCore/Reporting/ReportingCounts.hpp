#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "GlimCore/Reporting/ReportingEnumerations.hpp"

namespace glim {

struct TurnOutcome;

struct ReportingTurnCounts {
    int completed = 0;
    int aborted = 0;
    int failed = 0;

    static ReportingTurnCounts clamped(std::int64_t completed, std::int64_t aborted, std::int64_t failed);
    void record(const TurnOutcome& outcome);

    bool operator==(const ReportingTurnCounts&) const = default;
};

struct ReportingEndCounts {
    int finished = 0;
    int userExited = 0;
    int crashed = 0;
    int lostTrack = 0;

    static ReportingEndCounts clamped(std::int64_t finished, std::int64_t userExited, std::int64_t crashed,
                                      std::int64_t lostTrack);
    void record(ReportingEndReason reason);
    int& operator[](ReportingEndReason reason);
    int operator[](ReportingEndReason reason) const;

    bool operator==(const ReportingEndCounts&) const = default;
};

// How long approvals waited, in seconds: under 10, 30, 60, 300, 900, 3600, and longer.
struct ResolutionBuckets {
    static constexpr std::array<double, 6> edges{10, 30, 60, 300, 900, 3600};

    std::array<int, 7> counts{};

    // Stored counts as they are, or nullopt unless there are 7, each a count.
    static std::optional<ResolutionBuckets> make(const std::vector<std::int64_t>& counts);
    void record(double seconds);

    bool operator==(const ResolutionBuckets&) const = default;
};

// Sessions by token total: under 10k, 50k, 200k, 1M, 5M, and more; unknown totals apart.
struct SessionTokenBuckets {
    static constexpr std::array<std::int64_t, 5> edges{10'000, 50'000, 200'000, 1'000'000, 5'000'000};

    std::array<int, 6> counts{};
    int unreported = 0;

    static std::optional<SessionTokenBuckets> make(const std::vector<std::int64_t>& counts,
                                                   std::int64_t unreported);
    void record(std::optional<std::int64_t> total);

    bool operator==(const SessionTokenBuckets&) const = default;
};

}  // namespace glim
