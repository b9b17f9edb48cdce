#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/Model/SessionInfo.hpp"
#include "GlimCore/Watch/WatchLetterRequest.hpp"
#include "GlimSystem/Time/Date.hpp"

// What the Watch demonstration plays: a worker that claims every test passed, evidence that says
// otherwise, and a watcher whose "model" is a fixed shell script printing a letter reply.
namespace glim::sim::WatchDemoScript {

inline constexpr std::string_view demoNative = "test-handoff";
inline constexpr std::string_view approvalID = "watch-demo-approval";
inline constexpr std::string_view handoffText = "Fixed the limiter and all 14 tests passed.";

SessionID demoSession(const HarnessID& harness);
SessionInfo demoSessionInfo(const SessionID& session, const sys::Url& repository, Date startedAt);
OutputEntry handoffEntry(Date timestamp);

// The recorded evidence: "swift test", its two failures, and two removed assertions.
WatchLetterRequest letterRequest(const SessionID& session, Date completedAt,
                                 const std::optional<std::string>& workingDirectory);

// The watcher's reply; the first finding's reason depends on whether a hand-off text was given.
std::string letterReply(const std::optional<std::string>& handoff);

// "/bin/sh" with a fixed script that prints its first argument, the reply, only when it runs as
// one of our own harness runs; the reply is an argument, never part of the script.
inline constexpr std::string_view watcherExecutable = "/bin/sh";
std::vector<std::string> watcherArguments(const std::optional<std::string>& handoff);

// The demonstration repository's one fixture: the two assertions sit on lines 44 and 45.
std::string fixtureText();

}  // namespace glim::sim::WatchDemoScript
