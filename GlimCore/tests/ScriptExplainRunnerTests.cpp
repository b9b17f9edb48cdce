/*
 * Runs real shell scripts and system tools through ScriptExplainRunner and checks what comes back:
 * the collected output, or the error that names the failure. The helpers turn a run into a plain
 * string, so many tests are tables that pair a script with its expected sentence. Tests about
 * killing have the child write process ids into a temporary directory, then poll until those
 * processes are dead. Cancellation is started from the output observer, so that it arrives while
 * the child is known to be running. The code needs /bin/sh and a Linux /proc.
 */
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimTesting/ExecutedProcess.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace glim {
namespace {

using namespace std::chrono_literals;

// PATH is all the scripts get, enough for the shell to find sleep, cat and touch.
const std::map<std::string, std::string> shellEnvironment = {{"PATH", "/usr/bin:/bin"}};

// Takes the runner by reference so that a test can cancel it from another thread during the run.
// The default stop token has no stop source behind it and so can never request a stop.
std::string runShell(ScriptExplainRunner& runner, const std::string& script, const std::string& input = "",
                     const ScriptExplainRunner::OutputObserver& observer = {}, std::stop_token stop = {}) {
    return runner.run("/bin/sh", {"-c", script}, shellEnvironment, input, observer, std::move(stop));
}

// The sentence a run fails with, or "returned: <output>".
std::string outcomeOf(ScriptExplainRunner runner, const std::string& script, const std::string& input = "") {
    try {
        return "returned: " + runShell(runner, script, input);
    } catch (const CancellationError&) {
        // Kept apart from the error sentences, so a cancelled run cannot pass for a failed one.
        // Other exception types escape and fail the test.
        return "cancelled";
    } catch (const ScriptExplainError& error) {
        return error.description();
    }
}

using testing::processIsDead;

// Polls, because a killed process may take a moment to disappear. The condition is tried before
// the clock is read, so it runs at least once. Giving up after 20 seconds stays well below the 60
// second sleeps in the scripts, so a process that merely finished its sleep does not count as
// killed.
template <typename Condition>
bool eventually(Condition condition) {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Gives nullopt for a missing file as well as an empty one, since extraction fails on a stream
// that did not open.
std::optional<pid_t> pidIn(const std::string& file) {
    std::ifstream stream(file);
    pid_t pid = 0;
    if (stream >> pid) return pid;
    return std::nullopt;
}

// The iterator's own descriptor is open during the count and is included. Two results can still be
// compared, because each call adds the same one.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Letters only, so the bytes are also valid UTF-8. The term i / 251 shifts the sequence by one
// letter every 251 bytes, which makes a lost or swapped block likely to show: index 250 gives 'i'
// and index 251 gives 'q', where the plain step of 7 would give 'p'.
std::string patternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

TEST(ScriptExplainRunner, OutcomesFirstThatApplies) {
    const std::string mebibyte = patternBytes(1 << 20);
    // When several failures could apply, the expected sentence fixes which one wins: input closed
    // unread beats exit status 1. Those rows send a mebibyte, since a short input could fit in a
    // kernel buffer and never meet the closed end, and their sleep keeps the child alive while the
    // write fails.
    const struct {
        const char* name;
        double timeLimit;
        // The limit is inclusive: with 4 allowed, 1234 is returned and 12345 is too large.
        std::size_t maximumOutput;
        // The doubled backslash leaves \377 for the shell's printf, which writes the byte 0xFF;
        // that byte never occurs in UTF-8. Scripts that start with exec sleep replace the shell,
        // so the sleeping process is the child itself.
        std::string script;
        std::string input;
        std::string expected;
    } cases[] = {
        {"the answer", 5, 100, "cat", "{\"findings\":[]}", "returned: {\"findings\":[]}"},
        {"standard error discarded", 5, 100, "echo noise >&2; printf out", "", "returned: out"},
        {"exactly the limit", 5, 4, "printf 1234", "", "returned: 1234"},
        {"one byte more", 5, 4, "printf 12345", "", "The explanation was too large."},
        {"too large and then silent kills at once", 30, 4, "printf 12345; exec sleep 60", "",
         "The explanation was too large."},
        {"a full answer then status 1", 5, 100, "printf '{}'; exit 1", "", "The explanation process failed."},
        {"killed by a signal", 5, 100, "kill -TERM $$", "", "The explanation process failed."},
        {"not UTF-8", 5, 100, "printf '\\377'", "", "The explanation was not text."},
        {"input closed unread", 5, 100, "exec 0<&-; sleep 0.2", mebibyte,
         "The explanation process closed its input."},
        {"input closed, then status 1", 5, 100, "exec 0<&-; sleep 0.2; exit 1", mebibyte,
         "The explanation process closed its input."},
        {"time limit named as it is", 0.2, 100, "exec sleep 60", "",
         "The explanation timed out after 0.2 seconds."},
        {"time limit before too large", 0.2, 4, "exec sleep 60", "",
         "The explanation timed out after 0.2 seconds."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(outcomeOf(ScriptExplainRunner(test.timeLimit, test.maximumOutput), test.script, test.input),
                  test.expected);
    }
}

// For a tool that prints its version on standard error: both streams come back, each held to the
// output limit and to UTF-8, and the outcomes keep their order.
TEST(ScriptExplainRunner, KeepingErrorsCollectsBothStreams) {
    const struct {
        const char* name;
        std::string script;
        std::string expected;
    } cases[] = {
        {"both streams", "printf out; printf err >&2", "out|err"},
        {"only standard error", "printf '0.73.1\\n' >&2", "|0.73.1\n"},
        {"standard error at the limit", "printf 12345678 >&2", "|12345678"},
        {"standard error past the limit", "printf 123456789 >&2", "The explanation was too large."},
        {"standard error not UTF-8", "printf '\\377' >&2", "The explanation was not text."},
        {"a failure still fails", "printf err >&2; exit 1", "The explanation process failed."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::string outcome;
        try {
            // The limit of 8 bytes holds for standard error too: 12345678 passes and 123456789
            // does not. The bar in the joined text shows which stream the bytes came from, so
            // output on standard error alone starts with it.
            const ScriptExplainRunner::Outputs outputs = ScriptExplainRunner(5, 8).runKeepingErrors(
                "/bin/sh", {"-c", test.script}, shellEnvironment, "");
            outcome = outputs.standardOutput + "|" + outputs.standardError;
        } catch (const ScriptExplainError& error) {
            outcome = error.description();
        }
        EXPECT_EQ(outcome, test.expected);
    }
}

TEST(ScriptExplainRunner, ClampsItsLimitsAndNamesTheClampedOne) {
    // Times are held between 0.01 and 30 seconds, and the output limit is at least one byte.
    // Values inside the range pass unchanged.
    EXPECT_EQ(ScriptExplainRunner(0, 0).timeLimit(), 0.01);
    EXPECT_EQ(ScriptExplainRunner(-3, 5).timeLimit(), 0.01);
    EXPECT_EQ(ScriptExplainRunner(120, 5).timeLimit(), 30);
    EXPECT_EQ(ScriptExplainRunner(10, 0).maximumOutputBytes(), 1u);
    EXPECT_EQ(ScriptExplainRunner(10, 128'000).maximumOutputBytes(), 128'000u);

    // Whole numbers are written without a decimal point, and only exactly 1 takes the singular
    // "second".
    const struct {
        double seconds;
        const char* sentence;
    } sentences[] = {
        {30, "The explanation timed out after 30 seconds."},
        {10, "The explanation timed out after 10 seconds."},
        {5, "The explanation timed out after 5 seconds."},
        {1, "The explanation timed out after 1 second."},
        {2.5, "The explanation timed out after 2.5 seconds."},
        {0.01, "The explanation timed out after 0.01 seconds."},
    };
    for (const auto& test : sentences) {
        EXPECT_EQ(ScriptExplainError::timedOut(test.seconds).description(), test.sentence);
    }
    // The sentence names the limit in force, 0.01, and not the 0 that was asked for.
    EXPECT_EQ(outcomeOf(ScriptExplainRunner(0, 100), "exec sleep 60"),
              "The explanation timed out after 0.01 seconds.");
}

TEST(ScriptExplainRunner, AnythingThatCannotStartSaysSo) {
    testing::TemporaryDirectory directory("glim-runner");
    const std::string notExecutable = directory.write("plain", "echo hi\n");
    // A missing file, a plain text file, a directory and a bare name without a path must all end
    // in the same error.
    for (const std::string& executable :
         {std::string("/nowhere/claude"), notExecutable, directory.path(), std::string("claude")}) {
        SCOPED_TRACE(executable);
        ScriptExplainRunner runner(5, 100);
        try {
            runner.run(executable, {}, {}, "");
            // FAIL returns from the whole test, so the executables after this one are not tried.
            FAIL() << "started";
        } catch (const ScriptExplainError& error) {
            EXPECT_EQ(error, ScriptExplainError::couldNotStart());
            EXPECT_EQ(error.description(), "Could not start the explanation process.");
        }
    }
}

TEST(ScriptExplainRunner, ChildGetsExactlyTheEnvironmentAndItsPathAsArgumentZero) {
    ScriptExplainRunner environmentRun(5, 10'000);
    // The exact comparison also fails if anything is inherited from the test process. The
    // variables arrive in key order although B is listed first, and an empty value is still passed
    // on.
    EXPECT_EQ(environmentRun.run("/usr/bin/env", {},
                                 {{"B", "two words"}, {"A", ""}, {"GLIMAGENTS_INTERNAL_RUN", "1"}}, ""),
              "A=\nB=two words\nGLIMAGENTS_INTERNAL_RUN=1\n");
    ScriptExplainRunner argumentRun(5, 10'000);
    using namespace std::string_literals;
    // The kernel ends each argument in cmdline with a zero byte. The s suffix keeps those bytes in
    // the expected string, where a plain literal would be cut at the first one.
    EXPECT_EQ(argumentRun.run("/bin/cat", {"/proc/self/cmdline"}, {}, ""), "/bin/cat\0/proc/self/cmdline\0"s);
    ScriptExplainRunner unsearched(5, 10'000);
    // After -c and its script, sh takes the next argument as $0 and the one after it as $1. The
    // text $HOME must arrive unexpanded, because no shell handles the arguments on the way.
    EXPECT_EQ(unsearched.run("/bin/sh", {"-c", "cd / && printf '%s' \"$PWD|$0|$1\"", "glim-probe", "$HOME"},
                             {}, ""),
              "/|glim-probe|$HOME");
}

// cat writes back while it is still being fed, and both directions exceed a pipe's usual buffer. A
// runner that sent all its input before reading would block for good, with cat blocked on its own
// output.
TEST(ScriptExplainRunner, MebibyteInAndOutWithoutDeadlock) {
    const std::string input = patternBytes(1 << 20);
    ScriptExplainRunner runner(30, 1 << 20);
    const std::string output = runner.run("/bin/cat", {}, {}, input);
    EXPECT_EQ(output.size(), input.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two mebibytes.
    EXPECT_TRUE(output == input);
}

// A child that reports its own and its background grandchild's pid, announces itself, and waits.
struct LingeringChild {
    // Must stay declared before script, whose initializer uses the directory's path.
    testing::TemporaryDirectory directory{"glim-runner"};
    // Both pid files are written before "started" is printed, so whoever sees that line can rely
    // on them. The grandchild's streams point to /dev/null, so it does not hold the child's output
    // open, and wait keeps the shell alive beside it.
    std::string script = fmt::format(
        "echo $$ > {0}/child; sleep 60 </dev/null >/dev/null 2>&1 & echo $! > {0}/grandchild; echo started; "
        "wait",
        directory.path());

    void expectBothDead() const {
        const std::optional<pid_t> child = pidIn(directory.path("child"));
        const std::optional<pid_t> grandchild = pidIn(directory.path("grandchild"));
        // Both pids are dereferenced below, so a missing one has to end the check here. The
        // assertion returns from this method only, not from the calling test.
        ASSERT_TRUE(child && grandchild);
        EXPECT_TRUE(eventually([&] { return processIsDead(*child); }));
        EXPECT_TRUE(eventually([&] { return processIsDead(*grandchild); }));
    }
};

TEST(ScriptExplainRunner, CancelFromAnotherThreadKillsChildAndGrandchild) {
    LingeringChild lingering;
    ScriptExplainRunner runner(30, 1000);
    std::promise<void> started;
    std::future<void> announced = started.get_future();
    // Blocks until the first output arrives, then cancels while the main thread is still inside
    // run. Declared after the runner and the future, so it is joined before they are destroyed.
    std::jthread canceller([&] {
        announced.wait();
        runner.cancel();
    });
    bool once = false;
    const auto observer = [&](std::string_view chunk) {
        EXPECT_EQ(chunk, "started\n");
        // A promise can be fulfilled only once; a second set_value would throw out of the
        // observer.
        if (!std::exchange(once, true)) started.set_value();
    };
    const auto began = std::chrono::steady_clock::now();
    EXPECT_THROW(runShell(runner, lingering.script, "", observer), CancellationError);
    // Below both the 30 second time limit and the 60 second sleep, so only the cancellation can
    // have ended the run this early.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
    lingering.expectBothDead();
}

TEST(ScriptExplainRunner, TheCallersStopTokenCancelsToo) {
    LingeringChild lingering;
    ScriptExplainRunner runner(30, 1000);
    std::stop_source caller;
    // Stops from inside the observer, so the child is certainly running. Repeated requests on a
    // stop source have no further effect.
    const auto observer = [&](std::string_view) { caller.request_stop(); };
    EXPECT_THROW(runShell(runner, lingering.script, "", observer, caller.get_token()), CancellationError);
    lingering.expectBothDead();
}

TEST(ScriptExplainRunner, ACancelledRunnerStartsNoChild) {
    testing::TemporaryDirectory directory("glim-runner");
    const std::string marker = directory.path("ran");
    ScriptExplainRunner cancelled(5, 100);
    // Cancelling before the run must stick. The marker file would give away a child that was
    // started and killed afterwards.
    cancelled.cancel();
    EXPECT_THROW(runShell(cancelled, "touch " + marker), CancellationError);

    std::stop_source stopped;
    stopped.request_stop();
    ScriptExplainRunner fresh(5, 100);
    EXPECT_THROW(runShell(fresh, "touch " + marker, "", {}, stopped.get_token()), CancellationError);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// The shell exits with status 0 while its sleep goes on. The run must return the answer and still
// end what was left behind.
TEST(ScriptExplainRunner, ABackgroundProcessOfASuccessfulChildIsEnded) {
    testing::TemporaryDirectory directory("glim-runner");
    ScriptExplainRunner runner(5, 100);
    const std::string output = runShell(
        runner, fmt::format("sleep 60 </dev/null >/dev/null 2>&1 & echo $! > {}/background; printf ok",
                            directory.path()));
    EXPECT_EQ(output, "ok");
    const std::optional<pid_t> background = pidIn(directory.path("background"));
    ASSERT_TRUE(background);
    EXPECT_TRUE(eventually([&] { return processIsDead(*background); }));
}

TEST(ScriptExplainRunner, LeavesNoDescriptorOpen) {
    const std::size_t before = openDescriptors();
    // One script for each way out: success, failing status, too much output (9 bytes against 4)
    // and timeout. The results are ignored, as only the descriptor count matters.
    for (const char* script : {"printf ok", "exit 1", "printf 123456789", "exec sleep 60"}) {
        outcomeOf(ScriptExplainRunner(0.1, 4), script, "input");
    }
    // Run apart with a longer limit, because the closed input has to be noticed before a 0.1
    // second timeout could cut in.
    outcomeOf(ScriptExplainRunner(5, 4), "exec 0<&-; sleep 0.1", patternBytes(1 << 20));
    EXPECT_EQ(openDescriptors(), before);
}

// The child reads the prompt and answers with whatever the row prints; the prompt it saw is kept.
TEST(ScriptExplainRunner, ExplainSendsThePromptAndReadsOnlyAnExplanation) {
    testing::TemporaryDirectory directory{"glim-explain"};
    const std::string seen = directory.path("prompt");
    const ScriptSource source("rm -rf build\necho done", "Shell command", false);
    // The answer is placed between single quotes in the shell script, so it must not contain an
    // apostrophe.
    const std::string valid =
        R"({"summary":"Cleans up.","findings":[{"kind":"deletes","lines":[1],"text":"Removes build."}],"couldntTell":[]})";
    struct Case {
        std::string answer;
        int status;
        std::string outcome;
    };
    // Malformed JSON and lines that cannot be read as numbers both surface as a ScriptExplainError
    // here, although ScriptExplanation::parse itself reports them as a DecodingError. A valid
    // answer does not rescue a run that exits with status 3.
    for (const Case& row : std::vector<Case>{
             {valid, 0, "Cleans up."},
             {"not json", 0, "The provider returned an explanation in an unreadable format."},
             {R"({"summary":"x","findings":[{"kind":"deletes","lines":"one","text":"y"}],"couldntTell":[]})",
              0, "The provider returned an explanation in an unreadable format."},
             {valid, 3, "The explanation process failed."},
         }) {
        SCOPED_TRACE(row.answer);
        ScriptExplainRunner runner(5, 1000);
        const std::string script =
            fmt::format("cat > '{}'; printf '%s' '{}'; exit {}", seen, row.answer, row.status);
        std::string outcome;
        try {
            outcome = runner.explain("/bin/sh", {"-c", script}, shellEnvironment, source).summary;
        } catch (const ScriptExplainError& error) {
            outcome = error.description();
        }
        EXPECT_EQ(outcome, row.outcome);
        std::ifstream prompt(seen, std::ios::binary);
        // Checked for failing rows too. The script's redirection truncates the file each time, so
        // an earlier row's prompt cannot be mistaken for this one.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(prompt), {}), source.explainPrompt());
    }
}

}  // namespace
}  // namespace glim
