/*
 * Pins down the exact text that DoctorReport builds for one harness: its header, capabilities,
 * hook and relay lines, and the notice for a repair check that runs too long. Most tests build a
 * fake adapter, pass it through sectionOf and compare whole lines, while others call the
 * formatting helpers directly. Fake names, paths and messages carry control characters, so the
 * expected strings also show where outside text is cleaned. The timeout test runs on a manual
 * clock that a second thread moves, and the last test covers when the setup commands use colour at
 * all.
 */
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GlimAdapters/Commands/SetupCommands.hpp"
#include "GlimAdapters/Doctor/DoctorReport.hpp"
#include "GlimHookTransport/tests/SetupTestAdapters.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::adapters {
namespace {

using hooks::IntegrationSetup::AuditEntry;
using hooks::IntegrationSetup::RelayProblem;
namespace fakes = hooks::fakes;

// Gives an unavailability reason with an escape character inside, so that a section built from it
// shows whether adapter text is cleaned before it is printed.
class Unavailable : public fakes::TestAdapter {
public:
    using TestAdapter::TestAdapter;
    AdapterAvailability availability(std::stop_token) override {
        return AdapterAvailability::unavailable("missing\x1b[2J");
    }
};

// Builds a section in the plain style, so expected lines hold no colour markers. The limit is in
// seconds and bounds the repair check.
std::vector<std::string> sectionOf(const std::shared_ptr<HarnessAdapter>& adapter,
                                   const std::vector<AuditEntry>& audit = {}, double limit = 5) {
    return DoctorReport::section(adapter, fileLocation("/usr/bin/glim"), audit, DoctorReport::Style::plain(),
                                 hooks::IntegrationRepairs::Seconds{limit}, {});
}

TEST(DoctorReport, PlainHeadersCapabilitiesAndApprovals) {
    const auto lines = sectionOf(std::make_shared<fakes::TestAdapter>(fakes::testIdentity("pi", "pi")));
    // Stops the test here when lines are missing, since the checks below index up to lines[3].
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "ok pi (pi)");
    EXPECT_EQ(lines[1], "   ready");
    EXPECT_EQ(
        lines[2],
        "   resolve  approvals  questions  answers  tool-calls  tool-outcomes  file-paths  approval-diff  "
        "errors  tokens  limits  compaction  interrupt-turn  discovery  timing=lossy");
    EXPECT_EQ(lines[3], "   blind to approvals — this harness's blocks will not appear at all");

    // An unavailable harness gets "--" in place of "ok", and its reason takes the place of
    // "ready". The escape character in the reason comes out as one question mark.
    const auto unavailable = sectionOf(std::make_shared<Unavailable>(fakes::testIdentity("x", "X")));
    EXPECT_EQ(unavailable[0], "-- X (x)");
    EXPECT_EQ(unavailable[1], "   missing?[2J");

    // Readable markers instead of real colour codes show which field wraps which text: the first
    // one closes what any of the others opened.
    const DoctorReport::Style colours{"<r>", "<d>", "<b>", "<a>", "<R>", "<g>"};
    const auto coloured =
        DoctorReport::section(std::make_shared<Unavailable>(fakes::testIdentity("x", "X")),
                              fileLocation("/g"), {}, colours, hooks::IntegrationRepairs::Seconds{1}, {});
    EXPECT_EQ(coloured[0], "<R>--<r> <b>X<r> (x)");
    EXPECT_EQ(DoctorReport::capabilityTag("tokens", true, colours), "<g>tokens<r>");
    EXPECT_EQ(DoctorReport::capabilityTag("tokens", false, colours), "<d>tokens<r>");
}

TEST(DoctorReport, OutsideTextsAreCleaned) {
    // Each control character becomes one question mark, tab and newline included, and the
    // printable rest of an escape sequence stays. The literal is split after \x07 because a hex
    // escape takes every hex digit that follows, and the next letter, b, is one.
    EXPECT_EQ(DoctorReport::sanitize("a\x1b]0;x\x07"
                                     "b\tc\nd"),
              "a?]0;x?b?c?d");
    // Invisible characters are replaced too, one question mark per character and not per byte:
    // U+200B takes three bytes in UTF-8.
    EXPECT_EQ(DoctorReport::sanitize("zero\u200Bwidth\u00ADsoft"), "zero?width?soft");
    // A byte that cannot occur in UTF-8 becomes the replacement character, not a question mark, so
    // the result is still valid text.
    EXPECT_EQ(DoctorReport::sanitize("bad \xff byte"), "bad \uFFFD byte");
    EXPECT_EQ(DoctorReport::relayLine(RelayProblem{RelayProblem::Missing{"/old/\x1b[31mglim"}}, "hooks",
                                      DoctorReport::Style::plain()),
              "   relay missing hooks call /old/?[31mglim, which no longer exists — reinstall to repair");
    EXPECT_EQ(DoctorReport::relayLine(RelayProblem{RelayProblem::Moved{"/other/glim"}},
                                      "the plugin's scripts", DoctorReport::Style::plain()),
              "   relay elsewhere the plugin's scripts call /other/glim, not this build — reinstall to point "
              "them here");
    // No relay problem means no line at all, not an empty one.
    EXPECT_EQ(DoctorReport::relayLine(std::nullopt, "hooks", DoctorReport::Style::plain()), std::nullopt);
}

TEST(DoctorReport, HooksTrustAndRelay) {
    const testing::TemporaryDirectory folder{"glim-doctor"};
    auto adapter = std::make_shared<fakes::TestHooksAdapter>(fakes::testIdentity("h", "Hooks"),
                                                             folder.path("settings.json"), folder.path());
    // The harness's own wording is outside text as well, so it carries an escape sequence that
    // must come out harmlessly as "?[0m".
    adapter->trust = hooks::HookTrustReviewRequired{"Review\x1b[0m them in the harness."};
    AuditEntry entry{.id = HarnessID{"h"}, .path = folder.path("settings.json")};
    entry.relayProblem = RelayProblem{RelayProblem::Missing{"/gone/glim\x1b"}};
    const auto lines = sectionOf(adapter, {entry});
    // Looks for a whole line anywhere in the section, so the checks below fix the wording but not
    // the order.
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(
        has("   hooks not installed " + folder.path("settings.json") + " — run `glim hooks install h`"));
    EXPECT_TRUE(has("   relay missing hooks call /gone/glim?, which no longer exists — reinstall to repair"));
    EXPECT_TRUE(has("   hook trust review required Review?[0m them in the harness."));
    EXPECT_TRUE(has("   not watching not hooked"));
    EXPECT_EQ(DoctorReport::blindReasonText(hooks::IntegrationSetup::BlindReason{
                  hooks::IntegrationSetup::BlindReason::RelayMissing{"/gone/\x1b[1m"}}),
              "hooks call a missing relay /gone/?[1m");
}

// The repair check here returns only once it is asked to stop, so the section can finish only by
// giving up on it. The limit is 2.5 s on the manual clock, which jumps by 3 s.
TEST(DoctorReport, RepairsThatTakeTooLongAreReportedAsSuch) {
    const testing::TemporaryDirectory folder{"glim-doctor"};
    auto clock = std::make_shared<ManualClock>(Date{0});
    auto adapter = std::make_shared<fakes::TestRepairingAdapter>(
        fakes::testIdentity("r", "Repairs"), folder.path("plugin"), [](std::stop_token stop) {
            while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return std::vector<hooks::IntegrationRepair>{};
        });
    // The section call below blocks this thread, so another one has to move the clock. It first
    // waits until something sleeps on the clock; advancing earlier could use up the 3 s before the
    // wait had begun.
    std::thread advance([&] {
        clock->waitForSleepers(1, std::chrono::seconds(10));
        clock->advance(std::chrono::seconds(3));
    });
    const auto lines = DoctorReport::section(adapter, fileLocation("/g"), {}, DoctorReport::Style::plain(),
                                             hooks::IntegrationRepairs::Seconds{2.5}, {}, *clock);
    // The thread uses the local clock by reference and must end before the test does; destroying a
    // std::thread that is still joinable terminates the program.
    advance.join();
    // The line quotes the limit of 2.5 s, not the 3 s that went by.
    EXPECT_EQ(lines.back(), "   repair check timed out stopped waiting after 2.5 s; run `glim doctor` again");
}

TEST(DoctorReport, ColourOnlyOnATerminalThatWantsIt) {
    struct Case {
        bool terminal;
        const char* noColor;
        const char* term;
        bool colour;
    };
    // An empty noColor counts as not set, while "1" turns colour off. A missing term still allows
    // colour, "dumb" does not, and without a terminal there is none.
    for (const Case& test : std::vector<Case>{{true, nullptr, "xterm", true},
                                              {true, "", "xterm", true},
                                              {true, "1", "xterm", false},
                                              {true, nullptr, "dumb", false},
                                              {true, nullptr, nullptr, true},
                                              {false, nullptr, "xterm", false}})
        EXPECT_EQ(SetupCommands::wantsColour(test.terminal, test.noColor, test.term), test.colour)
            << test.terminal << " " << (test.noColor ? test.noColor : "-") << " "
            << (test.term ? test.term : "-");
}

}  // namespace
}  // namespace glim::adapters
