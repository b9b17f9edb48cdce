/*
 * Drives the quota recovery's incident detection, owner status, stack samples and evidence export
 * in temporary folders. Jobs go straight into the saved state under the recovery's lock, and
 * detectIncidents is handed the moment to judge them by, so no test waits for a due time; it
 * returns the paths it wrote, which are read back as JSON. Small shell scripts take the sampler's
 * place where a test needs it to hang, to print too much or to echo its argument. Such fixture
 * fields are set before recovery() is called.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "GlimAdapterClaudeCode/tests/QuotaRecoveryFixture.hpp"
#include "GlimSystem/Files/ReadFile.hpp"

namespace glim::claude {
namespace {

using testing::at;
using testing::Fixture;
using testing::sessionID;
using Job = QuotaRecovery::Job;

// The zero point of the tests' clock: it serves as a job's due time or as its attempt, and the
// moments judged are given as seconds after it.
const Date attempt = at("2026-12-31T11:14:00Z");

// Session and failure marker are the same for each job built here, so two of them differ only in
// phase and times and count as one failure of one session.
Job jobIn(const std::string& phase, std::optional<Date> dueAt, std::optional<Date> attemptedAt) {
    Job job;
    job.sessionID = sessionID;
    job.failureMarker = "F";
    job.phase = phase;
    job.dueAt = dueAt;
    job.attemptedAt = attemptedAt;
    return job;
}

// Jobs are keyed by session, so storing a second one for the same session replaces the first. The
// save happens inside the callback, while the lock is still held.
void store(QuotaRecovery& recovery, const Job& job) {
    recovery.withLockedState("test", [&](QuotaRecovery::State& state) {
        state.jobs[job.sessionID] = job;
        recovery.saveState(state);
    });
}

// Writes an executable shell script into the fixture's folder and returns its path, fit for use as
// the sampler.
std::string script(const Fixture& fixture, const std::string& name, const std::string& body) {
    const std::string path = fixture.claude.folder.path(name);
    // The stream is a temporary, closed at the end of this statement. The script is therefore
    // complete before it is run, and Linux would refuse to execute a file still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0700);
    return path;
}

// Which phase turns into an incident, when, and how late it is said to be. Waiting and needs-reset
// count from the due time, the sending, sent and uncertain phases from the attempt; without the
// time its phase counts from, a job is never reported, as the two rows at 1000 s show.
TEST(RecoveryWatchdog, TheIncidentTable) {
    struct Row {
        const char* name;
        Job job;
        // Seconds from `attempt` to the moment of judging.
        double after;
        // Empty when no incident is expected; `late` is then not looked at.
        std::optional<std::string> reason;
        double late;
    };
    // The limits are tried from both sides. Waiting is silent at 29 s and reported at 30 s. Sent
    // is silent at 119 s and reported at 120 s with a lateness of 30, so its lateness runs from 90
    // s after the attempt: 120 - 90 = 30. Uncertain has an end as well: reported at 899 s, silent
    // again from 900 s. The five finished phases stay silent at 1000 s although both their times
    // are set.
    const std::vector<Row> rows = {
        {"waiting, 29 s overdue", jobIn("waiting", attempt, {}), 29, {}, 0},
        {"waiting, 30 s overdue", jobIn("waiting", attempt, {}), 30, "overdue_without_dispatch", 30},
        {"needs-reset past its cap", jobIn("needs-reset", attempt, {}), 45, "overdue_without_dispatch", 45},
        {"waiting without a due time", jobIn("waiting", {}, {}), 1000, {}, 0},
        {"sending, 30 s on", jobIn("sending", {}, attempt), 30, "delivery_stuck", 30},
        {"sending without an attempt", jobIn("sending", attempt, {}), 1000, {}, 0},
        {"sent 119 s ago", jobIn("sent", {}, attempt), 119, {}, 0},
        {"sent 120 s ago", jobIn("sent", {}, attempt), 120, "unconfirmed_delivery", 30},
        {"uncertain 29 s ago", jobIn("uncertain", {}, attempt), 29, {}, 0},
        {"uncertain 899 s ago", jobIn("uncertain", {}, attempt), 899, "uncertain_delivery", 899},
        {"uncertain 900 s ago", jobIn("uncertain", {}, attempt), 900, {}, 0},
        {"confirmed", jobIn("confirmed", attempt, attempt), 1000, {}, 0},
        {"failed", jobIn("failed", attempt, attempt), 1000, {}, 0},
        {"exhausted", jobIn("exhausted", attempt, attempt), 1000, {}, 0},
        {"cancelled", jobIn("cancelled", attempt, attempt), 1000, {}, 0},
        {"expired", jobIn("expired", attempt, attempt), 1000, {}, 0},
    };
    for (const Row& row : rows) {
        // A new folder for each row: the jobs share one failure marker, and a failure is reported
        // only once, so a shared state would silence the rows after the first hit.
        Fixture fixture;
        QuotaRecovery recovery = fixture.recovery();
        store(recovery, row.job);
        const std::vector<std::string> written = recovery.detectIncidents(attempt.advanced(row.after));
        ASSERT_EQ(written.size(), row.reason ? 1u : 0u) << row.name;
        if (!row.reason) continue;
        const nlohmann::json record = nlohmann::json::parse(sys::readFile(written[0], 1 << 24));
        EXPECT_EQ(record["reason"], *row.reason) << row.name;
        EXPECT_DOUBLE_EQ(record["late_seconds"].get<double>(), row.late) << row.name;
        // Pins the number of top-level fields, so a field added to or dropped from the record has
        // to be changed here too.
        EXPECT_EQ(record.size(), 10u) << row.name;
        EXPECT_EQ(record["job"]["phase"], row.job.phase) << row.name;
        // No owner status file was written for these rows, which reads as "unavailable" and not as
        // an error.
        EXPECT_EQ(record["owner_status"], "unavailable") << row.name;
        EXPECT_EQ(record["lock_owner"], nlohmann::json::object()) << row.name;
        EXPECT_FALSE(record["recent_events"].empty()) << row.name;
        EXPECT_TRUE(std::filesystem::path(written[0])
                        .filename()
                        .string()
                        .ends_with("-" + recovery.trace().worker() + ".json"));
    }
}

// A failure reported in one phase is not reported again in a later one, and old incident files are
// thinned out together with their stack samples.
TEST(RecoveryWatchdog, OneIncidentPerFailureAndOnlyTheTwelveNewestStay) {
    Fixture fixture;
    QuotaRecovery recovery = fixture.recovery();
    store(recovery, jobIn("waiting", attempt, {}));
    ASSERT_EQ(recovery.detectIncidents(attempt.advanced(60)).size(), 1u);
    // The same failure, now sent. At 200 s this phase is past its 120 s limit, so the empty result
    // can only come from the earlier report.
    store(recovery, jobIn("sent", {}, attempt));
    EXPECT_TRUE(recovery.detectIncidents(attempt.advanced(200)).empty());

    const std::string diagnostics = fixture.claude.folder.path("diagnostics");
    // Index 0 is the oldest at 100 hours, index 12 the newest at 88. With the real incident from
    // above that makes 14 records; keeping 12 drops old0 and old1, and old2 is the oldest to stay.
    for (int index = 0; index < 13; ++index) {
        const std::string name = diagnostics + "/incident-old" + std::to_string(index) + "-w.json";
        std::ofstream(name) << "{}";
        // Cutting four characters removes "json" but leaves the dot: "incident-old0-w.json"
        // becomes "incident-old0-w.sample.txt".
        std::ofstream(name.substr(0, name.size() - 4) + "sample.txt") << "stack";
        const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(100 - index);
        std::filesystem::last_write_time(name, when);
    }
    // Nothing new is reported by this call, so it also shows that the thinning does not depend on
    // a new incident.
    recovery.detectIncidents(attempt.advanced(200));
    std::size_t records = 0;
    for (const auto& entry : std::filesystem::directory_iterator(diagnostics))
        if (entry.path().extension() == ".json" && entry.path().filename().string().starts_with("incident-"))
            ++records;
    EXPECT_EQ(records, 12u);
    EXPECT_FALSE(std::filesystem::exists(diagnostics + "/incident-old0-w.json"));
    EXPECT_FALSE(std::filesystem::exists(diagnostics + "/incident-old0-w.sample.txt"));
    EXPECT_FALSE(std::filesystem::exists(diagnostics + "/incident-old1-w.json"));
    EXPECT_TRUE(std::filesystem::exists(diagnostics + "/incident-old2-w.json"));
}

// White space around the word is ignored, but the word must match as a whole: "offline" is not
// taken for "off". A missing file and an empty one give different texts.
TEST(RecoveryWatchdog, OwnerStatusTexts) {
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, "unavailable"},
        {"off\n", "off"},
        {"  busy ", "busy"},
        {"offline", "unreadable"},
        {"", "unreadable"}};
    for (const auto& [content, expected] : cases) {
        Fixture fixture;
        std::filesystem::create_directories(fixture.claude.folder.path("state"));
        if (content) std::ofstream(fixture.claude.folder.path("state/owner-status")) << *content;
        EXPECT_EQ(fixture.recovery().ownerStatusText(), expected) << content.value_or("no file");
    }
}

// Runs the real sampler on the test's own process, and is skipped where that tool is not
// installed.
TEST(RecoveryStackSample, ThisProcessThroughEuStack) {
    if (!std::filesystem::exists("/usr/bin/eu-stack")) GTEST_SKIP() << "elfutils is not installed";
    Fixture fixture;
    const std::string path = fixture.claude.folder.path("sample.txt");
    const nlohmann::json status = fixture.recovery().captureStack(::getpid(), path);
    // The whole object is compared, so an additional "error" field would fail too. The file is
    // given by its bare name, not by the path passed in.
    EXPECT_EQ(status, (nlohmann::json{{"file", "sample.txt"}, {"pid", ::getpid()}, {"status", 0}}));
    EXPECT_NE(sys::readFile(path, 1 << 22).find("TID"), std::string::npos);
    struct stat facts {};
    ASSERT_EQ(::stat(path.c_str(), &facts), 0);
    // Only the owner may read or write the sample.
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
}

// Three ways a sampler can misbehave; each ends in a status object, not in an exception.
TEST(RecoveryStackSample, AHungSamplerIsKilledALongSampleIsCutAndAMissingOneIsAnError) {
    Fixture fixture;
    // With exec the sleep takes the shell's place, so killing the sampler's process ends the sleep
    // itself and leaves no child behind.
    fixture.sampler = script(fixture, "hangs", "exec sleep 60");
    const nlohmann::json killed =
        fixture.recovery().captureStack(::getpid(), fixture.claude.folder.path("a.txt"));
    // 9 is the number of SIGKILL.
    EXPECT_EQ(killed["status"], 9);
    // 3 MiB of output, of which 2 MiB (2,097,152 bytes) are kept. The cut is no failure: the
    // status stays 0.
    fixture.sampler = script(fixture, "long", "head -c 3145728 /dev/zero");
    const nlohmann::json cut =
        fixture.recovery().captureStack(::getpid(), fixture.claude.folder.path("b.txt"));
    EXPECT_EQ(cut["status"], 0);
    EXPECT_EQ(std::filesystem::file_size(fixture.claude.folder.path("b.txt")), 2097152u);
    // Nothing can be started at this path, so the result names the process and an error but no
    // file.
    fixture.sampler = fixture.claude.folder.path("no-such-sampler");
    const nlohmann::json missing =
        fixture.recovery().captureStack(::getpid(), fixture.claude.folder.path("c.txt"));
    EXPECT_EQ(missing["pid"], ::getpid());
    EXPECT_TRUE(missing.contains("error"));
    EXPECT_FALSE(missing.contains("file"));
}

// Without a folder the report is returned as JSON text; with one it is written there and a
// sentence is returned.
TEST(RecoveryExport, TheCases) {
    Fixture fixture;
    QuotaRecovery recovery = fixture.recovery();
    const nlohmann::json bare = nlohmann::json::parse(recovery.saveDiagnostics(std::nullopt));
    EXPECT_EQ(bare["state"],
              (nlohmann::json{{"version", 1}, {"enabled", false}, {"jobs", nlohmann::json::object()}}));
    // Asking for a report only reads: the state shown is a default, and no state folder appears.
    EXPECT_FALSE(std::filesystem::exists(fixture.claude.folder.path("state/recovery")));

    recovery.setEnabled(true);
    store(recovery, jobIn("waiting", attempt, {}));
    recovery.detectIncidents(attempt.advanced(60));
    const std::string diagnostics = fixture.claude.folder.path("diagnostics");
    std::string incident;
    for (const auto& entry : std::filesystem::directory_iterator(diagnostics))
        if (entry.path().filename().string().starts_with("incident-"))
            incident = entry.path().filename().string();
    const std::string sample = incident.substr(0, incident.size() - 4) + "sample.txt";
    std::ofstream(diagnostics + "/" + sample) << "stack";
    // A heartbeat with neither a process number nor a time, to see how the report treats what it
    // cannot work out.
    std::ofstream(diagnostics + "/gone.heartbeat.json") << R"({"latest":{"event":"x"}})";

    const std::string out = fixture.claude.folder.path("export/first");
    EXPECT_EQ(recovery.saveDiagnostics(out),
              "Recovery evidence saved to " + out + ". No recovery worker started or message sent.");
    const nlohmann::json report = nlohmann::json::parse(sys::readFile(out + "/report.json", 1 << 24));
    // Two strings in braces make a JSON array here, not an object. The record comes first, as
    // "json" sorts before "sample.txt".
    EXPECT_EQ(report["incidents"], (nlohmann::json{incident, sample}));
    EXPECT_TRUE(std::filesystem::exists(out + "/" + incident));
    EXPECT_TRUE(std::filesystem::exists(out + "/" + sample));
    EXPECT_EQ(report["state"]["enabled"], true);
    bool sawGone = false;
    for (const nlohmann::json& worker : report["workers"]) {
        // Heartbeats that carry a process number are passed over; what remains is the one planted
        // above, with age 0 and no word on whether its process exists.
        if (worker["latest"].contains("pid")) continue;
        sawGone = true;
        EXPECT_EQ(worker["heartbeat_age_seconds"], 0.0);
        EXPECT_FALSE(worker.contains("pid_exists"));
    }
    EXPECT_TRUE(sawGone);
    EXPECT_FALSE(std::filesystem::exists(out + "/app.sample.txt"));
    EXPECT_FALSE(std::filesystem::exists(out + "/sample-status.json"));

    // Caught by hand, since EXPECT_THROW would not compare the message. An existing folder is
    // refused, so an earlier export is never mixed with a later one.
    try {
        recovery.saveDiagnostics(out);
        ADD_FAILURE() << "wrote into an existing folder";
    } catch (const RecoveryFailure& failure) {
        EXPECT_STREQ(failure.what(), "Diagnostic output already exists; choose a new directory");
    }
    // Replaces the saved state by one of another version. The export then throws and does not fall
    // back to the default state.
    std::ofstream(fixture.claude.folder.path("state/recovery/claude-code.json"))
        << R"({"version":2,"enabled":false,"jobs":{}})";
    EXPECT_THROW(recovery.saveDiagnostics(std::nullopt), RecoveryFailure);
    EXPECT_FALSE(std::filesystem::exists(fixture.claude.folder.path("export/second")));
}

// The heartbeat must name both the application and a live process, so the test passes itself off
// as the application under its own executable's name.
TEST(RecoveryExport, TheApplicationNamedByAHeartbeatIsSampled) {
    Fixture fixture;
    fixture.applicationName = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    // Echoes the sampler's second argument, which the expected text below shows to be the process
    // number.
    fixture.sampler = script(fixture, "sampler", "echo sampled \"$2\"");
    QuotaRecovery recovery = fixture.recovery();
    recovery.setEnabled(true);
    std::ofstream(fixture.claude.folder.path("diagnostics/app.heartbeat.json")) << nlohmann::json{
        {"latest",
         {{"at", 1.0}, {"pid", ::getpid()}, {"process", fixture.applicationName}}}}.dump();
    const std::string out = fixture.claude.folder.path("export");
    recovery.saveDiagnostics(out);
    EXPECT_EQ(sys::readFile(out + "/app.sample.txt", 1024), "sampled " + std::to_string(::getpid()) + "\n");
    const nlohmann::json status = nlohmann::json::parse(sys::readFile(out + "/sample-status.json", 1024));
    EXPECT_EQ(status["status"], 0);
    const nlohmann::json report = nlohmann::json::parse(sys::readFile(out + "/report.json", 1 << 24));
    for (const nlohmann::json& worker : report["workers"])
        if (worker["latest"]["process"] == fixture.applicationName) {
            EXPECT_EQ(worker["pid_exists"], true);
        }
}

}  // namespace
}  // namespace glim::claude
