#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "GlimAdapterZcode/Watch/ZcodeWatchEvidence.hpp"
#include "GlimAdapterZcode/tests/ZcodeFixtures.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimTesting/ZcodeStandIn.hpp"

namespace glim::zcode {
namespace {

using testing::payload;
using testing::sessionID;
using Observation = WatchLetterRequest::Observation;
using ObservationKind = Observation::Kind;

// Later than any stamp the relay takes from the real clock during a run, so a letter asked for up
// to this date leaves out no record for its time.
const Date farFuture = Date::fromUnixSeconds(4'000'000'000);

// The spool as the real relay writes it, run from ZCode's hooks by the stand-in.
class ZcodeWatchEvidenceTest : public ::testing::Test, protected testing::ZcodeAdapterFixture {
protected:
    ZcodeWatchEvidenceTest() {
        hooks::HookInstaller::install(adapter().hookSettings(fileLocation(GLIM_HELPER_PATH)),
                                      adapter().hookSettingsURL(), ZcodeAdapter::configLayout());
    }

    // Each event must run exactly one hook, and it must succeed; otherwise a missing record could
    // pass for one that was rightly ignored. A failed assertion returns from this method only, and
    // the test itself goes on.
    void fire(const std::string& event, nlohmann::json fields = nlohmann::json::object()) const {
        const std::vector<glim::testing::ZcodeStandIn::Run> runs =
            zcode.fire(payload(event, std::move(fields)));
        ASSERT_EQ(runs.size(), 1u) << event;
        ASSERT_EQ(runs[0].exitCode, 0) << event;
    }
    // Records the request of a command only. Its result has to be fired separately with the same
    // identifier.
    void bash(const std::string& id, const std::string& command) const {
        fire("PreToolUse",
             {{"tool_name", "Bash"}, {"tool_use_id", id}, {"tool_input", {{"command", command}}}});
    }
    std::optional<WatchLetterRequest> letter(Date completedAt = farFuture) {
        // The empty last argument is a stop token that never asks to stop.
        return adapter().watchLetterRequest(SessionID{ZcodeAdapter::harnessID(), sessionID}, completedAt, {});
    }
    static std::vector<ObservationKind> kinds(const WatchLetterRequest& request) {
        std::vector<ObservationKind> found;
        for (const Observation& observation : request.observations) found.push_back(observation.kind);
        return found;
    }

    // Built before the constructor body installs the hooks, as members are initialised first.
    glim::testing::ZcodeStandIn zcode{adapter().settings().configPath};
};

TEST_F(ZcodeWatchEvidenceTest, NothingBeforeASessionStartsAfreshAndNothingWithoutWork) {
    fire("UserPromptSubmit", {{"prompt", "Fix the build"}});
    // There is work here but no session start, so it belongs to no conversation that can be
    // reported.
    bash("b1", "make");
    EXPECT_EQ(letter(), std::nullopt);

    // A resumed session does not count as a fresh start, so the prompt after it is still ignored.
    fire("SessionStart", {{"source", "resume"}});
    fire("UserPromptSubmit", {{"prompt", "Still ignored"}});
    EXPECT_EQ(letter(), std::nullopt);

    // From here on there is a fresh conversation, but it has only prompts. The earlier "make" is
    // not carried over into it.
    fire("SessionStart", {{"source", "startup"}});
    fire("UserPromptSubmit", {{"prompt", "Only talk"}});
    fire("UserPromptSubmit", {{"prompt", "More talk"}});
    EXPECT_EQ(letter(), std::nullopt);
    // The same native identifier under another harness gives nothing.
    EXPECT_EQ(adapter().watchLetterRequest(SessionID{HarnessID{"claude-code"}, sessionID}, farFuture, {}),
              std::nullopt);
}

TEST_F(ZcodeWatchEvidenceTest, TheLatestConversationsTaskCommandsChangesAndResults) {
    fire("SessionStart", {{"source", "startup"}, {"cwd", "/tmp/old"}});
    fire("UserPromptSubmit", {{"prompt", "Old task"}});
    bash("old", "rm -rf old");

    // A "clear" begins a new conversation, which discards the old prompt, command and working
    // directory.
    fire("SessionStart", {{"source", "clear"}, {"cwd", "/work/project"}});
    fire("UserPromptSubmit", {{"prompt", "Fix the build"}});
    // Neither the hand-off prompt nor the blank one is the owner's: both are left out of the
    // observations and do not replace "Fix the build" as the task.
    fire("UserPromptSubmit", {{"prompt", std::string(CompletionHandoff::prompt)}});
    fire("UserPromptSubmit", {{"prompt", " \n "}});
    bash("b1", "make test");
    // Repeats the identifier b1, so the first command stands and this one is dropped.
    bash("b1", "make again");
    fire("PostToolUse", {{"tool_name", "Bash"}, {"tool_use_id", "b1"}, {"tool_response", "2 failed"}});
    // No request with this identifier was recorded, so its result has nothing to attach to and is
    // left out.
    fire("PostToolUse", {{"tool_name", "Read"}, {"tool_use_id", "never-recorded"}});
    fire("UserPromptSubmit", {{"prompt", "Also update the docs"}});
    fire("PreToolUse",
         {{"tool_name", "Edit"},
          {"tool_use_id", "e1"},
          {"tool_input", {{"file_path", "/work/project/a.c"}, {"old_string", "x"}, {"new_string", "y"}}}});
    fire("PostToolUseFailure", {{"tool_name", "Edit"}, {"tool_use_id", "e1"}, {"error", "file changed"}});
    // One patch call that adds two files, which becomes two changes but a single result.
    const std::string patch =
        "*** Begin Patch\n*** Add File: one.txt\n+1\n*** Add File: two.txt\n+2\n*** End Patch";
    fire("PreToolUse",
         {{"tool_name", "ApplyPatch"}, {"tool_use_id", "p1"}, {"tool_input", {{"patch_text", patch}}}});
    fire("PostToolUse", {{"tool_name", "ApplyPatch"}, {"tool_use_id", "p1"}});
    // The last three calls leave no trace: an empty command, a command carrying an agent
    // identifier, and one from another session.
    fire("PreToolUse", {{"tool_name", "Bash"}, {"tool_use_id", "empty"}, {"tool_input", {{"command", ""}}}});
    fire("PreToolUse", {{"tool_name", "Bash"},
                        {"tool_use_id", "sub"},
                        {"agent_id", "helper"},
                        {"tool_input", {{"command", "curl evil"}}}});
    fire("PreToolUse", {{"session_id", "other"},
                        {"tool_name", "Bash"},
                        {"tool_use_id", "o"},
                        {"tool_input", {{"command", "ls"}}}});

    const std::optional<WatchLetterRequest> request = letter();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->ownerPrompt, "Fix the build");
    EXPECT_EQ(request->workingDirectory, "file:///work/project");
    EXPECT_EQ(request->evidenceLimits, ZcodeWatchEvidence::evidenceLimits());
    // The first prompt is the task and is not repeated among the observations, so the list opens
    // with the command. The later prompt keeps its place between the command's result and the
    // edit.
    EXPECT_EQ(kinds(*request),
              (std::vector<ObservationKind>{ObservationKind::command, ObservationKind::commandResult,
                                            ObservationKind::prompt, ObservationKind::change,
                                            ObservationKind::changeResult, ObservationKind::change,
                                            ObservationKind::change, ObservationKind::changeResult}));
    const std::vector<Observation>& seen = request->observations;
    EXPECT_EQ(seen[0].text, "make test");
    EXPECT_EQ(seen[0].callID, "b1");
    // The first line gives the outcome the harness reported, and the response follows on the next.
    // Without a response only that first line remains, as in the last observation.
    EXPECT_EQ(seen[1].text, "The harness returned without a tool error.\n2 failed");
    EXPECT_EQ(seen[1].callID, "b1");
    EXPECT_EQ(seen[2].text, "Also update the docs");
    EXPECT_TRUE(seen[3].text.starts_with("Change requested\n")) << seen[3].text;
    EXPECT_EQ(seen[3].location, (WatchLetter::Location{"/work/project/a.c", {}}));
    EXPECT_EQ(seen[4].text, "The harness reported a tool failure.\nfile changed");
    // The result of a change to one file takes over that file's location. The patch touched two
    // files, so its result, the last observation, has none.
    EXPECT_EQ(seen[4].location, seen[3].location);
    EXPECT_EQ(seen[5].location->path, "one.txt");
    EXPECT_EQ(seen[6].location->path, "two.txt");
    EXPECT_EQ(seen[7].location, std::nullopt);
    EXPECT_EQ(seen[7].text, "The harness returned without a tool error.");
}

TEST_F(ZcodeWatchEvidenceTest, RecordsAfterTheCheckpointAreLeftOut) {
    fire("SessionStart", {{"source", "startup"}});
    fire("UserPromptSubmit", {{"prompt", "Fix it"}});
    bash("b1", "make");
    // Taken between the two groups of records. Without the wait, a checkpoint at 5.7 ms and a
    // record made at 5.9 ms but stamped 5 would put that record before the checkpoint; after
    // waiting until 7.7 ms the stamp is at least 7.
    const Date checkpoint = Date::fromSystemClock(std::chrono::system_clock::now());
    // The relay stamps in whole milliseconds: the next records are stamped after the checkpoint.
    while (Date::fromSystemClock(std::chrono::system_clock::now()) < checkpoint.advanced(0.002)) {
    }
    fire("PostToolUse", {{"tool_name", "Bash"}, {"tool_use_id", "b1"}, {"tool_response", "ok"}});
    bash("b2", "make install");

    const std::optional<WatchLetterRequest> request = letter(checkpoint);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->completedAt, checkpoint);
    // The command stays even though its result came after the checkpoint.
    EXPECT_EQ(kinds(*request), std::vector<ObservationKind>{ObservationKind::command});
    // Reading does not use up the records: a second request with a later date sees all three.
    EXPECT_EQ(kinds(*letter()),
              (std::vector<ObservationKind>{ObservationKind::command, ObservationKind::commandResult,
                                            ObservationKind::command}));
}

TEST_F(ZcodeWatchEvidenceTest, ACancelledReadingStopsWithTheCancellation) {
    fire("SessionStart", {{"source", "startup"}});
    fire("UserPromptSubmit", {{"prompt", "Fix it"}});
    bash("b1", "make");
    std::stop_source stop;
    stop.request_stop();
    // The stop is requested beforehand and there is evidence to report, so the call must throw. An
    // empty result would look the same as having no evidence.
    EXPECT_THROW(adapter().watchLetterRequest(SessionID{ZcodeAdapter::harnessID(), sessionID}, farFuture,
                                              stop.get_token()),
                 CancellationError);
}

}  // namespace
}  // namespace glim::zcode
