/*
 * Follows the recently active rollout files, giving each a tailer and a follower task that maps
 * its lines to events on the output stream. A file sits in followed_ while it is read, moves to
 * retired_ with its end offset once its session has ended and it has gone quiet, and moves back
 * when it grows. mutex_ guards both maps and the progress shared with the follower tasks. Book
 * calls, file reads and joins are kept outside that lock, so code that reacquires it must check
 * that the entry still holds the same tailer.
 */
#include "GlimAdapterCodex/Adapter/RolloutFollowers.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "GlimAdapterCodex/Adapter/CodexEvents.hpp"
#include "GlimAdapterCodex/Files/RolloutFiles.hpp"
#include "GlimAdapterCodex/Files/RolloutScans.hpp"
#include "GlimAdapterCodex/Rollout/QuestionLocation.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Paths/RepositoryRoot.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"

namespace glim::codex {

namespace {

using Kind = AgentEventKind;

// A rollout of an ended session that wrote no line for this long gives its thread back.
constexpr double idleRolloutSeconds = 10 * 60;

}  // namespace

// The book and clock parameters are already moved from when mapper_ is built, so it takes the
// members; book_ and clock_ must stay declared before mapper_.
RolloutFollowers::RolloutFollowers(std::shared_ptr<CodexBook> book, std::shared_ptr<Clock> clock,
                                   std::string sessionsRoot, double activeWindowSeconds,
                                   std::string sessionIndexPath)
    : book_(std::move(book)),
      clock_(std::move(clock)),
      sessionsRoot_(std::move(sessionsRoot)),
      activeWindowSeconds_(activeWindowSeconds),
      mapper_(book_, clock_, std::move(sessionIndexPath)) {}

// Dropping the returned tasks joins them, so no follower touches the mapper, the book or the mutex
// once the members are destroyed.
RolloutFollowers::~RolloutFollowers() {
    stop();
}

void RolloutFollowers::pollOnce(bool firstPass, const AsyncStream<AgentEvent>::Continuation& output) {
    // Retiring comes first, so a file that grew just after it was retired can be resumed in this
    // same pass.
    retireIdleRollouts();
    const Date cutoff = clock_->now().advanced(-activeWindowSeconds_);
    for (const std::string& file : RolloutFiles::active(sessionsRoot_, cutoff)) {
        std::optional<std::uint64_t> retiredAt;
        {
            std::lock_guard lock(mutex_);
            if (const auto retired = retired_.find(file); retired != retired_.end())
                retiredAt = retired->second;
        }
        // Files found by the first pass are followed from their present end, leaving old lines
        // unreported; files that turn up later are read from the beginning. Files already followed
        // also reach this call, which returns at once for them.
        if (!retiredAt) {
            startFollowing(file,
                           firstPass ? JSONLTailer::StartPosition{JSONLTailer::End{}}
                                     : JSONLTailer::StartPosition{JSONLTailer::Beginning{}},
                           output);
            continue;
        }
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        // Retired at 4096 bytes, a file of 4096 stays retired and one of 5000 is resumed at 4096.
        // If the size can't be read, the next pass tries again.
        if (!error && size > *retiredAt) resumeFollowing(file, *retiredAt, output);
    }
}

// Gives the book the last record time of each active rollout, which progressedAfter() can then
// compare with a request's time. No file is followed and no event sent here.
void RolloutFollowers::noteProgressBeforeStart() {
    const Date now = clock_->now();
    for (const std::string& file : RolloutFiles::active(sessionsRoot_, now.advanced(-activeWindowSeconds_))) {
        const std::optional<Date> last = RolloutScans::lastRecordTime(file);
        if (!last) continue;
        try {
            const RolloutFiles::SessionMeta meta =
                RolloutFiles::readSessionMeta(file, now, sys::currentDirectoryOrRoot());
            book_->noteProgress(codexSession(meta.sessionID), *last);
        } catch (const std::exception&) {
            // A rollout without its session's first line names no session to judge requests by.
        }
    }
}

// Tests only whether a followed session has ended, not how long it has been quiet, so this can be
// true for the whole idle period before the rollout is retired. The names are copied first so that
// the book is asked without mutex_ held.
bool RolloutFollowers::awaitsGivingBack() const {
    std::vector<std::string> following;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [file, rollout] : followed_)
            if (rollout.follower) following.push_back(file);
    }
    return std::any_of(following.begin(), following.end(),
                       [this](const std::string& file) { return book_->sessionOfFileEnded(file); });
}

void RolloutFollowers::retireIdleRollouts() {
    const Date idleSince = clock_->now().advanced(-idleRolloutSeconds);
    // A rollout without a follower is still being started or already being retired, and is left
    // alone. The limit is inclusive: a last line at 12:00:00 makes it idle at 12:10:00.
    const auto idle = [idleSince](const FollowedRollout& rollout) {
        return rollout.follower && rollout.progress->lastLine <= idleSince;
    };
    std::vector<std::string> candidates;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [file, rollout] : followed_)
            if (idle(rollout)) candidates.push_back(file);
    }
    std::erase_if(candidates, [this](const std::string& file) { return !book_->sessionOfFileEnded(file); });

    struct Retiring {
        std::string file;
        std::shared_ptr<JSONLTailer> tailer;
        std::optional<Task> follower;
    };
    std::vector<Retiring> retiring;
    {
        std::lock_guard lock(mutex_);
        for (const std::string& file : candidates) {
            const auto followed = followed_.find(file);
            // Followed anew, or a line came, while the book was asked.
            if (followed == followed_.end() || !idle(followed->second)) continue;
            // Only the follower is taken out; the entry stays in followed_ until the join is done,
            // so a concurrent poll can't start a second follower on the file.
            retiring.push_back(
                {file, followed->second.tailer, std::exchange(followed->second.follower, std::nullopt)});
        }
    }
    // The follower locks mutex_ after each record, so joining it with the lock held would
    // deadlock.
    for (Retiring& rollout : retiring) {
        // Stopping the tailer finishes its stream, which ends the follower; joined outside the lock.
        rollout.tailer->stop();
        rollout.follower.reset();
    }
    // The end offset is read only after the join, when it covers the last record the follower
    // handled; read earlier, it could make a resumed rollout repeat lines. Entries that stop()
    // removed meanwhile are skipped.
    std::lock_guard lock(mutex_);
    for (const Retiring& rollout : retiring) {
        const auto followed = followed_.find(rollout.file);
        if (followed == followed_.end() || followed->second.tailer != rollout.tailer) continue;
        retired_[rollout.file] = followed->second.progress->endOffset;
        followed_.erase(followed);
    }
}

// Claims the file: check and insertion share one lock, so of two callers only one gets true and
// goes on. The start offset and the current time seed the progress, so a rollout that never
// delivers a line still gets a full idle period and retires where it began.
bool RolloutFollowers::addFollowed(const std::string& file, const std::shared_ptr<JSONLTailer>& tailer,
                                   std::uint64_t startOffset) {
    const Date now = clock_->now();
    std::lock_guard lock(mutex_);
    if (followed_.contains(file)) return false;
    followed_.emplace(
        file,
        FollowedRollout{.tailer = tailer,
                        .follower = std::nullopt,
                        .progress = std::make_shared<RolloutProgress>(RolloutProgress{startOffset, now})});
    retired_.erase(file);
    return true;
}

void RolloutFollowers::startFollowing(const std::string& file, JSONLTailer::StartPosition start,
                                      const AsyncStream<AgentEvent>::Continuation& output) {
    {
        std::lock_guard lock(mutex_);
        // An early way out that spares reading the file; addFollowed() makes the binding check
        // later.
        if (followed_.contains(file) || retired_.contains(file)) return;
    }
    std::optional<RolloutFiles::SessionMeta> meta;
    try {
        meta = RolloutFiles::readSessionMeta(file, clock_->now(), sys::currentDirectoryOrRoot());
    } catch (const std::exception&) {
        // Without a readable session line the file is read from its start even on the first pass,
        // and nothing is registered or announced for it here.
        start = JSONLTailer::Beginning{};
    }
    const bool fromEnd = std::holds_alternative<JSONLTailer::End>(start);
    // The tailer opens the file only once its lines are asked for; the end is the one seen now, so
    // what is appended after the session was announced is delivered.
    if (fromEnd) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (!error) start = JSONLTailer::Offset{size};
    }
    // A file whose size could not be read had nothing to pass over.
    const auto* offset = std::get_if<JSONLTailer::Offset>(&start);
    auto tailer = std::make_shared<JSONLTailer>(file, start, JSONLTailer::Decoding::strict,
                                                RolloutFiles::followedLineLimit, clock_);
    if (!addFollowed(file, tailer, offset ? offset->bytes : 0)) return;
    // The lines passed over may have named the model, so it is looked up in the file's last turn
    // context; a model already recorded is kept.
    if (fromEnd) {
        if (std::optional<CodexBook::Model> model = RolloutScans::lastTurnContext(file))
            book_->recordModelIfAbsent(file, std::move(*model));
    }
    // Registration and the start event come before the follower runs, so the session is announced
    // ahead of the events from its lines.
    if (meta) {
        book_->registerRollout(file, meta->sessionID,
                               makeQuestionLocation(meta->sessionID, meta->workingDirectory,
                                                    meta->displayHint, meta->parentThreadID));
        const sys::Url directory = fileLocation(meta->workingDirectory);
        const Date now = clock_->now();
        output.yield(codexEvent(
            meta->sessionID,
            Kind{Kind::SessionStarted{SessionInfo{
                .id = codexSession(meta->sessionID),
                .workingDirectory = directory,
                .repositoryRoot = repositoryRoot(directory),
                .startedAt = meta->startedAt,
                .displayHint = meta->displayHint.value_or("codex rollout"),
                .parentSessionID = meta->parentThreadID ? std::optional(codexSession(*meta->parentThreadID))
                                                        : std::nullopt}}},
            now, now));
    }
    startFollower(file, tailer, output);
}

// The session was announced when the file was first followed; its next turn announces it again
// should its end have been reported meanwhile.
void RolloutFollowers::resumeFollowing(const std::string& file, std::uint64_t offset,
                                       const AsyncStream<AgentEvent>::Continuation& output) {
    auto tailer =
        std::make_shared<JSONLTailer>(file, JSONLTailer::Offset{offset}, JSONLTailer::Decoding::strict,
                                      RolloutFiles::followedLineLimit, clock_);
    if (addFollowed(file, tailer, offset)) startFollower(file, tailer, output);
}

// The follower refers to this object, which joins it before it goes: in stop(), in a retirement,
// or below when the rollout was taken meanwhile.
void RolloutFollowers::startFollower(const std::string& file, const std::shared_ptr<JSONLTailer>& tailer,
                                     const AsyncStream<AgentEvent>::Continuation& output) {
    // The entry may have been taken since addFollowed(). The tailer is compared as well as the
    // name, because the file could have been followed anew with another one.
    std::shared_ptr<RolloutProgress> progress;
    {
        std::lock_guard lock(mutex_);
        const auto followed = followed_.find(file);
        if (followed == followed_.end() || followed->second.tailer != tailer) return;
        progress = followed->second.progress;
    }
    auto records = std::make_shared<AsyncStream<JSONLTailer::Record>::Stream>(tailer->records());
    // The task shares ownership of the progress, so it can still write to it after the entry has
    // left the map. The offset advances only after the record's events were yielded, so a resume
    // doesn't skip a line that was still being handled.
    Task follower([this, records, file, output, progress](std::stop_token stop) {
        while (std::optional<JSONLTailer::Record> record = records->next(stop)) {
            for (AgentEvent& event : mapper_.events(record->line, file)) output.yield(std::move(event));
            const Date now = clock_->now();
            std::lock_guard lock(mutex_);
            progress->endOffset = record->endOffset;
            progress->lastLine = now;
        }
    });
    // The lock is declared after `follower` and therefore released before it on the early return;
    // the join then happens without mutex_, which the follower may be waiting for.
    std::lock_guard lock(mutex_);
    const auto followed = followed_.find(file);
    // Stopped meanwhile: the follower is joined here, its tailer stopped by whoever took it.
    if (followed == followed_.end() || followed->second.tailer != tailer) return;
    followed->second.follower = std::move(follower);
}

std::vector<std::string> RolloutFollowers::followedRollouts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> files;
    for (const auto& [file, rollout] : followed_) files.push_back(file);
    return files;
}

std::vector<Task> RolloutFollowers::stop() {
    // Emptying the map in one swap makes a retirement or start in progress find its entry gone and
    // back off. Stopped rollouts aren't added to retired_, so a later poll would treat them as
    // new.
    std::map<std::string, FollowedRollout> followed;
    {
        std::lock_guard lock(mutex_);
        followed.swap(followed_);
    }
    // Each follower is told to stop before the first tailer is stopped, so they wind down side by
    // side. They are handed back unjoined, and the caller waits for them when it drops the tasks.
    for (auto& [file, rollout] : followed)
        if (rollout.follower) rollout.follower->cancel();
    std::vector<Task> followers;
    for (auto& [file, rollout] : followed) {
        rollout.tailer->stop();
        if (rollout.follower) followers.push_back(std::move(*rollout.follower));
    }
    return followers;
}

}  // namespace glim::codex
