#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GlimAdapterClaudeCode/Recovery/QuotaRecovery.hpp"
#include "GlimAdapterClaudeCode/Recovery/RecoveryFailure.hpp"
#include "GlimAdapterClaudeCode/tests/RecoveryFixtures.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/FileInspection.hpp"

namespace glim::claude::testing {

inline constexpr double startedAt = 1798711851929;

struct Sent {
    std::string session;
    std::string message;
    std::string prompt;
};

// Holds and releases as told; a hold can be lost, as when logind restarts.
class FakeInhibitor final : public sys::SleepInhibitor {
public:
    void hold() override {
        if (refusal) throw Error(*refusal);
        if (held) return;
        held = true;
        ++holds;
    }
    void release() override { held = false; }
    bool holding() const override { return held; }

    std::atomic<bool> held = false;
    std::atomic<int> holds = 0;
    std::optional<std::string> refusal;
};

// A Claude Code folder with one idle session stopped by the captured five-hour limit, and a
// recovery whose deliveries are recorded (or fail, when told to).
struct Fixture {
    ClaudeHome claude;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at("2026-12-31T10:12:00Z"));
    std::vector<Sent> sent;
    std::optional<std::string> deliveryFailure;
    std::vector<nlohmann::json> records = capturedRecords("five-hour-limit.jsonl");
    std::shared_ptr<FakeInhibitor> inhibitor = std::make_shared<FakeInhibitor>();
    std::shared_ptr<std::atomic<bool>> mains = std::make_shared<std::atomic<bool>>(true);
    std::string sampler = "/usr/bin/eu-stack";
    std::string applicationName = "glimagents";
    // Where the recovery looks for Claude Code; the fixture's own folder unless set.
    std::string claudeCodePlace;

    Fixture() {
        claude.writeSession(sessionID, ::getpid(), "idle", startedAt);
        claude.writeTranscript(records);
    }

    QuotaRecovery recovery(const std::string& directory = "") {
        return QuotaRecovery(QuotaRecovery::Parts{
            directory.empty() ? claude.folder.path("state/recovery") : directory, claude.observer(),
            claude.folder.path("usage.json"),
            std::make_shared<RecoveryTrace>(claude.folder.path("trace.jsonl"),
                                            claude.folder.path("diagnostics"),
                                            RecoveryTrace::defaultMaximumBytes, clock),
            [this](const RecoverySession& session, std::string_view message, std::string_view prompt) {
                if (deliveryFailure) throw RecoveryFailure(*deliveryFailure);
                sent.push_back({session.sessionId, std::string(message), std::string(prompt)});
            },
            clock, inhibitor, [mains = mains] { return mains->load(); }, sampler, applicationName,
            HarnessPresence({claudeCodePlace.empty() ? claude.home() : claudeCodePlace}, {})});
    }

    std::vector<nlohmann::json> traced() const {
        return glim::testing::jsonLines(claude.folder.path("trace.jsonl"));
    }

    std::vector<std::string> events() const {
        std::vector<std::string> names;
        for (const nlohmann::json& record : traced()) names.push_back(record["event"].get<std::string>());
        return names;
    }
};

inline void emptySessions(Fixture& fixture) {
    std::filesystem::remove_all(fixture.claude.home() + "/sessions");
    std::filesystem::create_directories(fixture.claude.home() + "/sessions");
}

inline bool contains(const std::vector<std::string>& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

// The stated reset is 11:11; with the margin and the wait for Claude Code's own continue the job
// is due at 11:14.
inline const Date due = at("2026-12-31T11:14:00Z");

}  // namespace glim::claude::testing
