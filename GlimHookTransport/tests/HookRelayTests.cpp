/*
 * Runs the relay against temporary folders and checks three outcomes: what it prints for the
 * harness, what lands in the spool, and what error it raises. The first fixture drives whole runs
 * through runRelay, which feeds input from memory, fixes the host stamp and collects the output,
 * while LoudDialect makes the chosen fallback readable. The second fixture calls appendToSpool
 * directly to test repair of torn lines, file modes, refusals and lock contention. Contended
 * appends leave files in a folder beside the spool, and a later append that gets the lock folds
 * them in, so the order of appends matters in those tests.
 */
#include "GlimHookTransport/Relay/HookRelay.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <grp.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimHookTransport/Decision/SharedHookDialect.hpp"
#include "GlimHookTransport/Messages/SpoolRecord.hpp"
#include "GlimHookTransport/Relay/SpoolAppend.hpp"
#include "GlimHookTransport/tests/RelaySupport.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Net/UnixListener.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::hooks {
namespace {

using namespace glim::hooks::testing;
using nlohmann::ordered_json;

// Speaks every fallback out loud, naming the event it was given, so a test sees which one ran.
class LoudDialect final : public HookDialect {
public:
    // A payload with "drop" set to true is turned into nothing, which lets a test check that the
    // run still replies while the spool stays empty.
    std::optional<ordered_json> normalizedPayload(const ordered_json& payload) const override {
        if (payload.value("drop", false)) return std::nullopt;
        return payload;
    }
    // The event is optional because input may be empty, broken or nameless; "-" stands in for it,
    // so "no-decision:-" means that no event name reached the dialect.
    std::optional<std::string> noDecisionReply(std::optional<std::string_view> event) const override {
        return "no-decision:" + std::string(event.value_or("-"));
    }
    std::optional<std::string> unreachableReply(std::optional<std::string_view> event) const override {
        return "unreachable:" + std::string(event.value_or("-"));
    }
    // The decision itself is ignored: the prefix alone shows that a decision was accepted. An
    // answer from a server that should not be believed would therefore surface as
    // "permission:PermissionRequest".
    std::optional<std::string> permissionReply(const HookDecision&, std::string_view event) const override {
        return "permission:" + std::string(event);
    }
    std::optional<std::string> stopReply(const HookDecision&, std::string_view event) const override {
        return "stop:" + std::string(event);
    }
    std::optional<double> decisionTimeout() const override { return 5; }
    // Works on a copy and appends one key. Because ordered_json keeps insertion order, the key's
    // place in the spooled line also shows what had been added to the payload before this call.
    std::optional<ordered_json> unansweredPermissionPayload(const ordered_json& payload) const override {
        ordered_json spooled = payload;
        spooled["unanswered"] = true;
        return spooled;
    }
};

// What one run left behind. A failure and printed text can both be present, since a run may print
// its fallback and still throw.
struct RunResult {
    std::string printed;
    bool wroteReply = false;
    std::optional<std::string> failure;
};

// Performs one complete run and returns its effects instead of letting an exception escape. The
// default environment is empty, so variables of the test process do not reach the relay through
// this argument.
RunResult runRelay(const std::string& input, const std::string& spool,
                   const std::optional<std::string>& socket, const HookDialect& dialect,
                   Environment environment = {}) {
    // A file rather than a pipe holds input of any length without a writer beside the run.
    sys::FileDescriptor inRead(::memfd_create("relay-input", MFD_CLOEXEC));
    if (!inRead.isOpen()) throw std::runtime_error("memfd_create");
    // A write may take fewer bytes than asked, so the loop drops what was taken and goes on. Empty
    // input skips the loop, and the relay then meets end of file at once.
    for (std::string_view rest = input; !rest.empty();) {
        const ssize_t written = ::write(inRead.get(), rest.data(), rest.size());
        if (written <= 0) throw std::runtime_error("write");
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // The writes left the shared file offset at the end; without this rewind the relay would read
    // nothing and each case would look like empty input.
    if (::lseek(inRead.get(), 0, SEEK_SET) != 0) throw std::runtime_error("lseek");
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    sys::FileDescriptor outRead(out[0]), outWrite(out[1]);
    // A fixed stamp replaces the lookup of real processes, so tests can compare spooled lines with
    // literal text: process 40 started at 9, and the terminal's owner is process 41.
    RelayProcess process{
        std::move(environment), [](const Environment&) {
            return HostStamp{SessionHost{"kitty.desktop", "/dev/pts/4", 41, 7'000'000}, 40, 9};
        }};
    ReplyOutput output{.fd = outWrite.get()};
    RunResult result;
    // The exception is kept as text so that the output printed before it can still be read below.
    try {
        HookRelay::run(spool, socket, inRead.get(), output, dialect, process);
    } catch (const std::exception& error) {
        result.failure = error.what();
    }
    // This is the last open write end of the pipe. It has to close before readAll, which would
    // otherwise wait for an end of file that does not come. Nothing drains the pipe during the
    // run, so replies must fit its buffer.
    outWrite.reset();
    result.printed = HookRelay::readAll(outRead.get());
    result.wroteReply = output.wroteReply;
    return result;
}

// Members are built in order of declaration, so the directory must stay above the spool path
// derived from it. The spool sits in an "events" subfolder that the fixture does not create.
class HookRelayTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory directory{"glim-hr"};
    const std::string spool = directory.path("events/spool.jsonl");
    LoudDialect loud;
};

// Two keys play different parts here. The name in the reply is hookEventName if that is a string,
// else hook_event_name, else "-". Whether a decision is sought follows hook_event_name: the first
// case prints "unreachable:BeforeTool" because its hook_event_name is PermissionRequest, while
// PreToolUse gets "no-decision" with the same dead socket.
TEST_F(HookRelayTest, RepliesNameTheHarnessesOwnEvent) {
    struct Case {
        const char* name;
        std::string input;
        std::string printed;
        bool spooled;
    };
    // No listener is bound to this path, so an attempt to ask for a decision fails and shows up as
    // the "unreachable" reply.
    const std::string nobody = directory.path("nobody.sock");
    const std::vector<Case> cases = {
        {"camel-case name first", R"({"hookEventName":"BeforeTool","hook_event_name":"PermissionRequest"})",
         "unreachable:BeforeTool", true},
        {"a name that is no string names nothing",
         R"({"hookEventName":7,"hook_event_name":"PermissionRequest"})", "unreachable:PermissionRequest",
         true},
        {"snake case alone", R"({"hook_event_name":"PermissionRequest"})", "unreachable:PermissionRequest",
         true},
        {"observed events print the last resort", R"({"hook_event_name":"PreToolUse"})",
         "no-decision:PreToolUse", true},
        {"a payload without a forwarded name", R"({"hookEventName":"Custom"})", "no-decision:Custom", true},
        {"an array has no name", R"([1,2])", "no-decision:-", true},
        {"a dropped payload", R"({"hook_event_name":"PreToolUse","drop":true})", "no-decision:PreToolUse",
         false},
        {"empty input", "", "no-decision:-", false},
    };
    for (const Case& c : cases) {
        // The cases share one spool path, so the previous case's record has to go before lines are
        // counted. The result is ignored because the file may not exist yet.
        SCOPED_TRACE(c.name);
        ::unlink(spool.c_str());
        const RunResult result = runRelay(c.input, spool, nobody, loud);
        EXPECT_EQ(result.failure, std::nullopt);
        EXPECT_EQ(result.printed, c.printed);
        EXPECT_EQ(spoolLines(spool).size(), c.spooled ? 1u : 0u);
    }
}

// Covers failures on both sides of parsing: the first run fails before an event name is known, the
// second after it, and the fallback text reflects that.
TEST_F(HookRelayTest, AFailedRunStillPrintsTheFallbackOnce) {
    RunResult notJson = runRelay("{", spool, std::nullopt, loud);
    EXPECT_EQ(notJson.failure, "The given data was not valid JSON.");
    EXPECT_EQ(notJson.printed, "no-decision:-");
    EXPECT_TRUE(notJson.wroteReply);

    // The permission request's unanswered payload goes to a spool that cannot be opened.
    RunResult blocked =
        runRelay(R"({"hook_event_name":"PermissionRequest"})", directory.path(), std::nullopt, loud);
    EXPECT_EQ(blocked.failure, "spool is not a regular file at " + directory.path());
    // The name was already parsed when the spool failed, so the fallback carries it. With no
    // socket given, a permission request yields "no-decision" rather than "unreachable".
    EXPECT_EQ(blocked.printed, "no-decision:PermissionRequest");

    // The same broken input with a dialect that has no text to offer: wroteReply must stay false,
    // so it reports real output and not merely that the fallback step was reached.
    const SharedHookDialect shared;
    RunResult quiet = runRelay("{", spool, std::nullopt, shared);
    EXPECT_TRUE(quiet.failure.has_value());
    EXPECT_EQ(quiet.printed, "");
    EXPECT_FALSE(quiet.wroteReply) << "the shared dialect prints nothing, so the harness holds no decision";
}

// The input carries its own glim_host and glim_native. The first must be replaced by the relay's
// stamp and the second must vanish, so a harness cannot pass off its own values as the relay's.
TEST_F(HookRelayTest, UnansweredPermissionsSpoolTheDialectsPayloadWithTheStamp) {
    const RunResult result = runRelay(
        R"({"hook_event_name":"PermissionRequest","glim_host":{"bundleIdentifier":"x"},"glim_native":1})",
        spool, std::nullopt, loud);
    EXPECT_EQ(result.printed, "no-decision:PermissionRequest");
    const std::vector<std::string> lines = spoolLines(spool);
    ASSERT_EQ(lines.size(), 1u);
    // The search is on raw text, so it pins key order too: the stamp keys come before
    // "unanswered", which shows that the dialect was handed the payload after stamping.
    EXPECT_NE(
        lines[0].find(R"("payload":{"hook_event_name":"PermissionRequest","glim_host":{"bundleIdentifier":)"
                      R"("kitty.desktop","terminalTTY":"/dev/pts/4","ttyOwnerPID":41,"ttyOwnerStartedAt":)"
                      R"(7000000},"glim_process_id":40,"glim_process_started_at":9,"unanswered":true})"),
        std::string::npos)
        << lines[0];
}

// The payload is one that would otherwise be sent to the socket and spooled, and the listener is
// live, so the environment variable is the sole reason for both staying untouched.
TEST_F(HookRelayTest, InternalRunsTouchNeitherSpoolNorSocket) {
    const std::string socketPath = directory.path("d.sock");
    sys::UnixListener listener = sys::UnixListener::listen(socketPath);
    const RunResult result =
        runRelay(R"({"hookEventName":"BeforeTool","hook_event_name":"PermissionRequest"})", spool, socketPath,
                 loud, {{"GLIMAGENTS_INTERNAL_RUN", "1"}});
    EXPECT_EQ(result.failure, std::nullopt);
    EXPECT_EQ(result.printed, "no-decision:BeforeTool");
    // The run is over by now, so a connection it had made would already be waiting in the backlog;
    // a wait of zero is enough to find it.
    EXPECT_FALSE(listener.accept(std::chrono::milliseconds(0)).has_value());
    EXPECT_FALSE(fileExists(spool));
}

// A listener of another user (nobody) that would allow whatever it is sent. Its exit status tells
// what it saw: 0 a connection that sent nothing, 1 a request.
class ForeignListener {
public:
    static constexpr uid_t nobody = 65534;

    // `path` lies in a folder that nobody may write.
    explicit ForeignListener(const std::string& path) {
        // The child sends one byte through this pipe once its socket is listening. Blocking on
        // that byte keeps the relay from connecting before the socket exists.
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        // The child must not return into the test body, or two processes would go on running the
        // tests; listenAsNobody leaves only through _exit.
        if (pid_ == 0) {
            ::close(ready[0]);
            listenAsNobody(path, ready[1]);
        }
        ::close(ready[1]);
        char byte = 0;
        // If the child dies early, its write end closes, and since the parent has closed its own,
        // read returns 0 instead of blocking.
        const ssize_t got = ::read(ready[0], &byte, 1);
        ::close(ready[0]);
        // A constructor that throws gets no destructor call, so finish() reaps the child here and
        // also supplies the reason, such as 11 when bind or listen failed.
        if (got != 1) throw std::runtime_error("the listener did not start: " + std::to_string(finish()));
    }
    // A copy would hold the same process id and try to kill and reap the child a second time.
    ForeignListener(const ForeignListener&) = delete;
    ForeignListener& operator=(const ForeignListener&) = delete;
    ~ForeignListener() {
        // The test for a positive id matters: after finish() the id is -1, and kill with -1 would
        // signal every process the caller may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            finish();
        }
    }

    // The exit status, or 128 plus the signal that ended it.
    int finish() {
        // Blocks until the child ends, retrying when a signal interrupts the wait. Call it once:
        // it resets the id, and waitpid with -1 would wait for some other child. A child ended by
        // SIGALRM, signal 14, yields 128 + 14 = 142.
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    // Only system calls from here on: the test process has threads.
    [[noreturn]] static void listenAsNobody(const std::string& path, int ready) {
        // The order is forced: groups and group id go first, because once the user id is given up
        // the process no longer has the privilege to change them. Setting real, effective and
        // saved ids together leaves no way back to root.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0)
            ::_exit(10);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The extra byte copies the terminator. The path with that byte must fit into sun_path, so
        // the temporary folder's path has to stay short.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 4) != 0)
            ::_exit(11);
        // Sent only after listen has succeeded, since the parent takes this byte as proof that a
        // connection will be accepted into the backlog.
        if (::write(ready, "r", 1) != 1) ::_exit(12);
        ::alarm(30);
        // The alarm set just before bounds this accept and the read after it. If the relay does
        // not connect, SIGALRM ends the child and finish() returns 142 instead of hanging the
        // test.
        const int connection = ::accept(listener, nullptr, nullptr);
        char byte = 0;
        // Zero bytes means that the peer closed without sending, which becomes exit status 0. A
        // failed accept makes this read fail as well and ends in status 14.
        const ssize_t got = ::read(connection, &byte, 1);
        if (got > 0) {
            // The array ends in a null byte that is not part of the reply, hence the size less one
            // when writing.
            const char reply[] = "{\"behavior\":\"allow\"}\n";
            if (::write(connection, reply, sizeof reply - 1) < 0) ::_exit(13);
            ::_exit(1);
        }
        ::_exit(got == 0 ? 0 : 14);
    }

    pid_t pid_ = -1;
};

// The relay can connect to this socket, since it runs as root, yet must neither send the request
// nor accept an answer, because the process behind the socket runs under another uid.
TEST_F(HookRelayTest, ADecisionServerOfAnotherUserIsNotBelieved) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the listener as another user";
    const std::string folder = directory.path("foreign");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The outer folder changes hands too, so that the child can pass through it to the inner one,
    // where it creates the socket. The relay still gets in because root is not held back by file
    // modes.
    ASSERT_EQ(::chown(directory.path().c_str(), ForeignListener::nobody, ForeignListener::nobody), 0);
    ASSERT_EQ(::chown(folder.c_str(), ForeignListener::nobody, ForeignListener::nobody), 0);
    const std::string socketPath = folder + "/d.sock";
    ForeignListener listener(socketPath);

    const RunResult result =
        runRelay(R"({"hook_event_name":"PermissionRequest","session_id":"s"})", spool, socketPath, loud);
    EXPECT_EQ(result.failure, std::nullopt);
    // Had the listener's answer been accepted, this would read "permission:PermissionRequest". The
    // request is instead handled as if no server were there, and spooled as unanswered.
    EXPECT_EQ(result.printed, "unreachable:PermissionRequest");
    const std::vector<nlohmann::json> records = spoolRecords(spool);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("payload").at("unanswered"), true);
    // Status 0 proves two things: the relay did connect, as otherwise the alarm would give 142,
    // and it closed without sending a byte, as otherwise the status would be 1.
    EXPECT_EQ(listener.finish(), 0) << "the request must not reach another user";
}

TEST_F(HookRelayTest, APayloadLongerThanASpoolLineIsRefusedUnspooled) {
    const std::string prefix = R"({"hook_event_name":"PostToolUse","content":")";
    // The 2 accounts for the closing quote and brace. The prefix is 44 bytes long, so 8388608 - 44
    // - 2 = 8388562 filler characters bring the payload to exactly the limit.
    const std::string longest = prefix + std::string(longestSpoolLine - prefix.size() - 2, 'x') + R"("})";
    ASSERT_EQ(longest.size(), longestSpoolLine);
    // Trailing spaces keep the input valid JSON, so length is the only ground for refusal. One
    // input is a single byte over the limit, the other a full mebibyte over.
    for (const std::string& input : {longest + " ", longest + std::string(1024 * 1024, ' ')}) {
        SCOPED_TRACE(input.size());
        const RunResult result = runRelay(input, spool, std::nullopt, loud);
        EXPECT_EQ(result.failure,
                  "hook payload is longer than a spool line may be (8388608 bytes); it was "
                  "not recorded");
        // The input does name an event, but the "-" shows that the refusal comes before a name is
        // taken from it.
        EXPECT_EQ(result.printed, "no-decision:-");
        EXPECT_FALSE(fileExists(spool));
    }
    // The envelope around a payload that fits the input still has to fit the line.
    const RunResult wrapped = runRelay(longest, spool, std::nullopt, loud);
    ASSERT_TRUE(wrapped.failure.has_value());
    // Here the input passes its own length check and fails later, when the record's other fields
    // push the line past the limit. By then the event is known, so the fallback names it.
    EXPECT_EQ(wrapped.failure->rfind("record of ", 0), 0u) << *wrapped.failure;
    EXPECT_NE(wrapped.failure->find("not written to " + spool), std::string::npos) << *wrapped.failure;
    EXPECT_EQ(wrapped.printed, "no-decision:PostToolUse");
    EXPECT_FALSE(fileExists(spool));
}

TEST(HookRelayStamps, OnlyTheRelayWritesItsOwnKeys) {
    const ordered_json forged = ordered_json::parse(
        R"({"b":1,"glim_host":{"bundleIdentifier":"f"},"glim_process_id":3,"glim_process_started_at":4,)"
        R"("glim_native":{"k":1},"a":2})");
    // Stripping removes the three stamp keys and glim_native, and leaves the remaining keys in
    // their original order.
    EXPECT_EQ(HookRelay::stripStampedKeys(forged).dump(), R"({"b":1,"a":2})");

    const HostStamp full{SessionHost{"foot.desktop", std::nullopt, std::nullopt, std::nullopt}, 12,
                         1700000000};
    // Stamping drops the incoming stamp keys and appends its own at the end, but leaves
    // glim_native alone; removing that one is up to stripStampedKeys. Host fields without a value
    // are left out rather than written as null.
    EXPECT_EQ(HookRelay::stampHost(forged, full).dump(),
              R"({"b":1,"glim_native":{"k":1},"a":2,"glim_host":{"bundleIdentifier":"foot.desktop"},)"
              R"("glim_process_id":12,"glim_process_started_at":1700000000})");
    // An empty stamp still removes the forged keys, so a failed lookup cannot let the input's
    // values through. A payload that is not an object has no place for keys and passes unchanged.
    EXPECT_EQ(HookRelay::stampHost(forged, HostStamp{}).dump(), R"({"b":1,"glim_native":{"k":1},"a":2})");
    EXPECT_EQ(HookRelay::stampHost(ordered_json::parse("[1]"), full).dump(), "[1]");
}

// The test passes its own process id where a run would pass the relay's parent, as that process is
// sure to exist.
TEST(HookRelayStamps, TheRelaysOwnParentIsStamped) {
    const HostStamp stamp = HookRelay::captureStamp(::getpid(), {{"TERM_PROGRAM", "WezTerm"}});
    EXPECT_EQ(stamp.processID, ::getpid());
    ASSERT_TRUE(stamp.processStartedAt.has_value());
    // Taken after the capture and in whole seconds since the epoch, the unit of the stamp, so a
    // correct start time cannot exceed it.
    const auto now = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    EXPECT_LE(*stamp.processStartedAt, now);
    ASSERT_TRUE(stamp.host.has_value());
    EXPECT_FALSE(stamp.host->bundleIdentifier.empty());
    // 0x7ffffff0 is far above the highest process id Linux hands out, so the lookup finds no
    // process and must leave the id unset.
    EXPECT_FALSE(HookRelay::captureStamp(0x7ffffff0, {}).processID.has_value());
}

class SpoolAppendTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory directory{"glim-sa"};
    const std::string spool = directory.path("spool.jsonl");
    const ordered_json payload = ordered_json::parse(R"({"hook_event_name":"Stop","session_id":"s"})");

    void append(std::chrono::milliseconds wait = HookRelay::recordLockWait,
                HookRelay::AnsweredLive live = HookRelay::AnsweredLive::no) {
        HookRelay::appendToSpool(payload, spool, wait, live);
    }
    // Returns an empty string when the append succeeds, so comparing with "" asserts success.
    // Errors of other types pass through and fail the test.
    std::string failureOf(std::chrono::milliseconds wait = HookRelay::recordLockWait) {
        try {
            append(wait);
        } catch (const AdapterError& error) {
            return error.description();
        }
        return "";
    }
};

// An append first cuts the file back to just after its last line feed. Without that, a new record
// would be glued to a torn one and both would be lost to a reader that goes line by line.
TEST_F(SpoolAppendTest, APartialTailIsCutBeforeTheRecord) {
    struct Case {
        const char* name;
        std::string before;
        std::string kept;
    };
    const std::string line = R"({"event_id":"E","received_at":"2026-01-01T00:00:00.000Z","payload":{}})"
                             "\n";
    const std::string longTail(10'000, 'p');
    // The last line feed alone decides what is kept, not whether the lines parse: the run of 4095
    // letters is no JSON, yet it stays because it ends in a line feed, the 4096th byte. With no
    // line feed, everything goes.
    const std::vector<Case> cases = {
        {"whole lines", line + line, line + line},
        {"a partial record", line + R"({"event_id":"tor)", line},
        {"no line feed at all", R"({"event_id":"torn")", ""},
        {"a tail longer than one chunk", line + longTail, line},
        {"a line feed right at a chunk's edge", std::string(4095, 'a') + "\n" + longTail,
         std::string(4095, 'a') + "\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        directory.write("spool.jsonl", c.before);
        append();
        const std::string after = readWhole(spool);
        // Stops the test if the kept part is damaged, because the offsets computed next rely on it
        // being there in full.
        ASSERT_EQ(after.compare(0, c.kept.size(), c.kept), 0);
        // Takes what lies between the kept part and the final line feed. It has to parse as one
        // value, so leftover bytes of a torn record would make this throw.
        const nlohmann::json record =
            json::parseJson(after.substr(c.kept.size(), after.size() - c.kept.size() - 1));
        // The payload goes through text to become the same JSON type as the record, whose objects
        // do not keep key order.
        EXPECT_EQ(record.at("payload"), nlohmann::json::parse(payload.dump()));
        EXPECT_EQ(after.back(), '\n');
    }
}

// The key answered_live is left out rather than written as false. The id has 36 characters, the
// length of a UUID in text form, and the trailing Z marks the time as UTC.
TEST_F(SpoolAppendTest, RecordsCarryAFreshIdTheTimeAndAnsweredLiveOnlyWhenTrue) {
    append();
    append(HookRelay::recordLockWait, HookRelay::AnsweredLive::yes);
    const std::vector<nlohmann::json> records = spoolRecords(spool);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0].contains("answered_live"));
    EXPECT_EQ(records[1].at("answered_live"), true);
    EXPECT_NE(records[0].at("event_id"), records[1].at("event_id"));
    EXPECT_EQ(records[0].at("event_id").get<std::string>().size(), 36u);
    EXPECT_EQ(records[0].at("received_at").get<std::string>().back(), 'Z');
}

TEST_F(SpoolAppendTest, WhatIsNoRegularFileIsRefusedAndAWideModeNarrowed) {
    const std::string socketPath = directory.path("s.sock");
    sys::UnixListener listener = sys::UnixListener::listen(socketPath);
    // A folder and a socket both exist at their paths but cannot hold lines; the error must be the
    // same for the two and name the path.
    for (const std::string& path : {directory.path(), socketPath}) {
        try {
            HookRelay::appendToSpool(payload, path, HookRelay::recordLockWait, HookRelay::AnsweredLive::no);
            ADD_FAILURE() << path;
        } catch (const AdapterError& error) {
            EXPECT_EQ(error.description(), "spool is not a regular file at " + path);
        }
    }

    directory.write("spool.jsonl", "");
    // Set explicitly, since the mode of a freshly written file depends on the umask. The append
    // must narrow 0644 to 0600 on a file that already exists.
    ASSERT_EQ(::chmod(spool.c_str(), 0644), 0);
    append();
    struct stat status {};
    ASSERT_EQ(::stat(spool.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // A new spool and its folders are private from the start.
    const std::string nested = directory.path("state/events/new.jsonl");
    HookRelay::appendToSpool(payload, nested, HookRelay::recordLockWait, HookRelay::AnsweredLive::no);
    ASSERT_EQ(::stat(nested.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(directory.path("state/events").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// A lock held past the wait costs the record nothing: it is written whole beside the spool, and the
// next writer to hold the lock folds such records in, oldest first, before its own.
TEST_F(SpoolAppendTest, ARecordThatCannotWaitForAHeldLockGoesBesideTheSpoolAndIsFoldedInLater) {
    // The spool has to exist beforehand, because the open below does not create it.
    directory.write("spool.jsonl", "");
    const std::string beside = directory.path("spool.d");
    sys::FileDescriptor holder(::open(spool.c_str(), O_RDWR | O_CLOEXEC));
    // flock belongs to the open file description, not to the process, so this lock blocks the
    // relay's own open of the same file although both happen in one process.
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
    const std::vector<std::chrono::milliseconds> waits = {
        std::chrono::milliseconds(0), HookRelay::statusLineLockWait, std::chrono::milliseconds(300)};
    for (const auto wait : waits) {
        SCOPED_TRACE(wait.count());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(failureOf(wait), "");
        // Only the lower bound is checked: the relay must use up its wait before giving up on the
        // lock. How much longer it takes depends on the machine's load.
        EXPECT_GE(std::chrono::steady_clock::now() - start, wait);
    }
    EXPECT_EQ(readWhole(spool), "") << "a busy spool gets no part of the record";

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(beside))
        names.push_back(entry.path().filename());
    // A directory is listed in no particular order. File names begin with the time stamp in
    // fixed-width form, so sorting them as text puts them in order of time, with the event id
    // settling ties.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), waits.size()) << "one file a record, no temporary file left";
    std::vector<std::string> besideLines;
    for (const std::string& name : names) {
        const std::string path = beside + "/" + name;
        const std::string contents = readWhole(path);
        ASSERT_EQ(contents.find('\n'), contents.size() - 1) << "one whole line: " << name;
        const nlohmann::json record = json::parseJson(contents);
        // The name repeats the stamp and id from inside the record, which lets a later writer
        // order the files by name and keeps two records of the same moment apart.
        EXPECT_EQ(name, record.at("received_at").get<std::string>() + "-" +
                            record.at("event_id").get<std::string>() + ".json");
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        // The line feed is dropped so that these strings compare equal to the lines read from the
        // spool later.
        besideLines.push_back(contents.substr(0, contents.size() - 1));
    }
    struct stat folder {};
    ASSERT_EQ(::stat(beside.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    ::flock(holder.get(), LOCK_UN);
    // The lock is free now, so this append folds in the three waiting records and then adds its
    // own: four lines in total.
    EXPECT_EQ(failureOf(), "");
    std::vector<std::string> lines = spoolLines(spool);
    ASSERT_EQ(lines.size(), waits.size() + 1);
    // The last line is the record just appended, so it is left out; the rest must match the
    // waiting files byte for byte and in the same order.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), besideLines)
        << "the waiting records first";
    EXPECT_FALSE(fileExists(beside))
        << "the emptied folder goes, so later relays find nothing to look through";
}

// More records wait beside the spool than one fold takes: a writer that folds the oldest of them
// puts its own beside the rest rather than after them, so the spool reads in the order of the
// stamps however many waited, and each record once.
TEST_F(SpoolAppendTest, MoreRecordsBesideTheSpoolThanOneFoldTakesStillReadInStampOrder) {
    directory.write("spool.jsonl", "");
    const auto relay = [this](int index, std::chrono::milliseconds wait) {
        const ordered_json numbered = {{"hook_event_name", "PostToolUse"},
                                       {"session_id", fmt::format("s{}", index)}};
        HookRelay::appendToSpool(numbered, spool, wait, HookRelay::AnsweredLive::no);
    };
    // These counts depend on the size of a fold. It must take fewer than 300 records, or the case
    // of a remainder is not reached, yet 30 later appends have to bring 330 records into the
    // spool, 11 each on average.
    constexpr int waiting = 300;
    constexpr int later = 30;
    {
        // The descriptor lives in its own block, as closing it is what releases the lock before
        // the later relays run.
        sys::FileDescriptor holder(::open(spool.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
        for (int index = 0; index < waiting; ++index) relay(index, std::chrono::milliseconds(0));
    }
    ASSERT_EQ(spoolLines(spool).size(), 0u);
    for (int index = waiting; index < waiting + later; ++index) relay(index, HookRelay::recordLockWait);

    std::vector<std::string> stamps;
    // Session ids run from s0 to s329. With as many lines as distinct ids, a record written twice
    // or lost would upset one of the two counts.
    std::set<std::string> sessions;
    for (const nlohmann::json& record : spoolRecords(spool)) {
        stamps.push_back(record.at("received_at").get<std::string>());
        sessions.insert(record.at("payload").at("session_id").get<std::string>());
    }
    EXPECT_EQ(stamps.size(), static_cast<std::size_t>(waiting + later)) << "each record once";
    EXPECT_EQ(sessions.size(), static_cast<std::size_t>(waiting + later));
    // Records may share a stamp, which still counts as sorted, so this checks order between
    // different stamps only.
    EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end())) << "in the order of their stamps";
    EXPECT_FALSE(fileExists(directory.path("spool.d"))) << "the later relays folded in every waiting record";
}

// The system's reason in words and what to do, never a bare number.
TEST_F(SpoolAppendTest, ASpoolThatCannotBeOpenedIsSaidInWords) {
    // A name of 306 characters exceeds the 255 bytes that Linux file systems commonly allow.
    // Unlike a missing permission, this makes the open fail for root as well.
    const std::string path = directory.path(std::string(300, 'n') + ".jsonl");
    try {
        HookRelay::appendToSpool(payload, path, HookRelay::recordLockWait, HookRelay::AnsweredLive::no);
        ADD_FAILURE() << "opened a spool whose name is too long";
    } catch (const AdapterError& error) {
        EXPECT_EQ(error.description(),
                  "cannot open spool at " + path +
                      ": File name too long; check that its folder belongs to you and can "
                      "be written, and that the disk has room");
    }
}

// The spool is the relay's own file: a link (dangling or not) or another user's file is refused
// by name, and whatever the path leads to is left as it was.
TEST_F(SpoolAppendTest, ASpoolThatIsALinkOrAnotherUsersFileIsRefusedUntouched) {
    const std::string target = directory.path("target");
    directory.write("target", "precious\n");
    // A wide mode is given to the target so that a relay which followed the link and narrowed the
    // file to 0600 would be noticed.
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    ASSERT_EQ(::symlink(target.c_str(), spool.c_str()), 0);
    EXPECT_EQ(failureOf(), "spool at " + spool +
                               " is a symbolic link; the relay writes only to a regular file of its own");
    EXPECT_EQ(readWhole(target), "precious\n");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u) << "the target keeps its mode";

    // An open that may create files would, if it followed the link, make the missing target. The
    // access check below confirms that it does not appear.
    const std::string missing = directory.path("missing");
    ASSERT_EQ(::unlink(spool.c_str()), 0);
    ASSERT_EQ(::symlink(missing.c_str(), spool.c_str()), 0);
    EXPECT_EQ(failureOf(), "spool at " + spool +
                               " is a symbolic link; the relay writes only to a regular file of its own");
    EXPECT_NE(::access(missing.c_str(), F_OK), 0) << "a dangling link's target is not created";
    ASSERT_EQ(::unlink(spool.c_str()), 0);

    // The link checks above have already run by this point; skipping leaves out just the part on
    // ownership.
    if (::geteuid() != 0) GTEST_SKIP() << "another user's spool needs root to hand a file to another uid";
    constexpr uid_t otherUser = 4242;
    directory.write("spool.jsonl", "theirs\n");
    // The mode lets anyone write and the test runs as root, so the owner's uid is the only ground
    // for refusal. Content and mode are then checked to be unchanged.
    ASSERT_EQ(::chmod(spool.c_str(), 0666), 0);
    ASSERT_EQ(::chown(spool.c_str(), otherUser, otherUser), 0);
    EXPECT_EQ(failureOf(),
              fmt::format("spool at {} belongs to another user (uid {}); the relay writes only to "
                          "a file of its own",
                          spool, otherUser));
    EXPECT_EQ(readWhole(spool), "theirs\n");
    ASSERT_EQ(::stat(spool.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666u);
}

// The record holds the payload one level deeper than the payload itself nests, and the hook source
// parses no deeper than the cap: a payload at the cap would be spooled and then dropped.
TEST_F(SpoolAppendTest, APayloadWhoseRecordTheReaderCouldNotParseIsRefused) {
    // Builds nothing but nested arrays: a depth of 2 gives [[]]. A payload of depth n makes a
    // record of depth n + 1, because the record's own object encloses it.
    const auto nested = [](int depth) {
        return json::parseOrderedJson(std::string(static_cast<std::size_t>(depth), '[') +
                                      std::string(static_cast<std::size_t>(depth), ']'));
    };
    try {
        HookRelay::appendToSpool(nested(json::maximumNestingDepth), spool, HookRelay::recordLockWait,
                                 HookRelay::AnsweredLive::no);
        ADD_FAILURE() << "spooled a record the reader cannot parse";
    } catch (const AdapterError& error) {
        EXPECT_EQ(
            error.description(),
            fmt::format("hook payload nests deeper than a spool record may ({} levels); not written to {}",
                        json::maximumNestingDepth - 1, spool));
    }
    // The depth is checked before the spool is opened, so a refused payload leaves no empty file
    // behind.
    EXPECT_NE(::access(spool.c_str(), F_OK), 0) << "the spool is not even created";

    // The deepest payload accepted: its record nests exactly to the cap, and reading it back shows
    // that the writer's limit and the parser's agree.
    HookRelay::appendToSpool(nested(json::maximumNestingDepth - 1), spool, HookRelay::recordLockWait,
                             HookRelay::AnsweredLive::no);
    ASSERT_EQ(spoolRecords(spool).size(), 1u) << "one level less is read back";
}

}  // namespace
}  // namespace glim::hooks
