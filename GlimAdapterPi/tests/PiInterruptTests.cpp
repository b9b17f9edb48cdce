/*
 * Tests interrupting a running pi session through files in a shared folder. PiInterrupt::target
 * reads the session reports and yields a token for the turn it saw; interrupt then takes that
 * token, writes a command file and polls for a receipt bearing the command's id. The tests play
 * the extension's part by writing reports and receipts themselves. Time comes from a manual clock,
 * so polling moves on when a test advances it.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "GlimAdapterPi/Recovery/PiInterrupt.hpp"
#include "GlimAdapterPi/tests/PiRecoveryFixture.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimTesting/FileInspection.hpp"

namespace glim::pi {
namespace {

using testing::RecoveryFolder;

// The id "s" is the one the reports below carry, so a row that fails does so for the reason it
// sets up and not for a different session.
const SessionID session{HarnessID{"pi"}, "s"};

// Turns the outcome into text that the tables can compare. An exception other than AdapterError is
// not caught, so it fails the test instead of passing for a refusal.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AdapterError& error) {
        return error.description();
    }
    return "succeeded";
}

// The rows start from the report that succeeds in the first row and change one thing about it, so
// the refusal can be traced to that change.
TEST(PiInterrupt, TargetNeedsExactlyOneLiveInterruptibleReport) {
    const std::string unavailable(PiInterrupt::unavailableText);
    const struct {
        std::string name;
        std::function<void(RecoveryFolder&)> prepare;
        std::string outcome;
    } cases[] = {
        {"running",
         [](RecoveryFolder& f) { f.write("session-1.json", RecoveryFolder::report("s", "running")); },
         "succeeded"},
        {"idle",
         [](RecoveryFolder& f) {
             auto report = RecoveryFolder::report("s", "running");
             report["canInterrupt"] = false;
             f.write("session-1.json", report);
         },
         unavailable},
        {"two processes",
         [](RecoveryFolder& f) {
             // Two files speak for the same session. There is no telling which one the interrupt
             // should reach, so target refuses instead of choosing.
             f.write("session-1.json", RecoveryFolder::report("s", "running"));
             f.write("session-2.json",
                     RecoveryFolder::report("s", "running", RecoveryFolder::livePid(), "other"));
         },
         unavailable},
        {"too large",
         [](RecoveryFolder& f) {
             // The padding alone is 17000 bytes and the other fields are those of the accepted
             // report, so the size is what gets it refused.
             auto report = RecoveryFolder::report("s", "running");
             report["detail"] = std::string(17000, 'x');
             f.write("session-1.json", report);
         },
         unavailable},
        {"version 2",
         [](RecoveryFolder& f) {
             auto report = RecoveryFolder::report("s", "running");
             report["interruptVersion"] = 2;
             f.write("session-1.json", report);
         },
         unavailable},
        {"process gone",
         [](RecoveryFolder& f) {
             f.write("session-1.json", RecoveryFolder::report("s", "running", RecoveryFolder::deadPid()));
         },
         unavailable},
        {"older extension",
         [](RecoveryFolder& f) {
             // A report without the two interrupt fields must count as one that cannot be
             // interrupted, not as one with usable defaults.
             auto report = RecoveryFolder::report("s", "running");
             report.erase("interruptVersion");
             report.erase("canInterrupt");
             f.write("session-1.json", report);
         },
         unavailable},
    };
    for (const auto& row : cases) {
        RecoveryFolder folder;
        row.prepare(folder);
        const PiInterrupt interrupt(folder.directory, PiInterrupt::defaultTimeout, folder.clock);
        EXPECT_EQ(failureOf([&] { interrupt.target(session); }), row.outcome) << row.name;
    }
    RecoveryFolder folder;
    folder.write("session-1.json", RecoveryFolder::report("s", "running"));
    const PiInterrupt interrupt(folder.directory, PiInterrupt::defaultTimeout, folder.clock);
    // The id matches the report on disk but the harness does not, so a lookup by id alone would
    // wrongly succeed here.
    EXPECT_EQ(failureOf([&] { interrupt.target(SessionID{HarnessID{"claude-code"}, "s"}); }), unavailable);
}

TEST(PiInterrupt, ChangedTurnsAreRefused) {
    RecoveryFolder folder;
    folder.write("session-1.json", RecoveryFolder::report("s", "running"));
    const PiInterrupt interrupt(folder.directory, PiInterrupt::defaultTimeout, folder.clock);
    // The token has to be taken before the report is rewritten, since it stands for the turn that
    // was running then.
    const SessionInterruptTarget target = interrupt.target(session);
    auto republished = RecoveryFolder::report("s", "running");
    republished["marker"] = "next-turn";
    folder.write("session-1.json", republished);
    const std::string changed(PiInterrupt::changedText);
    // This call runs on the test's own thread and nobody advances the clock, so the refusal has to
    // come before any waiting for a receipt.
    EXPECT_EQ(failureOf([&] { interrupt.interrupt(target, {}); }), changed);
    EXPECT_EQ(failureOf([&] {
                  // The token is a real one, but it is presented under another harness.
                  interrupt.interrupt({SessionID{HarnessID{"claude-code"}, "s"}, target.token}, {});
              }),
              changed);
    // A token that is not complete JSON is answered with the same text as a changed turn, not with
    // a parse error.
    EXPECT_EQ(failureOf([&] { interrupt.interrupt({session, "{"}, {}); }), changed);
}

TEST(PiInterrupt, ReceiptsDecideAndBothFilesGo) {
    // A receipt that stays at "processing" decides nothing, so that row runs until the interrupt
    // gives up and reports the outcome as unconfirmed.
    const struct {
        std::string status;
        std::string outcome;
    } cases[] = {
        {"accepted", "succeeded"},
        {"rejected", std::string(PiInterrupt::refusedText)},
        {"processing", std::string(PiInterrupt::unconfirmedText)},
    };
    for (const auto& row : cases) {
        RecoveryFolder folder;
        folder.write("session-1.json", RecoveryFolder::report("s", "running"));
        const PiInterrupt interrupt(folder.directory, PiInterrupt::defaultTimeout, folder.clock);
        const SessionInterruptTarget target = interrupt.target(session);
        // interrupt blocks until it has a decision or runs out of time, so it needs its own thread
        // while this one writes the receipt and moves the clock.
        auto done = std::async(std::launch::async,
                               [&] { return failureOf([&] { interrupt.interrupt(target, {}); }); });
        // Once the interrupt sleeps on the clock it has begun polling, so its command file is
        // there for the search below.
        ASSERT_TRUE(folder.clock->waitForSleepers(1, std::chrono::seconds(10)));
        std::string command;
        for (const auto& entry : std::filesystem::directory_iterator(folder.directory))
            if (entry.path().filename().string().starts_with("interrupt-")) command = entry.path().string();
        ASSERT_FALSE(command.empty());
        const nlohmann::json written = nlohmann::json::parse(glim::testing::contents(command));
        const std::string id = written["messageID"].get<std::string>();
        // 36 characters is the length of a UUID in its usual text form with hyphens.
        EXPECT_EQ(id.size(), 36u);
        EXPECT_EQ(written["marker"], "marker-s");
        // The clock has not moved since the command was written, so the expiry is exactly two
        // seconds ahead, in milliseconds: a clock at 100 s would give 102000.
        EXPECT_EQ(written["expiresAt"].get<double>(), (folder.clock->now().unixSeconds() + 2) * 1000);
        // The receipt is tied to the command by its id, both in the file name and in the body.
        folder.write("receipt-" + id + ".json",
                     nlohmann::ordered_json{{"messageID", id}, {"status", row.status}});
        // Moves the clock one poll at a time, giving the other thread up to 50 ms to go back to
        // sleep first. The result of that wait is ignored because the interrupt may have finished
        // in the meantime, which the loop condition then notices.
        while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            folder.clock->waitForSleepers(1, std::chrono::milliseconds(50));
            folder.clock->advance(PiInterrupt::pollInterval);
        }
        EXPECT_EQ(done.get(), row.outcome) << row.status;
        // Both files must be gone in every row, the refused and unconfirmed ones included, so that
        // no old command or receipt is left for a later interrupt.
        EXPECT_FALSE(std::filesystem::exists(command));
        EXPECT_FALSE(folder.has("receipt-" + id + ".json"));
    }
}

}  // namespace
}  // namespace glim::pi
