/*
 * Checks how a tool hook's payload becomes a ToolCall, the fields of an approval request and a
 * list of proposed file changes. The early tests call the ToolClassification functions directly on
 * fixture payloads, with fields removed or replaced to reach each fallback. The last one follows
 * the whole path: a payload goes through the normaliser, the resulting blocked event yields its
 * approval request, and the risk classifier judges that request against the project folder.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <string>
#include <vector>

#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"
#include "GlimAdapterClaudeCode/Hooks/ToolClassification.hpp"
#include "GlimAdapterClaudeCode/tests/HookFixtures.hpp"
#include "GlimCore/Model/Fingerprint.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimHookTransport/FileChanges/HookFileChanges.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::claude {
namespace {

using testing::fixture;
using ToolClassification::toolActivity;

TEST(ToolClassification, ToolNamesMapToActivitiesExactly) {
    struct Case {
        const char* name;
        std::optional<std::string> target;
        Activity activity;
    };
    // Names must match exactly, so \"read\" in lower case does not count as \"Read\". For Bash the
    // command decides: \"npm test\" is instrumenting, the curl download is carrying, and \"touch
    // marker\" stays unclassified, as does a Bash call without a command.
    const std::vector<Case> cases = {
        {"Write", std::nullopt, Activity::typing},
        {"Edit", "Edit /a", Activity::typing},
        {"MultiEdit", std::nullopt, Activity::typing},
        {"NotebookEdit", std::nullopt, Activity::typing},
        {"Read", std::nullopt, Activity::reading},
        {"Grep", std::nullopt, Activity::reading},
        {"Glob", std::nullopt, Activity::reading},
        {"LS", "LS /a", Activity::reading},
        {"ToolSearch", std::nullopt, Activity::reading},
        {"WebFetch", std::nullopt, Activity::carrying},
        {"WebSearch", std::nullopt, Activity::carrying},
        {"Task", std::nullopt, Activity::conferring},
        {"Agent", std::nullopt, Activity::conferring},
        {"TodoWrite", std::nullopt, Activity::thinking},
        {"TaskCreate", std::nullopt, Activity::thinking},
        {"TaskUpdate", std::nullopt, Activity::thinking},
        {"ExitPlanMode", std::nullopt, Activity::thinking},
        {"EnterPlanMode", std::nullopt, Activity::thinking},
        {"Bash", "npm test", Activity::instrumenting},
        {"Bash", "curl -O https://example.invalid/a.tgz", Activity::carrying},
        {"BashOutput", "cat notes.txt", Activity::reading},
        // A command the word lists do not know is no test run: the shell's words name it instead.
        {"Bash", std::nullopt, Activity::unclassified},
        {"Bash", "touch marker", Activity::unclassified},
        {"Bash", "sleep 75", Activity::unclassified},
        {"Bash", "sleep 200; echo done", Activity::unclassified},
        {"Bash", "for f in *.txt; do\n  echo \"$f\"\ndone", Activity::unclassified},
        {"NotebookRead", std::nullopt, Activity::reading},
        {"read", std::nullopt, Activity::unclassified},
        {"mcp__github__create_issue", std::nullopt, Activity::unclassified},
        {"", std::nullopt, Activity::unclassified},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(toolActivity(row.name, row.target), row.activity) << row.name;
    }
}

TEST(ToolClassification, AToolCallFillsEveryFieldFromThePayload) {
    const hooks::HookPayload bash = fixture("pre-tool-use-bash");
    // For a shell call the command serves twice, as the operation shown and as the shell command,
    // while the payload's description becomes the summary.
    EXPECT_EQ(ToolClassification::toolCall(bash),
              (ToolCall{.rawName = "Bash",
                        .activity = Activity::instrumenting,
                        .operation = "npm test",
                        .filePaths = {},
                        .callID = "toolu_01Bash",
                        .summary = "Run the test suite",
                        .shellCommand = "npm test",
                        .argumentsFingerprint = bash.toolInputFingerprint()}));
    // Needed beside the comparison above, which would also hold if both fingerprints were missing.
    ASSERT_TRUE(bash.toolInputFingerprint());

    const ToolCall read = ToolClassification::toolCall(fixture("pre-tool-use-read"));
    // Tools other than the shell are described by their name and main argument, and a file
    // argument is listed among the paths as well.
    EXPECT_EQ(read.operation, "Read /nonexistent/glim-fixture/project/src/parser.c");
    EXPECT_EQ(read.filePaths, (std::vector<std::string>{"/nonexistent/glim-fixture/project/src/parser.c"}));
    EXPECT_EQ(read.activity, Activity::reading);
    EXPECT_FALSE(read.shellCommand);

    // Mistyped values are passed over: a numeric command, a list as path, a numeric description.
    const ToolCall grep = ToolClassification::toolCall(fixture("pre-tool-use-mistyped"));
    EXPECT_EQ(grep.operation, "Grep TODO");
    EXPECT_TRUE(grep.filePaths.empty());
    EXPECT_FALSE(grep.summary);
    EXPECT_FALSE(grep.shellCommand);
}

TEST(ToolClassification, MissingNamesInputsAndIdentifiersFallBack) {
    hooks::HookPayload payload = fixture("pre-tool-use-read");
    // Without a tool name the operation starts with the argument's key instead, giving
    // \"file_path\" and the path. The call identifier takes over only because the tool use
    // identifier is gone too.
    payload.toolName.reset();
    payload.toolUseID.reset();
    payload.callID = "call-7";
    ToolCall call = ToolClassification::toolCall(payload);
    EXPECT_EQ(call.rawName, "unknown");
    EXPECT_EQ(call.activity, Activity::unclassified);
    EXPECT_EQ(call.operation, "file_path /nonexistent/glim-fixture/project/src/parser.c");
    EXPECT_EQ(call.callID, "call-7");

    payload.callID.reset();
    // A turn identifier is no substitute for a call identifier, so the call is left without one.
    payload.turnID = "turn-1";
    // With no input there is nothing to describe or to fingerprint, and both fields stay empty
    // instead of holding a placeholder.
    payload.toolInput.reset();
    call = ToolClassification::toolCall(payload);
    EXPECT_FALSE(call.callID);
    EXPECT_FALSE(call.operation);
    EXPECT_FALSE(call.argumentsFingerprint);

    hooks::HookPayload bash = fixture("pre-tool-use-bash");
    // The tool is still named Bash, but that name alone says nothing about what runs.
    bash.toolInput->erase("command");
    EXPECT_EQ(ToolClassification::toolCall(bash).activity, Activity::unclassified);
}

TEST(ToolClassification, TheFailureFingerprintComesFromTheErrorElseTheMessage) {
    // Here fingerprintOf holds the plain text that should be hashed, or nothing when no
    // fingerprint is expected.
    struct Case {
        const char* fixture;
        std::optional<std::string> message;
        std::optional<std::string> fingerprintOf;
    };
    // The first row has both an error and a message, and the error wins. The second carries its
    // error text inside an object. The bare fixture has no error, so the message is used, and an
    // empty message counts as none.
    const std::vector<Case> cases = {
        {"post-tool-use-failure", "ignored", "Command failed with exit code 1"},
        {"post-tool-use-failure-object", std::nullopt, "exit status 2"},
        {"post-tool-use-failure-bare", "permission denied", "permission denied"},
        {"post-tool-use-failure-bare", "", std::nullopt},
        {"post-tool-use-failure-bare", std::nullopt, std::nullopt},
    };
    for (const Case& row : cases) {
        hooks::HookPayload payload = fixture(row.fixture);
        payload.message = row.message;
        // The row's text is hashed with the same fingerprint function, so the test pins which text
        // is chosen and not the form of the hash.
        const std::optional<std::string> expected =
            row.fingerprintOf ? std::optional<std::string>(fingerprint(*row.fingerprintOf)) : std::nullopt;
        EXPECT_EQ(ToolClassification::toolCall(payload).failureFingerprint, expected) << row.fixture;
    }
}

TEST(ToolClassification, ApprovalFieldsOfPermissionRequests) {
    using Fields = ToolClassification::ApprovalFields;
    const Fields bash = ToolClassification::approvalFields(fixture("permission-request-bash"));
    EXPECT_EQ(bash, (Fields{.operation = "rm -rf build",
                            .toolName = "Bash",
                            .shellCommand = "rm -rf build",
                            .summary = "Remove the build output"}));

    // A command that names a directory of its own is not offered to run, though the call keeps it.
    const hooks::HookPayload workdir = fixture("permission-request-bash-workdir");
    // The two results differ on purpose: the approval leaves the command out, while the call still
    // records \"make\".
    EXPECT_FALSE(ToolClassification::approvalFields(workdir).shellCommand);
    EXPECT_EQ(ToolClassification::toolCall(workdir).shellCommand, "make");

    hooks::HookPayload described = fixture("permission-request-bash");
    // The new input has a description but no command. The description moves up to be the
    // operation, and it is not repeated as the summary.
    described.toolInput = hooks::JSONObject{{"description", hooks::JSONValue{"Tidy the tree"}}};
    EXPECT_EQ(ToolClassification::approvalFields(described),
              (Fields{.operation = "Tidy the tree", .toolName = "Bash"}));

    // With no input at all the tool's name stands in for the operation, and when the name is
    // missing too a fixed text is used, so the operation is never empty here.
    const Fields bare = ToolClassification::approvalFields(fixture("permission-request-no-input"));
    EXPECT_EQ(bare, (Fields{.operation = "ExitPlanMode", .toolName = "ExitPlanMode"}));
    hooks::HookPayload nameless = fixture("permission-request-no-input");
    nameless.toolName.reset();
    EXPECT_EQ(ToolClassification::approvalFields(nameless).operation, "unknown operation");
}

TEST(ToolClassification, OnlyEditsAndWritesProposeFileChanges) {
    const hooks::HookPayload edit = fixture("permission-request-edit");
    const std::vector<ApprovalFileChange> changes = ToolClassification::proposedChanges(edit);
    ASSERT_EQ(changes.size(), 1u);
    // An edit's changes are those of the shared hook preview, so both must agree field by field.
    EXPECT_EQ(changes, hooks::HookFileChanges::editPreview(edit));
    EXPECT_EQ(changes[0].path, "/nonexistent/glim-fixture/project/src/parser.c");
    EXPECT_EQ(ToolClassification::approvalFields(edit).filePaths,
              (std::vector<std::string>{"/nonexistent/glim-fixture/project/src/parser.c"}));

    // The name decides how the input is read, so the name and the input are replaced together.
    hooks::HookPayload write = edit;
    write.toolName = "Write";
    write.toolInput = hooks::JSONObject{{"file_path", hooks::JSONValue{"/p/new.txt"}},
                                        {"content", hooks::JSONValue{"hello\n"}}};
    const std::vector<ApprovalFileChange> written = ToolClassification::proposedChanges(write);
    ASSERT_EQ(written.size(), 1u);
    // A write has no old text to compare with, so its preview is the full new content, marked as
    // contents.
    EXPECT_EQ(written[0].format, ApprovalFileChange::Format::contents);
    EXPECT_EQ(written[0].preview, "hello\n");

    // A notebook permission request proposes no changes, although NotebookEdit counts as typing
    // like Edit and Write.
    EXPECT_TRUE(ToolClassification::proposedChanges(fixture("permission-request-notebook")).empty());
    hooks::HookPayload nameless = edit;
    // The input still describes a complete edit; without a tool name it is not read as one.
    nameless.toolName.reset();
    EXPECT_TRUE(ToolClassification::proposedChanges(nameless).empty());
}

// Claude Code asks before a read leaves the project; the request says where it reads without
// taking one-tap approval away, while its writes to the same place stay destructive, and so does
// a read of a secrets file, which hands its values to the model.
TEST(ToolClassification, AReadOutsideTheProjectKeepsOneTapUnlessItReadsASecretsFile) {
    const std::string elsewhere = "/nonexistent/glim-fixture/elsewhere";
    // One row holds a tool call and the judgement expected for it. The last field defaults to
    // false, so only rows that read secrets need to set it.
    struct Case {
        const char* tool;
        hooks::JSONObject input;
        OperationRisk risk;
        const char* reason;
        bool hidesValues = false;
    };
    const auto text = [](const std::string& value) { return hooks::JSONValue{value}; };
    // The read rows and the write rows aim at the same folder outside the project. Only the tool
    // differs in kind, which moves the risk from unclassified to destructive and changes the
    // reason from reading to writing.
    const std::vector<Case> cases = {
        {"Read",
         {{"file_path", text(elsewhere + "/notes.md")}},
         OperationRisk::unclassified,
         "reads outside the repository"},
        {"Grep",
         {{"pattern", text("TODO")}, {"path", text(elsewhere)}},
         OperationRisk::unclassified,
         "reads outside the repository"},
        {"Glob",
         {{"pattern", text("**/*.md")}, {"path", text(elsewhere)}},
         OperationRisk::unclassified,
         "reads outside the repository"},
        {"LS", {{"path", text(elsewhere)}}, OperationRisk::unclassified, "reads outside the repository"},
        {"NotebookRead",
         {{"notebook_path", text(elsewhere + "/a.ipynb")}},
         OperationRisk::unclassified,
         "reads outside the repository"},
        {"Write",
         {{"file_path", text(elsewhere + "/notes.md")}, {"content", text("x")}},
         OperationRisk::destructive,
         "writes outside the repository"},
        {"Edit",
         {{"file_path", text(elsewhere + "/notes.md")}, {"old_string", text("a")}, {"new_string", text("b")}},
         OperationRisk::destructive,
         "writes outside the repository"},
    };
    // Fills in the risk, the reason and the hidden values that all secret reads share, leaving the
    // tool and its input to vary.
    const auto secretRead = [](const char* tool, hooks::JSONObject input) {
        return Case{tool, std::move(input), OperationRisk::destructive, "reads a secrets or credentials file",
                    true};
    };
    // Location does not soften the result: the first row reads a .env file inside the project and
    // is as destructive as those outside it. Paths starting with \"~\" are recognised too, and the
    // last row searches the whole .ssh folder without naming a file in it.
    const std::vector<Case> secretReads = {
        secretRead("Read", {{"file_path", text(testing::fixtureDirectory + "/.env")}}),
        secretRead("Read", {{"file_path", text(elsewhere + "/.env")}}),
        secretRead("Read", {{"file_path", text("~/.ssh/id_ed25519")}}),
        secretRead("Read", {{"file_path", text("~/.aws/credentials")}}),
        secretRead("Grep", {{"pattern", text("TOKEN")}, {"path", text(elsewhere + "/.env")}}),
        secretRead("Grep", {{"pattern", text("BEGIN")}, {"path", text("~/.ssh/id_ed25519")}}),
        secretRead("Grep", {{"pattern", text("aws_secret")}, {"path", text("~/.aws/credentials")}}),
        secretRead("Grep", {{"pattern", text("key")}, {"path", text("~/.ssh")}}),
    };
    const AdapterCapabilities capabilities = ClaudeCodeAdapter::claudeCapabilities(true);
    // The fixture directory plays the project here; the elsewhere paths lie outside it, which is
    // what the reasons depend on.
    const std::optional<sys::Url> project = sys::parseUrl("file://" + testing::fixtureDirectory);
    std::vector<Case> all = cases;
    all.insert(all.end(), secretReads.begin(), secretReads.end());
    for (const Case& c : all) {
        // The loop variable is a reference into the vector, so its address minus the start of the
        // data is the row number. A copy would make that subtraction meaningless.
        SCOPED_TRACE(std::string(c.tool) + " in row " + std::to_string(&c - all.data()));
        // Each row begins with the same permission request and replaces only the tool and its
        // input, so the session and working directory are equal throughout.
        hooks::HookPayload payload = fixture("real/permission-request-bash");
        payload.toolName = c.tool;
        payload.toolInput = c.input;
        // A new harness for each row keeps anything the normaliser remembers about one request
        // from reaching the next.
        testing::NormaliserHarness harness;
        const std::vector<AgentEvent> events = harness.observe(payload);
        // One payload can yield several events, so the blocked one is searched for by kind and not
        // taken by position.
        const auto blocked = std::find_if(events.begin(), events.end(), [](const AgentEvent& event) {
            return std::holds_alternative<AgentEventKind::Blocked>(event.kind.value);
        });
        // This has to end the test when no such event exists, since the next line dereferences the
        // iterator.
        ASSERT_NE(blocked, events.end());
        const ApprovalRequest& request = std::get<AgentEventKind::Blocked>(blocked->kind.value).request;
        // The project is passed for both of the last two arguments, so the session works at the
        // root of its repository.
        const RiskClassifier::Assessment assessment =
            RiskClassifier().assess(request, capabilities, project, project);
        EXPECT_EQ(assessment.risk, c.risk);
        // The reason is read through this optional, so a missing finding must stop the test first.
        ASSERT_TRUE(assessment.finding);
        EXPECT_EQ(assessment.finding->reason, c.reason);
        EXPECT_EQ(assessment.finding->hidesValues, c.hidesValues);
    }
}

}  // namespace
}  // namespace glim::claude
