#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "GlimAdapterCodex/Adapter/CodexBook.hpp"
#include "GlimAdapterCodex/Channel/AppServerChannel.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Model/InputAnswer.hpp"
#include "GlimCore/Model/InputRequest.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::codex {

// The blocking questions of a running Codex app server, reached through its control socket. Each
// pass attaches a channel when the socket is there and none is held, and resumes the threads the
// server has loaded, so that their pending questions are sent again; a question held here is
// answered with a JSON-RPC response. Approval server requests are left unanswered: Codex asks the
// owner in its own interface.
//
// The channel, its reader task and the question tables have this one owner; its lock is never
// held across channel traffic.
class AppServerQuestions {
public:
    using Output = AsyncStream<AgentEvent>::Continuation;
    using Environment = std::map<std::string, std::string>;
    // Starts an uninitialized channel to the control socket; `codex app-server proxy` unless
    // given.
    using Opener = std::function<std::shared_ptr<AppServerChannel>(const std::string& socketPath)>;

    AppServerQuestions(std::shared_ptr<CodexBook> book, std::shared_ptr<Clock> clock, std::string socketPath,
                       std::string codex, Environment environment, Opener opener = {});
    ~AppServerQuestions();

    // One pass of the connection loop; never fails.
    void attach(const Output& output);
    // A channel is held and open.
    bool holdsChannel() const;
    // The events of one message of the channel `from`. The close of a channel already replaced
    // leaves the current one and its questions alone.
    std::vector<AgentEvent> events(const AppServerChannel::Incoming& message,
                                   const std::shared_ptr<AppServerChannel>& from);

    bool canAnswer(const InputRequest& request) const;
    // Throws AdapterError inputNoLongerPending, resolutionUnavailable, or "every question needs an
    // answer before it can be sent".
    void answer(const InputRequest& request, const InputAnswer& answer);
    // Leaves the question to Codex; false when it is not held here.
    bool release(const InputRequest& request);
    void close();

    // Whether the control socket is there: a link to a socket this user owns, as Codex makes it.
    static bool controlSocketPresent(const std::string& path);

private:
    struct Live {
        // The channel that asked: its request identifier means nothing on another.
        std::shared_ptr<AppServerChannel> channel;
        AppServerChannel::RPCID requestID;
        std::string threadID;
        std::string itemID;
        InputRequest request;
    };

    void attachLoadedThreads(const std::shared_ptr<AppServerChannel>& channel);
    void attachThread(const std::shared_ptr<AppServerChannel>& channel, const std::string& thread);

    const std::shared_ptr<CodexBook> book_;
    const std::shared_ptr<Clock> clock_;
    const std::string socketPath_;
    const std::string codex_;
    const Environment environment_;
    const Opener opener_;

    mutable std::mutex mutex_;
    std::shared_ptr<AppServerChannel> channel_;
    std::set<std::string> attachedThreads_;
    std::set<std::string> missingRollouts_;
    std::map<InputRequestID, Live> live_;
    std::set<InputRequestID> submitting_;
    std::optional<Task> reader_;
};

}  // namespace glim::codex
