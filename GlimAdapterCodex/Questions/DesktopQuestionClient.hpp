#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimAdapterCodex/Questions/DesktopConnection.hpp"
#include "GlimAdapterCodex/Questions/DesktopQuestionReply.hpp"
#include "GlimAdapterCodex/Questions/EditorLookup.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::codex {

// The requests that answer asynchronous Codex questions: through the desktop application's IPC
// socket (find the client that owns a thread, steer the answers into it) or through an editor
// bridge socket (ask whether a question is pending there, hand it the answers). Each exchange opens
// its own connection, runs on the calling thread within the client's time budget and closes it.
class DesktopQuestionClient {
public:
    using StillPending = std::function<bool()>;

    static constexpr std::chrono::seconds defaultTimeout{5};

    DesktopQuestionClient(std::string socketPath, std::chrono::nanoseconds timeout,
                          std::shared_ptr<const Clock> clock)
        : socketPath_(std::move(socketPath)), timeout_(timeout), clock_(std::move(clock)) {}

    const std::string& socketPath() const { return socketPath_; }

    // Opens a connection, makes the handshake when asked, runs the body on it and closes it.
    // Throws CancellationError before connecting when the stop was requested.
    template <class Body>
    auto perform(bool initialise, Body&& body, std::stop_token stop) const {
        if (stop.stop_requested()) throw CancellationError();
        DesktopConnection connection = DesktopConnection::open(socketPath_, timeout_, clock_);
        if (initialise) connection.handshake();
        return std::forward<Body>(body)(connection);
    }

    // The identifier of the desktop client that handles the conversation.
    static std::string discoverOwner(DesktopConnection& connection, const std::string& conversation);
    // Steers the replies into the owner's thread as one user message; nothing is sent when the
    // question stopped being pending.
    static void replyThroughOwner(DesktopConnection& connection,
                                  const std::vector<DesktopQuestionReply>& replies,
                                  const StillPending& stillPending, const std::string& conversation,
                                  const std::string& messageID, const std::string& owner);
    static void replyInEditor(DesktopConnection& connection, const StillPending& stillPending,
                              const std::string& thread, const std::string& callID, const EditorOwner& owner,
                              const std::string& messageID, const std::vector<DesktopQuestionReply>& replies);
    // What one bridge socket says about the call; exchange failures are thrown.
    static EditorLookup askEditor(DesktopConnection& connection, const std::string& socket,
                                  const std::string& thread, const std::string& callID);

    // Asks every bridge socket at once, each on its own thread and within its own budget, and
    // returns when all have finished. A socket that fails counts as not knowing the question.
    static EditorLookup lookupInEditor(const std::vector<std::string>& sockets, const std::string& thread,
                                       const std::string& callID, const std::shared_ptr<const Clock>& clock,
                                       std::stop_token stop);
    // The bridge sockets of a folder private to this user, in listing order; none otherwise.
    static std::vector<std::string> editorSockets(const std::string& folder);
    // Whether a question connection to the socket opens within a quarter of a second; nothing is
    // sent. Never throws.
    static bool canConnect(const std::string& socketPath, const std::shared_ptr<const Clock>& clock);

private:
    std::string socketPath_;
    std::chrono::nanoseconds timeout_;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace glim::codex
