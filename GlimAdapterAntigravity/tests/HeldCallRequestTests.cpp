/*
 * Checks how a held PermissionRequest hook is turned into an ApprovalRequest, and which workspace
 * entries count as paths. A helper builds hook requests with fixed identifiers; a table of cases
 * then sends each one through HeldCallRequest::make and compares the resulting fields. The cases
 * pin down when a shell command or file path may be offered, when one-tap approval is withheld,
 * and how a long input is cut.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlimAdapterAntigravity/Hooks/HeldCallRequest.hpp"

namespace glim::agy {
namespace {

// A null `input` leaves toolInput unset, which is a different case from an empty JSON object. The
// session "abc" and correlation "7" set here are what the expected identifier "abc:7" is made of.
hooks::HookRequest held(std::optional<std::string> tool, const char* input,
                        std::optional<std::string> cwd = "/srv/app") {
    hooks::HookRequest request;
    request.correlationID = "7";
    request.receivedAt = Date{1000};
    request.payload.hookEventName = "PermissionRequest";
    request.payload.sessionID = "abc";
    request.payload.cwd = std::move(cwd);
    request.payload.toolName = std::move(tool);
    if (input) request.payload.toolInput = hooks::decodeJSONObject(nlohmann::json::parse(input));
    return request;
}

TEST(HeldCallRequest, ShowsWhatTheCallDoesAndWithholdsOneTapWhereItCannotBeRead) {
    // The wrapper around the value is 8 characters long, so 1,492 x's make an input of exactly
    // 1,500 characters and 992 make one of exactly 1,000, the longest that is shown whole.
    const std::string longValue(1500 - std::string(R"({"q":""})").size(), 'x');
    const std::string exactValue(1000 - std::string(R"({"q":""})").size(), 'x');
    const std::string longInput = R"({"q":")" + longValue + R"("})";
    const std::string exactInput = R"({"q":")" + exactValue + R"("})";
    struct Case {
        const char* name;
        hooks::HookRequest request;
        std::string operation;
        // Expected just where the command runs in the session's own absolute directory. With a Cwd
        // of its own, or a session directory of "rel", the operation still shows the command but
        // this stays unset.
        std::optional<std::string> shellCommand;
        std::vector<std::string> filePaths;
        std::optional<std::string> withheld;
        // Set in the cut case alone: the operation stops after 1,000 characters of input, while
        // this keeps the full 1,500.
        std::optional<std::string> classified;
    };
    const std::vector<Case> cases = {
        {"a command in the session's directory",
         held("run_command", R"({"CommandLine":"make test"})"),
         "make test",
         "make test",
         {},
         std::nullopt,
         std::nullopt},
        {"a command naming its own directory",
         held("run_command", R"({"CommandLine":"make","Cwd":"/elsewhere"})"),
         "make",
         std::nullopt,
         {},
         std::nullopt,
         std::nullopt},
        {"a command without an absolute session directory",
         held("run_command", R"({"CommandLine":"make"})", "rel"),
         "make",
         std::nullopt,
         {},
         std::nullopt,
         std::nullopt},
        {"a verified edit",
         held("write_file", R"({"Path":"/srv/app/a.txt","Content":"x"})"),
         "write_file /srv/app/a.txt",
         std::nullopt,
         {"/srv/app/a.txt"},
         std::nullopt,
         std::nullopt},
        {"an edit with a relative path and a tab",
         held("write_file", R"({"Path":"a\tb.txt"})"),
         "write_file a\\tb.txt",
         std::nullopt,
         {},
         "cannot read the edit's target",
         std::nullopt},
        {"an edit without a path",
         held("edit_file", R"({})"),
         "edit_file",
         std::nullopt,
         {},
         "cannot read the edit's target",
         std::nullopt},
        {"a long input is cut",
         held("call_mcp_tool", longInput.c_str()),
         "call_mcp_tool " + longInput.substr(0, 1000) + " \xE2\x80\xA6 [500 characters not shown]",
         std::nullopt,
         {},
         "too long to show whole",
         "call_mcp_tool " + longInput},
        {"an input of exactly 1,000 characters is whole",
         held("call_mcp_tool", exactInput.c_str()),
         "call_mcp_tool " + exactInput,
         std::nullopt,
         {},
         std::nullopt,
         std::nullopt},
        {"sorted keys, plain slashes",
         held("call_mcp_tool", R"({"b":"/x","a":1})"),
         R"(call_mcp_tool {"a":1,"b":"/x"})",
         std::nullopt,
         {},
         std::nullopt,
         std::nullopt},
        {"no tool name",
         held(std::nullopt, nullptr),
         "unknown",
         std::nullopt,
         {},
         std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ApprovalRequest request = HeldCallRequest::make(c.request, std::nullopt);
        EXPECT_EQ(request.id.rawValue, "abc:7");
        EXPECT_EQ(request.operation, c.operation);
        EXPECT_EQ(request.shellCommand, c.shellCommand);
        EXPECT_EQ(request.filePaths, c.filePaths);
        // Verification is true or unset here, not false: a path that could not be verified is left
        // out of filePaths altogether.
        EXPECT_EQ(request.filePathsVerified, c.filePaths.empty() ? std::nullopt : std::optional(true));
        EXPECT_EQ(request.oneTapWithheld, c.withheld);
        EXPECT_EQ(request.classifiedOperation, c.classified);
        EXPECT_TRUE(request.answerable);
        // Has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(request.whereToGo.has_value());
        EXPECT_EQ(request.whereToGo->surface, "Antigravity conversation abc");
    }
    // With no working directory in the payload, the place to go falls back to the root folder.
    EXPECT_EQ(HeldCallRequest::make(held("x", nullptr, std::nullopt), std::nullopt)
                  .whereToGo->workingDirectory.text(),
              "file:///");
}

TEST(HeldCallRequest, WorkspacePathsAreAbsolutePathsOrFileLocations) {
    const auto native = hooks::decodeJSONObject(nlohmann::json::parse(
        R"({"workspacePaths":["/a/b","file:///c/d%20e","relative","https://example.invalid/x",7,"file://host/share"]})"));
    // Two of the six entries survive, in their order: the absolute path as it stands, and the file
    // URL with %20 decoded to a space. The relative name, the web address, the number and the file
    // URL that names a host are skipped without spoiling the rest.
    EXPECT_EQ(HeldCallRequest::workspacePaths(native), (std::vector<std::string>{"/a/b", "/c/d e"}));
    EXPECT_TRUE(HeldCallRequest::workspacePaths(std::nullopt).empty());
}

}  // namespace
}  // namespace glim::agy
