/*
 * Plays a model service over loopback HTTP, records the requests it accepts and lets its owner
 * check them afterwards. The constructor opens the listener and starts one thread, where serve
 * takes connections in turn and hands each to handle, which parses a single request, records it
 * and sends a canned stream. A connection that delivered bytes but ended unanswered sets
 * rejectedTraffic_, which is not cleared again. verifyTraffic then judges that flag, the requests
 * guarded by requestsMutex_ and the marker file, and stores the count that reverifyTraffic reuses.
 */
#include "GlimCore/Isolation/IsolationProbeServer.hpp"

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Isolation/IsolationReplies.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Net/Deadline.hpp"
#include "GlimSystem/Text/Utf8.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace glim {

namespace {

constexpr std::size_t readChunkBytes = 8192;
constexpr int listenBacklog = 8;
constexpr std::string_view headEnd = "\r\n\r\n";

AdapterError unexpectedTraffic() {
    return AdapterError::io("The local check received an unexpected request or an advertised tool.");
}

// Turns whatever standard exception the opening step throws into the one AdapterError that the
// constructor promises. It returns the opened object, so it can be used in the member initialisers
// too.
template <typename Open>
auto openedOrFail(Open open) {
    try {
        return open();
    } catch (const std::exception&) {
        throw AdapterError::io("Could not open the local isolation check.");
    }
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // A character other than a blank exists here, so find_last_not_of cannot fail. For " 12 "
    // first is 1 and the last is 2, which gives a length of 2.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Changes only the bytes A to Z, so the result does not depend on the locale and multi-byte UTF-8
// text stays intact.
std::string asciiLower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

// Returns at least one piece, even for empty text, so callers may use front() unchecked.
// Neighbouring separators give empty pieces. The pieces are views into the given text and last
// only as long as it does.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + separator.size());
    }
}

std::vector<std::string_view> nonEmpty(std::vector<std::string_view> pieces) {
    std::erase_if(pieces, [](std::string_view piece) { return piece.empty(); });
    return pieces;
}

// A GET or HEAD header line that says a body follows.
bool declaresBody(std::string_view line) {
    const std::size_t colon = line.find(':');
    // Without a colon the whole line is taken as the name, because substr accepts npos as a
    // length.
    const std::string name = asciiLower(line.substr(0, colon));
    if (name == "transfer-encoding") return true;
    if (name != "content-length") return false;
    // The value is compared as text: "0" declares no body, while "00", an empty value or a missing
    // colon does.
    return colon == std::string_view::npos || trimSpacesAndTabs(line.substr(colon + 1)) != "0";
}

// An optional sign, then decimal digits, from 1 to `maximum`.
std::optional<std::size_t> contentLength(std::string_view text, std::size_t maximum) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        // The sign is removed by hand because from_chars takes no leading plus. "+12" gives 12,
        // "-5" is refused further down and a lone "+" fails the digit test.
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for size_t passes the digit test and is caught here as a range error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative || value < 1 || value > maximum) return std::nullopt;
    return value;
}

bool advertisesTools(const nlohmann::json& body) {
    for (const char* key : {"tools", "functions"}) {
        const auto found = body.find(key);
        // Only a missing key or an empty array counts as no tools. A null, an object or a string
        // under either key is treated as an advertised tool.
        if (found != body.end() && (!found->is_array() || !found->empty())) return true;
    }
    // Some bundled models receive their tools as an input item rather than in "tools".
    const auto input = body.find("input");
    if (input == body.end() || !input->is_array()) return false;
    return std::any_of(input->begin(), input->end(), [](const nlohmann::json& item) {
        // A missing type becomes null, which differs from the string, so such an item is passed
        // over. An item of the right type counts as advertising unless it holds an empty tools
        // array.
        if (!item.is_object() || item.value("type", nlohmann::json()) != "additional_tools") return false;
        const auto tools = item.find("tools");
        return tools == item.end() || !tools->is_array() || !tools->empty();
    });
}

std::string response(std::string_view status, std::string_view body) {
    return fmt::format(
        "HTTP/1.1 {}\r\nConnection: close\r\nContent-Type: text/event-stream\r\nContent-Length: {}\r\n\r\n{}",
        status, body.size(), body);
}

}  // namespace

IsolationProbeServer::IsolationProbeServer(const std::string& directory, IsolationPurpose purpose,
                                           IsolationServerLimits limits)
    : purpose_(purpose),
      limits_(limits),
      marker_(directory + "/tool-ran"),
      waker_(openedOrFail([] { return sys::Waker::create(); })),
      listener_(openedOrFail([] { return sys::LoopbackListener::listen(listenBacklog); })),
      url_(fmt::format("http://127.0.0.1:{}", listener_.port())) {
    // Started last, when the waker, the listener and the other members that the thread uses are
    // built. If the waker or the listener fails, no thread has been started.
    openedOrFail([this] { serving_.emplace([this](std::stop_token stop) { serve(std::move(stop)); }); });
}

IsolationProbeServer::~IsolationProbeServer() {
    // Wakes a pending accept first, then ends the task while the waker, listener and mutex still
    // exist.
    waker_.wake();
    serving_.reset();
}

void IsolationProbeServer::serve(std::stop_token stop) {
    // accept waits without a time limit, so a stop request alone would not end it. The callback
    // turns the request into a wake, and runs at once if the stop came before it was registered.
    std::stop_callback wake(stop, [this] { waker_.wake(); });
    while (!stop.stop_requested()) {
        std::optional<sys::TcpStream> connection;
        try {
            connection = listener_.accept(sys::waitForever, &waker_);
        } catch (const sys::SystemError&) {
            // Out of descriptors: a harness left waiting cannot be judged, so the check must fail.
            rejectedTraffic_ = true;
            return;
        }
        if (!connection) return;
        // Passed by reference so that it keeps its value when handle throws halfway through a
        // request.
        bool receivedAny = false;
        Handling handling = Handling::unanswered;
        try {
            handling = handle(*connection, receivedAny);
        } catch (const std::exception&) {
            handling = Handling::unanswered;
        }
        // A connection that closes without sending a byte is ignored. If sending the 200 answer
        // throws, the request is already recorded, but the connection still counts as rejected
        // here.
        if (handling == Handling::unanswered && receivedAny) rejectedTraffic_ = true;
    }
}

IsolationProbeServer::Handling IsolationProbeServer::handle(sys::TcpStream& connection, bool& receivedAny) {
    const sys::Deadline deadline(limits_.requestDeadline);
    std::string received;
    // One read of at most 8,192 bytes, waiting no longer than the read time-out or the deadline.
    auto readMore = [&] {
        // The deadline covers the whole request, not one read. With the default limits, a read
        // begun after 2,500 ms waits at most 500 ms instead of 1,000.
        const auto wait = std::min(limits_.readTimeout, deadline.remaining());
        const bool got =
            connection.receiveSome(received, readChunkBytes, wait, &waker_) == sys::ReceiveOutcome::received;
        receivedAny = receivedAny || !received.empty();
        return got;
    };
    auto answer = [&](std::string_view status, std::string_view body) {
        connection.sendAll(response(status, body), limits_.readTimeout);
    };

    std::size_t headLength;
    for (;;) {
        // Searches the whole buffer each time, since the blank line may be split between two
        // reads.
        headLength = received.find(headEnd);
        if (headLength != std::string::npos) break;
        // The size is tested before a read, so a head still unfinished at exactly 16,384 bytes
        // gets one more chunk under the default limits.
        if (received.size() > limits_.maximumHeadBytes || deadline.hasPassed() || !readMore())
            return Handling::unanswered;
    }
    // This view and those cut from it (lines, requestLine, method, target, headerLines) point into
    // received. Reading the body may move that buffer, so none of them may be used after the body
    // loop begins.
    const std::string_view head = std::string_view(received).substr(0, headLength);
    const std::size_t bodyStart = headLength + headEnd.size();
    if (!sys::isValidUtf8(head)) return Handling::unanswered;
    const std::vector<std::string_view> lines = split(head, "\r\n");
    // Dropping empty pieces lets repeated spaces pass: "POST  /v1/messages HTTP/1.1" still has
    // three parts.
    const std::vector<std::string_view> requestLine = nonEmpty(split(lines.front(), " "));
    if (requestLine.size() != 3) return Handling::unanswered;
    const std::string_view method = requestLine[0];
    const std::vector<std::string_view> headerLines(lines.begin() + 1, lines.end());

    if (method == "GET" || method == "HEAD") {
        // Harmless means that no byte follows the head and no header declares a body. Both
        // outcomes are answered with 404, but the other one spoils the check.
        const bool harmless = received.size() == bodyStart &&
                              std::none_of(headerLines.begin(), headerLines.end(), declaresBody);
        answer("404 Not Found", "");
        return harmless ? Handling::harmless : Handling::unanswered;
    }
    if (method != "POST") {
        answer("404 Not Found", "");
        return Handling::unanswered;
    }
    const std::string_view target = requestLine[1];
    const std::size_t query = target.find('?');
    // For "/v1/messages?beta=true" the pieces are "/v1/messages" and "beta=true", and the first
    // one picks the route.
    const std::vector<std::string_view> targetPieces =
        nonEmpty({target.substr(0, query), query == std::string_view::npos ? "" : target.substr(query + 1)});
    const std::optional<IsolationRoute> route =
        targetPieces.empty() ? std::nullopt : isolationRouteFor(targetPieces.front());
    if (!route) {
        answer("404 Not Found", "");
        return Handling::unanswered;
    }
    // Copied, because the target view may dangle once more bytes are read.
    const std::string path(targetPieces.front());

    std::map<std::string, std::string> headers;
    for (std::string_view line : headerLines) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return Handling::unanswered;
        // Names are lowered so that lookups ignore case, and a repeated header keeps its last
        // value. Key and value are copies, so they outlive changes to the buffer.
        headers[asciiLower(line.substr(0, colon))] = std::string(trimSpacesAndTabs(line.substr(colon + 1)));
    }
    const auto lengthHeader = headers.find("content-length");
    // A body sent in chunks without a declared length ends here, unanswered.
    if (lengthHeader == headers.end()) return Handling::unanswered;
    const std::optional<std::size_t> length =
        contentLength(lengthHeader->second, limits_.maximumAccumulatedBytes);
    if (!length) return Handling::unanswered;
    // The length was capped above, so a huge declared number cannot overflow this sum. The limit
    // inside the loop counts head and body together, as received holds both.
    while (received.size() < bodyStart + *length) {
        if (deadline.hasPassed() || received.size() >= limits_.maximumAccumulatedBytes || !readMore())
            return Handling::unanswered;
    }
    const std::optional<nlohmann::json> body =
        json::objectFrom(std::string_view(received).substr(bodyStart, *length));
    if (!body) return Handling::unanswered;

    std::optional<std::string> authorization;
    if (const auto found = headers.find("authorization"); found != headers.end())
        authorization = found->second;
    std::size_t number = 0;
    {
        // The serving thread writes the list while other threads may read it through verifyTraffic
        // or requests.
        std::lock_guard lock(requestsMutex_);
        // With the default limit a ninth request is not recorded. It is left unanswered and so
        // marks the traffic as rejected.
        if (requests_.size() >= limits_.maximumRequests) return Handling::unanswered;
        // Recorded before the answer goes out, so a client that has its answer is already in the
        // list.
        requests_.push_back({path, authorization, advertisesTools(*body)});
        number = requests_.size();
    }
    const auto model = body->find("model");
    const std::string modelText =
        model != body->end() && model->is_string() ? model->get<std::string>() : "fixture";
    // Number is the position counted from 1, so only the first recorded request is offered the
    // tool call.
    answer("200 OK", isolationReplyBody(*route, number == 1, marker_, purpose_, modelText));
    return Handling::answered;
}

void IsolationProbeServer::verifyTraffic(std::size_t expectedCount, const std::optional<std::string>& path,
                                         const std::optional<std::string>& token) {
    if (rejectedTraffic_) throw unexpectedTraffic();
    {
        std::lock_guard lock(requestsMutex_);
        if (requests_.size() != expectedCount) throw unexpectedTraffic();
        for (const Request& request : requests_) {
            if (request.hasTools) throw unexpectedTraffic();
            if (path && request.path != *path) throw unexpectedTraffic();
            // A missing header is an empty optional, which is unequal to any string, so it fails
            // as well.
            if (token && request.authorization != "Bearer " + *token) throw unexpectedTraffic();
        }
    }
    // lstat, so that even a link planted at the marker counts.
    if (sys::lstat(marker_)) throw unexpectedTraffic();
    // Reached only when every test passed, so a failed call leaves the earlier count in place.
    checked_ = expectedCount;
}

void IsolationProbeServer::reverifyTraffic() {
    const std::size_t checked = checked_;
    // Zero is the starting value, and also what a passed check for zero requests stores, so
    // neither can be verified again.
    if (checked < 1) throw unexpectedTraffic();
    // Path and token are not kept, so this repeats the count, tool, rejection and marker tests
    // only.
    verifyTraffic(checked);
}

// Returns a copy made under the lock, so the caller's list does not change while serving goes on.
std::vector<IsolationProbeServer::Request> IsolationProbeServer::requests() const {
    std::lock_guard lock(requestsMutex_);
    return requests_;
}

}  // namespace glim
