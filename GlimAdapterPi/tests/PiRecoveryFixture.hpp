/*
 * Sets up a temporary folder of recovery reports and receipts, with a manual clock, for tests of
 * code that reads such a folder. Building a report and writing it are separate steps, so a test
 * can alter fields in between. Process ids come from the test process itself or from a child that
 * has already ended.
 */
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::pi::testing {

// A recovery folder with reports written as the extension writes them; this test process plays
// the live pi process.
struct RecoveryFolder {
    glim::testing::TemporaryDirectory root{"glim-pi-recovery"};
    std::string directory = root.path("recovery/pi");
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(1798720000));

    RecoveryFolder() { std::filesystem::create_directories(directory); }

    static int livePid() { return static_cast<int>(::getpid()); }
    // A process id that no longer runs.
    static int deadPid() {
        // The child ends at once through _exit, which skips the exit handlers inherited from the
        // test. Waiting for it reaps it; a child left as a zombie would still hold its process id.
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return static_cast<int>(child);
    }

    static nlohmann::ordered_json report(const std::string& session, const std::string& state,
                                         int pid = livePid(), const std::string& token = "token") {
        nlohmann::ordered_json report;
        report["sessionID"] = session;
        // Joins pid, token and session, as in 42:token:a, so changing one of these fields alone
        // makes the report contradict itself.
        report["incarnation"] = std::to_string(pid) + ":" + token + ":" + session;
        report["marker"] = "marker-" + session;
        report["state"] = state;
        report["detail"] = "";
        report["pid"] = pid;
        report["processToken"] = token;
        report["modelKey"] = R"(["loopback","test"])";
        report["approvalWaiting"] = false;
        report["interruptVersion"] = 1;
        report["canInterrupt"] = state == "running";
        return report;
    }

    std::string write(const std::string& name, const nlohmann::ordered_json& value) const {
        return root.write("recovery/pi/" + name, value.dump());
    }
    bool has(const std::string& name) const { return std::filesystem::exists(directory + "/" + name); }
};

}  // namespace glim::pi::testing
