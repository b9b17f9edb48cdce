#include "GlimCore/Reporting/ReportingCollector.hpp"

#include <algorithm>
#include <cmath>

#include "GlimCore/Reporting/ReportingCount.hpp"

namespace glim {
namespace {

std::int64_t epochDay(Date date) {
    return static_cast<std::int64_t>(std::floor(date.unixSeconds() / 86'400));
}

template <class Map, class Keep>
void keepOnly(Map& map, Keep keep) {
    std::erase_if(map, [&](const auto& entry) { return !keep(entry.second); });
}

ReportingEvent summaryOf(const ReportingCollector::DayKey& key, const ReportingCollector::DayState& state) {
    std::map<ReportingCollector::ModelPair, std::int64_t> pairCounts;
    for (const auto& [session, pair] : state.sessions) ++pairCounts[pair];
    std::vector<std::pair<ReportingCollector::ModelPair, std::int64_t>> ordered(pairCounts.begin(),
                                                                                pairCounts.end());
    const auto text = [](const std::optional<ReportingModelName>& name) {
        return name ? name->rawValue : "";
    };
    std::ranges::stable_sort(ordered, [&](const auto& left, const auto& right) {
        if (left.second != right.second) return left.second > right.second;
        if (text(left.first.model) != text(right.first.model))
            return text(left.first.model) < text(right.first.model);
        return text(left.first.provider) < text(right.first.provider);
    });
    std::vector<ReportingModelUsage> models;
    for (const auto& [pair, count] : ordered)
        models.push_back(ReportingModelUsage::clamped(pair.model, pair.provider, count));
    return {ReportingDailySummary::make(
        key.adapter, ReportingDay(Date::fromUnixSeconds(double(key.day) * 86'400)), std::move(models), 0,
        static_cast<std::int64_t>(state.sessions.size()), state.approvalsResolved, state.resolution,
        state.turns, state.ends, state.tokens)};
}

}  // namespace

void ReportingCollector::SessionState::update(const SessionTelemetry& telemetry) {
    if (telemetry.model)
        if (auto admitted = ReportingModelName::admit(*telemetry.model)) model = std::move(admitted);
    if (telemetry.provider)
        if (auto admitted = ReportingModelName::admit(*telemetry.provider)) provider = std::move(admitted);
    if (telemetry.session && telemetry.session->total) tokenTotal = telemetry.session->total;
}

void ReportingCollector::setEnabled(bool enabled) {
    isEnabled_ = enabled;
    if (enabled) return;
    sessions_.clear();
    pendingBlocks_.clear();
    ended_.clear();
    days_.clear();
}

std::optional<ReportingEvent> ReportingCollector::record(const AgentEvent& event, int currentYear) {
    if (!isEnabled_ || event.delivery != Delivery::live) return std::nullopt;
    const auto adapter = ReportingAdapterID::make(event.session.harness.rawValue);
    if (!adapter) return std::nullopt;
    const SessionID& sid = event.session;
    const Date ts = event.timestamp;
    const bool starts = std::holds_alternative<AgentEventKind::SessionStarted>(event.kind.value);
    if (const auto endedAt = ended_.find(sid); endedAt != ended_.end()) {
        if (!starts) return std::nullopt;
        ended_.erase(endedAt);
    }
    const DayKey key{epochDay(ts), *adapter};
    const auto touch = [&]() -> SessionState& {
        SessionState& state = sessions_.try_emplace(sid, SessionState{.lastSeen = ts}).first->second;
        state.lastSeen = ts;
        return state;
    };

    if (const auto* ended = std::get_if<AgentEventKind::SessionEnded>(&event.kind.value))
        return endSession(sid, ended->reason, ts, *adapter, days_[key], currentYear);

    if (const auto* started = std::get_if<AgentEventKind::SessionStarted>(&event.kind.value)) {
        SessionState& state = touch();
        if (started->info.startObserved) state.startedAt = started->info.startedAt;
    } else if (const auto* telemetry = std::get_if<AgentEventKind::Telemetry>(&event.kind.value)) {
        touch().update(telemetry->telemetry);
    } else if (const auto* turn = std::get_if<AgentEventKind::TurnEnded>(&event.kind.value)) {
        touch();
        days_[key].turns.record(turn->outcome);
    } else if (const auto* blocked = std::get_if<AgentEventKind::Blocked>(&event.kind.value)) {
        touch();
        pendingBlocks_.insert_or_assign(blocked->request.id, Block{sid, blocked->request.requestedAt, ts});
    } else if (const auto* unblocked = std::get_if<AgentEventKind::Unblocked>(&event.kind.value)) {
        touch();
        if (const auto block = pendingBlocks_.find(unblocked->id); block != pendingBlocks_.end()) {
            DayState& day = days_[key];
            countOne(day.approvalsResolved);
            day.resolution.record(ts.secondsSince(block->second.requestedAt));
            pendingBlocks_.erase(block);
        }
    } else {
        const auto day = days_.find(key);
        if (day != days_.end() && day->second.sessions.contains(sid)) return std::nullopt;
        touch();
    }
    const SessionState& state = sessions_.at(sid);
    days_[key].sessions.insert_or_assign(sid, ModelPair{state.model, state.provider});
    return std::nullopt;
}

std::optional<ReportingEvent> ReportingCollector::endSession(const SessionID& sid, const EndReason& reason,
                                                             Date ts, const ReportingAdapterID& adapter,
                                                             DayState& day, int currentYear) {
    SessionState state{.lastSeen = ts};
    if (const auto found = sessions_.find(sid); found != sessions_.end()) {
        state = found->second;
        sessions_.erase(found);
    }
    const ReportingEndReason endReason = reportingEndReason(reason);
    day.ends.record(endReason);
    day.tokens.record(state.tokenTotal);
    day.sessions.insert_or_assign(sid, ModelPair{state.model, state.provider});
    std::erase_if(pendingBlocks_, [&](const auto& entry) { return entry.second.session == sid; });
    ended_.insert_or_assign(sid, ts);

    const ReportingMinute endedAt(ts);
    std::optional<ReportingMinute> startedAt;
    if (state.startedAt) startedAt.emplace(*state.startedAt);
    // A start that breaks the rule is left out rather than losing the whole record.
    if (!ReportingSessionRecord::timesHold(startedAt, endedAt, currentYear)) startedAt.reset();
    auto made = ReportingSessionRecord::make(adapter, state.model, state.provider, startedAt, endedAt,
                                             endReason, currentYear);
    if (!made) return std::nullopt;
    return ReportingEvent{std::move(*made)};
}

std::vector<ReportingEvent> ReportingCollector::expire(Date now) {
    const Date cutoff = now.advanced(-retentionSeconds);
    keepOnly(sessions_, [&](const SessionState& state) { return state.lastSeen >= cutoff; });
    keepOnly(pendingBlocks_, [&](const Block& block) { return block.seenAt >= cutoff; });
    keepOnly(ended_, [&](const Date& date) { return date >= cutoff; });
    return drainDays(epochDay(now));
}

std::vector<ReportingEvent> ReportingCollector::drainDays() {
    return drainDays(std::nullopt);
}

std::vector<ReportingEvent> ReportingCollector::drainDays(std::optional<std::int64_t> before) {
    // The map orders by day, then by harness text: the order summaries go out in.
    std::vector<ReportingEvent> summaries;
    for (auto entry = days_.begin(); entry != days_.end();) {
        if (before && entry->first.day >= *before) {
            ++entry;
            continue;
        }
        summaries.push_back(summaryOf(entry->first, entry->second));
        entry = days_.erase(entry);
    }
    return summaries;
}

}  // namespace glim
