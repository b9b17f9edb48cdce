/*
 * Builds the card of one live session as a plain value from an agent, a snapshot and the current
 * time. SessionCard::build first gathers what it derives (shown state, staleness, harness status,
 * recent output, recovery) in one CardInputs, so the card's fields and its labelled rows rest on
 * the same findings. The helpers before it search the snapshot for the parent, the children and
 * the harness, and turn a state into a glyph or a word.
 */
#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include "GlimScene/Placement/CharacterLook.hpp"
#include "GlimSystem/Text/Collator.hpp"
#include "Tinyquarter/ActivityText/DurationText.hpp"
#include "Tinyquarter/SessionCard/CardInputs.hpp"
#include "Tinyquarter/SessionCard/CardText.hpp"

#include <algorithm>

namespace glim::app {
namespace {

constexpr std::size_t recentOutputCount = 12;
constexpr double passthroughOpacity = 0.8;

// Idle and Unknown share the quiet glyph; only stateWord tells them apart. The visitor must accept
// every alternative, so a new one in AgentState stops compilation here until it gets a glyph.
GlyphState glyphFor(const AgentState& shown) {
    struct Glyph {
        GlyphState operator()(const AgentState::Working&) const { return GlyphState::working; }
        GlyphState operator()(const AgentState::Blocked&) const { return GlyphState::blocked; }
        GlyphState operator()(const AgentState::Errored&) const { return GlyphState::errored; }
        GlyphState operator()(const AgentState::Idle&) const { return GlyphState::quiet; }
        GlyphState operator()(const AgentState::Unknown&) const { return GlyphState::quiet; }
    };
    return std::visit(Glyph{}, shown.value);
}

// The variant's index picks the word, so the array must follow the order in which AgentState lists
// its alternatives. The compiler does not check that order.
std::string stateWord(const AgentState& shown) {
    static constexpr std::array<const char*, 5> words = {"working", "blocked", "errored", "idle", "unknown"};
    return words[shown.value.index()];
}

template <class T>
bool holds(const AgentState& state) {
    return std::holds_alternative<T>(state.value);
}

SessionCard::RelatedSession relatedSession(const Agent& agent, const Snapshot& snapshot, bool available) {
    const AgentState shown = snapshot.shownState(agent);
    return {.session = agent.id,
            .name = agent.info.title         ? *agent.info.title
                    : agent.info.displayHint ? *agent.info.displayHint
                                             : shortSessionID(agent.id.native),
            .status = stateWord(shown),
            .variant = scene::officeVariant(agent),
            .model = agent.modelIdentity(),
            .glyph = glyphFor(shown),
            .isAvailable = available,
            .opacity = agent.isPassthrough ? passthroughOpacity : 1.0};
}

std::optional<SessionCard::RelatedSession> parentOf(const Agent& agent, const Snapshot& snapshot) {
    const auto& parent = agent.info.parentSessionID;
    if (!parent) return std::nullopt;
    for (const auto& other : snapshot.agents) {
        if (other->id == *parent) return relatedSession(*other, snapshot, true);
    }
    // A parent is named but no agent in the snapshot has its ID, so a placeholder stands in. It
    // borrows the child's sprite variant and keeps the defaults for the rest: no model, quiet
    // glyph, not available, full opacity.
    return SessionCard::RelatedSession{.session = *parent,
                                       .name = "unavailable \u00b7 " + shortSessionID(parent->native),
                                       .status = "unavailable",
                                       .variant = scene::officeVariant(agent)};
}

std::vector<SessionCard::RelatedSession> childrenOf(const Agent& agent, const Snapshot& snapshot) {
    std::vector<SessionCard::RelatedSession> children;
    for (const auto& other : snapshot.agents) {
        if (other->info.parentSessionID == agent.id)
            children.push_back(relatedSession(*other, snapshot, true));
    }
    // The collator is made once and reused. The sort is stable, so children with equal names keep
    // the snapshot's order.
    static const sys::Collator collator = sys::Collator::numeric();
    std::ranges::stable_sort(children,
                             [](const auto& a, const auto& b) { return collator.less(a.name, b.name); });
    return children;
}

std::vector<OutputEntry> recentOutput(const Agent& agent) {
    const std::size_t count = agent.output.size();
    // Compared before subtracting because the counts are unsigned: with 5 entries the difference
    // would wrap around. With 15 entries, first is 3 and entries 3 to 14 are copied, oldest first.
    const std::size_t first = count > recentOutputCount ? count - recentOutputCount : 0;
    std::vector<OutputEntry> recent;
    for (std::size_t i = first; i < count; ++i) recent.push_back(agent.output[i]);
    return recent;
}

// The result points into snapshot.harnesses, so it is valid only while the snapshot lives and that
// list is unchanged. Null means that no status matches the agent's harness, and callers must test
// for it.
const HarnessStatus* statusOf(const Agent& agent, const Snapshot& snapshot) {
    for (const HarnessStatus& status : snapshot.harnesses) {
        if (status.identity.id == agent.harness) return &status;
    }
    return nullptr;
}

}  // namespace

SessionCard SessionCard::build(const Agent& agent, const Snapshot& snapshot, Date now) {
    const CardInputs in{.agent = agent,
                        .snapshot = snapshot,
                        .now = now,
                        .shown = snapshot.shownState(agent),
                        .stale = snapshot.staleness(agent).has_value(),
                        .status = statusOf(agent, snapshot),
                        .recent = recentOutput(agent),
                        .recovery = RecoveryPresentation::forAgent(agent, snapshot, now)};
    const SessionInfo& info = agent.info;
    const std::optional<SessionTelemetry>& telemetry = agent.telemetry;

    SessionCard card;
    if (auto note = snapshot.circlesNotes.find(agent.id); note != snapshot.circlesNotes.end())
        card.circles = note->second;
    card.session = agent.id;
    card.location = SessionLocation{
        .workingDirectory = info.workingDirectory, .host = info.host, .repositoryRoot = info.repositoryRoot};
    card.workingDirectory = info.workingDirectory;
    card.repositoryRoot = info.repositoryRoot;
    card.resume = info.resume;
    if (telemetry) {
        if (const std::optional<double> percent = telemetry->contextUsedPercent()) {
            // Usage over the limit is held at a full bar: 130 percent gives 1.0, 45 percent gives
            // 0.45.
            card.contextFraction = std::clamp(*percent / 100, 0.0, 1.0);
        }
        if (telemetry->contextUsed) {
            card.contextSummary = compactCount(*telemetry->contextUsed);
            if (telemetry->contextLimit)
                *card.contextSummary += " / " + compactCount(*telemetry->contextLimit);
        }
        // What is left needs both counts and a limit of at least 1. An overrun counts as nothing
        // left: 210000 used of 200000 gives 0, not -10000.
        if (telemetry->contextUsed && telemetry->contextLimit && *telemetry->contextLimit >= 1) {
            const std::int64_t left =
                std::max<std::int64_t>(0, *telemetry->contextLimit - *telemetry->contextUsed);
            card.contextLeft = compactCount(left) + " / " + compactCount(*telemetry->contextLimit) + " left";
        }
    }
    card.harnessName = in.status ? in.status->identity.displayName : agent.harness.rawValue;
    card.accentHex = in.status ? in.status->identity.accentHex : "#7f7f7f";
    card.variant = scene::officeVariant(agent);
    card.model = agent.modelIdentity();
    card.glyph = glyphFor(in.shown);
    card.sleeping = holds<AgentState::Idle>(in.shown);
    card.dismissable = holds<AgentState::Errored>(in.shown);
    card.isPassthrough = agent.isPassthrough;
    card.characterOpacity = agent.isPassthrough ? passthroughOpacity : 1.0;
    card.canSetPassthrough = snapshot.ownerStatus == OwnerStatus::available && in.status &&
                             in.status->capabilities.passesThroughRequests;
    card.canInterrupt =
        in.status && in.status->capabilities.interruptsTurns == true && holds<AgentState::Working>(in.shown);
    // The index is one into in.recent, not agent.output. Text spoken before those last 12 entries
    // is not found, and lastSaid stays empty.
    if (const std::optional<std::size_t> said = lastAssistantIndex(in.recent))
        card.lastSaid = in.recent[*said].text;
    card.recovery = in.recovery;
    card.owed = agent.owed;
    card.parent = parentOf(agent, snapshot);
    card.children = childrenOf(agent, snapshot);
    card.rows = cardRows(in);

    card.summary.started = Summary::Started{shortTimeOfDay(info.startedAt),
                                            compactDurationText(now.secondsSince(info.startedAt)) + " ago"};
    card.summary.repository = Summary::Repository{
        info.repositoryRoot ? std::optional<std::string>(folderName(*info.repositoryRoot)) : std::nullopt};
    // The signal's native kind wins over the normalised one. Without any signal, kind is empty and
    // replayed is false.
    card.summary.heard = Summary::Heard{
        .ago = compactDurationText(agent.signalAge(now)) + " ago",
        .kind = agent.lastSignal ? std::optional<std::string>(agent.lastSignal->nativeKind.value_or(
                                       agent.lastSignal->normalisedKind))
                                 : std::nullopt,
        .replayed = agent.lastSignal && agent.lastSignal->delivery == Delivery::replayed,
        .fresh = !in.stale};
    card.summary.telemetry = telemetry;

    BuiltActivity built =
        buildActivity(in.recent, agent.currentCall, info.workingDirectory, info.repositoryRoot);
    // buildActivity gives entries oldest first and the card lists them newest first. The reversal
    // has to come before the live call is inserted, or that call would land at the bottom.
    std::ranges::reverse(built.entries);
    if (built.live) {
        // buildActivity is not given the agent's state, so the waiting mark is set here, before
        // the entry is copied into the list.
        built.live->isWaiting = holds<AgentState::Blocked>(in.shown);
        built.entries.insert(built.entries.begin(), *built.live);
    }
    card.activity = std::move(built.entries);
    // Reads card.activity because built.entries has just been moved from. Without a harness status
    // both capabilities are passed as unknown.
    card.activityNote = noteForActivity(
        card.activity,
        in.status ? std::optional<bool>(in.status->capabilities.reportsToolCalls) : std::nullopt,
        in.status ? std::optional<bool>(in.status->capabilities.reportsAssistantOutput) : std::nullopt);
    return card;
}

}  // namespace glim::app
