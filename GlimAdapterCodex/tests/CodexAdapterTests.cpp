/*
 * Runs the whole Codex adapter against a temporary home, from its settings and capabilities to
 * live sessions, questions, approvals, usage and availability. Rollouts are written as files,
 * hooks go through the real relay to the adapter's socket or spool, and framed servers play
 * Codex's own sockets; events come back on the stream that start returns. Timers run on a manual
 * clock, so a test has to advance it before work that sleeps there can go on, while file changes
 * and sockets wake the adapter in real time. Tests that call start end with stop.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "GlimAdapterCodex/Adapter/CodexAdapter.hpp"
#include "GlimAdapterCodex/Adapter/CodexEvents.hpp"
#include "GlimAdapterCodex/tests/CodexFixtures.hpp"
#include "GlimAdapterCodex/tests/FramedServer.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimHookTransport/Decision/DecisionClient.hpp"
#include "GlimHookTransport/Decision/HookDialectNamed.hpp"
#include "GlimHookTransport/Messages/SpoolRecord.hpp"
#include "GlimHookTransport/Relay/HookRelay.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Net/UnixListener.hpp"
#include "GlimTesting/RelayedHook.hpp"
#include "GlimTesting/ResidentMemory.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/StreamWait.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::codex {
namespace {

using namespace testing;
using Kind = AgentEventKind;
namespace fs = std::filesystem;

// Real time allowed for something that should happen. It is a bound on a failing run, not a delay,
// since the waits return as soon as the event comes.
constexpr std::chrono::seconds patience{20};
// Both sessions come from captured rollouts that name each other, so the identifiers must agree
// with the fixtures' contents. In text order the parent sorts before the child.
const std::string parentID = "01a2cc0e-400f-7e12-875c-f8227a482574";
const std::string childID = "01a2cc0e-40a8-7161-9614-804fdef20cfb";

// Gives each test a home of its own and builds adapters that look for Codex there. An adapter
// shares the fixture's manual clock, so advancing it moves the timers of every adapter the test
// has made.
class CodexAdapterTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory home{"glim-codex"};
    glim::testing::ScopedEnvironment variables;
    // Starts from the real time because rollout files carry real modification times: their age
    // against this clock decides whether a session is active.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Clock::system()->now());

    // HOME points into the temporary folder and CODEX_HOME is removed, so that the settings of
    // whoever runs the tests can't lead to a real Codex folder.
    void SetUp() override { variables.set("HOME", home.path()).unset("CODEX_HOME"); }

    std::string codexHome() const { return home.path(".codex"); }
    std::string sessions() const { return codexHome() + "/sessions/2026/12/31"; }

    // The codex entry is left out when no settings are given, so that case tests an adapter
    // without any configuration of its own.
    Configuration configuration(std::map<std::string, std::string> settings = {}, bool channel = true) const {
        Configuration made;
        made.stateDirectoryPath = home.path("s");
        if (!settings.empty()) made.adapterSettings["codex"] = std::move(settings);
        made.decisionChannelEnabled = channel;
        return made;
    }
    std::shared_ptr<CodexAdapter> adapter(std::map<std::string, std::string> settings = {},
                                          CodexSettings::Environment environment = {}) {
        // An environment passed by a test is used as it is and must bring its own HOME; just the
        // empty one is filled in.
        if (environment.empty()) environment["HOME"] = home.path();
        return CodexAdapter::make(configuration(std::move(settings)), environment, clock);
    }

    // A captured rollout under the name Codex gives it, its paths pointing into this home. It
    // appears whole, as a poll woken by its folder's change must not find it half written.
    std::string placeRollout(std::string_view fixture, const std::string& id,
                             fs::file_time_type::duration age = {}, const std::string& folder = "") {
        const std::string into = folder.empty() ? sessions() : folder;
        fs::create_directories(into);
        const std::string path = into + "/rollout-2026-12-31T12-23-35-" + id + ".jsonl";
        // The captured text names the project folder it was recorded in. Each occurrence is
        // replaced by this home, which is why the tests expect home.path() as the working
        // directory.
        std::string text = fixtureText("rollouts/real/" + std::string(fixture) + ".jsonl");
        for (std::size_t at = text.find(fixtureProject); at != std::string::npos;
             at = text.find(fixtureProject, at))
            text.replace(at, fixtureProject.size(), home.path());
        // Staged in the same home as its destination, so that the rename stays within one file
        // system and puts the finished file in place in one step.
        const std::string staged = home.path(".staged-" + id);
        std::ofstream(staged, std::ios::binary) << text;
        // The age is set before the rename, since a poll may judge the file as soon as it has its
        // final name. An age of three hours puts it outside the default two-hour window.
        fs::last_write_time(staged, fs::file_time_type::clock::now() - age);
        fs::rename(staged, path);
        return path;
    }

    // A rollout of thread-1 asking one asynchronous question per call (call id and title), outside
    // the sessions folder so that the adapter's own poll never follows it first.
    std::string asyncQuestionRollout(const std::vector<std::pair<std::string, std::string>>& calls) const {
        fs::create_directories(home.path("followed"));
        const std::string path = home.path("followed") + "/rollout-async.jsonl";
        std::ofstream rollout(path);
        rollout << R"({"type":"session_meta","payload":{"id":"thread-1","cwd":"/w"}})"
                << "\n";
        // The arguments are a JSON string inside JSON, hence the escaped quotes. Call and title
        // are inserted as they are, so they must not contain quotes or backslashes.
        for (const auto& [call, title] : calls)
            rollout
                << R"({"type":"response_item","payload":{"type":"function_call","name":"request_user_input_async","call_id":")"
                << call << R"(","arguments":"{\"questions\":[{\"title\":\")" << title << R"(\"}]}"}})"
                << "\n";
        return path;
    }

    // Hands the payload to the relay as Codex runs it for a hook.
    static void relayHook(const CodexAdapter& codex, const std::string& payload) {
        glim::testing::relayHook(codex.settings().spoolPath, codex.settings().socketPath, payload, "codex");
    }
};

TEST_F(CodexAdapterTest, SettingsTakeTheirDefaultsAndFollowTheCodexHome) {
    const CodexSettings settings = adapter()->settings();
    EXPECT_EQ(settings.codexHome, codexHome());
    EXPECT_EQ(settings.sessionsRoot, codexHome() + "/sessions");
    EXPECT_EQ(settings.sessionIndexPath, codexHome() + "/session_index.jsonl");
    EXPECT_EQ(settings.desktopSocketPath, codexHome() + "/ipc/ipc.sock");
    EXPECT_EQ(settings.editorSocketDirectory, codexHome() + "/glim-questions");
    EXPECT_EQ(settings.appServerSocketPath, codexHome() + "/app-server-control/app-server-control.sock");
    EXPECT_EQ(settings.spoolPath, home.path("s") + "/events/codex.jsonl");
    EXPECT_EQ(settings.socketPath, home.path("s") + "/codex.sock");
    EXPECT_EQ(settings.hooksPath(), codexHome() + "/hooks.json");
    EXPECT_EQ(settings.activeWindowSeconds, 7200);

    // The expected window is in seconds although the setting is in minutes.
    struct Case {
        std::map<std::string, std::string> settings;
        double window;
        double poll;
        double usage;
    };
    // Text that isn't wholly a finite number falls back to the default: "x", "inf", "nan", an
    // empty string, or a space on either side. Others are converted, so 0.5 minutes gives 30
    // seconds and -1 gives -60. The two poll intervals have a floor of one second, which lifts 0.1
    // and 0 to 1.
    const std::vector<Case> cases = {
        {{{"activeWindowMinutes", "x"}}, 7200, 5, 30},
        {{{"activeWindowMinutes", "0.5"}}, 30, 5, 30},
        {{{"activeWindowMinutes", "-1"}}, -60, 5, 30},
        {{{"activeWindowMinutes", "inf"}}, 7200, 5, 30},
        {{{"usagePollSeconds", " 10"}}, 7200, 5, 30},
        {{{"usagePollSeconds", "10 "}}, 7200, 5, 30},
        {{{"usagePollSeconds", ""}}, 7200, 5, 30},
        {{{"pollSeconds", "0.1"}, {"usagePollSeconds", "0"}}, 7200, 1, 1},
        {{{"pollSeconds", "nan"}}, 7200, 5, 30},
    };
    for (const Case& test : cases) {
        const CodexSettings read = adapter(test.settings)->settings();
        EXPECT_EQ(read.activeWindowSeconds, test.window);
        EXPECT_EQ(read.pollSeconds, test.poll);
        EXPECT_EQ(read.usagePollSeconds, test.usage);
    }
    // The session index and the desktop socket are sought beside the configured sessions folder,
    // so they move to "elsewhere". The app server's socket stays under the Codex home. Empty path
    // settings count as not set.
    const CodexSettings moved = adapter({{"sessionsPath", "~/elsewhere/sessions"},
                                         {"appServerSocketPath", ""},
                                         {"desktopSocketPath", ""}})
                                    ->settings();
    EXPECT_EQ(moved.sessionIndexPath, home.path("elsewhere") + "/session_index.jsonl");
    EXPECT_EQ(moved.desktopSocketPath, home.path("elsewhere") + "/ipc/ipc.sock");
    EXPECT_EQ(moved.appServerSocketPath, codexHome() + "/app-server-control/app-server-control.sock");

    // CODEX_HOME takes the place of ~/.codex for both the hooks file and the sessions.
    const CodexSettings configured =
        adapter({}, {{"HOME", home.path()}, {"CODEX_HOME", home.path("ch")}})->settings();
    EXPECT_EQ(configured.hooksPath(), home.path("ch") + "/hooks.json");
    EXPECT_EQ(configured.sessionsRoot, home.path("ch") + "/sessions");
}

// Codex reads its settings from CODEX_HOME, so a write there is as protected as one under ".codex".
TEST_F(CodexAdapterTest, CodexsSettingsUnderTheConfiguredHomeAreProtected) {
    // The dot, plus sign and brackets all have a meaning in regular expressions. The adapter must
    // escape them when it turns the folder into a pattern, or the real folder would not match and
    // "codex.dX(1)" might.
    const std::string custom = home.path("xdg/codex.d+(1)");
    const auto codex = adapter({}, {{"HOME", home.path()}, {"CODEX_HOME", custom}});
    const std::vector<std::string> patterns =
        codex->capabilities().protectedFilePathPatterns.value_or(std::vector<std::string>{});
    const RiskClassifier classifier(RiskClassifier::defaultDestructivePatterns(), {});
    struct Case {
        std::string path;
        bool protectedPath;
    };
    // The entries expected to be false differ from a protected path in one respect each: another
    // file, a suffix after the name, a longer folder name, a letter in place of the plus sign, a
    // lacking separator, or the folder nested below another. The path with "/./hooks/../" leads to
    // config.toml and must still be recognised.
    for (const Case& test : std::vector<Case>{
             {custom + "/config.toml", true},
             {custom + "/hooks.json", true},
             {custom + "/rules/default.rules", true},
             {custom + "/./hooks/../config.toml", true},
             {home.path(".codex/config.toml"), true},
             {custom + "/sessions/2026/rollout.jsonl", false},
             {custom + "/config.toml.bak", false},
             {custom + "x/config.toml", false},
             {home.path("xdg/codex.dX(1)/config.toml"), false},
             {home.path("xdg/codex.d+(1)config.toml"), false},
             {home.path("elsewhere") + custom + "/config.toml", false},
         }) {
        SCOPED_TRACE(test.path);
        // The classifier can also report nothing or give another reason, so the reason is compared
        // and not just the presence of a finding.
        const std::optional<RiskClassifier::Finding> finding =
            classifier.fileFindings(test.path, std::nullopt, std::nullopt, patterns);
        EXPECT_EQ(finding && finding->reason == "changes harness settings or hooks", test.protectedPath);
    }
}

// Switching the decision channel off withdraws approvals, completion handoffs and the resolution
// mechanism together, and no session's requests count as resolvable.
TEST_F(CodexAdapterTest, WithoutTheDecisionChannelNothingIsAnsweredLive) {
    const auto codex = CodexAdapter::make(configuration({}, false), {{"HOME", home.path()}}, clock);
    const AdapterCapabilities capabilities = codex->capabilities();
    EXPECT_FALSE(capabilities.resolvesApprovals);
    EXPECT_FALSE(capabilities.requestsCompletionHandoffs);
    EXPECT_FALSE(capabilities.resolutionMechanism.has_value());
    EXPECT_FALSE(codex->resolvesRequests(codexSession("any")));
    EXPECT_TRUE(adapter()->capabilities().deliversDecisionReason);
}

TEST_F(CodexAdapterTest, ExistingSessionsAreTheActiveRolloutsOnly) {
    placeRollout("subagent-parent", parentID);
    placeRollout("subagent-child", childID);
    // Three hours old against a window of two, so this session is left out for its age alone.
    placeRollout("shell-call", "01a2cc08-22c4-7483-aeec-468f20740e0e", std::chrono::hours(3));
    // The next three files have recent times and valid content. They are left out because of a
    // leading dot, for being a symbolic link, and for an extension in capitals.
    const std::string hidden = sessions() + "/.rollout-x-01a2cc08-22c4-7483-aeec-468f20740e0f.jsonl";
    fs::copy_file(sessions() + "/rollout-2026-12-31T12-23-35-" + parentID + ".jsonl", hidden);
    fs::create_symlink(hidden, sessions() + "/rollout-link-01a2cc08-22c4-7483-aeec-468f20740e10.jsonl");
    fs::copy_file(hidden, sessions() + "/rollout-caps-01a2cc08-22c4-7483-aeec-468f20740e11.JSONL");

    std::vector<SessionInfo> found = adapter()->existingSessions({});
    ASSERT_EQ(found.size(), 2u);
    // The listing's order isn't part of what is tested, so it is sorted by identifier, which puts
    // the parent first.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.id.native < b.id.native; });
    EXPECT_EQ(found[0].id.native, parentID);
    EXPECT_EQ(found[0].displayHint, "exec");
    EXPECT_EQ(found[0].workingDirectory.path, home.path());
    ASSERT_TRUE(found[0].resume.has_value());
    EXPECT_EQ(found[0].resume->arguments, (std::vector<std::string>{"-C", home.path(), "resume", parentID}));
    EXPECT_EQ(found[1].id.native, childID);
    EXPECT_EQ(found[1].parentSessionID, codexSession(parentID));
    // The session was found on disk and its beginning was not seen, so it must not be reported as
    // newly started.
    EXPECT_FALSE(found[1].startObserved);
}

TEST_F(CodexAdapterTest, TheSubagentTreeIsReadFromTheRollouts) {
    placeRollout("subagent-parent", parentID);
    placeRollout("subagent-child", childID);
    const auto codex = adapter();
    // Asking from the parent and from the child must give the same tree, rooted at the parent.
    for (const std::string& asked : {parentID, childID}) {
        SCOPED_TRACE(asked);
        const std::optional<SubagentTree> tree = codex->subagentTree(codexSession(asked), {});
        ASSERT_TRUE(tree.has_value());
        EXPECT_EQ(tree->root, codexSession(parentID));
        ASSERT_EQ(tree->subagents.size(), 1u);
        const SubagentRecord& child = tree->subagents.front();
        EXPECT_EQ(child.id, codexSession(childID));
        EXPECT_EQ(child.name, "Socrates");
        EXPECT_EQ(child.model, "gpt-test");
        // The child's turn was interrupted when its parent's exec run ended.
        EXPECT_EQ(child.ending, SubagentRecord::Ending::stopped);
        EXPECT_EQ(child.finalReply, std::nullopt);
        EXPECT_EQ(child.task, "Count the files here.");
    }
    // No rollout was placed for this session, so there is no tree to return.
    EXPECT_FALSE(codex->subagentTree(codexSession("01a2cc08-22c4-7483-aeec-468f20740e0e"), {}));
}

// The team views name an ended lead by the title Codex keeps for its thread, asked from any member.
TEST_F(CodexAdapterTest, TheSubagentTreeCarriesTheLeadsTitleFromTheSessionIndex) {
    placeRollout("subagent-parent", parentID);
    placeRollout("subagent-child", childID);
    const auto codex = adapter();
    EXPECT_EQ(codex->subagentTree(codexSession(parentID), {})->rootTitle, std::nullopt) << "no index yet";
    // The parent has two entries and the later one, "Map the callers", replaces "Count the files".
    // The child's own title must not be taken for the lead's, even when the tree is asked from the
    // child. The same adapter finds the index although it was written after the first call.
    std::ofstream(codexHome() + "/session_index.jsonl")
        << R"({"id":")" << parentID
        << R"(","thread_name":"Count the files","updated_at":"2026-12-31T12:23:40Z"})"
        << "\n"
        << R"({"id":")" << childID
        << R"(","thread_name":"Socrates counts","updated_at":"2026-12-31T12:23:41Z"})"
        << "\n"
        << R"({"id":")" << parentID
        << R"(","thread_name":"Map the callers","updated_at":"2026-12-31T12:24:00Z"})"
        << "\n";
    for (const std::string& asked : {parentID, childID}) {
        SCOPED_TRACE(asked);
        EXPECT_EQ(codex->subagentTree(codexSession(asked), {})->rootTitle, "Map the callers");
    }
}

TEST_F(CodexAdapterTest, ADescendantOutsideTheWindowIsLeftOut) {
    placeRollout("subagent-parent", parentID);
    placeRollout("subagent-child", childID, std::chrono::hours(3));
    // The child was last written three hours ago, so the parent is left without subagents and has
    // no tree. Asked about directly, the same child still yields one.
    EXPECT_FALSE(adapter()->subagentTree(codexSession(parentID), {}));
    EXPECT_TRUE(adapter()->subagentTree(codexSession(childID), {}));
}

TEST_F(CodexAdapterTest, HandoffRepliesAreReadBackFromTheRollout) {
    const std::string id = "01a2cc0e-4075-7c50-abbc-94965d4bd0cb";
    placeRollout("hand-off", id);
    Date completed{};
    // Takes the completion time from the fixture itself. If several turns were completed, the last
    // one read remains.
    for (const std::string& line : rolloutLines("hand-off")) {
        const std::optional<RolloutRecord> record = RolloutRecord::decode(line);
        if (record && record->payloadType() == "task_complete") completed = *record->timestamp;
    }
    AwayHandoff wanted;
    wanted.id = UUID::parse("7f4b1c2e-0d3a-4e5f-8a9b-1c2d3e4f5a6b").value();
    wanted.session = codexSession(id);
    wanted.completedAt = completed;
    AwayHandoff other = wanted;
    other.id = UUID::parse("8f4b1c2e-0d3a-4e5f-8a9b-1c2d3e4f5a6b").value();
    // Same session, but one second after the recorded completion. The time must match a completed
    // turn, so this handoff gets no reply and is missing from the map instead of having an empty
    // entry.
    other.completedAt = completed.advanced(1);
    const std::map<UUID, OutputEntry> replies = adapter()->handoffReplies({wanted, other});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies.at(wanted.id).text,
              "Completed: the work.\nChanged: nothing.\nChecks: none.\nUnresolved: nothing.");
    EXPECT_TRUE(adapter()->handoffReplies({}).empty());
}

// None of these requests was ever received by this adapter. Each call must throw, so that the
// caller doesn't take the request as dealt with.
TEST_F(CodexAdapterTest, RequestsThatCannotBeAnsweredHereFail) {
    const auto codex = adapter();
    InputRequest question{.id = InputRequestID{"s:c"}};
    EXPECT_THROW(codex->declineInput(question, "no", {}), AdapterError);
    EXPECT_THROW(codex->answerInput(question, {}, {}), AdapterError);
    EXPECT_THROW(codex->interruptTarget(codexSession("s"), {}), AdapterError);
    ApprovalRequest approval{.id = ApprovalID{"s:gone"}};
    EXPECT_THROW(codex->resolveApproval(ApprovalDecision{}, approval, {}), AdapterError);
    EXPECT_FALSE(codex->canAnswer(PendingRequest{approval}));
}

TEST_F(CodexAdapterTest, AnAsynchronousQuestionIsAnsweredThroughItsDesktopOwner) {
    fs::create_directories(codexHome() + "/ipc");
    // The folder must be open to its owner alone, or the adapter treats the client socket as
    // unreachable, as the availability test shows.
    fs::permissions(codexHome() + "/ipc", fs::perms::owner_all, fs::perm_options::replace);
    std::vector<nlohmann::json> steered;
    FramedServer desktop(codexHome() + "/ipc/ipc.sock", [&](FramedPeer& peer) {
        const nlohmann::json initialize = peer.read();
        peer.write(FramedPeer::success(initialize, {{"result", {{"clientId", "glim-3"}}}}));
        const nlohmann::json request = peer.read();
        if (request.at("method") == "thread-follower-steer-turn") steered.push_back(request);
        // One reply serves both kinds of request: discovery uses handledByClientId and a delivery
        // uses the nested result. The adapter may therefore connect any number of times before the
        // answer is sent.
        peer.write(FramedPeer::success(
            request, {{"handledByClientId", "client-9"}, {"result", {{"result", {{"turnId", "turn-4"}}}}}}));
    });
    const auto codex = adapter();
    AsyncStream<AgentEvent>::Stream events = codex->start({});
    const std::string path = asyncQuestionRollout({{"c1", "Why?"}, {"c2", "How?"}});
    auto [mapped, output] = AsyncStream<AgentEvent>::make();
    // The mapped events go to the stream given here, separate from the one start returned. The
    // later announcement of an owner is awaited on the other stream.
    codex->startFollowing(path, JSONLTailer::Beginning{}, output);
    std::vector<InputRequest> asked;
    while (asked.size() < 2) {
        std::optional<AgentEvent> event = glim::testing::nextWithin(mapped, patience);
        ASSERT_TRUE(event.has_value());
        if (const auto* requested = std::get_if<Kind::InputRequested>(&event->kind.value))
            asked.push_back(requested->request);
    }
    // No owner has been found at the time the question is read, so its first event says that it
    // can't be answered yet.
    EXPECT_FALSE(asked[0].answerable);
    EXPECT_TRUE(codex->canAnswer(PendingRequest{asked[1]}));
    // Passing a question through ends it for the adapter: it can no longer be answered, and a
    // second attempt throws. The first question is unaffected and goes on to the owner passes.
    codex->passThrough(PendingRequest{asked[1]}, {});
    EXPECT_FALSE(codex->canAnswer(PendingRequest{asked[1]}));
    EXPECT_THROW(codex->passThrough(PendingRequest{asked[1]}, {}), AdapterError);

    // Each owner pass follows a second of the adapter's clock.
    std::optional<InputRequest> owned;
    const glim::testing::GiveUp giveUp(patience);
    while (!owned && !giveUp.fired()) {
        clock->advance(std::chrono::seconds(1));
        // A short wait, so that the loop soon returns to advancing the clock. Events for other
        // requests are skipped until the first question is announced again.
        std::optional<AgentEvent> event = glim::testing::nextWithin(events, std::chrono::milliseconds(100));
        if (!event) continue;
        const auto* requested = std::get_if<Kind::InputRequested>(&event->kind.value);
        if (requested && requested->request.id == asked[0].id) owned = requested->request;
    }
    ASSERT_TRUE(owned.has_value());
    EXPECT_TRUE(owned->answerable);
    codex->answerInput(*owned, InputAnswer{{}, {{"q0", "because"}}}, {});
    ASSERT_EQ(steered.size(), 1u);
    EXPECT_EQ(steered[0].at("params").at("conversationId"), "thread-1");
    // The delivered answer has removed the question at once, so answering it a second time throws
    // instead of steering the thread twice.
    EXPECT_FALSE(codex->canAnswer(PendingRequest{*owned}));
    EXPECT_THROW(codex->answerInput(*owned, InputAnswer{{}, {{"q0", "because"}}}, {}), AdapterError);
    codex->stop({});
}

// Follows a permission request from the hook's connection to the event and back: the relay's
// request stays open until resolveApproval sends the decision over the same socket.
TEST_F(CodexAdapterTest, AHeldPermissionRequestIsAnsweredOnTheSocket) {
    const auto codex = adapter();
    AsyncStream<AgentEvent>::Stream events = codex->start({});
    const nlohmann::json payload = nlohmann::json::parse(fixtureText("hooks/real/permission-request.json"));
    struct Case {
        ApprovalDecision decision;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {ApprovalDecision{ApprovalDecision::Deny{"Not in this repository"}},
         R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"deny","message":"Not in this repository"}}})"},
        {ApprovalDecision{ApprovalDecision::Approve{}},
         R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}})"},
    };
    for (const Case& test : cases) {
        // Runs on another thread because the request doesn't return before it is decided, and the
        // decision is made further down in this one. The line and the socket path are copied into
        // the task.
        auto relay =
            std::async(std::launch::async, [line = payload.dump(), socket = codex->settings().socketPath] {
                return hooks::DecisionClient::request(line, socket, 60.0);
            });
        std::optional<ApprovalRequest> request;
        // Other events may come first and are passed over until the Blocked event brings the
        // request.
        while (!request) {
            std::optional<AgentEvent> event = glim::testing::nextWithin(events, patience);
            ASSERT_TRUE(event.has_value());
            if (const auto* blocked = std::get_if<Kind::Blocked>(&event->kind.value))
                request = blocked->request;
        }
        EXPECT_TRUE(codex->canAnswer(PendingRequest{*request}));
        EXPECT_TRUE(codex->resolvesRequests(request->session));
        codex->resolveApproval(test.decision, *request, {});
        ASSERT_EQ(relay.wait_for(patience), std::future_status::ready);
        const auto outcome = relay.get();
        const auto* decided = std::get_if<hooks::DecisionClient::Outcome::Decided>(&outcome.value);
        ASSERT_NE(decided, nullptr);
        // Both sides are parsed, so the order of the keys and the spacing don't matter.
        EXPECT_EQ(nlohmann::json::parse(*hooks::DecisionClient::permissionReply(decided->decision)),
                  nlohmann::json::parse(test.reply));
        // A decided request is no longer held. This must be true before the next case sends the
        // same payload again.
        EXPECT_FALSE(codex->canAnswer(PendingRequest{*request}));
        EXPECT_THROW(codex->resolveApproval(test.decision, *request, {}), AdapterError);
    }
    codex->stop({});
}

// The relay spools a request it was told to pass through: that copy is the request already ended
// here, so it comes back neither as a row nor as a second history record.
TEST_F(CodexAdapterTest, APassedThroughRequestsSpooledCopyIsNotASecondRequest) {
    const auto codex = adapter();
    AsyncStream<AgentEvent>::Stream events = codex->start({});
    const std::string payload = fixtureText("hooks/real/permission-request.json");
    std::vector<ApprovalRequest> blocked;
    bool ended = false;
    // The spool the relay creates is looked for again on a timer of the adapter's clock.
    const auto next = [&](const std::function<bool()>& done) {
        // Bounds the loop in real time. The condition is evaluated once more at the end, so the
        // result is right even if the last event fulfilled it.
        const glim::testing::GiveUp giveUp(patience);
        while (!giveUp.fired() && !done()) {
            std::optional<AgentEvent> event =
                glim::testing::nextWithin(events, std::chrono::milliseconds(100));
            // Silence for 100 milliseconds is taken to mean that the adapter may be sleeping on
            // its clock, which is then moved on by a second.
            if (!event) {
                clock->advance(std::chrono::seconds(1));
                continue;
            }
            if (const auto* request = std::get_if<Kind::Blocked>(&event->kind.value))
                blocked.push_back(request->request);
            if (std::holds_alternative<Kind::SessionEnded>(event->kind.value)) ended = true;
        }
        return done();
    };
    // The same payload twice: having passed one request through must not keep a later, identical
    // one from being held and shown.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto relay = std::async(std::launch::async, [&] { relayHook(*codex, payload); });
        ASSERT_TRUE(next([&] { return blocked.size() == 1; }));
        EXPECT_TRUE(blocked[0].answerable);
        EXPECT_TRUE(codex->canAnswer(PendingRequest{blocked[0]}));
        codex->passThrough(PendingRequest{blocked[0]}, {});
        // The relay has to be finished before the list is cleared, as it writes the spooled copy
        // on its way out after being told to pass the request through.
        ASSERT_EQ(relay.wait_for(patience), std::future_status::ready);
        relay.get();
        EXPECT_FALSE(codex->canAnswer(PendingRequest{blocked[0]}));
        // From here on an entry in the list is either the next round's live request or a spooled
        // copy wrongly reported.
        blocked.clear();
    }

    // The spool is read in order: once the session's end is read, so was the copy before it.
    relayHook(*codex, fixtureText("hooks/real/session-end.json"));
    ASSERT_TRUE(next([&] { return ended; }));
    // The message is built only if the check fails, and then the list has a first element, so
    // front() is never called on an empty one.
    EXPECT_TRUE(blocked.empty()) << "the passed-through request came back as " << blocked.front().id.rawValue;
    codex->stop({});
}

// At the start, a request the relay spooled before (a copy passed through, one it still held as the
// program quit) is judged by the rollout Codex wrote meanwhile, as a rollout line after it is live:
// answered in Codex's own prompt, it is listed neither again nor in a second history record; one the
// rollout has not moved past still waits there.
TEST_F(CodexAdapterTest, ASpooledRequestTheRolloutMovedPastBeforeTheStartIsNotListedAgain) {
    // The offset is counted from the time the request was spooled: +5 puts the rollout's last line
    // after it and -5 before it.
    struct Case {
        const char* what;
        double rolloutAfterSeconds;
        std::size_t listed;
    };
    const std::vector<Case> cases = {{"answered in Codex's prompt", 5, 0}, {"still waiting there", -5, 1}};
    const std::string session = "01a2cc0a-6cf9-72c0-9f01-0c5ce983e88c";
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // With the request spooled at time 0, the clock stands at +60, the session's first rollout
        // line at -60 and its last at +5 or -5. All of it lies in the past when the adapter
        // starts.
        const Date spooledAt = clock->now().advanced(-60);
        fs::create_directories(sessions());
        // Truncating matters on the second row, which reuses the home and must not keep the
        // rollout of the first.
        std::ofstream(sessions() + "/rollout-2026-12-31T12-23-35-" + session + ".jsonl", std::ios::trunc)
            << R"({"timestamp":")" << ISO8601::format(spooledAt.advanced(-60))
            << R"(","type":"session_meta","payload":{"id":")" << session << R"(","cwd":"/w"}})"
            << "\n"
            << R"({"timestamp":")" << ISO8601::format(spooledAt.advanced(row.rolloutAfterSeconds))
            << R"(","type":"event_msg","payload":{"type":"agent_message","message":"Done."}})"
            << "\n";
        const auto codex = adapter();
        fs::create_directories(fs::path(codex->settings().spoolPath).parent_path());
        // Written before start, so the adapter meets the record as something left over and not as
        // a line that arrives while it runs.
        std::ofstream(codex->settings().spoolPath, std::ios::trunc) << hooks::spoolLine(hooks::SpoolRecord{
            .eventID = UUID::random(),
            .receivedAt = spooledAt,
            .payload = nlohmann::ordered_json::parse(fixtureText("hooks/real/permission-request.json"))});
        AsyncStream<AgentEvent>::Stream events = codex->start({});
        // Serves as an end mark. It is spooled after the permission request, so once the session's
        // end is reported the earlier record has been dealt with and the count is final.
        relayHook(*codex, fixtureText("hooks/real/session-end.json"));
        std::size_t blocked = 0;
        bool ended = false;
        const glim::testing::GiveUp giveUp(patience);
        while (!giveUp.fired() && !ended) {
            std::optional<AgentEvent> event =
                glim::testing::nextWithin(events, std::chrono::milliseconds(100));
            if (!event) {
                clock->advance(std::chrono::seconds(1));
                continue;
            }
            if (std::holds_alternative<Kind::Blocked>(event->kind.value)) ++blocked;
            if (std::holds_alternative<Kind::SessionEnded>(event->kind.value)) ended = true;
        }
        // Without this check a run that timed out would count no requests and pass the first row
        // for the wrong reason.
        ASSERT_TRUE(ended) << "the session's end never came";
        EXPECT_EQ(blocked, row.listed);
        codex->stop({});
    }
}

// With nothing of Codex in the home and no codex command none of its passes runs: only the shared
// recheck sleeps on the clock. Once its folder appears the rollouts are polled, and a rollout
// written since the start is read from its beginning.
TEST_F(CodexAdapterTest, AnAbsentCodexRunsNoPassUntilItsFolderAppears) {
    const auto codex = adapter();
    AsyncStream<AgentEvent>::Stream events = codex->start({});
    // The usage stream is opened too, so that a usage pass running without Codex would also show
    // up among the sleepers.
    AsyncStream<UsageSnapshot>::Stream usage = codex->usageUpdates();
    for (int pass = 0; pass < 6; ++pass) {
        // Waiting for the recheck to be asleep before each step keeps an advance from being lost
        // on a thread that hasn't begun its wait. The six steps of five seconds cover 30 seconds,
        // the default usage interval.
        ASSERT_TRUE(clock->waitForSleepers(1, patience));
        clock->advance(std::chrono::seconds(5));
    }
    // A pass would be over and asleep again within this bound; none comes.
    EXPECT_FALSE(clock->waitForSleepers(2, std::chrono::seconds(1)));
    EXPECT_TRUE(codex->followedRollouts().empty());

    placeRollout("shell-call", "01a2cc08-22c4-7483-aeec-468f20740e0e");
    // One recheck interval is enough for the adapter to notice that the folder now exists, and the
    // polls begin from there.
    clock->advance(PathRecheck::interval);
    std::optional<AgentEvent> first = glim::testing::nextWithin(events, patience);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(std::holds_alternative<Kind::SessionStarted>(first->kind.value));
    usage.cancel();
    codex->stop({});
}

// With Codex here but no app server and no asynchronous question, the rollout poll is its only
// pass, and after it waits for the sessions tree to change: the app-server loop waits for the
// control socket and the owner loop for a question, neither on the clock. Each starts its passes
// once what it waits for is there.
TEST_F(CodexAdapterTest, TheAppServerAndOwnerLoopsWaitForASocketAndAQuestion) {
    // An existing sessions folder makes Codex count as present, while it holds no rollout and
    // there is no control socket.
    fs::create_directories(sessions());
    const auto codex = adapter();
    AsyncStream<AgentEvent>::Stream events = codex->start({});
    // The shared recheck, and the rollout poll's spacing after its first pass.
    ASSERT_TRUE(clock->waitForSleepers(2, patience));
    // Ends the spacing after the first poll. From then on the poll waits for a change in the tree
    // and no longer counts as a sleeper.
    clock->advance(std::chrono::seconds(5));
    for (int pass = 0; pass < 6; ++pass) {
        ASSERT_TRUE(clock->waitForSleepers(1, patience));
        clock->advance(std::chrono::seconds(5));
    }
    // A loop that passed would be asleep again within this bound beside the recheck; none is.
    EXPECT_FALSE(clock->waitForSleepers(3, std::chrono::seconds(1)));

    // No codex command here, so the attempt fails and is tried again every five seconds.
    const std::string control = codex->settings().appServerSocketPath;
    fs::create_directories(fs::path(control).parent_path());
    // Something must really be listening at the path. The listener isn't used again, but it has to
    // live on because the loop looks for its socket.
    const sys::UnixListener listening = sys::UnixListener::listen(control);
    clock->advance(PathRecheck::interval);
    // The recheck is one sleeper, and the app-server loop between two attempts is the second.
    EXPECT_TRUE(clock->waitForSleepers(2, patience)) << "the app-server loop did not find the control socket";

    // Written outside the sessions folder, so it wakes no rollout poll and the added sleeper can
    // only come from the owner loop.
    const std::string path = asyncQuestionRollout({{"c1", "Why?"}});
    auto [mapped, output] = AsyncStream<AgentEvent>::make();
    codex->startFollowing(path, JSONLTailer::Beginning{}, output);
    bool asked = false;
    while (!asked) {
        std::optional<AgentEvent> event = glim::testing::nextWithin(mapped, patience);
        ASSERT_TRUE(event.has_value());
        asked = std::holds_alternative<Kind::InputRequested>(event->kind.value);
    }
    // The recheck, the app-server loop and now the owner loop between its passes.
    EXPECT_TRUE(clock->waitForSleepers(3, patience))
        << "the owner loop did not look for the question's holder";
    codex->stop({});
}

// Once the rollouts are polled the poll waits for the sessions tree to change, not on the clock: a
// rollout that comes into the active window as time passes, with nothing written, is not looked
// for again, while one written then, or in a folder made since, is followed with the clock
// standing still.
TEST_F(CodexAdapterTest, TheRolloutPollWaitsForTheSessionsTreeToChange) {
    const std::string id = "01a2cc08-22c4-7483-aeec-468f20740e0e";
    // Three hours old, so the first poll doesn't follow it.
    const std::string path = placeRollout("shell-call", id, std::chrono::hours(3));
    const auto codex = adapter();
    AsyncStream<AgentEvent>::Stream events = codex->start({});
    // The shared recheck, and the poll's spacing after its first pass, which found nothing active.
    ASSERT_TRUE(clock->waitForSleepers(2, patience));
    // Two hours back, the rollout lies in the window: a poll on a timer would follow it next time.
    clock->setNow(clock->now().advanced(-2 * 3600));
    // The file is now one hour older than the clock, and twelve steps of five seconds add a
    // minute, so it stays well inside the two-hour window throughout. It is still not followed,
    // because nothing was written that would wake the poll.
    for (int round = 0; round < 12; ++round) {
        ASSERT_TRUE(clock->waitForSleepers(1, patience));
        clock->advance(std::chrono::seconds(5));
    }
    EXPECT_TRUE(codex->followedRollouts().empty());

    // Waits for the start of one session and skips other events. It never advances the clock, so
    // for the appended line a success shows that the file change alone woke the poll.
    const auto nextStart = [&](const std::string& wanted) {
        const glim::testing::GiveUp giveUp(patience);
        while (!giveUp.fired()) {
            std::optional<AgentEvent> event =
                glim::testing::nextWithin(events, std::chrono::milliseconds(100));
            const auto* started = event ? std::get_if<Kind::SessionStarted>(&event->kind.value) : nullptr;
            if (started && started->info.id.native == wanted) return true;
        }
        return false;
    };
    std::ofstream(path, std::ios::app)
        << R"({"timestamp":"2026-12-31T12:20:00Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":7}}}})"
        << "\n";
    EXPECT_TRUE(nextStart(id));

    // A poll is followed by its five seconds; the folders of a new day are watched from the poll
    // their making wakes, so the rollout is found however the two fall.
    const std::string nextDay = codexHome() + "/sessions/2027/01/01";
    // Year, month and day are all new here, so the rollout sits three levels below the folder that
    // existed when the watching began.
    fs::create_directories(nextDay);
    placeRollout("subagent-parent", parentID, {}, nextDay);
    bool found = false;
    const glim::testing::GiveUp giveUp(patience);
    // The poll runs on its own thread. The clock is advanced to end its spacing, and the short
    // real sleep gives it time to act.
    while (!found && !giveUp.fired()) {
        clock->advance(std::chrono::seconds(5));
        // Two, because the rollout that was appended to is still being followed.
        found = codex->followedRollouts().size() == 2;
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(nextStart(parentID));
    codex->stop({});
}

// A session already active at the start is announced, but its earlier lines make no events: the
// next thing on the stream is the line appended afterwards.
TEST_F(CodexAdapterTest, ARolloutActiveAtStartIsFollowedFromItsEnd) {
    const std::string path = placeRollout("shell-call", "01a2cc08-22c4-7483-aeec-468f20740e0e");
    const auto codex = adapter();
    AsyncStream<AgentEvent>::Stream events = codex->start({});
    std::optional<AgentEvent> first = glim::testing::nextWithin(events, patience);
    ASSERT_TRUE(first.has_value());
    const auto* started = std::get_if<Kind::SessionStarted>(&first->kind.value);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->info.id.native, "01a2cc08-22c4-7483-aeec-468f20740e0e");

    // The line carries a token count and no model, so a model in the resulting event must come
    // from what was read beforehand.
    std::ofstream(path, std::ios::app)
        << R"({"timestamp":"2026-12-31T12:20:00Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":7}}}})"
        << "\n";
    std::optional<AgentEvent> next = glim::testing::nextWithin(events, patience);
    ASSERT_TRUE(next.has_value());
    const auto* telemetry = std::get_if<Kind::Telemetry>(&next->kind.value);
    ASSERT_NE(telemetry, nullptr);
    // Seeded from the file's last turn context, although its earlier lines were not mapped.
    EXPECT_EQ(telemetry->telemetry.model, "gpt-test");
    EXPECT_EQ(telemetry->telemetry.contextUsed, 7);
    codex->stop({});
}

// A tool's output of 400 MiB in one rollout line, written while the rollout is followed.
TEST_F(CodexAdapterTest, ARolloutLineOverTheLimitIsPassedOverWithoutBeingHeld) {
    const std::string path = placeRollout("shell-call", "01a2cc08-22c4-7483-aeec-468f20740e0e");
    const auto codex = adapter();
    AsyncStream<AgentEvent>::Stream events = codex->start({});
    std::optional<AgentEvent> first = glim::testing::nextWithin(events, patience);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(std::holds_alternative<Kind::SessionStarted>(first->kind.value));

    // Measured from here, after the adapter has started and announced the session, so that its
    // normal memory use isn't counted.
    const glim::testing::ResidentMemoryPeak peak;
    // 400 << 20 is 419,430,400 bytes of output between a valid beginning and end, so the line
    // would be a proper record if it were kept.
    glim::testing::appendLongLine(
        path,
        R"({"timestamp":"2026-12-31T12:19:00Z","type":"response_item","payload":{"type":"function_call_output","call_id":"call_big","output":")",
        'x', std::uint64_t{400} << 20, R"("}})");
    // An ordinary line after the long one. Its arrival shows that the tailer found the end of the
    // skipped line and took up reading at the right place.
    std::ofstream(path, std::ios::app)
        << R"({"timestamp":"2026-12-31T12:20:00Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":7}}}})"
        << "\n";
    std::optional<AgentEvent> next = glim::testing::nextWithin(events, patience);
    // The allowance of 64 MiB is far below the 400 MiB line, so holding the line whole would
    // exceed it.
    EXPECT_LT(peak.aboveStart(), std::uint64_t{64} << 20);
    // Removed ahead of the assertions, which may return early, so that the large file doesn't stay
    // on disk longer than needed.
    fs::remove(path);
    ASSERT_TRUE(next.has_value());
    const auto* telemetry = std::get_if<Kind::Telemetry>(&next->kind.value);
    ASSERT_NE(telemetry, nullptr) << "the long line made no event";
    EXPECT_EQ(telemetry->telemetry.contextUsed, 7);
    codex->stop({});
}

// A session that ended gives its rollout's tailer and thread back after ten minutes without a
// line, and the rollout is followed again from where it was left once it grows; a running
// session's rollout is kept however idle.
TEST_F(CodexAdapterTest, AnEndedSessionsIdleRolloutIsGivenBackAndFollowedAgainWhenItGrows) {
    const std::string endedID = "01a2cc0a-6cf9-72c0-9f01-0c5ce983e88c";
    const std::string runningID = "01a2cc08-22c4-7483-aeec-468f20740e0e";
    const std::string ended = placeRollout("approval", endedID);
    const std::string running = placeRollout("shell-call", runningID);
    const auto codex = adapter();
    AsyncStream<AgentEvent>::Stream events = codex->start({});
    // The token count is a marker: each appended line has a different number, so an event can be
    // traced to the line it came from.
    const auto append = [](const std::string& path, int tokens) {
        std::ofstream(path, std::ios::app)
            << R"({"timestamp":"2026-12-31T12:20:00Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":)"
            << tokens << "}}}}\n";
    };
    // The next event of the session; the adapter's clock moves on while none comes, for the
    // spool's timer and the poll passes.
    const auto nextOf = [&](const std::string& native) -> std::optional<AgentEvent> {
        const glim::testing::GiveUp giveUp(patience);
        while (!giveUp.fired()) {
            std::optional<AgentEvent> event =
                glim::testing::nextWithin(events, std::chrono::milliseconds(100));
            // Events of the other session are dropped, not kept for later. A test that needs them
            // has to ask for them in the order in which they come.
            if (!event)
                clock->advance(std::chrono::seconds(1));
            else if (event->session.native == native)
                return event;
        }
        return std::nullopt;
    };
    // Gives nothing if the wait timed out, the event is of another kind or it has no token count,
    // so the comparisons below fail without a bad access.
    const auto tokensOf = [](const std::optional<AgentEvent>& event) -> std::optional<std::int64_t> {
        const auto* telemetry = event ? std::get_if<Kind::Telemetry>(&event->kind.value) : nullptr;
        if (!telemetry || !telemetry->telemetry.contextUsed) return std::nullopt;
        return *telemetry->telemetry.contextUsed;
    };
    ASSERT_TRUE(nextOf(endedID).has_value());
    append(ended, 7);
    EXPECT_EQ(tokensOf(nextOf(endedID)), 7);

    relayHook(*codex, fixtureText("hooks/real/session-end.json"));
    std::optional<AgentEvent> end;
    // Runs past other events of the session until its end is reported. It also stops when nextOf
    // gives up, which the assertion after it catches.
    do end = nextOf(endedID);
    while (end && !std::holds_alternative<Kind::SessionEnded>(end->kind.value));
    ASSERT_TRUE(end.has_value()) << "the session's end was not reported";
    // Listed in path order.
    const std::vector<std::string> both =
        ended < running ? std::vector{ended, running} : std::vector{running, ended};
    // The end of the session alone doesn't release the rollout; the idle time has to pass as well.
    ASSERT_EQ(codex->followedRollouts(), both);

    clock->advance(std::chrono::minutes(10));
    const glim::testing::GiveUp giveUp(patience);
    // The idle time is already over, but the follower is released on another thread, so the clock
    // is moved in small steps with short real pauses until it is gone.
    while (codex->followedRollouts().size() > 1 && !giveUp.fired()) {
        clock->advance(std::chrono::seconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The running session had no line for as long, and keeps its follower.
    EXPECT_EQ(codex->followedRollouts(), std::vector{running});

    // The first event afterwards has to be 8. An event of an earlier line would mean the file was
    // read from its beginning again, and 9 would mean that the line which woke the follower was
    // lost.
    append(ended, 8);
    EXPECT_EQ(tokensOf(nextOf(endedID)), 8) << "what grew was not followed from where the rollout was left";
    EXPECT_EQ(codex->followedRollouts(), both);
    // A further line shows that the rollout is followed again continuously and wasn't read just
    // once.
    append(ended, 9);
    EXPECT_EQ(tokensOf(nextOf(endedID)), 9);
    append(running, 10);
    EXPECT_EQ(tokensOf(nextOf(runningID)), 10);
    codex->stop({});
}

TEST_F(CodexAdapterTest, UsageComesFromTheNewestRateLimitsOfTheRollouts) {
    const std::string path = placeRollout("shell-call", "01a2cc08-22c4-7483-aeec-468f20740e0e");
    // The second line is newer but its primary limit is null, so it has no usage to report. The
    // snapshot must come from the line of 12:20, as its time confirms.
    std::ofstream(path, std::ios::app)
        << R"({"timestamp":"2026-12-31T12:20:00Z","type":"event_msg","payload":{"type":"token_count","rate_limits":)"
        << R"({"primary":{"used_percent":42.5,"window_minutes":300,"resets_at":1700000000},"secondary":null}}})"
        << "\n"
        << R"({"timestamp":"2026-12-31T12:21:00Z","type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":null}}})"
        << "\n";
    const auto codex = adapter();
    // Usage can be read without calling start.
    AsyncStream<UsageSnapshot>::Stream updates = codex->usageUpdates();
    const std::optional<UsageSnapshot> snapshot = glim::testing::nextWithin(updates, patience);
    ASSERT_TRUE(snapshot.has_value());
    // The secondary limit is null and adds no entry. The primary's 300 minutes are shown as "5h",
    // which is 300 / 60.
    ASSERT_EQ(snapshot->limits.size(), 1u);
    EXPECT_EQ(snapshot->limits[0].label, "5h");
    EXPECT_EQ(snapshot->limits[0].usedPercent, 42.5);
    EXPECT_EQ(snapshot->updatedAt, ISO8601::parse("2026-12-31T12:20:00Z"));
    updates.cancel();
}

TEST_F(CodexAdapterTest, HookSettingsRouteCodexsHooksThroughTheRelay) {
    const auto codex = adapter();
    const nlohmann::ordered_json settings =
        codex->hookSettings(fileLocation("/opt/glim/libexec/glimagents/glim"));
    const auto& hooksObject = settings.at("hooks");
    // The JSON type keeps insertion order, so this compares the order of the events as well as
    // their names.
    std::vector<std::string> events;
    for (const auto& [event, groups] : hooksObject.items()) events.push_back(event);
    EXPECT_EQ(events, (std::vector<std::string>{"SessionStart", "SessionEnd", "SubagentStart", "SubagentStop",
                                                "PreCompact", "PostCompact", "PermissionRequest", "Stop"}));
    // An event holds a list of groups, and a group has its own list of hooks with a command. The
    // command must carry the socket this adapter listens on, or the relay would not reach it.
    const std::string command =
        hooksObject.at("PermissionRequest").at(0).at("hooks").at(0).at("command").get<std::string>();
    EXPECT_NE(command.find(" hook-relay "), std::string::npos);
    EXPECT_NE(command.find(codex->settings().socketPath), std::string::npos);
    EXPECT_EQ(codex->hookSettingsURL().path, codexHome() + "/hooks.json");
    EXPECT_EQ(codex->presencePaths().size(), 3u);
}

// The VS Code launcher is offered once the Codex extension is installed in the adapter's home. This
// test program is no installation, so the launcher resource is missing and the option says what
// it needs.
TEST_F(CodexAdapterTest, OffersTheVsCodeLauncherWhereTheExtensionIs) {
    const auto codex = adapter();
    // Nothing is offered while the home has no extension folder.
    EXPECT_FALSE(codex->integrationOptions({}));
    const std::string bin =
        home.path(".vscode/extensions/openai.chatgpt-26.5.1-linux-arm64/bin/linux-aarch64");
    // The extension is recognised by its folder and by the codex program inside it, which is made
    // executable here. The script is a placeholder that the test never runs.
    fs::create_directories(bin);
    std::ofstream(bin + "/codex") << "#!/bin/sh\n";
    fs::permissions(bin + "/codex", fs::perms::owner_all);
    const auto option = codex->integrationOptions({});
    ASSERT_TRUE(option);
    EXPECT_EQ(option->title, "Answer Codex questions in Glimagents");
    EXPECT_EQ(option->installationTitle, "VS Code launcher");
    EXPECT_EQ(CodexAdapter::questionBridgeResource(), std::nullopt);
    EXPECT_EQ(option->detail,
              "Requires the local VS Code extension, Python 3.9+ and the bundled Glimagents launcher.");
    // The option is shown so that its needs can be explained, but it can't be switched on without
    // the launcher resource.
    EXPECT_FALSE(option->canChange);
}

TEST_F(CodexAdapterTest, AvailabilityCountsActiveRolloutsAndNamesTheChannels) {
    // The home is still empty, so there is neither a Codex folder nor a rollout to count.
    EXPECT_FALSE(adapter()->availability({}).isAvailable);
    placeRollout("shell-call", "01a2cc08-22c4-7483-aeec-468f20740e0e");
    const AdapterAvailability availability = adapter()->availability({});
    EXPECT_TRUE(availability.isAvailable);
    // The 120m is the default window of 7200 seconds. Neither hooks nor sockets have been set up,
    // so all three channels are reported as lacking.
    EXPECT_EQ(
        availability.detail,
        "1 rollout(s) active in the last 120m; hooks NOT configured — approvals will not be answerable "
        "(`glim hooks install codex`); app-server daemon unreachable — synchronous questions observe-only; "
        "client socket unreachable — async answers require a live thread owner");

    // The client socket counts as reachable only where a question connection would open it.
    fs::create_directories(codexHome() + "/ipc");
    fs::permissions(codexHome() + "/ipc", fs::perms::owner_all, fs::perm_options::replace);
    // The handler does nothing, since a listening socket is all that this check of reachability
    // needs.
    const FramedServer desktop(codexHome() + "/ipc/ipc.sock", [](FramedPeer&) {});
    EXPECT_NE(adapter()->availability({}).detail.find("; client socket reachable"), std::string::npos);
    // The server is still listening, but the folder is now open to others, and that alone makes
    // the socket count as unreachable.
    fs::permissions(codexHome() + "/ipc", fs::perms::all, fs::perm_options::replace);
    EXPECT_NE(adapter()->availability({}).detail.find("; client socket unreachable"), std::string::npos);

    // The running daemon's control socket is a link, as Codex makes it, to the socket it binds in
    // a private folder of its own.
    const std::string control = codexHome() + "/app-server-control";
    // The folder's name ends in the effective user ID, so the test has to build it from the
    // running process.
    const std::string daemon = home.path("codex-daemon-" + std::to_string(::geteuid()));
    // Both folders are made private, the one holding the link and the one holding the socket it
    // leads to.
    for (const std::string& folder : {control, daemon}) {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    }
    const FramedServer appServer(daemon + "/bd5ee4e12a777220db6a3c070e625302", [](FramedPeer&) {});
    fs::create_symlink(appServer.path(), control + "/app-server-control.sock");
    EXPECT_NE(adapter()->availability({}).detail.find(
                  "; app-server daemon reachable — synchronous answers require a live request; "),
              std::string::npos);
    // Opens up the folder behind the link while the link's own folder stays private. The
    // permissions must therefore be checked where the socket really lies, not just where the link
    // is.
    fs::permissions(daemon, fs::perms::all, fs::perm_options::replace);
    EXPECT_NE(adapter()->availability({}).detail.find("; app-server daemon unreachable"), std::string::npos);
}

}  // namespace
}  // namespace glim::codex
