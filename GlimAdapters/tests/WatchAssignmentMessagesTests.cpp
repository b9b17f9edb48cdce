/*
 * Pins down the JSON text that Watch requests and replies travel as, and the socket name derived
 * from a state folder. A command or reply is an object whose single key names the case, with its
 * arguments under "_0", "_1" and so on; a request adds its deadline beside the command. Fixed
 * strings guard the encoding, round trips check that decoding undoes it, and a table covers input
 * the decoder must accept or refuse. The last test checks that different spellings of a folder
 * give one name.
 */
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "GlimAdapters/WatchAssignment/AssignmentReply.hpp"
#include "GlimAdapters/WatchAssignment/AssignmentRequest.hpp"
#include "GlimAdapters/WatchAssignment/WatchPortName.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::adapters {
namespace {

const SessionID session{HarnessID{"claude-code"}, "s-1"};

// Leaves the endpoint and the model override unset, so the tests can see how absent values are
// written.
WatchAssignmentOffer offer() {
    return WatchAssignmentOffer{
        .session = session,
        .provider = WatchProvider{HarnessID{"codex"}, "m", "r", std::nullopt},
        .sourceName = "Claude Code",
        .watcherName = "Codex",
        .coversHelpers = true,
        .sessionLimit = 4,
        .dayLimit = 40,
        .modelOverride = std::nullopt,
    };
}

// Compared character by character, so key order counts too. Both sides of the socket rely on this
// form.
TEST(WatchAssignmentMessages, Goldens) {
    // A case without arguments still carries an empty object. The deadline keeps its fraction
    // here, while the whole number 1 below is written without a decimal point.
    EXPECT_EQ(encodeRequest(TimedAssignmentRequest{AssignmentRequest{AssignmentRequest::Status{}}, 812.25}),
              R"({"command":{"status":{}},"expiresAtUptime":812.25})");
    EXPECT_EQ(encodeReply(AssignmentReply{AssignmentReply::Finished{}}), R"({"finished":{}})");
    EXPECT_EQ(encodeRequest(TimedAssignmentRequest{
                  AssignmentRequest{AssignmentRequest::Prepare{session, HarnessID{"codex"}}}, 1}),
              R"({"command":{"prepare":{"_0":{"harness":{"rawValue":"claude-code"},"native":"s-1"},)"
              R"("_1":{"rawValue":"codex"}}},"expiresAtUptime":1})");
    // The unset endpoint and model override are left out altogether rather than written as null.
    EXPECT_EQ(encodeReply(AssignmentReply{AssignmentReply::Offer{offer()}}),
              R"({"offer":{"_0":{"session":{"harness":{"rawValue":"claude-code"},"native":"s-1"},)"
              R"("provider":{"harness":{"rawValue":"codex"},"model":"m","recipient":"r"},)"
              R"("sourceName":"Claude Code","watcherName":"Codex","coversHelpers":true,)"
              R"("sessionLimit":4,"dayLimit":40}}})");
    EXPECT_EQ(encodeReply(AssignmentReply{AssignmentReply::Failure{"No."}}), R"({"failure":{"_0":"No."}})");
}

TEST(WatchAssignmentMessages, EveryCaseRoundTrips) {
    // Fills both optional fields, so the round trips cover them present here and absent in the
    // plain offer.
    WatchAssignmentOffer full = offer();
    full.modelOverride = "opus";
    full.provider.endpoint = "https://example.test/v1";
    const std::vector<AssignmentRequest> requests = {
        {AssignmentRequest::Prepare{session, HarnessID{"codex"}}},
        {AssignmentRequest::Assign{full, true}},
        {AssignmentRequest::Assign{offer(), false}},
        {AssignmentRequest::StopWithLetter{session}},
        {AssignmentRequest::Status{}},
    };
    for (const AssignmentRequest& request : requests) {
        // The deadline is part of the comparison; 99.5 has an exact binary form, so equality is
        // fair to ask.
        const TimedAssignmentRequest timed{request, 99.5};
        EXPECT_EQ(decodeRequest(encodeRequest(timed)), timed) << encodeRequest(timed);
    }
    const std::vector<AssignmentReply> replies = {
        {AssignmentReply::Offer{full}},
        {AssignmentReply::LiveAssignments{}},
        {AssignmentReply::LiveAssignments{{session, SessionID{HarnessID{"codex"}, "x"}}}},
        {AssignmentReply::Finished{}},
        {AssignmentReply::Failure{"The Watch request expired. Choose the watcher again."}},
    };
    for (const AssignmentReply& reply : replies)
        EXPECT_EQ(decodeReply(encodeReply(reply)), reply) << encodeReply(reply);
}

TEST(WatchAssignmentMessages, DecodingTable) {
    struct Case {
        const char* text;
        const char* message;  // part of the error, or null for a success
    };
    const std::string session = R"({"harness":{"rawValue":"claude-code"},"native":"s-1"})";
    // Only known command names are counted, and there must be exactly one. "status" beside the
    // unknown "finished" counts as one and passes, "status" beside "stopWithLetter" counts as two,
    // and "stats" alone counts as none, which gives the same error as two.
    const std::vector<Case> cases = {
        {R"({"command":{"status":{},"finished":{}},"expiresAtUptime":1})", nullptr},
        {R"({"command":{"status":{},"stopWithLetter":{"_0":{}}},"expiresAtUptime":1})",
         "Invalid number of keys found, expected one."},
        {R"({"command":{"stats":{}},"expiresAtUptime":1})", "Invalid number of keys found, expected one."},
        {R"({"command":{},"expiresAtUptime":1})", "Invalid number of keys found, expected one."},
        {R"({"command":{"status":{}}})", "expiresAtUptime"},
        {R"({"command":{"status":{}},"expiresAtUptime":"1"})", "expiresAtUptime"},
        {R"({"command":{"stopWithLetter":{"_0":{"harness":"claude-code","native":"s-1"}}},"expiresAtUptime":1})",
         "harness"},
        {R"({"command":{"prepare":{"_0":{"harness":{"rawValue":"claude-code"},"native":"s-1"}}},"expiresAtUptime":1})",
         "_1"},
        {R"({"command":{"assign":{"_0":{}}},"expiresAtUptime":1})", "assign"},
        {"not json", ""},
    };
    for (const Case& test : cases) {
        if (!test.message) {
            EXPECT_NO_THROW(decodeRequest(test.text)) << test.text;
            continue;
        }
        try {
            decodeRequest(test.text);
            // Reached only if decoding went through; the failure is recorded with its text and the
            // loop goes on to the next case.
            ADD_FAILURE() << "decoded " << test.text;
        } catch (const std::exception& error) {
            // Looks for a part of the message, mostly the name of the offending key, so the
            // wording around it is free to change.
            EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos)
                << test.text << ": " << error.what();
        }
    }
    // Unknown keys are ignored at both levels: "extra" beside the command and "other" inside it.
    EXPECT_EQ(decodeRequest(R"({"extra":1,"command":{"status":{},"other":2},"expiresAtUptime":3})").command,
              AssignmentRequest{AssignmentRequest::Status{}});
    EXPECT_THROW(decodeReply(""), std::exception);
    // Replies follow the same rule as commands: two known cases in one object are an error, not a
    // choice of the first.
    EXPECT_THROW(decodeReply(R"({"finished":{},"failure":{"_0":"x"}})"), DecodingError);
}

TEST(WatchPortName, OneDirectoryOneNameWhicheverWayItIsWritten) {
    const testing::TemporaryDirectory root{"glim-name"};
    // The folders and the link must exist before any name is asked for, because "link" can be
    // matched to "state" only through the file system.
    std::filesystem::create_directories(root.path("state/inner"));
    std::filesystem::create_directory_symlink(root.path("state"), root.path("link"));
    const std::string name = watchPortName(root.path("state"), 501);
    for (const std::string& spelling :
         {root.path("state/"), root.path("state/./"), root.path("state/inner/.."), root.path("link"),
          root.path("/state"), root.path("link/inner/../")})
        EXPECT_EQ(watchPortName(spelling, 501), name) << spelling;
    // The name must also keep things apart: another folder, or another number with the same
    // folder, gives a different one.
    EXPECT_NE(watchPortName(root.path("state/inner"), 501), name);
    EXPECT_NE(watchPortName(root.path("state"), 502), name);
    // The last part does not exist yet, but the link before it is still followed, so the name
    // stays the same once the folder is created.
    EXPECT_EQ(watchPortName(root.path("link/not-yet"), 501), watchPortName(root.path("state/not-yet"), 501));
    // The number appears in the name as given, while the folder is reduced to 32 hex digits, so
    // the name's length does not grow with the path.
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(org\.glimagents\.watch\.501\.[0-9a-f]{32})"))) << name;
}

}  // namespace
}  // namespace glim::adapters
