/*
 * Tests that the isolation probe for Watch runs rejects a pi program whose behaviour differs from
 * what a run without tools would show. A shell script takes the place of pi, and each row varies
 * the endpoint it lists, the text it prints or its exit status. The probe runs it against a local
 * server, and the row names the failure text expected.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "GlimAdapterPi/Runs/PiIsolationProbe.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Isolation/IsolationProbeServer.hpp"
#include "GlimTesting/FailureText.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::pi {
namespace {

// A stand-in pi for the Watch probe: its listing names the profile's model at the endpoint the
// row gives (the profile's base URL followed by `suffix`), and its letter runs print `letter` and
// end with `status`, never asking the server.
std::string standIn(const glim::testing::TemporaryDirectory& folder, const std::string& suffix,
                    const std::string& letter, int status) {
    // The script reads the base URL back from the models.json in its agent folder, so its listing
    // follows whatever profile the probe wrote. Outside the listing it drains its input first, so
    // the writer does not meet a closed pipe, and then prints the letter.
    const std::string path = folder.write(
        "pi",
        "#!/bin/sh\n"
        "base=$(sed -n 's/.*\"baseUrl\":\"\\([^\"]*\\)\".*/\\1/p' \"$PI_CODING_AGENT_DIR/models.json\")\n"
        "if [ \"$GLIM_WATCH_DESCRIBE\" = 1 ]; then\n"
        "  printf "
        "'{\"models\":[\"glim-local/test\"],\"selected\":{\"name\":\"glim-local/"
        "test\",\"endpoint\":\"%s\"}}' \"$base" +
            suffix + "\"\n  exit 0\nfi\ncat > /dev/null\nprintf '%s' '" + letter + "'\nexit " +
            std::to_string(status) + "\n");
    // The file must be executable for the probe to start it as a program.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

using glim::testing::failureOf;

TEST(PiIsolationProbe, TheWatchRunsMustAnswerExactlyAsAToolFreeRunDoes) {
    const std::string invalid = ScriptExplainError::invalidResponse().description();
    // The statusThreeWithoutARequest row keeps the endpoint, prints nothing and exits with 3. It
    // gets past the checks that stop the other rows and fails with its own message, because the
    // server saw no request.
    const struct {
        const char* name;
        std::string suffix;
        std::string letter;
        int status;
        std::string failure;
    } rows[] = {
        {"endpointWithTrailingSlash", "/", "", 3, invalid},
        {"otherEndpoint", "/other", "", 3, invalid},
        {"aLineBeforeStatusThree", "", "thinking", 3, invalid},
        {"statusThreeWithoutARequest", "", "", 3,
         "The local check received an unexpected request or an advertised tool."},
        {"anotherStatus", "", "", 4, invalid},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        glim::testing::TemporaryDirectory folder{"glim-pi-probe"};
        // The folder is made first because both the server and the probe are given its path.
        std::filesystem::create_directories(folder.path("check"));
        const std::string pi = standIn(folder, row.suffix, row.letter, row.status);
        IsolationProbeServer server(folder.path("check"), IsolationPurpose::watch);
        EXPECT_EQ(failureOf([&] {
                      PiIsolationProbe::run(server, folder.path("check"), "/usr/bin:/bin", pi,
                                            CLIRelease::release(1, 8, 1), IsolationPurpose::watch, {});
                  }),
                  row.failure);
        // Confirms that the failure came from the script's own answers, since no row sends the
        // server anything.
        EXPECT_TRUE(server.requests().empty());
    }
}

}  // namespace
}  // namespace glim::pi
