/*
 * Keeps an attached app server channel and turns its messages into agent events that a user can
 * answer. The connection loop calls attach, which opens a channel, starts a reader task on it and
 * resumes the loaded threads; the reader passes messages to events and yields the results. A
 * question that can be answered here is stored in live_ until answer, release, a resolved message
 * or the loss of its channel removes it. Caller threads and the reader share the tables under
 * mutex_, so methods copy what they need under the lock and talk to the channel after releasing
 * it.
 */
#include "GlimAdapterCodex/Channel/AppServerQuestions.hpp"

#include <sys/stat.h>

#include "GlimAdapterCodex/Adapter/CodexEvents.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Model/AgentTextBounds.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"

namespace glim::codex {

namespace {

using Kind = AgentEventKind;

// All or nothing: an empty list, or one question without text or id, rejects the whole set, since
// answers are keyed by question id and are sent together. An option with an empty label is merely
// dropped.
std::optional<std::vector<InputRequest::Question>> mapWireQuestions(
    const std::vector<AppServerChannel::WireQuestion>& wire) {
    if (wire.empty()) return std::nullopt;
    std::vector<InputRequest::Question> questions;
    for (const AppServerChannel::WireQuestion& question : wire) {
        if (question.question.empty() || question.id.empty()) return std::nullopt;
        InputRequest::Question mapped{
            .id = question.id, .header = question.header, .prompt = question.question};
        for (const AppServerChannel::WireOption& option :
             question.options.value_or(std::vector<AppServerChannel::WireOption>{})) {
            if (!option.label.empty()) mapped.options.push_back({option.label, option.description});
        }
        mapped.allowsFreeText = question.isOther == true;
        // Bounding comes last so that it sees the options and the free-text flag as well as the
        // prompt.
        questions.push_back(AgentTextBounds::question(std::move(mapped)));
    }
    return questions;
}

}  // namespace

// The default opener captures this and reads codex_ and environment_ only when attach calls it, so
// it must not outlive the object. It marks a copy of the environment, leaving environment_
// unchanged.
AppServerQuestions::AppServerQuestions(std::shared_ptr<CodexBook> book, std::shared_ptr<Clock> clock,
                                       std::string socketPath, std::string codex, Environment environment,
                                       Opener opener)
    : book_(std::move(book)),
      clock_(std::move(clock)),
      socketPath_(std::move(socketPath)),
      codex_(std::move(codex)),
      environment_(std::move(environment)),
      opener_(opener ? std::move(opener)
                     : [this](const std::string& socket) -> std::shared_ptr<AppServerChannel> {
          Environment environment = environment_;
          environment["GLIMAGENTS_INTERNAL_RUN"] = "1";
          return AppServerChannel::startProxy(codex_, socket, environment, "glimagents");
      }) {}

AppServerQuestions::~AppServerQuestions() {
    close();
}

// A regular file or another user's socket counts as absent, and attach then does nothing.
bool AppServerQuestions::controlSocketPresent(const std::string& path) {
    const std::optional<sys::PathInfo> target = sys::statIfAny(path);
    return target && target->type == sys::FileType::socket && target->uid == sys::effectiveUser();
}

// With an open channel a pass only resumes threads that are not attached yet; otherwise it builds
// a new channel and publishes it once initialize has succeeded. Failures to connect are logged and
// left for a later pass.
void AppServerQuestions::attach(const Output& output) {
    std::shared_ptr<AppServerChannel> channel;
    {
        std::lock_guard lock(mutex_);
        channel = channel_;
    }
    if (channel && !channel->isClosed()) {
        attachLoadedThreads(channel);
        return;
    }
    if (!controlSocketPresent(socketPath_)) return;
    try {
        channel = opener_(socketPath_);
        channel->initialize(std::chrono::seconds(10));
    } catch (const std::exception& error) {
        sys::Log("codex").warning("could not attach to the Codex app server: {}", error.what());
        // If initialize failed, the new channel exists and must be closed here, because it was not
        // published in channel_ and close() could not reach it.
        if (channel) channel->close();
        return;
    }
    auto incoming = std::make_shared<AsyncStream<AppServerChannel::Incoming>::Stream>(channel->incoming());
    // The old channel's reader may be handling its close, which takes the lock: it is joined only
    // after this pass is done with the new channel, outside the lock.
    std::optional<Task> previousReader;
    {
        std::lock_guard lock(mutex_);
        // The channel, the cleared thread set and the new reader change under one lock, because
        // attachThread compares channel_ with the channel it was given. Threads resumed on the old
        // channel must be resumed again on this one, hence the clear.
        channel_ = channel;
        attachedThreads_.clear();
        previousReader = std::move(reader_);
        reader_.emplace([this, incoming, channel, output](std::stop_token stop) {
            while (std::optional<AppServerChannel::Incoming> message = incoming->next(stop)) {
                // Handled here rather than in events, which returns nothing for this message. A
                // thread started between two passes is thus resumed at once.
                if (const auto* started = std::get_if<AppServerChannel::ThreadStarted>(&*message)) {
                    attachThread(channel, started->threadID);
                    continue;
                }
                for (AgentEvent& event : events(*message, channel)) output.yield(std::move(event));
            }
        });
    }
    // Runs after the reader has started, so questions sent again because of a resume already have
    // a consumer.
    attachLoadedThreads(channel);
}

bool AppServerQuestions::holdsChannel() const {
    std::shared_ptr<AppServerChannel> channel;
    {
        std::lock_guard lock(mutex_);
        channel = channel_;
    }
    return channel && !channel->isClosed();
}

// Checks under the lock, resumes without it, and records the thread only after success, so a
// failed thread is tried again on a later pass. A channel that has been replaced is ignored.
void AppServerQuestions::attachThread(const std::shared_ptr<AppServerChannel>& channel,
                                      const std::string& thread) {
    {
        std::lock_guard lock(mutex_);
        if (channel_ != channel || attachedThreads_.contains(thread)) return;
    }
    try {
        channel->resumeThread(thread);
    } catch (const std::exception& error) {
        // A thread Codex has not written yet is retried on the next pass; say so once.
        const bool noRollout = std::string(error.what()).find("no rollout found") != std::string::npos;
        std::lock_guard lock(mutex_);
        // The insert yields true only for the first missing rollout of a thread, so later passes
        // stay quiet about it; other errors are logged each time.
        if (!noRollout || missingRollouts_.insert(thread).second)
            sys::Log("codex").info("could not resume thread {}: {}", thread, error.what());
        return;
    }
    std::lock_guard lock(mutex_);
    attachedThreads_.insert(thread);
}

void AppServerQuestions::attachLoadedThreads(const std::shared_ptr<AppServerChannel>& channel) {
    std::vector<std::string> loaded;
    try {
        loaded = channel->loadedThreads();
    } catch (const std::exception&) {
        // Closing makes isClosed true, so the next attach opens a fresh channel instead of reusing
        // this one.
        channel->close();
        return;
    }
    for (const std::string& thread : loaded) attachThread(channel, thread);
    std::lock_guard lock(mutex_);
    // Forgets threads the server no longer lists, so that they are resumed if they are loaded
    // again. With a and b attached and b and c listed, c is resumed above and a is dropped here.
    const std::set<std::string> listed(loaded.begin(), loaded.end());
    std::erase_if(attachedThreads_, [&](const std::string& thread) { return !listed.contains(thread); });
}

std::vector<AgentEvent> AppServerQuestions::events(const AppServerChannel::Incoming& message,
                                                   const std::shared_ptr<AppServerChannel>& from) {
    const Date now = clock_->now();
    if (const auto* question = std::get_if<AppServerChannel::Question>(&message)) {
        const std::optional<std::vector<InputRequest::Question>> questions =
            mapWireQuestions(question->questions);
        if (!questions) {
            // A question that cannot be mapped is still reported, as an unknown event, but is not
            // stored and cannot be answered here.
            return {codexEvent(
                question->threadID,
                Kind{Kind::Unknown{UnknownEvent::make("item/tool/requestUserInput",
                                                      "wire questions did not map", question->itemID)}},
                now, now)};
        }
        bool answerable = true;
        // One secret question, or one without options, makes the whole request unanswerable here,
        // because all its questions share a single response.
        for (const AppServerChannel::WireQuestion& wire : question->questions) {
            if (!wire.options || wire.options->empty() || wire.isSecret == true) answerable = false;
        }
        // Thread t1 and item i7 give "t1:i7". The id does not depend on the channel, so a question
        // sent again after a reconnect replaces its old entry below, taking the new channel and
        // request identifier.
        const InputRequestID id{question->threadID + ":" + question->itemID};
        // 0.169.0 says isBlocking false while the turn waits on the answer: every one blocks.
        InputRequest request{.id = id,
                             .session = codexSession(question->threadID),
                             .questions = *questions,
                             .requestedAt = now,
                             .whereToGo = book_->questionLocationOfSession(question->threadID),
                             .answerable = answerable,
                             .blocking = true};
        book_->addQuestion(question->itemID, id);
        // Stored before the event is returned, so whoever receives the event already finds the
        // question through canAnswer.
        if (answerable) {
            std::lock_guard lock(mutex_);
            live_.insert_or_assign(
                id, Live{from, question->requestID, question->threadID, question->itemID, request});
        }
        return {codexEvent(question->threadID, Kind{Kind::InputRequested{std::move(request)}}, now, now)};
    }
    if (const auto* resolved = std::get_if<AppServerChannel::Resolved>(&message)) {
        std::optional<Live> match;
        {
            std::lock_guard lock(mutex_);
            // live_ is keyed by our own id, while the message carries the RPC identifier and the
            // thread, so the entries are searched. Both must match.
            for (auto entry = live_.begin(); entry != live_.end(); ++entry) {
                if (entry->second.requestID == resolved->requestID &&
                    entry->second.threadID == resolved->threadID) {
                    match = std::move(entry->second);
                    live_.erase(entry);
                    break;
                }
            }
        }
        // Nothing matches if answer or release has already erased the entry, and then no event is
        // emitted.
        if (!match) return {};
        book_->removeQuestion(match->itemID);
        return {codexEvent(resolved->threadID,
                           Kind{Kind::InputResolved{match->request.id,
                                                    InputResolution{InputResolution::ResolvedElsewhere{}}}},
                           now, now)};
    }
    if (std::holds_alternative<AppServerChannel::Closed>(message)) {
        // Questions of any channel but the current one can no longer be answered; those the
        // current channel holds stay while it is open.
        std::map<InputRequestID, Live> taken;
        {
            std::lock_guard lock(mutex_);
            if (channel_ == from) {
                channel_.reset();
                attachedThreads_.clear();
            }
            // If old channel A closes while B is current, A's entries are taken and B's stay; if B
            // itself closes, channel_ is now null and all are taken. The iterator advances before
            // extract invalidates the node's position in the map.
            for (auto entry = live_.begin(); entry != live_.end();) {
                if (channel_ && entry->second.channel == channel_)
                    ++entry;
                else
                    taken.insert(live_.extract(entry++));
            }
        }
        std::vector<AgentEvent> events;
        // The same request id is emitted again with answerable off. The book keeps its entry,
        // since losing the channel does not mean the question was answered.
        for (auto& [id, live] : taken) {
            InputRequest request = live.request;
            request.answerable = false;
            events.push_back(
                codexEvent(live.threadID, Kind{Kind::InputRequested{std::move(request)}}, now, now));
        }
        return events;
    }
    return {};
}

// The session must match too, not just the id. An answer being sent does not change the result.
bool AppServerQuestions::canAnswer(const InputRequest& request) const {
    std::lock_guard lock(mutex_);
    const auto live = live_.find(request.id);
    return live != live_.end() && live->second.request.session == request.session;
}

// Reserves the id in submitting_, sends without the lock, then erases the entry. The reservation
// makes a second answer or a release throw in the meantime.
void AppServerQuestions::answer(const InputRequest& request, const InputAnswer& answer) {
    std::optional<Live> live;
    std::shared_ptr<AppServerChannel> channel;
    {
        std::lock_guard lock(mutex_);
        if (!submitting_.insert(request.id).second)
            throw AdapterError::io("An answer is already being sent to Codex");
        const auto found = live_.find(request.id);
        if (found != live_.end()) live = found->second;
        if (live) channel = live->channel;
        if (!live || !channel) {
            submitting_.erase(request.id);
            throw AdapterError::inputNoLongerPending(request.id);
        }
    }
    // Each failing exit from here on must call this, or the id would stay reserved and later
    // attempts would be refused.
    auto finish = [&] {
        std::lock_guard lock(mutex_);
        submitting_.erase(request.id);
    };
    std::map<std::string, std::vector<std::string>> answers;
    // A non-empty selection wins over free text: with "Yes" selected and "later" written, only
    // "Yes" is sent. A question with neither stops the answer before anything reaches Codex.
    for (const InputRequest::Question& question : request.questions) {
        const auto chosen = answer.selections.find(question.id);
        if (chosen != answer.selections.end() && !chosen->second.empty()) {
            answers[question.id] = chosen->second;
            continue;
        }
        const auto written = answer.freeText.find(question.id);
        if (written == answer.freeText.end() || written->second.empty()) {
            finish();
            throw AdapterError::io("every question needs an answer before it can be sent");
        }
        answers[question.id] = {written->second};
    }
    try {
        channel->answerQuestion(live->requestID, answers);
    } catch (const std::exception&) {
        // The entry stays in live_, so the answer can be tried again.
        finish();
        throw AdapterError::resolutionUnavailable(codexHarness());
    }
    {
        std::lock_guard lock(mutex_);
        // Both go under one lock, so no other caller sees the question still live but no longer
        // reserved.
        live_.erase(request.id);
        submitting_.erase(request.id);
    }
    // Uses the copy taken at the start, as the map entry is gone by now.
    book_->removeQuestion(live->itemID);
}

// Only drops the local entry; nothing is sent to Codex. It refuses while an answer is on its way,
// because that answer could still arrive.
bool AppServerQuestions::release(const InputRequest& request) {
    std::lock_guard lock(mutex_);
    if (submitting_.contains(request.id)) throw AdapterError::io("An answer is already being sent to Codex");
    const auto live = live_.find(request.id);
    if (live == live_.end() || live->second.request.session != request.session) return false;
    live_.erase(live);
    return true;
}

// The handles are moved out under the lock and used after it: the reader's handling of a close
// takes the same mutex, so joining it with the lock held would deadlock. For the same reason the
// reader task itself must not call this. A second call finds nothing to do.
void AppServerQuestions::close() {
    std::shared_ptr<AppServerChannel> channel;
    std::optional<Task> reader;
    {
        std::lock_guard lock(mutex_);
        channel = std::move(channel_);
        reader = std::move(reader_);
        // A moved-from optional still holds a value, so it is emptied explicitly.
        reader_.reset();
    }
    if (channel) channel->close();
    reader.reset();
}

}  // namespace glim::codex
