/*
 * Drives a RecoveryTrace against real files in a temporary folder and checks what reaches the
 * disk. Records go to a JSON-lines log that moves to a .previous file when it would outgrow its
 * limit, while a heartbeat file sums up the latest worker event. The last test plants files of an
 * exited process and checks which survive once a new trace has recorded. A manual clock makes the
 * derived times exact.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "GlimAdapterClaudeCode/Recovery/RecoveryTrace.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::claude {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<ManualClock> clockAt(double unix) {
    return std::make_shared<ManualClock>(Date::fromUnixSeconds(unix));
}

TEST(RecoveryTrace, ARecordPastTheLimitRotatesTheLog) {
    glim::testing::TemporaryDirectory folder("glim-trace");
    const std::string log = folder.path("trace.jsonl");
    RecoveryTrace trace(log, folder.path("diagnostics"), 2500, clockAt(1.8e9));
    trace.record("tick_started", {{"pad", std::string(900, 'a')}}, true);
    trace.record("tick_started", {{"pad", std::string(900, 'b')}}, true);
    // Two records carry 1800 bytes of padding plus their keys and still fit in 2500; a third would
    // need more than 2700, so it is the one that rotates.
    EXPECT_FALSE(fs::exists(log + ".previous"));
    trace.record("tick_finished", {{"pad", std::string(900, 'c')}}, true);
    ASSERT_TRUE(fs::exists(log + ".previous"));
    // The log moves aside before the third record is written, so the old file stays within the
    // limit and the new one holds that record alone.
    EXPECT_LE(fs::file_size(log + ".previous"), 2500u);
    const std::vector<nlohmann::json> recent = trace.recentRecords();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent.front()["event"], "tick_finished");
    // Keys in sorted order, exactly these.
    std::ifstream file(log);
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line.find("{\"at\":"), 0u);
    EXPECT_LT(line.find("\"event\""), line.find("\"fields\""));
    EXPECT_LT(line.find("\"uptime\""), line.find("\"worker\""));
}

TEST(RecoveryTrace, TheHeartbeatSummarisesWorkerEventsAndIncidentsReachOnlyTheLog) {
    glim::testing::TemporaryDirectory folder("glim-trace");
    RecoveryTrace trace(std::nullopt, folder.path("diagnostics"), RecoveryTrace::defaultMaximumBytes,
                        clockAt(1.8e9));
    // The wake is given as an uptime but read back as wall-clock time: 15 becomes 1.8e9 + 15.
    trace.record("sleep_started", {{"expected_wake_uptime", 15.0}}, true);
    // Recorded after the sleep, yet it must not replace sleep_started as the heartbeat's latest
    // event.
    trace.record("watchdog_incident", {{"session", "s"}}, false);
    std::ifstream file(*trace.heartbeatURL());
    const nlohmann::json heartbeat = nlohmann::json::parse(file);
    EXPECT_EQ(heartbeat["expected_wake_at"], 1.8e9 + 15);
    EXPECT_EQ(heartbeat["latest"]["event"], "sleep_started");
    EXPECT_FALSE(fs::exists(*trace.lifecycleURL()));
    EXPECT_EQ(trace.recentRecords().size(), 2u);
}

// Five dead workers: the three newest keep their files; the others lose theirs, incidents stay,
// and a stray heartbeat whose base name is no worker's wipes nothing.
TEST(RecoveryTrace, PreparingTheFolderCleansOnlyDeadWorkersOwnFiles) {
    glim::testing::TemporaryDirectory folder("glim-trace");
    const std::string diagnostics = folder.path("diagnostics");
    fs::create_directories(diagnostics);
    // The child exits at once and is then reaped, so its identifier belongs to no running process.
    // _exit keeps it from running the exit handlers it inherited from the test.
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    std::vector<std::string> workers;
    for (int index = 0; index < 5; ++index) {
        const std::string worker = UUID::random().uuidString();
        workers.push_back(worker);
        std::ofstream(diagnostics + "/" + worker + ".heartbeat.json")
            << nlohmann::json{{"latest", {{"pid", dead}}}}.dump();
        std::ofstream(diagnostics + "/" + worker + ".lifecycle.json") << "{}";
        std::ofstream(diagnostics + "/worker-" + std::to_string(dead) + "-" + worker + ".jsonl") << "{}\n";
        std::ofstream(diagnostics + "/incident-abc-" + worker + ".json") << "{}";
        // Ages run from 10 hours for index 0 down to 6 for index 4, so indexes 2, 3 and 4 are the
        // newest three.
        fs::last_write_time(diagnostics + "/" + worker + ".heartbeat.json",
                            fs::file_time_type::clock::now() - std::chrono::hours(10 - index));
    }
    std::ofstream(diagnostics + "/.heartbeat.json") << "{}";
    // At 20 hours this is the oldest heartbeat. Its base name is empty, and an empty string is
    // part of any file name.
    fs::last_write_time(diagnostics + "/.heartbeat.json",
                        fs::file_time_type::clock::now() - std::chrono::hours(20));
    RecoveryTrace trace(std::nullopt, diagnostics, RecoveryTrace::defaultMaximumBytes, clockAt(1.8e9));
    trace.record("loop_started", {}, true);
    for (int index = 0; index < 5; ++index) {
        const bool kept = index >= 2;
        EXPECT_EQ(fs::exists(diagnostics + "/" + workers[index] + ".heartbeat.json"), kept) << index;
        EXPECT_EQ(fs::exists(diagnostics + "/" + workers[index] + ".lifecycle.json"), kept) << index;
        EXPECT_EQ(
            fs::exists(diagnostics + "/worker-" + std::to_string(dead) + "-" + workers[index] + ".jsonl"),
            kept)
            << index;
        EXPECT_TRUE(fs::exists(diagnostics + "/incident-abc-" + workers[index] + ".json")) << index;
    }
    EXPECT_TRUE(fs::exists(diagnostics + "/.heartbeat.json"));
    EXPECT_TRUE(fs::exists(*trace.url()));
}

}  // namespace
}  // namespace glim::claude
