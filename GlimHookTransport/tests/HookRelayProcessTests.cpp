/*
 * Runs the real helper as a child process and checks what a relay prints, how it exits and what it
 * leaves behind. A JSON payload goes in on standard input, the relay may ask a decision server
 * over a Unix socket, and its record is appended to the spool or, when the spool's lock stays
 * busy, written as a file beside it. The tests then read those records back, or let a HookSource
 * take them in. Each test has its own temporary directory, so relays meet only over the spool,
 * lock and socket of one test or table row. Servers, listeners and lock holders must be ready
 * before the first relay starts, or the run would take the fallback path instead.
 */
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GlimCore/Model/SessionHost.hpp"
#include "GlimHookTransport/Decision/DecisionServer.hpp"
#include "GlimHookTransport/Messages/SpoolRecord.hpp"
#include "GlimHookTransport/Relay/SessionHostCapture.hpp"
#include "GlimHookTransport/Relay/SpoolOverflow.hpp"
#include "GlimHookTransport/Source/HookSource.hpp"
#include "GlimHookTransport/tests/DecisionTestSupport.hpp"
#include "GlimHookTransport/tests/RelaySupport.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Net/UnixListener.hpp"
#include "GlimSystem/Process/ProcessInfo.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/Eventually.hpp"
#include "GlimTesting/StreamWait.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::hooks {
namespace {

using namespace glim::hooks::testing;

// What a table row puts at the socket path before the relay runs. Every value but `none` passes
// --socket, so `nobody` tests a failed connection, while `untouched` tests that the relay leaves a
// working socket alone.
enum class Socket {
    none,       // no --socket
    nobody,     // a path nothing listens on
    untouched,  // a bare listener that must see no connection
    server,     // a decision server that answers as the case says
};

// RelayCase wraps this in a second optional: the outer one is empty for rows without a server, the
// inner one for a server that closes silently. A row with Socket::server must carry an Answer,
// even an empty one, because the test dereferences it without a check.
struct Answer {
    std::optional<HookDecision> decision;  // nullopt: the server closes without a reply
};

// `yes` expects one record without an answered_live member, `answeredLive` expects one with that
// member set to true, and `no` expects an empty spool.
enum class Spooled { no, yes, answeredLive };

// One row of the table below. `printed` is compared with the whole of standard output, so an empty
// string means that the relay must stay silent.
struct RelayCase {
    const char* name;
    std::string event;
    Socket socket;
    std::optional<Answer> answer;
    std::string printed;
    Spooled spooled;
};

// The event name is pasted in unescaped, so it must be plain text without quotes or backslashes.
// The tests look for the session id "table" and for the exact tool_input, so changing either here
// means changing those checks too.
std::string payloadFor(const std::string& event) {
    return R"({"hook_event_name":")" + event +
           R"(","session_id":"table","cwd":"/srv/app","tool_input":{"command":"ls /tmp","limit":5}})";
}

// Whether the server is bound and the path really is its socket.
void expectListening(const DecisionServer& server, const std::string& path) {
    // A failed ASSERT leaves only this function, not the calling test, which goes on to start its
    // relay.
    ASSERT_TRUE(server.boundFileIdentity().has_value());
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    ASSERT_TRUE(S_ISSOCK(status.st_mode));
    // The path could hold a socket made by someone else, so the inode ties the file to the one
    // this server bound.
    EXPECT_EQ(server.boundFileIdentity()->inode, status.st_ino);
}

// The same relay command runs once for each row, and the row decides the event, the socket's state
// and the answer. What is printed and what is spooled are checked apart, because a Stop that was
// answered does both.
TEST(HookRelayProcess, EventSocketAndOutcomeDecideWhatIsPrintedAndSpooled) {
    const std::string allowReply =
        R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}})";
    // A permission request answered with allow is printed and not spooled, but with defer it is
    // spooled as though nobody had answered. A Stop that got any decision is spooled with the live
    // mark, even when the decision is allow and nothing is printed. With no reply or no server,
    // both events leave a plain record. PreToolUse is spooled even with a listener at hand.
    const std::vector<RelayCase> cases = {
        {"observed event, no socket", "PreToolUse", Socket::none, {}, "", Spooled::yes},
        {"observed event, socket given", "PreToolUse", Socket::untouched, {}, "", Spooled::yes},
        {"permission, no socket", "PermissionRequest", Socket::none, {}, "", Spooled::yes},
        {"permission, decided", "PermissionRequest", Socket::server, Answer{HookDecision::allow()},
         allowReply, Spooled::no},
        {"permission, decided without a reply", "PermissionRequest", Socket::server,
         Answer{HookDecision::defer()}, "", Spooled::yes},
        {"permission, unanswered", "PermissionRequest", Socket::server, Answer{}, "", Spooled::yes},
        {"permission, unreachable", "PermissionRequest", Socket::nobody, {}, "", Spooled::yes},
        {"stop, no socket", "Stop", Socket::none, {}, "", Spooled::yes},
        {"stop, decided", "Stop", Socket::server, Answer{HookDecision::deny("Tests still fail in src/app")},
         R"({"decision":"block","reason":"Tests still fail in src/app"})", Spooled::answeredLive},
        {"stop, decided without a reply", "Stop", Socket::server, Answer{HookDecision::allow()}, "",
         Spooled::answeredLive},
        {"stop, unanswered", "Stop", Socket::server, Answer{}, "", Spooled::yes},
        {"stop, unreachable", "Stop", Socket::nobody, {}, "", Spooled::yes},
    };

    for (const RelayCase& relayCase : cases) {
        SCOPED_TRACE(relayCase.name);
        glim::testing::TemporaryDirectory directory{"glim-relay"};
        // The events folder is not created here, so a row that expects a record also shows that
        // the relay makes the missing folder itself.
        const std::string spool = directory.path("events/harness.jsonl");
        const std::string socketPath = directory.path("d.sock");
        std::vector<std::string> arguments = {"hook-relay", "--spool", spool};
        if (relayCase.socket != Socket::none) arguments.insert(arguments.end(), {"--socket", socketPath});

        // These are declared outside the branches so that the listener or server outlives the
        // relay run and can be questioned after it.
        std::optional<sys::UnixListener> listener;
        std::optional<DecisionServer> server;
        std::future<std::optional<HookRequest>> arrival;
        // The listener never accepts during the run. A connection would still succeed and wait in
        // the kernel's queue, where the check after the run finds it.
        if (relayCase.socket == Socket::untouched) listener.emplace(sys::UnixListener::listen(socketPath));
        if (relayCase.socket == Socket::server) {
            server.emplace(socketPath);
            auto events = std::make_shared<DecisionServer::Events>(server->start());
            expectListening(*server, socketPath);
            // For an unanswered row the decision passed on is nullopt, so the request is taken and
            // then closed without a reply.
            arrival = answerFirstRequest(*server, events, relayCase.answer->decision);
        }

        const sys::ProcessResult result = runHelper(arguments, payloadFor(relayCase.event));
        EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
        EXPECT_EQ(result.standardOutput, relayCase.printed);
        EXPECT_EQ(result.standardError, "");

        if (server) {
            // This waits for the request that the server saw. It matters most for the unanswered
            // rows: they print and spool the same as the unreachable ones, and only the arrived
            // request tells the two apart.
            const std::optional<HookRequest> request = arrival.get();
            ASSERT_TRUE(request.has_value()) << "the relay never asked";
            EXPECT_EQ(request->payload.hookEventName, relayCase.event);
            EXPECT_EQ(request->payload.sessionID, "table");
            server->stop();
        }
        if (listener) {
            // The relay has already exited, so any connection it made is in the queue by now and a
            // wait of zero is enough.
            EXPECT_FALSE(listener->accept(std::chrono::milliseconds(0)).has_value());
        }

        const std::vector<nlohmann::json> records = spoolRecords(spool);
        if (relayCase.spooled == Spooled::no) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        const nlohmann::json& record = records.front();
        // A missing member reads as false here, so this check alone would accept an explicit
        // false. The next one requires the member to be absent unless the event was answered live.
        EXPECT_EQ(record.value("answered_live", false), relayCase.spooled == Spooled::answeredLive);
        EXPECT_EQ(record.contains("answered_live"), relayCase.spooled == Spooled::answeredLive);
        const nlohmann::json& payload = record.at("payload");
        EXPECT_EQ(payload.at("hook_event_name"), relayCase.event);
        // Parsed values are compared, so spacing and member order do not matter here. The exact
        // text is the subject of the next test.
        EXPECT_EQ(payload.at("tool_input"), nlohmann::json::parse(R"({"command":"ls /tmp","limit":5})"));
        // The payload sent has no such member, so finding it shows that the relay added its stamp.
        EXPECT_TRUE(payload.at("glim_process_id").is_number_integer());
    }
}

TEST(HookRelayProcess, PayloadsAreSpooledAsReceivedWithOnlyTheRelaysOwnStamps) {
    glim::testing::TemporaryDirectory directory{"glim-relay"};
    const std::string spool = directory.path("spool.jsonl");
    // The numbers are ones a parse and reprint would damage: 9007199254740993 is 2^53 + 1 and
    // would become ...992 as a double, the 30-digit value fits no 64-bit integer, and 1.0 and
    // -2.50E-3 would likely be written in another form. The glim_ members sit in the middle, so
    // the expected text shows them taken out there and the relay's own id added at the end.
    const std::string forged =
        R"({"hook_event_name":"PostToolUse","zeta":{"url":"https://example.invalid/a/b"},"big":9007199254740993,)"
        R"("glim_host":{"bundleIdentifier":"forged.desktop"},"glim_process_id":1,"glim_process_started_at":2,)"
        R"("glim_native":{"x":1},"alpha":[1,2.5,null],"huge":123456789012345678901234567890,"one":1.0,)"
        R"("tiny":-2.50E-3})";
    ASSERT_EQ(runHelper({"hook-relay", "--spool", spool}, forged).status, sys::ExitStatus::exited(0));
    // A payload that is an array has no members to stamp, yet it is valid input and must be
    // recorded, not refused.
    ASSERT_EQ(runHelper({"hook-relay", "--spool", spool}, R"([{"hook_event_name":"Stop"},3])").status,
              sys::ExitStatus::exited(0));

    // The two relays ran one after the other, so the first line belongs to the object and the
    // second to the array.
    const std::vector<std::string> lines = spoolLines(spool);
    ASSERT_EQ(lines.size(), 2u);
    // Unknown members keep their order, slashes stay plain and numbers as they were written.
    EXPECT_NE(
        lines[0].find(
            R"("payload":{"hook_event_name":"PostToolUse","zeta":{"url":"https://example.invalid/a/b"},)"
            R"("big":9007199254740993,"alpha":[1,2.5,null],"huge":123456789012345678901234567890,"one":1.0,)"
            R"("tiny":-2.50E-3,"glim_process_id":)"),
        std::string::npos)
        << lines[0];
    // The text search above ends at the name glim_process_id, so the values that follow it are
    // checked on the parsed form.
    const nlohmann::json payload = json::parseJson(lines[0]).at("payload");
    EXPECT_FALSE(payload.contains("glim_native"));
    EXPECT_NE(payload.at("glim_process_id"), 1);
    // The host stamp may be absent, since a host is not found everywhere the tests run. If it is
    // there, it must not be the forged one.
    if (payload.contains("glim_host")) {
        EXPECT_NE(payload.at("glim_host").at("bundleIdentifier"), "forged.desktop");
    }
    // Anything but an object passes as it came.
    EXPECT_EQ(json::parseJson(lines[1]).at("payload"),
              nlohmann::json::parse(R"([{"hook_event_name":"Stop"},3])"));
}

// The relay stamps its parent (here this test): its id, its start and the host it runs in, each
// what the application finds when it reads /proc with the boot time from /proc/stat.
TEST(HookRelayProcess, TheStampNamesTheParentAsAReaderOfProcStatFindsIt) {
    glim::testing::TemporaryDirectory directory{"glim-relay"};
    const std::string spool = directory.path("spool.jsonl");
    // The same variables go to the relay and to the capture call below, so both work out the host
    // from the same facts.
    const std::map<std::string, std::string> terminal = {{"TERM_PROGRAM", "vscode"}};
    ASSERT_EQ(runHelper({"hook-relay", "--spool", spool}, payloadFor("PostToolUse"), terminal).status,
              sys::ExitStatus::exited(0));
    const std::vector<std::string> lines = spoolLines(spool);
    ASSERT_EQ(lines.size(), 1u);
    const nlohmann::json payload = json::parseJson(lines[0]).at("payload");

    sys::ProcFilesystem fromStat = sys::ProcFilesystem::system();
    // Boot time is read from /proc/stat instead of from the clocks. Start times are counted from
    // boot, so a different boot time could shift the result by a second and break the equality
    // below.
    fromStat.bootTimeFromClocks = false;
    const auto read = [fromStat](pid_t pid) {
        return sys::processInfo(pid, fromStat, sys::ReadArguments::no);
    };
    const std::optional<sys::ProcessFacts> self = read(::getpid());
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(payload.at("glim_process_id"), ::getpid());
    // The stamp is in whole seconds and the division drops the rest: 1700000000900000 microseconds
    // give 1700000000, not the nearer 1700000001.
    EXPECT_EQ(payload.at("glim_process_started_at"), self->startMicros / 1'000'000);
    const std::optional<SessionHost> host =
        SessionHostCapture::capture(::getpid(), std::nullopt, terminal, read);
    ASSERT_TRUE(host.has_value());
    // The expected host is printed and parsed again so that both sides are the same JSON type and
    // compare by value.
    EXPECT_EQ(payload.at("glim_host"), nlohmann::json::parse(toJson(*host).dump())) << lines[0];
}

TEST(HookRelayProcess, ExitStatusesNeverBlockTheHarness) {
    glim::testing::TemporaryDirectory directory{"glim-relay"};
    const std::string spool = directory.path("spool.jsonl");
    // `errorStart` is a prefix, so a row can fix as much of the message as it cares about. When it
    // is empty, standard error must be empty too.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::string errorStart;
    };
    // Usage errors, bad JSON and an unusable spool all exit with 1, while empty input exits with 0
    // and says nothing. The NUL row builds its byte with std::string(1, '\0') because a plain
    // literal would end there and the junk would never be sent. In the nesting row the object is
    // one level and the arrays are maximumNestingDepth - 1, so the payload reaches the cap
    // exactly, and the record's own object around it would pass it.
    const std::vector<Case> cases = {
        {"no command", {}, "", 1, "glim: "},
        {"unknown command", {"frobnicate"}, "", 1, "glim: "},
        {"missing spool", {"hook-relay"}, "", 1, "glim: "},
        {"unknown option", {"hook-relay", "--spool", spool, "--loud"}, "", 1, "glim: "},
        {"the spool twice", {"hook-relay", "--spool", spool, "--spool", spool}, "", 1, "glim: --spool: "},
        {"a spool without its path", {"hook-relay", "--spool"}, "", 1, "glim: --spool: "},
        {"status line without spool", {"statusline-relay"}, "", 1, "glim: "},
        {"empty input", {"hook-relay", "--spool", spool}, "", 0, ""},
        {"not JSON", {"hook-relay", "--spool", spool}, "{\"hook_event_name\":", 1, "glim: "},
        {"a bare fragment", {"hook-relay", "--spool", spool}, "42", 1, "glim: "},
        {"a NUL and junk after the payload",
         {"hook-relay", "--spool", spool},
         payloadFor("PreToolUse") + std::string(1, '\0') + "junk",
         1,
         "glim: "},
        {"a payload at the nesting cap, one level too deep for its record",
         {"hook-relay", "--spool", spool},
         R"({"hook_event_name":"PostToolUse","deep":)" + std::string(json::maximumNestingDepth - 1, '[') +
             std::string(json::maximumNestingDepth - 1, ']') + "}",
         1,
         "glim: hook payload nests deeper than a spool record may (511 levels); not written to " + spool},
        {"spool is a folder",
         {"hook-relay", "--spool", directory.path()},
         payloadFor("PreToolUse"),
         1,
         "glim: spool is not a regular file at " + directory.path()},
        {"any dialect name", {"hook-relay", "--spool", spool, "--dialect", "nonesuch"}, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sys::ProcessResult result = runHelper(c.arguments, c.input);
        EXPECT_EQ(result.status, sys::ExitStatus::exited(c.status)) << result.standardError;
        EXPECT_EQ(result.standardOutput, "");
        if (c.errorStart.empty()) {
            EXPECT_EQ(result.standardError, "");
        } else {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test: the result is 0 on a match and npos otherwise.
            EXPECT_EQ(result.standardError.rfind(c.errorStart, 0), 0u) << result.standardError;
        }
    }
    // The rows that name this spool share one path, so a single look after the loop covers them
    // all.
    EXPECT_FALSE(fileExists(spool)) << "nothing above had a record to write";

    // Options after `=`, in any order, as an installer may write them.
    const std::string joined = directory.path("joined.jsonl");
    EXPECT_EQ(
        runHelper({"hook-relay", "--dialect=nonesuch", "--spool=" + joined}, payloadFor("PreToolUse")).status,
        sys::ExitStatus::exited(0));
    // The table gave the unknown dialect name with empty input. Here it comes with a real payload,
    // and a record is still written.
    EXPECT_EQ(spoolLines(joined).size(), 1u);
    const sys::ProcessResult relayHelp = runHelper({"hook-relay", "--help"}, "");
    EXPECT_EQ(relayHelp.status, sys::ExitStatus::exited(0));
    EXPECT_NE(relayHelp.standardOutput.find("--spool"), std::string::npos) << relayHelp.standardOutput;

    const sys::ProcessResult help = runHelper({"--help"}, "");
    EXPECT_EQ(help.status, sys::ExitStatus::exited(0));
    EXPECT_NE(help.standardOutput.find("Glimagents"), std::string::npos);
    EXPECT_NE(help.standardOutput.find("hook-relay"), std::string::npos);
    const sys::ProcessResult version = runHelper({"--version"}, "");
    EXPECT_EQ(version.status, sys::ExitStatus::exited(0));
    EXPECT_EQ(version.standardOutput.rfind("glim ", 0), 0u);
}

// The segment types of an ELF executable's program headers; empty when it is no 64-bit ELF file.
std::vector<std::uint32_t> segmentTypes(const std::string& path) {
    // The file is read as raw bytes and the header fields are used to walk the program header
    // table. Every reason to give up returns an empty list, which the caller reports as no ELF
    // executable.
    const std::string image = readWhole(path);
    Elf64_Ehdr header{};
    // The size is checked before the copy, since a shorter file would make memcpy read past the
    // end of the image.
    if (image.size() < sizeof header) return {};
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    std::vector<std::uint32_t> types;
    for (std::size_t index = 0; index < header.e_phnum; ++index) {
        // The step is the entry size the file declares, not sizeof(Elf64_Phdr), because the format
        // lets the file state it.
        const std::size_t offset = header.e_phoff + index * header.e_phentsize;
        Elf64_Phdr segment{};
        // The offset comes from the file, so each entry must end inside the image before it is
        // copied. A table cut off halfway gives an empty list, not a partial one that could hide a
        // segment.
        if (offset + sizeof segment > image.size()) return {};
        // Bytes are copied out because nothing guarantees that the string's buffer is aligned for
        // an Elf64_Phdr at this offset.
        std::memcpy(&segment, image.data() + offset, sizeof segment);
        types.push_back(segment.p_type);
    }
    return types;
}

// The check depends on how the helper was linked. A static helper is judged by its segments alone,
// and a dynamic one by the list of libraries its loader would bring in.
TEST(HookRelayProcess, TheHelperLoadsNoLibraryTheRelayDoesNotUse) {
    const std::vector<std::uint32_t> segments = segmentTypes(helperPath);
    ASSERT_FALSE(segments.empty()) << helperPath << " is no ELF executable";
    const auto has = [&segments](std::uint32_t type) {
        return std::find(segments.begin(), segments.end(), type) != segments.end();
    };
#ifdef GLIM_HELPER_STATIC
    // No dynamic loader runs before the relay, so there is nothing it could load.
    EXPECT_FALSE(has(PT_INTERP));
    // A static position-independent executable has no interpreter but still carries a dynamic
    // segment, so this rules that form out as well.
    EXPECT_FALSE(has(PT_DYNAMIC));
#else
    // A sanitizer build loads the sanitizer runtimes, and with them the shared C++ runtime.
    ASSERT_TRUE(has(PT_INTERP));
    // The dynamic loader lists what it would load and stops before any of the helper runs.
    const sys::ProcessResult loaded = runHelper({}, "", {{"LD_TRACE_LOADED_OBJECTS", "1"}});
    ASSERT_EQ(loaded.status, sys::ExitStatus::exited(0));
    // This proves that the loader really printed its list. Without it, empty output would pass the
    // checks below, which only look for names that must be missing.
    ASSERT_NE(loaded.standardOutput.find("libc.so"), std::string::npos) << loaded.standardOutput;
    for (const std::string library : {"libicu", "libcrypto", "libfmt"}) {
        EXPECT_EQ(loaded.standardOutput.find(library), std::string::npos) << library << " in\n"
                                                                          << loaded.standardOutput;
    }
#endif
}

TEST(HookRelayProcess, ADecisionStandsWhenItsRecordCannotBeWritten) {
    glim::testing::TemporaryDirectory directory{"glim-relay"};
    const std::string socketPath = directory.path("d.sock");
    DecisionServer server(socketPath);
    auto events = server.start();
    expectListening(server, socketPath);
    // The relay blocks the test thread until it is answered, so the reply has to come from another
    // thread. That thread uses the server and events by reference, so it must be finished before
    // they go out of scope.
    auto answer = std::async(std::launch::async, [&] {
        if (auto request = nextArrival(events))
            server.respond(request->correlationID, HookDecision::deny("No."));
    });
    // The Stop record goes to a spool that is a folder.
    const sys::ProcessResult result =
        runHelper({"hook-relay", "--spool", directory.path(), "--socket", socketPath}, payloadFor("Stop"));
    // If no request arrives, the thread ends without responding, and the mismatch then shows in
    // the printed output.
    answer.get();
    // The same folder as a spool gives status 1 in the exit status table. Here the decision was
    // already obtained, so it is printed and the status stays 0, with the failed record mentioned
    // only on standard error.
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0));
    EXPECT_EQ(result.standardOutput, R"({"decision":"block","reason":"No."})");
    EXPECT_EQ(result.standardError, "glim: spool is not a regular file at " + directory.path() + "\n");
}

TEST(HookRelayProcess, InternalRunsSpoolAndAskNothing) {
    glim::testing::TemporaryDirectory directory{"glim-relay"};
    const std::string spool = directory.path("spool.jsonl");
    const std::string socketPath = directory.path("d.sock");
    // The socket is live and could be connected to, so silence on it comes from the internal mark
    // and not from a missing server.
    sys::UnixListener listener = sys::UnixListener::listen(socketPath);
    const std::map<std::string, std::string> internal = {{"GLIMAGENTS_INTERNAL_RUN", "1"}};
    // These inputs cover both events that would normally ask, one that would only be spooled, and
    // text that is no JSON. The last would exit with 1 in a normal run, so status 0 here shows
    // that the mark also silences the complaint about bad input.
    for (const std::string& input : {payloadFor("PermissionRequest"), payloadFor("Stop"),
                                     payloadFor("PreToolUse"), std::string("not json")}) {
        const sys::ProcessResult result =
            runHelper({"hook-relay", "--spool", spool, "--socket", socketPath}, input, internal);
        EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << input;
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, "");
    }
    // Connections from any of the four runs would still be queued, so one check at the end is
    // enough.
    EXPECT_FALSE(listener.accept(std::chrono::milliseconds(0)).has_value());
    EXPECT_FALSE(fileExists(spool));

    // Only "1" marks an internal run.
    const sys::ProcessResult other = runHelper({"hook-relay", "--spool", spool}, payloadFor("PreToolUse"),
                                               {{"GLIMAGENTS_INTERNAL_RUN", "yes"}});
    EXPECT_EQ(other.status, sys::ExitStatus::exited(0));
    // The first four runs left no file, so the single line comes from the run with the other
    // value.
    EXPECT_EQ(spoolLines(spool).size(), 1u);
}

// The records in the spool, then those waiting beside it (each a file of one whole line).
std::vector<nlohmann::json> recordsInAndBeside(const std::string& spool) {
    // The spool is read first and the folder second. A record folded in between the two reads
    // would be missed, so callers wait for their relays to end before they ask. The folder comes
    // in no particular order, so only counts and contents may be relied on.
    std::vector<nlohmann::json> records = spoolRecords(spool);
    const std::string beside = SpoolOverflow::folder(spool);
    if (!fileExists(beside)) return records;
    for (const auto& entry : std::filesystem::directory_iterator(beside)) {
        // Names with a leading dot are not counted as records.
        if (entry.path().filename().string().front() == '.') continue;
        const std::string contents = readWhole(entry.path());
        // The first line feed must also be the last byte, so a second line or a missing end shows
        // up: "{}\n" finds it at 2 in a size of 3.
        EXPECT_EQ(contents.find('\n'), contents.size() - 1) << entry.path();
        records.push_back(json::parseJson(contents));
    }
    return records;
}

// Observed hooks run asynchronously with seconds to spare, so no record is given up on while the
// spool is merely busy: not with hundreds of relays at once, nor behind another writer holding the
// lock for a second.
TEST(HookRelayProcess, ManyRelaysAtOnceEachLandWholeAndOnceEvenBehindAHeldLock) {
    // In the first case the relays compete only with each other. In the second they all start
    // against a lock that is already taken.
    struct Case {
        const char* name;
        int relays;
        std::chrono::milliseconds held;
    };
    const std::vector<Case> cases = {
        {"500 relays at once", 500, std::chrono::milliseconds(0)},
        {"relays behind a lock held for 1 s", 40, std::chrono::seconds(1)},
    };
    // Each running relay holds three pipes open here.
    rlimit files{};
    // The soft limit is raised to the hard limit, which needs no privilege. It stays raised for
    // the rest of this test process.
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = files.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four descriptors a relay cover its three pipes with one to spare, so 500 relays need
        // 2000 and 40 need 160. A lower hard limit skips the test, since failures to start would
        // say nothing about the spool.
        if (files.rlim_cur < static_cast<rlim_t>(4 * c.relays)) {
            GTEST_SKIP() << "needs room for " << 4 * c.relays << " descriptors";
        }
        glim::testing::TemporaryDirectory directory{"glim-relay"};
        const std::string spool = directory.path("spool.jsonl");
        // Opening with O_CREAT makes the spool exist before any relay does, so it can be read as
        // empty later. An flock belongs to the open file and not to the path, so relays that open
        // the spool themselves do compete with it, and O_CLOEXEC keeps this descriptor out of
        // them.
        sys::FileDescriptor lock(::open(spool.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        // The other writer holds the lock for `held` from the moment it takes it, while relays start.
        const auto released = std::chrono::steady_clock::now() + c.held;
        if (c.held.count() > 0) {
            ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
        }

        // Declared before `results` on purpose. A future from std::async waits in its destructor,
        // and locals are destroyed in reverse order, so every wait ends before the Process it
        // refers to is gone, even when an ASSERT leaves early.
        std::vector<sys::Process> processes;
        // The waiting threads hold references to the elements, and a vector that grew would move
        // them and leave those references dangling. The capacity must therefore cover every relay.
        processes.reserve(static_cast<std::size_t>(c.relays));
        // A child reads its input only while it is waited for, so each is waited for from its start.
        std::vector<std::future<sys::ProcessResult>> results;
        for (int index = 0; index < c.relays; ++index) {
            // Every fifth relay sends a permission request. No --socket is given, so these are
            // spooled like the others.
            const std::string event = index % 5 == 0 ? "PermissionRequest" : "PostToolUse";
            // Sizes vary so that a torn or interleaved write would show.
            sys::ProcessOptions options;
            options.arguments = {helperPath, "hook-relay", "--spool", spool};
            options.environment = helperEnvironment();
            // The filler grows by 37 bytes for each index: relay 0 sends 100 and relay 499 sends
            // 18563. The index in the session id lets the reader work out which length to expect.
            options.input = sys::InputBytes{
                R"({"hook_event_name":")" + event + R"(","session_id":"relay-)" + std::to_string(index) +
                R"(","filler":")" + std::string(static_cast<std::size_t>(100 + index * 37), 'x') + R"("})"};
            options.timeLimit = std::chrono::seconds(120);
            processes.push_back(sys::Process::start(options));
            // The reference is bound while the lambda is made, so each thread keeps its own
            // process. Calling back() inside the thread could find a later one.
            results.push_back(
                std::async(std::launch::async, [&process = processes.back()] { return process.wait(); }));
        }
        if (c.held.count() > 0) {
            // If starting the relays took longer than the hold, this returns at once and the lock
            // has simply been held for longer.
            std::this_thread::sleep_until(released);
            // An flock is advisory, so this plain read works although the lock is held.
            EXPECT_EQ(readWhole(spool), "") << "nothing is written while the lock is held";
            ASSERT_EQ(::flock(lock.get(), LOCK_UN), 0);
        }
        std::vector<sys::ProcessResult> finished;
        // Results are collected in starting order, so finished[i] belongs to relay i whatever
        // order they ended in.
        for (auto& result : results) finished.push_back(result.get());

        const std::string contents = readWhole(spool);
        // The spool may be empty if its records all wait beside it, and back() on an empty string
        // is undefined.
        if (!contents.empty()) {
            EXPECT_EQ(contents.back(), '\n');
        }
        // On a loaded machine a relay may still find the lock busy past its wait; its record then
        // waits beside the spool for the next writer, and counts as landed.
        std::map<std::string, int> seen;
        for (const nlohmann::json& record : recordsInAndBeside(spool)) {
            const nlohmann::json& payload = record.at("payload");
            const auto session = payload.at("session_id").get<std::string>();
            ++seen[session];
            // The number after "relay-" gives the expected length: relay-12 must carry 100 + 12 *
            // 37 = 544 bytes. A record mixed with another would miss it or fail to parse.
            const int index = std::stoi(session.substr(std::string("relay-").size()));
            EXPECT_EQ(payload.at("filler").get<std::string>().size(),
                      static_cast<std::size_t>(100 + index * 37));
        }
        // This is checked before the loop below, where looking up a missing name would add it to
        // the map and change the size.
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.relays)) << "every relay's record landed";
        for (int index = 0; index < c.relays; ++index) {
            SCOPED_TRACE(index);
            EXPECT_EQ(finished[index].status, sys::ExitStatus::exited(0)) << finished[index].standardError;
            EXPECT_EQ(finished[index].standardError, "");
            // A lost record reads as 0 and a doubled one as 2, so both fail here with the relay's
            // index in the trace.
            EXPECT_EQ(seen["relay-" + std::to_string(index)], 1);
        }
    }
}

// Another process holds the spool's lock for three seconds, past every relay's wait: each relay
// still returns at its wait's end with its record written beside the spool, one killed while
// writing its own leaves nothing that is read, and once the lock is free the running hook source
// folds them in and delivers every event once, in the order of their stamps.
TEST(HookRelayProcess, EventsBehindALockHeldPastTheWaitAllReachTheSourceOnceInStampOrder) {
    if (!fileExists("/usr/bin/prlimit")) GTEST_SKIP() << "needs /usr/bin/prlimit to cut a relay short";
    constexpr int relays = 40;
    glim::testing::TemporaryDirectory directory{"glim-relay"};
    const std::string spool = directory.path("events/claude-code.jsonl");
    ASSERT_EQ(::mkdir(directory.path("events").c_str(), 0700), 0);
    // This only creates the file. The holder opens it without O_CREAT and would exit with 1 if it
    // were missing.
    sys::FileDescriptor(::open(spool.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));

    // The other process: takes the lock, says so, and holds it until told to go.
    int taken[2];
    // `taken` carries one byte from the holder once it has the lock. `release` carries no data:
    // closing its writing end is the signal to go.
    int release[2];
    ASSERT_EQ(::pipe2(taken, O_CLOEXEC), 0);
    // O_CLOEXEC matters here, because a relay that inherited the writing end would keep the holder
    // waiting until that relay ended as well.
    ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
    // The fork comes before this test starts its source and its waiting threads. The child leaves
    // through _exit on every path, so destructors such as the temporary directory's never run in
    // it.
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Its copy of the writing end would keep the read below from ever seeing the end.
        ::close(release[1]);
        ::close(taken[0]);
        // The child opens the file itself, so the lock belongs to it alone and is dropped by the
        // kernel when it exits.
        const int fd = ::open(spool.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        char byte = 1;
        if (::write(taken[1], &byte, 1) != 1) ::_exit(1);
        // The read returns 0 once the last writing end is closed, which ends the loop and the
        // process. Only an interrupted read is tried again. The end also comes if the test process
        // dies, so the holder does not outlive it for long.
        while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(taken[1]);
    ::close(release[0]);
    char byte = 0;
    // If the holder fails before it has the lock, its exit closes the last writing end and this
    // read returns 0. The test then fails at once instead of hanging.
    ASSERT_EQ(::read(taken[0], &byte, 1), 1);
    ::close(taken[0]);
    const auto heldSince = std::chrono::steady_clock::now();

    // The source starts while the lock is held and gets no socket path, so events can reach it
    // only by way of the spool.
    HookSource source(spool, std::nullopt, 3600);
    auto items = source.start();

    std::vector<sys::Process> processes;
    // The waits below keep references into this vector, so it must not grow beyond what is
    // reserved.
    processes.reserve(relays);
    std::vector<std::future<sys::ProcessResult>> results;
    for (int index = 0; index < relays; ++index) {
        const std::string event = index % 5 == 0 ? "PermissionRequest" : "PostToolUse";
        sys::ProcessOptions options;
        options.arguments = {helperPath, "hook-relay", "--spool", spool};
        options.environment = helperEnvironment();
        options.input = sys::InputBytes{R"({"hook_event_name":")" + event + R"(","session_id":"relay-)" +
                                        std::to_string(index) + R"("})"};
        // Well within the minute a harness gives a hook.
        options.timeLimit = std::chrono::seconds(30);
        processes.push_back(sys::Process::start(options));
        results.push_back(
            std::async(std::launch::async, [&process = processes.back()] { return process.wait(); }));
    }
    // One more relay, cut short by a file-size limit while it writes its record beside the spool.
    sys::ProcessOptions limited;
    // prlimit sets the limit and then becomes the relay by exec, so the status seen here is the
    // relay's own. The payload is over 64 KiB against a limit of 2048 bytes, so the record cannot
    // be finished.
    limited.arguments = {"/usr/bin/prlimit", "--fsize=2048", helperPath, "hook-relay", "--spool", spool};
    limited.environment = helperEnvironment();
    limited.input = sys::InputBytes{R"({"hook_event_name":"PostToolUse","session_id":"killed","filler":")" +
                                    std::string(64 * 1024, 'k') + R"("})"};
    limited.timeLimit = std::chrono::seconds(30);
    EXPECT_EQ(sys::runProcess(limited).status, sys::ExitStatus::signaled(SIGXFSZ));

    for (int index = 0; index < relays; ++index) {
        SCOPED_TRACE(index);
        const sys::ProcessResult finished = results[static_cast<std::size_t>(index)].get();
        EXPECT_EQ(finished.status, sys::ExitStatus::exited(0)) << finished.standardError;
        EXPECT_EQ(finished.standardError, "");
    }
    // The three seconds count from when the lock was known to be held. Relays that took longer
    // make this return at once.
    std::this_thread::sleep_until(heldSince + std::chrono::seconds(3));
    EXPECT_EQ(readWhole(spool), "") << "nothing is written while the lock is held";
    // Both places are read, but the spool was just found empty, so all 40 records must be in the
    // folder beside it.
    EXPECT_EQ(recordsInAndBeside(spool).size(), static_cast<std::size_t>(relays))
        << "every relay's record waits beside the spool, and nothing of the killed one";
    ::close(release[1]);
    int status = 0;
    // Once the holder has been reaped its descriptors are closed, so the lock is free from here
    // on.
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);

    std::map<std::string, int> seen;
    std::vector<Date> stamps;
    int permissionRequests = 0;
    // The loop ends after 40 events without asking who sent them. A doubled event would push
    // another out, and the count of distinct sessions below would then fall short.
    while (stamps.size() < static_cast<std::size_t>(relays)) {
        // The limit applies to each event and not to the whole loop, so a source that stalls fails
        // here and tells how many it had delivered.
        auto item = glim::testing::nextWithin(items, std::chrono::seconds(60));
        ASSERT_TRUE(item) << "after " << stamps.size() << " events";
        const auto* observed = std::get_if<HookSource::Item::Observed>(&item->value);
        ASSERT_TRUE(observed) << "only whole records come";
        ++seen[observed->envelope.payload.sessionID];
        stamps.push_back(observed->envelope.receivedAt);
        if (observed->envelope.payload.hookEventName == "PermissionRequest") ++permissionRequests;
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(relays)) << "each event once";
    EXPECT_EQ(seen.count("killed"), 0u);
    // Indices 0, 5, 10 and so on up to 35 sent permission requests, which makes 40 / 5 = 8.
    EXPECT_EQ(permissionRequests, relays / 5);
    // Equal stamps are accepted, as relays that start together may share one. Only a step
    // backwards fails.
    EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end())) << "in the order of their stamps";
    // The loop stops at 40 events and would not notice a later copy, so the lines in the file are
    // counted too.
    EXPECT_EQ(spoolLines(spool).size(), static_cast<std::size_t>(relays)) << "folded in once";
    source.stop();
}

// An entry stands where a harness's decision socket goes as the program starts: the harness's
// requests fall back to it and are spooled, and once the entry goes the socket is bound on the
// path's events (the clock never moves) and the next relay's request is answered through it.
TEST(HookRelayProcess, AnEntryWhereTheSocketGoesIsWaitedOnAndTheNextRequestIsAnsweredOnceItGoes) {
    namespace fs = std::filesystem;
    // `makeOdd` puts the unwanted entry at the socket path, and `kind` is how the failure message
    // must name it. The link points at a name that does not exist, so a check that followed it
    // would find nothing in the way.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> makeOdd;
        std::string kind;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& path) { fs::create_directory(path); }, "a folder"},
        {"a file", [](const std::string& path) { std::ofstream(path) << "user data"; }, "a file"},
        {"a link", [](const std::string& path) { fs::create_symlink(path + ".gone", path); },
         "a symbolic link"},
    };
    const std::string allowReply =
        R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glim::testing::TemporaryDirectory directory{"glim-relay"};
        const std::string spool = directory.path("events/claude-code.jsonl");
        const std::string socket = directory.path("run/claude-code.sock");
        fs::create_directories(directory.path("run"));
        c.makeOdd(socket);
        const auto clock =
            std::make_shared<ManualClock>(Date::fromSystemClock(std::chrono::system_clock::now()));
        HookSource source(spool, socket, 3600, clock);
        auto items = source.start();
        // start() returns normally although the socket cannot be bound. The source keeps reading
        // its spool and reports the trouble through channelFailure() instead.
        EXPECT_FALSE(source.hasDecisionServer());
        EXPECT_EQ(source.channelFailure(),
                  socket + " is " + c.kind +
                      ", where a socket is wanted: move it aside so that the socket can be "
                      "made there; the decision socket is bound once that is done");
        const std::vector<std::string> relay = {"hook-relay", "--spool", spool, "--socket", socket};

        const sys::ProcessResult fellBack = runHelper(relay, payloadFor("PermissionRequest"));
        EXPECT_EQ(fellBack.status, sys::ExitStatus::exited(0)) << fellBack.standardError;
        EXPECT_EQ(fellBack.standardOutput, "") << "the harness asks its user itself";
        // Taking the first event here, before the entry is removed, ensures that the next item can
        // only come from the second relay.
        auto item = glim::testing::nextWithin(items, patience);
        ASSERT_TRUE(item);
        ASSERT_TRUE(std::holds_alternative<HookSource::Item::Observed>(item->value)) << "spooled, not asked";

        // fs::remove takes the link itself and not its target, and it can remove the folder
        // because the folder is empty.
        fs::remove(socket);
        // Binding happens in the background, so it is polled for. The next relay must not start
        // earlier, or it would find no socket and fall back to the spool again.
        ASSERT_TRUE(glim::testing::eventually([&] { return source.hasDecisionServer(); }, patience))
            << "not bound once the entry went";
        // This relay does not return until it is answered, and the answer is given by this thread
        // further down, so it has to run on another one.
        std::future<sys::ProcessResult> asking =
            std::async(std::launch::async, [&] { return runHelper(relay, payloadFor("PermissionRequest")); });
        item = glim::testing::nextWithin(items, patience);
        ASSERT_TRUE(item);
        const auto* requested = std::get_if<HookSource::Item::Requested>(&item->value);
        // Had the relay fallen back to the spool, the item would be Observed and this pointer
        // would be null.
        ASSERT_TRUE(requested) << "the request did not come through the socket";
        EXPECT_TRUE(source.respond(requested->request.correlationID, HookDecision::allow()));
        const sys::ProcessResult answered = asking.get();
        EXPECT_EQ(answered.status, sys::ExitStatus::exited(0)) << answered.standardError;
        EXPECT_EQ(answered.standardOutput, allowReply);
        // The one line is the first request, which was recorded before the socket existed.
        EXPECT_EQ(spoolLines(spool).size(), 1u) << "an answered request is not spooled";
        EXPECT_FALSE(source.channelFailure());
        // The manual clock still reads zero, so no timed retry can have led to the binding.
        EXPECT_EQ(clock->monotonic(), std::chrono::nanoseconds(0));
    }
}

// A record beside the spool that cannot be removed after all (a mount point, which only the unlink
// tells) is cut off the spool again once appended, so no fold lands it twice; each relay's own
// record lands all the same. The mount is made in a namespace of the relay's own.
TEST(HookRelayProcess, ARecordThatCannotBeRemovedAfterAllIsCutOffTheSpoolAgain) {
    glim::testing::TemporaryDirectory directory{"glim-relay"};
    const std::string spool = directory.path("events/claude-code.jsonl");
    const std::string name = SpoolOverflow::recordName("2020-01-15T08:00:00.000Z", "WAITING");
    // The event id and the time match the ones in the file name, and the line ends with a line
    // feed, as a record waiting beside the spool must.
    const std::string line =
        R"({"event_id":"WAITING","payload":{"hook_event_name":"PostToolUse","session_id":"waiting"},"received_at":"2020-01-15T08:00:00.000Z"})"
        "\n";
    SpoolOverflow::write(spool, name, line);
    const std::string record = SpoolOverflow::folder(spool) + "/" + name;
    // In `sh -c` the first argument after the script becomes $0, here the record, and the rest
    // become "$@", the relay's command. Binding the file onto itself makes it a mount point, which
    // unlink refuses to remove in that namespace. With exec the shell becomes the relay, so the
    // input and the exit status are the relay's own, and the mount vanishes with the namespace.
    const auto mountedRelay = [&](const std::string& command) {
        sys::ProcessOptions options;
        options.arguments = {"/usr/bin/unshare",
                             "--user",
                             "--map-root-user",
                             "--mount",
                             "--",
                             "/bin/sh",
                             "-c",
                             R"(mount --bind "$0" "$0" && exec "$@")",
                             record,
                             helperPath,
                             "hook-relay",
                             "--spool",
                             spool};
        options.environment = helperEnvironment();
        options.input = sys::InputBytes{command};
        options.timeLimit = std::chrono::seconds(60);
        return sys::runProcess(options);
    };
    // Empty input makes a relay exit with 0 and record nothing of its own, so this run only tells
    // whether the namespace and the mount can be made here.
    if (const sys::ProcessResult probe = mountedRelay(""); probe.status != sys::ExitStatus::exited(0))
        GTEST_SKIP() << "needs user and mount namespaces (unshare) to make a mount point: "
                     << probe.standardError;

    // The second run matters because it meets the same waiting record again and would append it
    // once more if it were not cut off.
    for (const std::string session : {"first", "second"}) {
        const sys::ProcessResult result =
            mountedRelay(R"({"hook_event_name":"PostToolUse","session_id":")" + session + R"("})");
        EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
        EXPECT_EQ(result.standardError, "");
    }
    const std::vector<nlohmann::json> records = spoolRecords(spool);
    // Two records mean that neither run left the waiting one in the spool. A single leftover would
    // already make three.
    ASSERT_EQ(records.size(), 2u) << readWhole(spool);
    EXPECT_EQ(records[0].at("payload").at("session_id"), "first");
    EXPECT_EQ(records[1].at("payload").at("session_id"), "second");
    EXPECT_EQ(readWhole(record), line) << "still waiting beside the spool";
}

TEST(HookRelayProcess, ATailLeftByAKilledRelayIsRepairedByTheNextAppend) {
    if (!fileExists("/usr/bin/prlimit")) GTEST_SKIP() << "needs /usr/bin/prlimit to limit the file size";
    glim::testing::TemporaryDirectory directory{"glim-relay"};
    const std::string spool = directory.path("spool.jsonl");
    ASSERT_EQ(runHelper({"hook-relay", "--spool", spool}, payloadFor("SessionStart")).status,
              sys::ExitStatus::exited(0));
    const std::string before = readWhole(spool);
    // The first record must be smaller than the limit set below, so that the limit strikes inside
    // the second one. If the first took 300 bytes, 1748 of the next would fit.
    ASSERT_LT(before.size(), 2048u);

    // A file-size limit cuts the record short and the kernel ends the relay mid-write.
    const std::string large = R"({"hook_event_name":"PostToolUse","session_id":"killed","filler":")" +
                              std::string(64 * 1024, 'k') + R"("})";
    sys::ProcessOptions limited;
    // The kernel shortens the write that crosses the limit and sends SIGXFSZ on the next one,
    // which leaves a partial record at the end of the spool.
    limited.arguments = {"/usr/bin/prlimit", "--fsize=2048", helperPath, "hook-relay", "--spool", spool};
    limited.environment = helperEnvironment();
    limited.input = sys::InputBytes{large};
    limited.timeLimit = std::chrono::seconds(60);
    const sys::ProcessResult killed = sys::runProcess(limited);
    ASSERT_EQ(killed.status, sys::ExitStatus::signaled(SIGXFSZ)) << killed.standardError;
    const std::string torn = readWhole(spool);
    // These checks make sure the damage is as intended: the old record is intact, something
    // follows it, and that has no line feed. Otherwise the repair below could pass with nothing to
    // repair.
    ASSERT_GT(torn.size(), before.size());
    ASSERT_EQ(torn.compare(0, before.size(), before), 0);
    ASSERT_NE(torn.back(), '\n');

    ASSERT_EQ(runHelper({"hook-relay", "--spool", spool}, payloadFor("Stop")).status,
              sys::ExitStatus::exited(0));
    const std::vector<nlohmann::json> records = spoolRecords(spool);
    // Exactly two records show that the torn bytes were cut away. Had the new record been joined
    // to them, that line would not parse.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].at("payload").at("hook_event_name"), "SessionStart");
    EXPECT_EQ(records[1].at("payload").at("hook_event_name"), "Stop");
    EXPECT_EQ(readWhole(spool).back(), '\n');
}

// The helper's exit status and peak resident memory in KiB, as GNU time reports it for its child.
// A child of this test would inherit the test's own peak, so time stands between.
std::pair<sys::ExitStatus, std::size_t> runMeasured(const std::string& spool, std::string input) {
    // GNU time writes its figure to standard error, and the whole of that text is parsed as a
    // number. The relay itself must therefore print nothing there and exit with 0.
    sys::ProcessOptions options;
    options.arguments = {"/usr/bin/time", "-f", "%M", helperPath, "hook-relay", "--spool", spool};
    options.environment = helperEnvironment();
    options.input = sys::InputBytes{std::move(input)};
    options.timeLimit = std::chrono::seconds(60);
    const sys::ProcessResult result = sys::runProcess(options);
    return {result.status, static_cast<std::size_t>(std::stoull(result.standardError))};
}

TEST(HookRelayProcess, APartialTailOfAnyLengthIsRepairedInBoundedMemory) {
    if (!fileExists("/usr/bin/time")) GTEST_SKIP() << "needs /usr/bin/time to measure the relay's memory";
    constexpr std::size_t mebibyte = 1024 * 1024;
    // Two sizes are used because one alone could not show that memory stays flat. The limit is
    // half the tail, so 75 MiB for the first and 150 MiB for the second.
    for (const std::size_t tail : {150 * mebibyte, 300 * mebibyte}) {
        SCOPED_TRACE(tail);
        glim::testing::TemporaryDirectory directory{"glim-relay"};
        const std::string spool = directory.path("spool.jsonl");
        ASSERT_EQ(runHelper({"hook-relay", "--spool", spool}, payloadFor("SessionStart")).status,
                  sys::ExitStatus::exited(0));
        const std::string before = readWhole(spool);
        // A writer that died mid-record, as long as no relay would write any more: bytes without a
        // line feed (a hole reads as zero bytes, and costs no disk).
        ASSERT_EQ(::truncate(spool.c_str(), static_cast<off_t>(before.size() + tail)), 0);

        const auto [status, peakKiB] = runMeasured(spool, payloadFor("Stop"));
        EXPECT_EQ(status, sys::ExitStatus::exited(0));
        // The measured peak is in KiB and the tail in bytes, hence the factor of 1024.
        EXPECT_LT(peakKiB * 1024, tail / 2) << "the tail was read whole";

        const std::string after = readWhole(spool);
        // The repair must stop at the last line feed, so the first record has to survive byte for
        // byte.
        ASSERT_EQ(after.compare(0, before.size(), before), 0);
        const std::vector<nlohmann::json> records = spoolRecords(spool);
        // The zero bytes must be gone altogether and not closed off as a line of their own, which
        // would not parse as a record.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].at("payload").at("hook_event_name"), "Stop");
        EXPECT_EQ(records[1].at("payload").at("session_id"), "table");
        EXPECT_EQ(after.back(), '\n');
    }
}

TEST(HookRelayProcess, APayloadNoSpoolLineCanHoldIsRefusedAloud) {
    glim::testing::TemporaryDirectory directory{"glim-relay"};
    const std::string spool = directory.path("spool.jsonl");
    // The filler alone is as long as the longest line allowed, so the record is too long whatever
    // the relay adds around it.
    const std::string input =
        R"({"hook_event_name":"PostToolUse","content":")" + std::string(longestSpoolLine, 'x') + R"("})";
    const sys::ProcessResult result = runHelper({"hook-relay", "--spool", spool}, input);
    EXPECT_EQ(result.status, sys::ExitStatus::exited(1));
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError,
              "glim: hook payload is longer than a spool line may be (8388608 bytes); it was not recorded\n");
    // The length is judged before the spool is opened for writing, so a refused payload does not
    // even leave an empty file.
    EXPECT_FALSE(fileExists(spool));
}

}  // namespace
}  // namespace glim::hooks
