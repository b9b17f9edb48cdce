/*
 * Callers on different threads and a single reader thread meet here in a table of waiting
 * requests. request() enters an identifier, sends the message and sleeps until dispatch() stores
 * the response, its deadline passes, a stop is requested or the channel closes. The reader cuts
 * the incoming bytes into lines or WebSocket frames, and dispatch() turns each message into a
 * response for that table, an event for the stream given out by incoming(), or nothing. One mutex
 * guards the table and the state flags, another keeps writes whole; they are taken one after the
 * other, not nested. Closing can begin in close() or in the reader, and the closed flag settles
 * which of them finishes the stream and ends the peer.
 */
#include "GlimAdapterCodex/Channel/AppServerChannel.hpp"

#include <chrono>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Net/StreamIO.hpp"
#include "GlimSystem/Process/PipedProcess.hpp"
#include "GlimSystem/Process/ProcessOptions.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::codex {

namespace {

const std::string closedText = "app-server channel closed";

// A value of the wrong type counts as a missing one, so callers have a single case to handle:
// {"id": 7} gives nothing for "id", just as {} does.
std::optional<std::string> stringAt(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? std::optional(found->get<std::string>())
                                                       : std::nullopt;
}

std::optional<bool> boolAt(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() ? std::optional(found->get<bool>()) : std::nullopt;
}

// All or nothing: one malformed question or option discards the whole request, so the stream does
// not carry a question with parts left out. An empty "questions" array is accepted and gives a
// Question without entries.
std::optional<AppServerChannel::Question> question(const nlohmann::json& message,
                                                   AppServerChannel::RPCID id) {
    const auto params = message.find("params");
    if (params == message.end() || !params->is_object()) return std::nullopt;
    AppServerChannel::Question result{.requestID = std::move(id)};
    const std::optional<std::string> thread = stringAt(*params, "threadId");
    const std::optional<std::string> turn = stringAt(*params, "turnId");
    const std::optional<std::string> item = stringAt(*params, "itemId");
    const std::optional<bool> blocking = boolAt(*params, "isBlocking");
    const auto questions = params->find("questions");
    // These members are required. A missing "isBlocking" is not taken as false; it rejects the
    // message.
    if (!thread || !turn || !item || !blocking || questions == params->end() || !questions->is_array())
        return std::nullopt;
    result.threadID = *thread;
    result.turnID = *turn;
    result.itemID = *item;
    result.isBlocking = *blocking;
    for (const nlohmann::json& entry : *questions) {
        if (!entry.is_object()) return std::nullopt;
        AppServerChannel::WireQuestion wire;
        const std::optional<std::string> questionID = stringAt(entry, "id");
        const std::optional<std::string> text = stringAt(entry, "question");
        if (!questionID || !text) return std::nullopt;
        wire.id = *questionID;
        wire.question = *text;
        // The header and the two flags may be absent. A value of the wrong type in them is read as
        // absent too and does not reject the question.
        wire.header = stringAt(entry, "header");
        wire.isOther = boolAt(entry, "isOther");
        wire.isSecret = boolAt(entry, "isSecret");
        // A missing or null "options" leaves the field unset, while [] gives an empty list, so the
        // two stay distinguishable for the receiver. Any other type rejects the request.
        if (const auto options = entry.find("options"); options != entry.end() && !options->is_null()) {
            if (!options->is_array()) return std::nullopt;
            std::vector<AppServerChannel::WireOption> parsed;
            for (const nlohmann::json& option : *options) {
                const std::optional<std::string> label =
                    option.is_object() ? stringAt(option, "label") : std::nullopt;
                if (!label) return std::nullopt;
                parsed.push_back({*label, stringAt(option, "description")});
            }
            wire.options = std::move(parsed);
        }
        result.questions.push_back(std::move(wire));
    }
    return result;
}

}  // namespace

// Gives the identifier back in the type it was read in, so an answer to request "7" carries the
// string and not the number 7.
nlohmann::json AppServerChannel::RPCID::json() const {
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    return std::get<std::string>(value);
}

// Fractional numbers, null and other types give no identifier: 7 and "7" are read, 7.5 is not.
std::optional<AppServerChannel::RPCID> AppServerChannel::RPCID::read(const nlohmann::json& value) {
    if (value.is_number_integer()) return RPCID{value.get<std::int64_t>()};
    if (value.is_string()) return RPCID{value.get<std::string>()};
    return std::nullopt;
}

AppServerChannel::AppServerChannel(Peer peer, Framing framing, std::string clientName)
    : peer_(std::move(peer)),
      framing_(framing),
      clientName_(std::move(clientName)),
      key_(framing == Framing::webSocket ? sys::WebSocketClient::newKey() : std::string()),
      pair_(AsyncStream<Incoming>::make()) {
    // Line framing has no upgrade step and counts as upgraded from the start. No lock is needed
    // yet, because the reader thread does not exist before the end of this constructor.
    upgraded_ = framing_ == Framing::lines;
    if (framing_ == Framing::webSocket) {
        try {
            peer_.write(sys::WebSocketClient::handshakeRequest("localhost", "/", key_));
        } catch (const std::exception&) {
            closed_ = true;
        }
    }
    // Started last, since readLoop() uses the peer, the key, the stream and the flags set up
    // above.
    reader_ = std::jthread([this](std::stop_token stop) { readLoop(stop); });
}

AppServerChannel::~AppServerChannel() {
    close();
}

std::unique_ptr<AppServerChannel> AppServerChannel::overChild(const sys::ProcessOptions& options,
                                                              Framing framing, std::string clientName) {
    auto child = std::make_shared<sys::PipedProcess>(sys::PipedProcess::start(options));
    // The write and end functions share ownership of the child process, which keeps it alive for
    // as long as the channel holds its peer. reader_ is declared after peer_, so it is also
    // destroyed before it.
    Peer peer{.readFd = child->outputFd(),
              .write = [child](std::string_view bytes) { child->write(bytes); },
              .end = [child] { child->end(); }};
    return std::make_unique<AppServerChannel>(std::move(peer), framing, std::move(clientName));
}

std::unique_ptr<AppServerChannel> AppServerChannel::startProxy(
    const std::string& codex, const std::string& socket,
    const std::map<std::string, std::string>& environment, std::string clientName) {
    sys::ProcessOptions options;
    options.arguments = {codex, "app-server", "proxy", "--sock", socket};
    options.environment = sys::environmentFrom(environment);
    options.lookup = sys::ExecutableLookup::searchPath;
    return overChild(options, Framing::webSocket, std::move(clientName));
}

// With line framing the first message can go out at once; send() has no upgrade to wait for.
std::unique_ptr<AppServerChannel> AppServerChannel::startStdio(
    const std::string& codex, const std::string& directory,
    const std::map<std::string, std::string>& environment, std::string clientName) {
    sys::ProcessOptions options;
    options.arguments = {codex, "app-server"};
    options.environment = sys::environmentFrom(environment);
    options.workingDirectory = directory;
    return overChild(options, Framing::lines, std::move(clientName));
}

// The stream is moved out, so it can be taken once; a second call throws instead of returning an
// emptied stream.
AsyncStream<AppServerChannel::Incoming>::Stream AppServerChannel::incoming() {
    std::lock_guard lock(mutex_);
    if (streamTaken_) throw Error("The app-server channel's messages were already taken.");
    streamTaken_ = true;
    return std::move(pair_.stream);
}

bool AppServerChannel::isClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

// Can block for up to upgradeBound on a WebSocket channel whose upgrade is still unanswered. With
// line framing it does not look at closed_, so callers that need the closed-channel error check
// that themselves.
void AppServerChannel::send(const nlohmann::json& message) {
    nlohmann::json framed = message;
    framed["jsonrpc"] = "2.0";
    const std::string text = framed.dump();
    if (framing_ == Framing::webSocket) {
        std::unique_lock lock(mutex_);
        // Closing wakes this wait as well, so a sender does not sit out the full bound on a
        // channel that is already gone.
        if (!answered_.wait_for(lock, upgradeBound, [this] { return upgraded_ || closed_; }))
            throw Error("the app server did not answer the WebSocket upgrade");
        if (!upgraded_) throw Error(closedText);
    }
    // Callers and the reader's pong replies write to the same peer; this lock keeps the bytes of
    // one message from landing inside another.
    std::lock_guard lock(writeMutex_);
    if (framing_ == Framing::lines) {
        // dump() without indentation writes a single line and escapes line breaks inside strings,
        // so this newline is the only one and ends the message.
        peer_.write(text + "\n");
    } else {
        peer_.write(sys::WebSocketClient::encodeFrame(sys::WebSocketClient::Opcode::text, text));
    }
}

// Several requests may wait at the same time, each on its own entry in waiting_, and responses may
// come in any order. Must not be called on the reader thread, which is the one that delivers the
// response.
nlohmann::json AppServerChannel::request(const std::string& method, nlohmann::json params,
                                         std::chrono::milliseconds bound, std::stop_token stop) {
    std::int64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextID_++;
        // Checked under the same lock that adds the entry. A close therefore comes either before,
        // and the request throws here, or after, and finds the entry to mark as failed.
        if (closed_) throw AdapterError::io(closedText);
        // Entered before sending, because a fast response could otherwise reach dispatch() while
        // no entry exists and be dropped.
        waiting_[id] = Waiting{};
    }
    try {
        send({{"id", id}, {"method", method}, {"params", std::move(params)}});
    } catch (const std::exception& error) {
        std::lock_guard lock(mutex_);
        waiting_.erase(id);
        throw AdapterError::io(std::string("app-server write failed: ") + error.what());
    }
    std::unique_lock lock(mutex_);
    // The clock starts after the send, so waiting for the WebSocket upgrade is not taken from the
    // bound: with a bound of 10 s, a request made before the upgrade may take about 20 s to time
    // out.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::stop_callback wake(stop, [this] {
        std::lock_guard hold(mutex_);
        answered_.notify_all();
    });
    while (true) {
        // Only this call erases its entry, so at() finds it on each round even while other
        // requests add and remove theirs.
        Waiting& waiting = waiting_.at(id);
        if (waiting.response || waiting.failed) break;
        if (stop.stop_requested() || answered_.wait_until(lock, deadline) == std::cv_status::timeout) {
            // The lock is held again after the wait, and a response may have been stored just as
            // the deadline passed; it is used rather than reported as a timeout.
            if (waiting_.at(id).response || waiting_.at(id).failed) break;
            // With the entry gone, a response that arrives later matches nothing and is dropped by
            // dispatch().
            waiting_.erase(id);
            if (stop.stop_requested())
                throw AdapterError::io("app-server request " + method + " was cancelled");
            throw AdapterError::io("app-server did not answer " + method + " in time");
        }
    }
    // Moved out under the lock so that the response can be examined without holding up the reader
    // and other requests.
    Waiting done = std::move(waiting_.at(id));
    waiting_.erase(id);
    lock.unlock();
    // A response that arrived before the channel closed still counts.
    if (!done.response) throw AdapterError::io(closedText);
    const nlohmann::json& response = *done.response;
    // A null "error" counts as no error. A missing or empty message falls back to the code:
    // {"error": {"code": -32601}} gives "error -32601", and an error that is not an object gives
    // "error 0".
    if (const auto error = response.find("error"); error != response.end() && !error->is_null()) {
        std::string reason;
        if (error->is_object()) reason = stringAt(*error, "message").value_or("");
        if (reason.empty()) {
            const auto code = error->is_object() ? error->find("code") : error->end();
            reason = "error " + (error->is_object() && code != error->end() && code->is_number_integer()
                                     ? std::to_string(code->get<std::int64_t>())
                                     : std::string("0"));
        }
        throw AdapterError::io("app-server refused " + method + ": " + reason);
    }
    const auto result = response.find("result");
    // A response without "result" still counts as success and yields null, so callers that need
    // data must check its type.
    return result == response.end() ? nlohmann::json(nullptr) : *result;
}

void AppServerChannel::initialize(std::chrono::milliseconds bound) {
    try {
        request("initialize", {{"clientInfo", {{"name", clientName_}, {"version", "0.1"}}}}, bound);
    } catch (const AdapterError& error) {
        // A timeout is recognised by the wording request() gives it, so the two texts have to
        // change together. An unanswered WebSocket upgrade is reported as a failed write and
        // passes through unchanged.
        if (std::string(error.what()).find("in time") != std::string::npos) {
            throw AdapterError::io(
                "Codex app-server timed out during initialization. Check that the CLI can start under this "
                "profile, "
                "then retry.");
        }
        throw;
    }
    try {
        // A notification carries no identifier, so nothing is entered in waiting_ and no response
        // is awaited.
        send({{"method", "initialized"}});
    } catch (const std::exception& error) {
        throw AdapterError::io(std::string("app-server write failed: ") + error.what());
    }
}

// A result of an unexpected shape gives an empty list and entries that are not strings are
// skipped: {"data": ["a", 7, "b"]} gives a and b. A refusal, timeout or closed channel still
// throws.
std::vector<std::string> AppServerChannel::loadedThreads() {
    const nlohmann::json result = request("thread/loaded/list", nlohmann::json::object(), listingBound);
    std::vector<std::string> threads;
    if (!result.is_object()) return threads;
    const auto data = result.find("data");
    if (data == result.end() || !data->is_array()) return threads;
    for (const nlohmann::json& thread : *data) {
        if (thread.is_string()) threads.push_back(thread.get<std::string>());
    }
    return threads;
}

// The result is discarded; the call waits for it so that a refusal reaches the caller as an
// exception.
void AppServerChannel::resumeThread(const std::string& threadID) {
    request("thread/resume", {{"threadId", threadID}, {"excludeTurns", true}}, listingBound);
}

// This is a response to a request Codex made, so it reuses that request's identifier and returns
// once written, without waiting for a confirmation.
void AppServerChannel::answerQuestion(const RPCID& request,
                                      const std::map<std::string, std::vector<std::string>>& answers) {
    if (isClosed()) throw AdapterError::io(closedText);
    nlohmann::json byQuestion = nlohmann::json::object();
    // Each list is wrapped in an object of its own: {"q1": ["Yes"]} is sent as {"q1": {"answers":
    // ["Yes"]}}.
    for (const auto& [question, texts] : answers) byQuestion[question] = {{"answers", texts}};
    try {
        send({{"id", request.json()}, {"result", {{"answers", std::move(byQuestion)}}}});
    } catch (const std::exception& error) {
        throw AdapterError::io(std::string("app-server write failed: ") + error.what());
    }
}

// Runs on the reader thread. Text that is empty, not valid UTF-8 or not a JSON object is ignored
// and leaves the channel open, as are methods not handled below.
void AppServerChannel::dispatch(const std::string& text) {
    if (text.empty() || !sys::isValidUtf8(text)) return;
    std::optional<nlohmann::json> parsed = json::objectFrom(text);
    if (!parsed) return;
    nlohmann::json& message = *parsed;
    const std::optional<std::string> method = stringAt(message, "method");
    const auto id = message.find("id");
    if (!method) {
        // Without a method the message is a response. The channel numbers its own requests with
        // integers, so any other identifier cannot belong to one of them.
        if (id == message.end() || !id->is_number_integer()) return;
        std::lock_guard lock(mutex_);
        const auto waiting = waiting_.find(id->get<std::int64_t>());
        if (waiting == waiting_.end()) return;
        waiting->second.response = std::move(message);
        // All waiters share one condition variable, so each is woken and checks its own entry;
        // waking just one could pick the wrong request.
        answered_.notify_all();
        return;
    }
    // Handled ahead of the notifications because it is a request: without a readable identifier
    // there would be nothing to address an answer to.
    if (*method == "item/tool/requestUserInput") {
        const std::optional<RPCID> requestID = id == message.end() ? std::nullopt : RPCID::read(*id);
        if (!requestID) return;
        if (std::optional<Question> asked = question(message, *requestID))
            pair_.continuation.yield(std::move(*asked));
        return;
    }
    const auto params = message.find("params");
    if (params == message.end() || !params->is_object()) return;
    if (*method == "thread/started") {
        const auto thread = params->find("thread");
        if (thread == params->end() || !thread->is_object()) return;
        if (std::optional<std::string> threadID = stringAt(*thread, "id"))
            pair_.continuation.yield(ThreadStarted{*threadID});
    } else if (*method == "serverRequest/resolved") {
        const std::optional<std::string> threadID = stringAt(*params, "threadId");
        const auto requestID = params->find("requestId");
        const std::optional<RPCID> resolved =
            requestID == params->end() ? std::nullopt : RPCID::read(*requestID);
        if (threadID && resolved) pair_.continuation.yield(Resolved{*threadID, *resolved});
    }
}

void AppServerChannel::readLoop(std::stop_token stop) {
    std::string pending;
    bool upgraded = framing_ == Framing::lines;
    sys::WebSocketClient::Decoder decoder(messageLimit);
    std::string chunk;
    // Reads wait at most 200 ms at a time, so a stop or a close is noticed even while the peer
    // stays silent.
    while (!stop.stop_requested() && !isClosed()) {
        chunk.clear();
        sys::ReceiveOutcome outcome = sys::ReceiveOutcome::endOfStream;
        try {
            outcome = sys::readSome(peer_.readFd, chunk, 64 * 1024, std::chrono::milliseconds(200));
        } catch (const sys::SystemError&) {
            break;
        }
        if (outcome == sys::ReceiveOutcome::timedOut) continue;
        if (outcome != sys::ReceiveOutcome::received) break;
        const std::string_view bytes = chunk;
        if (framing_ == Framing::lines) {
            pending.append(bytes);
            std::size_t start = 0;
            // One chunk may hold several lines or part of one. If pending is "a\nb\nc", a and b
            // are dispatched and c stays until its newline arrives.
            for (std::size_t end = pending.find('\n'); end != std::string::npos;
                 end = pending.find('\n', start)) {
                dispatch(pending.substr(start, end - start));
                start = end + 1;
            }
            pending.erase(0, start);
            // Checked after the complete lines are removed, so only the unfinished line counts
            // towards the limit.
            if (pending.size() > messageLimit) break;
            continue;
        }
        if (!upgraded) {
            pending.append(bytes);
            std::optional<sys::WebSocketClient::HandshakeReply> reply;
            try {
                reply = sys::WebSocketClient::parseHandshakeReply(pending, key_);
            } catch (const std::exception&) {
                break;
            }
            if (!reply) {
                // An upgrade reply that is still incomplete after 64 KiB ends the connection,
                // which keeps the buffer from growing without end.
                if (pending.size() > 64 * 1024) break;
                continue;
            }
            upgraded = true;
            pending.clear();
            {
                std::lock_guard lock(mutex_);
                // Set under the lock and announced, because send() may be waiting for it on
                // another thread. The local flag spares the reader this lock on later chunks.
                upgraded_ = true;
                answered_.notify_all();
            }
            // Frames can arrive in the same read as the upgrade reply; the bytes after it go to
            // the decoder first, or the stream would lose its frame boundaries.
            if (!takeFrames(decoder, reply->rest)) break;
            continue;
        }
        if (!takeFrames(decoder, bytes)) break;
    }
    closeFromReader();
}

bool AppServerChannel::takeFrames(sys::WebSocketClient::Decoder& decoder, std::string_view bytes) {
    for (auto& event : decoder.feed(bytes)) {
        if (auto* message = std::get_if<sys::WebSocketClient::Message>(&event)) {
            dispatch(message->text);
            continue;
        }
        const auto* ping = std::get_if<sys::WebSocketClient::Ping>(&event);
        // Anything other than a message or a ping ends the connection, and events after it in the
        // same batch are not handled.
        if (!ping) return false;
        std::lock_guard lock(writeMutex_);
        try {
            // WebSocket requires a pong to carry the payload of the ping it answers.
            peer_.write(sys::WebSocketClient::encodeFrame(sys::WebSocketClient::Opcode::pong, ping->payload));
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

void AppServerChannel::closeFromReader() {
    {
        std::lock_guard lock(mutex_);
        // close() got here first and finishes the stream and ends the peer itself once this thread
        // has been joined.
        if (closed_) return;
        closed_ = true;
        // A request whose response is already stored is not marked as failed and still returns it.
        for (auto& [id, waiting] : waiting_) waiting.failed = !waiting.response;
        answered_.notify_all();
    }
    pair_.continuation.yield(Closed{});
    pair_.continuation.finish();
    endPeer();
}

void AppServerChannel::endPeer() {
    // Waits for a write in progress, so the peer is not ended in the middle of a message.
    std::lock_guard lock(writeMutex_);
    if (peer_.end) peer_.end();
}

void AppServerChannel::close() {
    bool wasOpen = false;
    {
        std::lock_guard lock(mutex_);
        wasOpen = !closed_;
        closed_ = true;
        for (auto& [id, waiting] : waiting_) waiting.failed = !waiting.response;
        answered_.notify_all();
    }
    // A thread cannot join itself, so a call made on the reader thread skips this.
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) {
        reader_.request_stop();
        reader_.join();
    }
    // Comes after the join, so Closed follows every event the reader produced. wasOpen is false if
    // the reader or an earlier call had already closed the channel, which keeps these steps from
    // running twice.
    if (wasOpen) {
        pair_.continuation.yield(Closed{});
        pair_.continuation.finish();
        endPeer();
    }
}

}  // namespace glim::codex
