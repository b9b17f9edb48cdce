/*
 * Checks the Antigravity plugin from its generated files up to complete hook runs. Setting lays
 * out a temporary home, installs the plugin from an adapter's file list and builds the JSON that
 * hooks receive. The end-to-end tests run the installed hooks through runPluginHooks while a
 * started adapter publishes events on its stream, then compare what the hooks print with the
 * decision given. An adapter has to be started before a hook can be held, because after stop the
 * same hook falls back to asking the user.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "GlimAdapterAntigravity/Adapter/AntigravityAdapter.hpp"
#include "GlimAdapterAntigravity/Hooks/AntigravityHoldPolicy.hpp"
#include "GlimAdapterAntigravity/Plugin/AntigravityPlugin.hpp"
#include "GlimAdapterAntigravity/tests/FakeAntigravity.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/PluginInstaller.hpp"
#include "GlimTesting/StreamWait.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::agy {
namespace {

using namespace std::chrono_literals;

// Shared by the payloads, the transcript folder and the expected prefix of approval ids, so these
// must agree.
const std::string conversation = "6f1d2c3b-4a59-4e8f-9b7a-0c1d2e3f4a5b";

// A home for Antigravity: its plugins folder, its config.json and a data root, and a state
// directory of ours with the adapter's settings.
struct Setting {
    // Declared first because the paths below are initialised from it.
    glim::testing::TemporaryDirectory directory{"glim-agy-plugin"};
    std::string plugin = directory.path("gemini/config/plugins/glimagents");
    std::string harnessConfiguration = directory.path("gemini/config/config.json");
    std::string dataRoot = directory.path("gemini/antigravity");
    std::string state = directory.path("state");
    std::string project = directory.path("project");

    // Creates the parent of the plugin folder but neither the plugin folder nor the data root, so
    // tests can observe the state before installation and create the data root when they need it.
    explicit Setting(bool approvals = true, std::string scope = "allChanges")
        : approvals_(approvals), scope_(std::move(scope)) {
        std::filesystem::create_directories(directory.path("gemini/config/plugins"));
        std::filesystem::create_directories(state);
        std::filesystem::create_directories(project);
    }

    // The agyPath names a file that is not created here, which is why the availability text in the
    // end-to-end test says there is no agy.
    Configuration configuration() const {
        Configuration made;
        made.stateDirectoryPath = state;
        made.adapterSettings["antigravity"] = {{"approvals", approvals_ ? "on" : "off"},
                                               {"approvalScope", scope_},
                                               {"pluginPath", plugin},
                                               {"configPath", harnessConfiguration},
                                               {"dataRoots", dataRoot},
                                               {"agyPath", directory.path("no-agy")}};
        return made;
    }

    // Builds a new adapter on each call from the same paths, so a test can install with one and
    // serve with another. The live settings callback returns a captured copy, which keeps
    // approvals and scope fixed for that adapter's lifetime.
    std::shared_ptr<AntigravityAdapter> adapter() const {
        const Configuration made = configuration();
        const auto settings = made.settingsForAdapter(HarnessID{"antigravity"});
        return AntigravityAdapter::make(made, {{"HOME", directory.path()}},
                                        {.internalRuns = std::make_shared<InternalRuns>(directory.path()),
                                         .liveSettings = [settings] { return settings; }});
    }

    // Takes the file list from a temporary adapter, so the approvals flag of this Setting decides
    // whether the gate is installed. Passing another relay path writes hooks that point at it,
    // even if nothing exists there.
    void install(const std::string& relay = GLIM_HELPER_PATH) const {
        hooks::PluginInstaller::install(adapter()->pluginFiles(fileLocation(relay)), fileLocation(plugin),
                                        fileLocation(state + "/backups"));
    }

    // Creates the log folder but not the file; the caller writes the transcript itself.
    std::string transcript() const {
        const std::string folder = dataRoot + "/brain/" + conversation + "/.system_generated/logs";
        std::filesystem::create_directories(folder);
        return folder + "/transcript_full.jsonl";
    }

    // The extra text is pasted in just before the closing brace, so it must be empty or start with
    // a comma, as the result of toolCall does. Values are not escaped.
    std::string payload(const std::string& event, const std::string& extra = "") const {
        return R"({"hookEventName":")" + event + R"(","conversationId":")" + conversation + R"(","cwd":")" +
               project + R"(","modelName":"gemini-3-pro")" + extra + "}";
    }

private:
    bool approvals_;
    std::string scope_;
};

// The command goes into the JSON as it stands, so it must not contain quotes or backslashes.
std::string toolCall(const std::string& command) {
    return R"(,"toolCall":{"name":"run_command","args":{"CommandLine":")" + command + R"("},"id":"t1"})";
}

// Discards events that don't match, so a test can't look for them later on the same stream. The 20
// seconds apply to each wait and not to the whole search; an empty result means that a wait gave
// no further event.
template <class Predicate>
std::optional<AgentEvent> eventWhere(AsyncStream<AgentEvent>::Stream& stream, Predicate&& accepts) {
    while (std::optional<AgentEvent> next = glim::testing::nextWithin(stream, 20s)) {
        if (accepts(*next)) return next;
    }
    return std::nullopt;
}

// Drains the stream; whether it finished rather than ran out of time.
bool finishes(AsyncStream<AgentEvent>::Stream& stream) {
    // One limit covers the whole drain. The loop ends both when the stream finishes and when the
    // token gives up, so fired() is needed to tell the two apart.
    const glim::testing::GiveUp giveUp(20s);
    while (stream.next(giveUp.token())) {
    }
    return !giveUp.fired();
}

// Skips other events until a call is held and returns its request, which is what resolveApproval,
// passThrough and canAnswer need.
std::optional<ApprovalRequest> nextBlocked(AsyncStream<AgentEvent>::Stream& stream) {
    const std::optional<AgentEvent> blocked = eventWhere(stream, [](const AgentEvent& e) {
        return std::holds_alternative<AgentEventKind::Blocked>(e.kind.value);
    });
    if (!blocked) return std::nullopt;
    return std::get<AgentEventKind::Blocked>(blocked->kind.value).request;
}

TEST(AntigravityPlugin, FilesAreExactAndTheGateExistsOnlyWithApprovals) {
    // The space and the apostrophe in the relay path test shell quoting: inside single quotes,
    // it's has to become it'\''s, or the script would break at the apostrophe.
    const sys::Url relay = fileLocation("/opt/glim it's/glim");
    const auto files =
        AntigravityPlugin::files(relay, fileLocation("/s/spool.jsonl"), fileLocation("/s/a.sock"), true);
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(files[0].path, "plugin.json");
    EXPECT_EQ(
        files[0].contents,
        R"({"name":"Glimagents","description":"Shows this agent's activity in Glimagents.","homepage":"https://glimagents.invalid/"})"
        "\n");
    EXPECT_FALSE(files[0].executable);
    EXPECT_EQ(files[1].path, "hooks.json");
    // Compared as exact text, so key order, timeouts and the final newline are part of the
    // expectation. The matcher comes from AntigravityHoldPolicy, so changing the held tools
    // doesn't require an edit here.
    EXPECT_EQ(
        files[1].contents,
        R"({"glimagents":{"SessionStart":[{"type":"command","command":"./glim-session-start","timeout":5}],)"
        R"("Stop":[{"type":"command","command":"./glim-stop","timeout":10}],"PreToolUse":[{"matcher":")" +
            AntigravityHoldPolicy::hookMatcher() +
            R"(","hooks":[{"type":"command","command":"./glim-pre-tool","timeout":120}]}]}})"
            "\n");
    EXPECT_EQ(files[2].path, "glim-session-start");
    EXPECT_EQ(files[3].path, "glim-stop");
    EXPECT_EQ(files[4].path, "glim-pre-tool");
    // Indexes 2 to 4 are the three scripts; each must be executable and carry the quoted relay
    // path and the adapter name.
    for (std::size_t index = 2; index <= 4; ++index) {
        EXPECT_TRUE(files[index].executable);
        EXPECT_NE(files[index].contents.find("'/opt/glim it'\\''s/glim'"), std::string::npos)
            << files[index].contents;
        EXPECT_NE(files[index].contents.find("'antigravity'"), std::string::npos);
    }
    EXPECT_EQ(files[2].contents.find("a.sock"), std::string::npos) << "session starts are only spooled";
    EXPECT_NE(files[3].contents.find("'/s/a.sock'"), std::string::npos);
    EXPECT_EQ(files[5].path, "glimagents-manifest.json");

    const auto off =
        AntigravityPlugin::files(relay, fileLocation("/s/spool.jsonl"), fileLocation("/s/a.sock"), false);
    // Without approvals the pre-tool script goes and hooks.json loses its PreToolUse entry as
    // well, so no hook refers to a script that isn't there.
    ASSERT_EQ(off.size(), 5u);
    EXPECT_EQ(off[1].contents.find("PreToolUse"), std::string::npos);
    for (const hooks::PluginFile& file : off) EXPECT_NE(file.path, "glim-pre-tool");
}

TEST(AntigravityPlugin, ChecksReadInstalledFilesAndAntigravitysConfiguration) {
    Setting setting;
    // The plugin folder doesn't exist yet, and that counts as not holding calls.
    EXPECT_FALSE(AntigravityPlugin::holdsToolCalls(setting.plugin));
    setting.install();
    EXPECT_TRUE(AntigravityPlugin::holdsToolCalls(setting.plugin));
    ::chmod((setting.plugin + "/glim-pre-tool").c_str(), 0644);
    EXPECT_FALSE(AntigravityPlugin::holdsToolCalls(setting.plugin)) << "a shim that cannot run holds nothing";
    ::chmod((setting.plugin + "/glim-pre-tool").c_str(), 0755);
    // The temporary stream closes at the end of the statement, so the new content is on disk
    // before the next check reads it.
    std::ofstream(setting.plugin + "/hooks.json")
        << R"({"glimagents":{"PreToolUse":[{"matcher":"^(run_command)$","hooks":[{"command":"./glim-pre-tool"}]}]}})";
    EXPECT_FALSE(AntigravityPlugin::holdsToolCalls(setting.plugin)) << "another matcher is out of date";
    std::ofstream(setting.plugin + "/hooks.json") << "[1,2";
    // Broken JSON gives false and not an exception.
    EXPECT_FALSE(AntigravityPlugin::holdsToolCalls(setting.plugin));

    // An empty configuration means that no config.json is written, which differs from a file with
    // unusable content.
    struct Case {
        const char* name;
        std::optional<std::string> configuration;
        bool disabled;
    };
    // The plugin counts as disabled just for the JSON boolean false under its own name. The string
    // "false", an unreadable file or another plugin's entry leave it enabled.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, false},
        {"enabled", R"({"plugins":{"glimagents":{"enabled":true}}})", false},
        {"another plugin off", R"({"plugins":{"other":{"enabled":false}}})", false},
        {"enabled as text", R"({"plugins":{"glimagents":{"enabled":"false"}}})", false},
        {"not JSON", "{plugins", false},
        {"turned off", R"({"plugins":{"glimagents":{"enabled":false}}})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file left by the previous case, so that a case without a configuration
        // really runs without one. Removing a file that doesn't exist is no error.
        std::filesystem::remove(setting.harnessConfiguration);
        if (c.configuration) std::ofstream(setting.harnessConfiguration) << *c.configuration;
        EXPECT_EQ(AntigravityPlugin::isDisabled("glimagents", setting.harnessConfiguration), c.disabled);
        // The setup note and the repair list must follow the same flag: a disabled plugin gives a
        // note and one repair, an enabled one gives neither.
        EXPECT_EQ(setting.adapter()->setupNote().has_value(), c.disabled);
        EXPECT_EQ(setting.adapter()->integrationRepairs({}).size(), c.disabled ? 1u : 0u);
    }
    EXPECT_EQ(AntigravityPlugin::displayPath(homeDirectoryPath()), "~");
    EXPECT_EQ(AntigravityPlugin::displayPath(homeDirectoryPath() + "/.gemini/x"), "~/.gemini/x");
    EXPECT_EQ(AntigravityPlugin::displayPath("/srv/plugins/glimagents"), "/srv/plugins/glimagents");
    EXPECT_EQ(
        AntigravityPlugin::summary("/srv/p", false),
        "Installs the Glimagents plugin into Antigravity (/srv/p). It reports session starts and ends to "
        "Glimagents and never blocks Antigravity.");
}

TEST(AntigravityPluginEndToEnd, HeldCallsWaitForTheOwnersAnswerThroughTheRealRelay) {
    Setting setting;
    setting.install();
    const std::shared_ptr<AntigravityAdapter> adapter = setting.adapter();
    ASSERT_TRUE(adapter->resolves());
    // The data root must exist before availability is asked, since a missing one changes the
    // detail text.
    std::filesystem::create_directories(setting.dataRoot);
    EXPECT_NE(
        adapter->availability({}).detail.find("; plugin installed; no agy, so no usage, Explain or Watch"),
        std::string::npos)
        << adapter->availability({}).detail;
    auto stream = adapter->start({});
    // Runs the hook on another thread because a held call blocks until it is answered, and the
    // answer comes from the test's own thread. The command is captured by value since the thread
    // may outlive the argument. Destroying the returned future waits for the hook to end.
    const auto gate = [&](const std::string& command) {
        return std::async(std::launch::async, [&setting, command] {
            return testing::runPluginHooks(setting.plugin, "PreToolUse", "run_command",
                                           setting.payload("PreToolUse", toolCall(command)));
        });
    };
    // The answer runs once the request has arrived; printed is the hook's expected output without
    // its newline.
    struct Case {
        const char* name;
        std::function<void(const ApprovalRequest&)> answer;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {"approve",
         [&](const ApprovalRequest& r) { adapter->resolveApproval({ApprovalDecision::Approve{}}, r, {}); },
         R"({"decision":"auto_approve"})"},
        {"deny with a reason",
         [&](const ApprovalRequest& r) {
             adapter->resolveApproval({ApprovalDecision::Deny{"Not \"there\""}}, r, {});
         },
         R"({"decision":"deny","reason":"Not \"there\""})"},
        {"pass back", [&](const ApprovalRequest& r) { adapter->passThrough(PendingRequest{r}, {}); },
         R"({"decision":"force_ask"})"},
        {"a reason too long once encoded is refused and the call keeps waiting",
         [&](const ApprovalRequest& r) {
             // Every quote takes two bytes once escaped. With 3056 quotes the reply is 6112 bytes
             // of reason, 31 of surrounding JSON and a newline, 6144 in total; 3057 quotes make
             // 6146. The pair therefore tests both sides of the limit.
             try {
                 adapter->resolveApproval({ApprovalDecision::Deny{std::string(3057, '"')}}, r, {});
                 ADD_FAILURE() << "the long reason was sent";
             } catch (const AdapterError& error) {
                 EXPECT_EQ(
                     std::string(error.what()),
                     "This reason is too long for Antigravity once encoded. Shorten it and send it again.");
             }
             // A refused reason must not use up the request, or the shorter reason that follows
             // could not be delivered and the hook would stay blocked.
             EXPECT_TRUE(adapter->canAnswer(PendingRequest{r}));
             adapter->resolveApproval({ApprovalDecision::Deny{std::string(3056, '"')}}, r, {});
         },
         R"({"decision":"deny","reason":")" +
             [] {
                 std::string escaped;
                 for (int i = 0; i < 3056; ++i) escaped += "\\\"";
                 return escaped;
             }() +
             R"("})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook has to be running before the stream is read, since its call is what produces
        // the Blocked event. All cases use the same command, so each round also shows that an
        // earlier answer isn't reused.
        auto printed = gate("git push --force origin main");
        const std::optional<ApprovalRequest> request = nextBlocked(stream);
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->operation, "git push --force origin main");
        EXPECT_EQ(request->shellCommand, "git push --force origin main");
        EXPECT_EQ(request->id.rawValue.rfind(conversation + ":", 0), 0u);
        c.answer(*request);
        // get() waits for the hook to exit, so the check after it sees the request already
        // settled: a request can be answered once.
        EXPECT_EQ(printed.get(), std::vector<std::string>{c.printed + "\n"});
        EXPECT_FALSE(adapter->canAnswer(PendingRequest{*request}));
    }
    adapter->stop({});
    EXPECT_TRUE(finishes(stream)) << "the event stream finishes after stop";

    // Nobody serves the socket now: Antigravity must ask its own user.
    EXPECT_EQ(testing::runPluginHooks(setting.plugin, "PreToolUse", "run_command",
                                      setting.payload("PreToolUse", toolCall("ls"))),
              std::vector<std::string>{R"({"decision":"force_ask"})"
                                       "\n"});
    // Tools outside the matcher never reach a hook.
    EXPECT_TRUE(
        testing::runPluginHooks(setting.plugin, "PreToolUse", "read_file", setting.payload("PreToolUse"))
            .empty());
}

// Follows one conversation through two stops: the first is turned into a continuation carrying the
// handoff prompt, the second is let through and its last transcript reply is published as the
// handoff.
TEST(AntigravityPluginEndToEnd, AStopWhileAwayContinuesWithTheHandoffAndItsReplyBecomesTheHandoff) {
    Setting setting;
    setting.install();
    const std::string transcript = setting.transcript();
    // This older answer is there to be passed over; the handoff text must come from the line
    // appended after the continuation.
    std::ofstream(transcript) << R"({"type":"PLANNER_RESPONSE","content":"Earlier answer"})"
                              << "\n";
    const std::shared_ptr<AntigravityAdapter> adapter = setting.adapter();
    // The policy returns the prompt for any session and at any time, so it is not what prevents a
    // second continuation.
    adapter->setCompletionHandoffPolicy(CompletionHandoffPolicy(
        [](const SessionID&) { return std::optional<std::string>(std::string(CompletionHandoff::prompt)); }));
    auto stream = adapter->start({});

    // The hook prints an empty object at once, and the session start reaches the adapter through
    // the spool file.
    EXPECT_EQ(testing::runPluginHooks(setting.plugin, "SessionStart", "", setting.payload("SessionStart")),
              std::vector<std::string>{"{}\n"});
    ASSERT_TRUE(eventWhere(stream, [](const AgentEvent& e) {
        return std::holds_alternative<AgentEventKind::SessionStarted>(e.kind.value);
    }));

    const std::vector<std::string> continued = testing::runPluginHooks(
        setting.plugin, "Stop", "", setting.payload("Stop", R"(,"terminationReason":"NO_TOOL_CALL")"));
    ASSERT_EQ(continued.size(), 1u);
    // Parsed and not compared as text, so the test doesn't depend on key order or on how the
    // prompt is escaped.
    const nlohmann::json reply = nlohmann::json::parse(continued[0]);
    EXPECT_EQ(reply.at("decision"), "continue");
    EXPECT_EQ(reply.at("reason"), std::string(CompletionHandoff::prompt));

    // Appends, as a growing transcript would; opening without app would erase the earlier answer.
    std::ofstream(transcript, std::ios::app)
        << R"({"type":"PLANNER_RESPONSE","content":"Completed: the fix"})"
        << "\n";
    // With continuationActive set the hook prints an empty object and the agent may stop.
    // Continuing again here would loop for as long as the policy returns a prompt.
    EXPECT_EQ(
        testing::runPluginHooks(
            setting.plugin, "Stop", "",
            setting.payload("Stop", R"(,"continuationActive":true,"terminationReason":"NO_TOOL_CALL")")),
        std::vector<std::string>{"{}\n"});
    const std::optional<AgentEvent> handoff = eventWhere(stream, [](const AgentEvent& e) {
        return std::holds_alternative<AgentEventKind::CompletionHandoff>(e.kind.value);
    });
    ASSERT_TRUE(handoff.has_value());
    EXPECT_EQ(std::get<AgentEventKind::CompletionHandoff>(handoff->kind.value).entry.text,
              "Completed: the fix");
    adapter->stop({});
}

TEST(AntigravityPluginEndToEnd, WithoutARelayOrWithApprovalsOffAntigravityGoesOnAlone) {
    Setting missing;
    // Nothing exists at this relay path, so the installed scripts must answer by themselves. They
    // print "ask", which differs from the "force_ask" given when the relay runs but finds no one
    // serving the socket; a stop gets an empty object.
    missing.install(missing.directory.path("gone/glim"));
    EXPECT_EQ(testing::runPluginHooks(missing.plugin, "PreToolUse", "run_command",
                                      missing.payload("PreToolUse", toolCall("ls"))),
              std::vector<std::string>{R"({"decision":"ask"})"
                                       "\n"});
    EXPECT_EQ(testing::runPluginHooks(missing.plugin, "Stop", "", missing.payload("Stop")),
              std::vector<std::string>{"{}\n"});

    Setting off(false);
    off.install();
    // The five files of the list without approvals, now counted on disk.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(off.plugin), {}), 5);
    EXPECT_TRUE(
        testing::runPluginHooks(off.plugin, "PreToolUse", "run_command", off.payload("PreToolUse")).empty());
    // With approvals off the adapter must not claim that it can resolve requests.
    EXPECT_FALSE(off.adapter()->resolves());
}

}  // namespace
}  // namespace glim::agy
