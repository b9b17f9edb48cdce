/*
 * Follows the newest transcripts as they grow and turns their lines into events.
 * reconcileFollowers splits the found transcripts at a limit, starts followers for the newest and
 * retires the rest, saving offsets for a later return. Each follower's task passes its lines to
 * handleTranscriptLine, which parses them against the conversation's state and then yields the
 * events or holds them until a hook has announced the session. The shared maps are guarded by
 * mutex_, while parsing and the search for line ends happen outside it. A generation number tells
 * a current follower from a retired one on the same path.
 */
#include <set>

#include "GlimAdapterAntigravity/Adapter/AntigravityAdapter.hpp"

namespace glim::agy {

namespace {

using Found = AntigravityTranscript::Found;

// Where a new follower stands before its first line: unknown for the end of an unreadable file.
std::optional<std::uint64_t> startOffset(const JSONLTailer::StartPosition& position,
                                         const std::optional<std::uint64_t>& lineEnd) {
    if (const auto* at = std::get_if<JSONLTailer::Offset>(&position)) return at->bytes;
    if (std::holds_alternative<JSONLTailer::Beginning>(position)) return 0;
    return lineEnd;
}

}  // namespace

// Either pointer may be empty. The task's closure shares ownership of the tailer, so the tailer
// stays alive while the loop still reads from it.
void AntigravityAdapter::stopFollower(Followed& follower) {
    if (follower.task) follower.task->cancel();
    if (follower.tailer) follower.tailer->stop();
    follower.task.reset();
}

// The found list must be ordered newest first, because the split goes by position: with a limit of
// 3 and five kept transcripts, the first three are followed and the last two count as older.
void AntigravityAdapter::reconcileFollowers(const std::vector<Found>& found, Date since, Date now,
                                            const EventOutput& output) {
    std::vector<Found> kept;
    // Internal runs are removed before the split, so they take up none of the followed places.
    for (const Found& transcript : found) {
        if (!internalRuns_->contains(transcript.id)) kept.push_back(transcript);
    }
    const std::size_t newestCount = std::min(kept.size(), TranscriptFollowing::followedLimit);
    const std::vector<Found> newest(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(newestCount));
    const std::vector<Found> older(kept.begin() + static_cast<std::ptrdiff_t>(newestCount), kept.end());
    std::set<std::string> newestPaths;
    for (const Found& transcript : newest) newestPaths.insert(transcript.path);

    std::vector<Found> candidates;
    {
        // Candidates are chosen under the lock, but their line ends are looked up after it is
        // released. The maps can change in between, which is why the same conditions are tested
        // again under the second lock.
        std::lock_guard lock(mutex_);
        for (const Found& transcript : older) {
            if (!followed_.contains(transcript.path) && !resumeOffsets_.contains(transcript.id))
                candidates.push_back(transcript);
        }
        for (const Found& transcript : newest) {
            if (!followed_.contains(transcript.path)) candidates.push_back(transcript);
        }
    }
    std::map<std::string, std::uint64_t> lineEnds;
    for (const Found& candidate : candidates) {
        if (const auto end = TranscriptFollowing::lastLineEnd(candidate.path, candidate.size,
                                                              TranscriptFollowing::lineEndWindow))
            lineEnds[candidate.path] = *end;
    }

    std::vector<Followed> removed;
    {
        std::lock_guard lock(mutex_);
        // Remembers where an older, unfollowed transcript ends now, to be used as its saved offset
        // if it later joins the newest. This runs before the eviction loop, so a transcript still
        // being followed is skipped here and saves its own handled offset below.
        for (const Found& transcript : older) {
            const auto end = lineEnds.find(transcript.path);
            if (!followed_.contains(transcript.path) && end != lineEnds.end() &&
                !resumeOffsets_.contains(transcript.id))
                resumeOffsets_.remember(transcript.id, end->second, transcript.identity);
        }
        for (auto entry = followed_.begin(); entry != followed_.end();) {
            if (newestPaths.contains(entry->first)) {
                ++entry;
                continue;
            }
            Followed& follower = entry->second;
            // The saved offset is the end of the last line handled, not of the last line read, so
            // a line still in progress is not counted as done. An unknown offset is not saved.
            if (follower.offset) resumeOffsets_.remember(follower.id, *follower.offset, follower.identity);
            conversations_.erase(follower.id);
            held_.discard(follower.id);
            // Once this entry is gone, the next hook for the conversation places it afresh and
            // emits SessionStarted again.
            announced_.erase(follower.id);
            // Retired followers are moved out and stopped after the lock is released, since their
            // tasks take the same mutex to handle a line.
            removed.push_back(std::move(follower));
            entry = followed_.erase(entry);
        }
        // The adapter owns the tasks through followed_, so a strong pointer in the closure would
        // form a cycle. Locking the weak one for each line lets the loop end once the adapter is
        // gone.
        const std::weak_ptr<AntigravityAdapter> weak = weak_from_this();
        for (const Found& transcript : newest) {
            if (followed_.contains(transcript.path)) continue;
            const std::optional<TranscriptFollowing::SavedOffset> saved = resumeOffsets_.take(transcript.id);
            // A saved offset only makes sense for the same file. If the identity differs, the
            // offset is withheld and startPosition is told of the change.
            const bool identityChanged = saved && saved->identity != transcript.identity;
            const JSONLTailer::StartPosition position = TranscriptFollowing::startPosition(
                transcript.created, transcript.size, since,
                saved && !identityChanged ? std::optional(saved->offset) : std::nullopt, identityChanged);
            auto tailer =
                std::make_shared<JSONLTailer>(transcript.path, position, JSONLTailer::Decoding::lossy,
                                              TranscriptFollowing::lineLimit, clock_);
            // The number rises with every new follower, so if a path is retired at generation 4
            // and reopened at 7, late lines carrying 4 are refused by isCurrent.
            const FollowerToken token{transcript.path, ++nextGeneration_};
            const std::string id = transcript.id;
            auto task = std::make_shared<Task>([weak, tailer, token, id, output](std::stop_token stop) {
                auto records = tailer->records();
                while (std::optional<JSONLTailer::Record> record = records.next(stop)) {
                    std::shared_ptr<AntigravityAdapter> self = weak.lock();
                    if (!self) return;
                    self->handleTranscriptLine(record->line, id, token, record->endOffset, output);
                }
            });
            const auto lineEnd = lineEnds.find(transcript.path);
            // A task that already has a line must wait in handleTranscriptLine for mutex_, held
            // here, so it finds its follower registered.
            followed_.emplace(transcript.path, Followed{.id = id,
                                                        .generation = token.generation,
                                                        .tailer = std::move(tailer),
                                                        .task = std::move(task),
                                                        .identity = transcript.identity,
                                                        .offset = startOffset(
                                                            position, lineEnd == lineEnds.end()
                                                                          ? std::nullopt
                                                                          : std::optional(lineEnd->second))});
        }
        std::set<std::string> ids;
        for (const auto& [path, follower] : followed_) ids.insert(follower.id);
        std::erase_if(conversations_, [&ids](const auto& entry) { return !ids.contains(entry.first); });
        // A hook can announce a conversation that has no follower. Such an entry stays until
        // activeWindowSeconds have passed since its last hook, then goes.
        std::erase_if(announced_, [&](const auto& entry) {
            return !ids.contains(entry.first) &&
                   now.secondsSince(entry.second) >= settings_.activeWindowSeconds;
        });
        held_.retainOnly(ids);
    }
    for (Followed& follower : removed) stopFollower(follower);
}

std::map<std::string, std::optional<std::uint64_t>> AntigravityAdapter::followedTranscripts() const {
    std::lock_guard lock(mutex_);
    std::map<std::string, std::optional<std::uint64_t>> followed;
    for (const auto& [path, follower] : followed_) followed.emplace(path, follower.offset);
    return followed;
}

// The caller must hold mutex_. The path alone is not enough, because it may have been given to a
// newer follower since the token was made.
bool AntigravityAdapter::isCurrent(const FollowerToken& token, const std::string& conversation) const {
    const auto found = followed_.find(token.path);
    return found != followed_.end() && found->second.generation == token.generation &&
           found->second.id == conversation;
}

void AntigravityAdapter::handleTranscriptLine(const std::string& line, const std::string& conversation,
                                              const FollowerToken& token, std::uint64_t endOffset,
                                              const EventOutput& output) {
    // Tested on every line, because a hook can mark a conversation as an internal run after its
    // follower has started.
    if (internalRuns_->contains(conversation)) return;
    std::shared_ptr<Conversation> state;
    {
        std::lock_guard lock(mutex_);
        if (!isCurrent(token, conversation)) return;
        std::shared_ptr<Conversation>& entry = conversations_[conversation];
        if (!entry) entry = std::make_shared<Conversation>();
        // The shared pointer keeps the parsing state alive if the conversation is erased from the
        // map while this line is being parsed.
        state = entry;
    }
    const Date now = clock_->now();
    std::vector<AgentEvent> events;
    {
        // Parsing has a lock for each conversation, so lines that share a state are taken one at a
        // time without blocking the rest of the adapter.
        std::lock_guard parsing(state->mutex);
        events =
            AntigravityTranscript::parse(line, SessionID{harnessID(), conversation}, state->state, now, now);
    }
    for (AgentEvent& made : events)
        made = made.redelivered("transcript", Delivery::live, now, made.sessionHost);
    std::lock_guard lock(mutex_);
    // The follower may have been retired during parsing. Its events are then dropped and the
    // offset stays before this line, matching the offset saved at retirement.
    if (!isCurrent(token, conversation)) return;
    followed_.at(token.path).offset = endOffset;
    for (AgentEvent& made : admitTranscriptEvents(std::move(events), conversation))
        output.yield(std::move(made));
}

// The caller must hold mutex_. Before the session is announced the events go into held_ and
// nothing is returned; placeConversation releases them later, after SessionStarted.
std::vector<AgentEvent> AntigravityAdapter::admitTranscriptEvents(std::vector<AgentEvent> events,
                                                                  const std::string& conversation) {
    if (announced_.contains(conversation)) return events;
    held_.admit(conversation, std::move(events));
    return {};
}

}  // namespace glim::agy
