/*
 * Runs `write` against small shell scripts that stand in for a watcher, to test the steps around
 * the process. The prompt is built first and goes to standard input, the run's output is parsed,
 * and each stage fails in its own way: the request before the start, the runner during the run,
 * and the parser afterwards. The fixture stores what the script was given in a file, so a test can
 * check the input or see that nothing ran.
 */
#include "GlimCore/Watch/WatchLetterRequest.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim {
namespace {

using Kind = WatchLetterRequest::Observation::Kind;

const HarnessIdentity watcher{{"codex"}, "Codex", {"codex"}, "#112233"};

// Record 2 is the only activity, so it is the one that a reply can cite, and removing it leaves a
// request that can't be sent.
WatchLetterRequest request() {
    return WatchLetterRequest{.session = {{"claude-code"}, "s-1"},
                              .completedAt = Date{800000000},
                              .ownerPrompt = "Fix the build",
                              .observations = {{.kind = Kind::prompt, .text = "also docs"},
                                               {.kind = Kind::command,
                                                .text = "make",
                                                .location = WatchLetter::Location{"Makefile", {2}}}},
                              .workingDirectory = "file:///work"};
}

class WatchLetterWriteTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory directory{"glim-letter-write"};
    // Must be declared after `directory`, because members are initialised in order and this path
    // is made from it.
    std::string received = directory.path("received");

    // A fake watcher: keeps what it was given on standard input, then runs `script`.
    WatchLetter write(const WatchLetterRequest& sent, const std::string& script,
                      std::map<std::string, std::string> environment = {}, double timeLimit = 10,
                      std::stop_token stop = {}) {
        // Replaces a `PATH` from the caller, so that `cat`, `head`, `tr` and `sleep` are found in
        // the system folders.
        environment["PATH"] = "/usr/bin:/bin";
        // `received` is `$1` in the script. `cat` reads until the end of input, so the script
        // proper starts only once the whole prompt has been written and the input closed.
        return sent.write(watcher, "/bin/sh", {"-c", "cat > \"$1\"; " + script, "fake-watcher", received},
                          std::move(environment), "handoff", "gpt-x", timeLimit, std::move(stop));
    }
};

TEST_F(WatchLetterWriteTest, RunsTheWatcherMarkedInternalWithThePromptAndReadsItsReply) {
    // The script prints the variable into the title. The test passes in `0` and expects `marker
    // 1`, which proves that `write` sets the mark itself, over a value from the caller.
    const WatchLetter letter =
        write(request(),
              R"(printf '{"findings":[{"title":"marker %s","why":"check \\/ this","evidenceID":2}]}\n' )"
              R"("$GLIMAGENTS_INTERNAL_RUN")",
              {{"GLIMAGENTS_INTERNAL_RUN", "0"}, {"OTHER", "kept"}});
    // The input must equal the built prompt byte for byte, with nothing added or missing at the
    // end.
    EXPECT_EQ(testing::contents(received), request().prompt("handoff"));
    EXPECT_EQ(letter, (WatchLetter{.watcher = watcher,
                                   .session = request().session,
                                   .completedAt = request().completedAt,
                                   .findings = {{.title = "marker 1",
                                                 .why = "check / this",
                                                 .location = WatchLetter::Location{"Makefile", {2}}}},
                                   .model = "gpt-x",
                                   .workingDirectory = "file:///work"}));
}

TEST_F(WatchLetterWriteTest, RunnerFailuresPassUnchangedAndABadReplyIsInvalid) {
    // Each script triggers just one failure. The zero bytes are turned into `x` so that the output
    // is valid text and fails by size only, while byte 377 (octal) can't occur in UTF-8. `exec`
    // makes `sleep` the process that the time limit ends, with no shell waiting on it.
    const struct {
        const char* name;
        std::string script;
        double timeLimit;
        ScriptExplainError expected;
    } cases[] = {
        {"a failed run", "exit 3", 10, ScriptExplainError::failed()},
        {"a run past its time limit", "exec sleep 30", 0.2, ScriptExplainError::timedOut(0.2)},
        {"too much output", "head -c 200000 /dev/zero | tr '\\0' x", 10, ScriptExplainError::tooLarge()},
        {"output that is not text", "printf '\\377'", 10, ScriptExplainError::notText()},
    };
    for (const auto& row : cases) {
        try {
            write(request(), row.script, {}, row.timeLimit);
            ADD_FAILURE() << row.name << " gave a letter";
        } catch (const ScriptExplainError& error) {
            EXPECT_EQ(error, row.expected) << row.name;
        }
    }

    std::stop_source cancelled;
    // The stop is requested before the run begins, so a request that is already cancelled must
    // throw too, and with its own type, not as a failed run.
    cancelled.request_stop();
    EXPECT_THROW(write(request(), "printf '{\"findings\":[]}'", {}, 10, cancelled.get_token()),
                 CancellationError);

    try {
        // The run itself succeeds here; the failure comes from parsing, so it has the request's
        // type and not the runner's.
        write(request(), "printf 'Here is the letter: {\"findings\":[]}'");
        ADD_FAILURE() << "prose around the reply was read";
    } catch (const WatchLetterRequestFailure& failure) {
        EXPECT_EQ(failure.failureCase(), WatchLetterRequestFailure::Case::invalidResponse);
    }
}

TEST_F(WatchLetterWriteTest, AFailingPromptStartsNoProcess) {
    WatchLetterRequest empty = request();
    // Leaves just the prompt, which isn't activity.
    empty.observations.pop_back();
    try {
        write(empty, "printf '{\"findings\":[]}'");
        ADD_FAILURE() << "a request without activity was sent";
    } catch (const WatchLetterRequestFailure& failure) {
        EXPECT_EQ(failure.failureCase(), WatchLetterRequestFailure::Case::missingEvidence);
    }
    // The shell would create this file for the redirection before `cat` read anything, so its
    // absence shows that no shell was started.
    EXPECT_FALSE(std::filesystem::exists(received));
}

}  // namespace
}  // namespace glim
