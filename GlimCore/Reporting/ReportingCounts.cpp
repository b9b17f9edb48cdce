/*
 * Keeps the tallies of a daily summary: turns, session ends, approval waits and token totals. The
 * record methods add one to a single counter and stop at reportingCountLimit. Numbers supplied
 * from outside come in two ways: the clamped builders force them into range, while the bucket
 * builders refuse the whole set if one is out of range.
 */
#include "GlimCore/Reporting/ReportingCounts.hpp"

#include <algorithm>
#include <vector>

#include "GlimCore/Model/TurnOutcome.hpp"
#include "GlimCore/Reporting/ReportingCount.hpp"

namespace glim {
namespace {

// The bucket of a value: the number of edges at or below it.
template <class T, std::size_t N>
std::size_t bucketOf(const std::array<T, N>& edges, T value) {
    // upper_bound finds the first edge above the value, so a value equal to an edge belongs to the
    // next bucket: a wait of 10 seconds gives index 1, and 3600 or more gives 6, the last of the
    // seven counters.
    return static_cast<std::size_t>(std::ranges::upper_bound(edges, value) - edges.begin());
}

template <std::size_t N>
std::optional<std::array<int, N>> storedCounts(const std::vector<std::int64_t>& counts) {
    // The range check comes before the narrowing to int below, which therefore cannot lose a
    // value.
    if (counts.size() != N || !std::ranges::all_of(counts, isReportingCount)) return std::nullopt;
    std::array<int, N> result{};
    std::ranges::transform(counts, result.begin(),
                           [](std::int64_t count) { return static_cast<int>(count); });
    return result;
}

}  // namespace

ReportingTurnCounts ReportingTurnCounts::clamped(std::int64_t completed, std::int64_t aborted,
                                                 std::int64_t failed) {
    return {clampedCount(completed), clampedCount(aborted), clampedCount(failed)};
}

void ReportingTurnCounts::record(const TurnOutcome& outcome) {
    std::array<int*, 3> byCase{&completed, &aborted, &failed};
    // The variant's index picks the counter, so the alternatives of TurnOutcome must stay in the
    // order of byCase.
    countOne(*byCase[outcome.value.index()]);
}

ReportingEndCounts ReportingEndCounts::clamped(std::int64_t finished, std::int64_t userExited,
                                               std::int64_t crashed, std::int64_t lostTrack) {
    return {clampedCount(finished), clampedCount(userExited), clampedCount(crashed), clampedCount(lostTrack)};
}

void ReportingEndCounts::record(ReportingEndReason reason) {
    countOne((*this)[reason]);
}

int& ReportingEndCounts::operator[](ReportingEndReason reason) {
    switch (reason) {
        case ReportingEndReason::finished:
            return finished;
        case ReportingEndReason::userExited:
            return userExited;
        case ReportingEndReason::crashed:
            return crashed;
        case ReportingEndReason::lostTrack:
            break;
    }
    return lostTrack;
}

int ReportingEndCounts::operator[](ReportingEndReason reason) const {
    // The cast only reuses the lookup; that overload writes nothing, and an int copy is returned.
    return const_cast<ReportingEndCounts&>(*this)[reason];
}

std::optional<ResolutionBuckets> ResolutionBuckets::make(const std::vector<std::int64_t>& counts) {
    const auto stored = storedCounts<7>(counts);
    if (!stored) return std::nullopt;
    return ResolutionBuckets{*stored};
}

void ResolutionBuckets::record(double seconds) {
    // NaN sorts nowhere; like a negative time it counts as the quickest.
    countOne(counts[seconds >= 0 ? bucketOf(edges, seconds) : 0]);
}

std::optional<SessionTokenBuckets> SessionTokenBuckets::make(const std::vector<std::int64_t>& counts,
                                                             std::int64_t unreported) {
    const auto stored = storedCounts<6>(counts);
    if (!stored || !isReportingCount(unreported)) return std::nullopt;
    return SessionTokenBuckets{*stored, static_cast<int>(unreported)};
}

void SessionTokenBuckets::record(std::optional<std::int64_t> total) {
    // A negative total counts as unknown, not as a small session; 0 is a real total and lands in
    // the first bucket.
    if (!total || *total < 0) {
        countOne(unreported);
        return;
    }
    countOne(counts[bucketOf(edges, *total)]);
}

}  // namespace glim
