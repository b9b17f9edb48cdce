/*
 * Tests how hook items become agent events in the Antigravity adapter, without running agy. A
 * payload goes through handleItem, which first leaves out conversations of the application's own
 * runs, then places a conversation at its first hook with an absolute directory, and reports turn
 * ends or unknown hooks. The adapter and the tests share one InternalRuns registry, so a recorded
 * directory or ID changes what the adapter shows. The last test covers the bounded store for
 * transcript events of conversations that are not yet placed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GlimAdapterAntigravity/Adapter/AntigravityAdapter.hpp"
#include "GlimAdapterAntigravity/Hooks/HeldTranscriptEvents.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::agy {
namespace {

using Kind = AgentEventKind;
using Item = hooks::HookSource::Item;

// One adapter with a manual clock and its own registry. The adapter remembers placed
// conversations, so the order of calls on one harness matters.
struct Harness {
    glim::testing::TemporaryDirectory directory{"glim-agy-hooks"};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800'000'000});
    std::shared_ptr<InternalRuns> runs = std::make_shared<InternalRuns>(directory.path());
    std::shared_ptr<AntigravityAdapter> adapter;

    Harness() {
        Configuration configuration;
        configuration.stateDirectoryPath = directory.path("state");
        // agyPath names a file that is never created, so these tests do not depend on an installed
        // agy.
        configuration.adapterSettings["antigravity"] = {{"dataRoots", directory.path("data")},
                                                        {"pluginPath", directory.path("plugin")},
                                                        {"agyPath", directory.path("no-agy")}};
        adapter = AntigravityAdapter::make(configuration, {},
                                           {.clock = clock, .internalRuns = runs, .liveSettings = [] {
                                                return AntigravityAdapter::SettingsMap{};
                                            }});
    }

    // Wraps the payload as a spooled hook received 1000 before the harness clock's time and
    // returns the events it causes.
    std::vector<AgentEvent> observe(hooks::HookPayload payload) {
        return adapter->handleItem(Item{Item::Observed{
            hooks::HookEnvelope{.receivedAt = Date{799'999'000}, .payload = std::move(payload)}}});
    }
};

hooks::HookPayload payload(std::string event, std::string conversation, std::optional<std::string> cwd,
                           std::optional<std::string> reason = std::nullopt,
                           std::optional<bool> continuing = std::nullopt) {
    hooks::HookPayload made;
    made.hookEventName = std::move(event);
    made.sessionID = std::move(conversation);
    made.cwd = std::move(cwd);
    made.stopHookActive = continuing;
    // The reason is put where Antigravity's own fields go. Without one, native stays unset, which
    // is how the "no reason" case is made.
    if (reason) made.native = hooks::JSONObject{{"terminationReason", hooks::JSONValue{*reason}}};
    return made;
}

// Turns an event into one line of text so that whole lists can be compared. The branches need if
// constexpr, since each uses members that just its own type has.
std::string describe(const AgentEvent& event) {
    return std::visit(
        [](const auto& kind) -> std::string {
            using Case = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Case, Kind::SessionStarted>) {
                return "started " + kind.info.workingDirectory.text() +
                       (kind.info.repositoryRoot ? " in " + kind.info.repositoryRoot->text() : "");
            } else if constexpr (std::is_same_v<Case, Kind::Unknown>) {
                // A missing native kind is shown as "-", as for the malformed line below.
                return "unknown " + kind.event.nativeKind.value_or("-") + ": " + kind.event.reason;
            } else if constexpr (std::is_same_v<Case, Kind::TurnEnded>) {
                if (const auto* failed = std::get_if<TurnOutcome::Failed>(&kind.outcome.value))
                    return "failed: " + failed->reason;
                return std::holds_alternative<TurnOutcome::Completed>(kind.outcome.value) ? "completed"
                                                                                          : "aborted";
            } else {
                return "other";
            }
        },
        event.kind.value);
}

std::vector<std::string> described(const std::vector<AgentEvent>& events) {
    std::vector<std::string> out;
    for (const AgentEvent& event : events) out.push_back(describe(event));
    return out;
}

TEST(AntigravityHookEvents, HooksPlaceConversationsAndEndTurns) {
    Harness harness;
    const std::string project = harness.directory.path("repo/sub");
    std::filesystem::create_directories(project);
    // The .git folder makes repo the repository root, while the working directory is repo/sub.
    std::filesystem::create_directories(harness.directory.path("repo/.git"));
    // Built with fileLocation so that the expected text has the same form as the path in the
    // event.
    const std::string started = "started " + fileLocation(project).text() + " in " +
                                fileLocation(harness.directory.path("repo")).text();

    struct Case {
        const char* name;
        hooks::HookPayload payload;
        std::vector<std::string> events;
    };
    // The cases run in order on one harness and build on each other. The first places c1, so the
    // second reports no start and the session start is silent. c2 has a relative directory and
    // therefore cannot be placed. For a placed conversation the termination reason alone decides
    // between failed, aborted, completed and unknown.
    const std::vector<Case> cases = {
        {"a first tool gate places the conversation",
         payload("PreToolUse", "c1", project),
         {started, "unknown PreToolUse: no normalised event corresponds to this hook"}},
        {"a second one only reports",
         payload("PreToolUse", "c1", project),
         {"unknown PreToolUse: no normalised event corresponds to this hook"}},
        {"a session start of a placed conversation says nothing", payload("SessionStart", "c1", project), {}},
        {"an unplaced conversation without a directory",
         payload("Stop", "c2", "relative/dir"),
         {"unknown Stop: a hook for a session not yet placed, with no absolute working directory"}},
        {"an error ends the turn failed",
         payload("Stop", "c1", project, "ERROR"),
         {"failed: Antigravity stopped the turn: ERROR"}},
        {"a cancel aborts", payload("Stop", "c1", project, "USER_CANCELED"), {"aborted"}},
        {"a normal end completes", payload("Stop", "c1", project, "TERMINAL_STEP_TYPE"), {"completed"}},
        {"an unknown reason",
         payload("Stop", "c1", project, "SOLAR_FLARE"),
         {"unknown Stop/SOLAR_FLARE: a turn end whose reason this adapter does not know"}},
        {"no reason",
         payload("Stop", "c1", project),
         {"unknown Stop/no reason: a turn end whose reason this adapter does not know"}},
        {"a continuation without a hand-off is an ordinary stop",
         payload("Stop", "c1", project, "NO_TOOL_CALL", true),
         {"completed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(described(harness.observe(c.payload)), c.events);
    }

    hooks::HookPayload unplaced = payload("Stop", "c3", std::nullopt);
    // 3000 letters make the payload longer than the 2048 bytes that an unknown event keeps of its
    // raw text.
    unplaced.native = hooks::JSONObject{{"x", hooks::JSONValue{std::string(3000, 'y')}}};
    const std::vector<AgentEvent> raw = harness.observe(unplaced);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(std::get<Kind::Unknown>(raw[0].kind.value).event.raw->size(), 2048u);
    EXPECT_EQ(raw[0].nativeKind, "Stop");
    EXPECT_TRUE(raw[0].throughHooks);
    EXPECT_EQ(raw[0].session, (SessionID{HarnessID{"antigravity"}, "c3"}));

    // Approvals off: a held call is answered for Antigravity to decide, and shows nothing.
    hooks::HookRequest held{.correlationID = "7", .payload = payload("PermissionRequest", "c1", project)};
    held.payload.toolName = "run_command";
    // With resolves() false the adapter takes no decisions, and the request leaves no event
    // behind.
    EXPECT_FALSE(harness.adapter->resolves());
    EXPECT_TRUE(harness.adapter->handleItem(Item{Item::Requested{held}}).empty());

    // A line that cannot be parsed has no session of its own. It is reported under the fixed name
    // "unparsed" rather than lost.
    const std::vector<AgentEvent> malformed = harness.adapter->handleItem(Item{Item::Malformed{"{nope"}});
    ASSERT_EQ(malformed.size(), 1u);
    EXPECT_EQ(malformed[0].session.native, "unparsed");
    EXPECT_EQ(describe(malformed[0]), "unknown -: spool line was not a hook envelope");
    // An abandoned request that the adapter does not know is ignored.
    EXPECT_TRUE(harness.adapter->handleItem(Item{Item::Abandoned{"NO-SUCH-CORRELATION"}}).empty());
}

TEST(AntigravityHookEvents, OnlyRunsThisProcessMadeAreHidden) {
    Harness harness;
    // Anyone can make a folder with the prefix; only a recorded one is ours.
    const std::string planted = harness.runs->scratchPrefix() + "planted";
    std::filesystem::create_directories(planted);
    // The planted folder has the right prefix but was never recorded, so its session is shown like
    // any other.
    EXPECT_EQ(described(harness.observe(payload("SessionStart", "p1", planted))),
              std::vector<std::string>{"started " + fileLocation(planted).text()});

    sys::PrivateDirectory own =
        sys::PrivateDirectory::create(harness.directory.path(), InternalRuns::directoryPrefix);
    // Recording must come before the hook, because the record is what hides the session, not the
    // name.
    harness.runs->recordDirectory(own.path());
    std::filesystem::create_directories(own.path() + "/nested");
    // A directory below the recorded one counts too, and the hidden session's ID is registered on
    // the way.
    EXPECT_TRUE(harness.observe(payload("SessionStart", "o1", own.path() + "/nested")).empty());
    EXPECT_TRUE(harness.runs->contains("o1"));
    // This hook carries no directory, so it can be recognised only by the ID registered just
    // before.
    EXPECT_TRUE(harness.observe(payload("Stop", "o1", std::nullopt, "ERROR")).empty())
        << "registered, whatever the hook";

    // The reverse case: the ID is known in advance and the directory is an ordinary one.
    harness.runs->insert("o2");
    EXPECT_TRUE(harness.observe(payload("PreToolUse", "o2", harness.directory.path())).empty());
}

TEST(AntigravityHookEvents, InternalRunsRecogniseTheirDirectoriesOnly) {
    glim::testing::TemporaryDirectory directory{"glim-agy-runs"};
    // The trailing slash must not be doubled in the prefix.
    InternalRuns runs(directory.path() + "/");
    EXPECT_EQ(runs.scratchPrefix(), directory.path() + "/glim-agy-");
    sys::PrivateDirectory made =
        sys::PrivateDirectory::create(directory.path(), InternalRuns::directoryPrefix);
    std::filesystem::create_directory_symlink(made.path(), directory.path("alias"));
    const std::string removedLater = directory.path("glim-agy-gone");
    std::filesystem::create_directories(removedLater);
    runs.recordDirectory(made.path());
    // Recorded while the folder exists and removed afterwards. It must still be recognised, since
    // hooks can arrive after the cleanup.
    runs.recordDirectory(removedLater);
    std::filesystem::remove(removedLater);

    struct Case {
        std::string path;
        bool scratch;
    };
    // Paths are compared after resolving, so ".." and the alias link lead back to the recorded
    // folder. A name that merely continues the recorded one, an unrecorded folder with the prefix,
    // a relative path and an empty one do not count.
    const std::vector<Case> cases = {
        {made.path(), true},
        {made.path() + "/deeper/still", true},
        {made.path() + "/../" + made.path().substr(made.path().rfind('/') + 1), true},
        {directory.path("alias"), true},
        {removedLater, true},
        {removedLater + "/x", true},
        {directory.path("glim-agy-other"), false},
        {made.path() + "x", false},
        {"relative/glim-agy-x", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(runs.isScratchPath(c.path), c.scratch) << c.path;
}

// The index is kept as the reason, so a test can tell which events survived.
AgentEvent small(int index) {
    return AgentEvent{.kind = Kind{Kind::Unknown{UnknownEvent{.reason = std::to_string(index)}}}};
}

TEST(HeldTranscriptEvents, KeepTheNewestWithinTheirBoundsAndCountTheRest) {
    HeldTranscriptEvents held;
    // Nine conversations ask for a place and the ninth gets none. Its two events are not kept but
    // are counted, so release still reports a loss.
    for (int conversation = 1; conversation <= 9; ++conversation)
        held.admit("c" + std::to_string(conversation), {small(1), small(2)});
    const auto ninth = held.release("c9");
    ASSERT_TRUE(ninth.has_value());
    EXPECT_TRUE(ninth->events.empty());
    EXPECT_EQ(ninth->dropped, 2u);
    // Releasing c8 also frees its place, which c9 then takes.
    EXPECT_EQ(held.release("c8")->events.size(), 2u);
    held.admit("c9", {small(3)});
    EXPECT_EQ(held.release("c9")->events.size(), 1u) << "a place freed by a placement is taken";

    std::vector<AgentEvent> many;
    for (int index = 0; index < 300; ++index) many.push_back(small(index));
    held.admit("long", std::move(many));
    const auto kept = held.release("long");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->events.size(), 256u);
    // Of 300 events the newest 256 stay and 300 - 256 = 44 are dropped. Indexes 0 to 43 are gone,
    // so the first one kept is 44.
    EXPECT_EQ(kept->dropped, 44u);
    EXPECT_EQ(std::get<Kind::Unknown>(kept->events.front().kind.value).event.reason, "44");

    // Bytes bound too: 2,000 bytes of text cost 2,256 each.
    std::vector<AgentEvent> heavy;
    for (int index = 0; index < 200; ++index)
        heavy.push_back(
            AgentEvent{.kind = Kind{Kind::Unknown{UnknownEvent{.reason = std::string(2000, 'x')}}}});
    held.admit("heavy", std::move(heavy));
    const auto bounded = held.release("heavy");
    // 262,144 / 2256 rounds down to 116 events, so the byte limit is reached long before the limit
    // of 256 events, and 200 - 116 = 84 are dropped.
    EXPECT_EQ(bounded->events.size(), 262'144u / 2256u);
    EXPECT_EQ(bounded->dropped, 200u - 262'144u / 2256u);
    // A conversation that was never admitted gives no value, unlike c9 above, which gave an empty
    // list with a count.
    EXPECT_FALSE(held.release("never").has_value());
}

}  // namespace
}  // namespace glim::agy
