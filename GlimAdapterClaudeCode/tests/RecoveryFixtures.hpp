/*
 * Lays out a temporary configuration folder with live-session files, transcripts and subagent
 * transcripts, and makes an observer that reads it. Tests load captured records, change them with
 * reworded() and write them before they observe. The writers share one default session id, which
 * is what ties a session file to its transcript and its subagents.
 */
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapterClaudeCode/Recovery/RecoveryObserver.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Time/TimeZone.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

// A Claude Code configuration folder for the quota recovery's tests, built from records captured
// from Claude Code 2.1.328 (tests/fixtures/recovery).
namespace glim::claude::testing {

// One JSON document per line; empty lines are skipped, and a malformed one throws.
inline std::vector<nlohmann::json> capturedRecords(const std::string& name) {
    std::ifstream file(std::string(GLIM_CLAUDE_FIXTURES_DIR) + "/recovery/" + name);
    std::vector<nlohmann::json> records;
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) records.push_back(nlohmann::json::parse(line));
    return records;
}

inline nlohmann::json capturedLiveSession() {
    std::ifstream file(std::string(GLIM_CLAUDE_FIXTURES_DIR) + "/recovery/live-session.json");
    return nlohmann::json::parse(file);
}

// For literals in tests: the text must be a valid ISO 8601 time, as the result is used unchecked.
inline Date at(const std::string& iso) {
    return *ISO8601::parse(iso);
}

// The captured records, renamed: the same shape with another uuid, time or text.
inline nlohmann::json reworded(nlohmann::json record, const std::string& uuid, const std::string& time,
                               std::optional<std::string> text = std::nullopt) {
    // Text content is replaced whole; in a list of blocks only the first block's text changes.
    // Without `text` the content stays as captured.
    record["uuid"] = uuid;
    record["timestamp"] = time;
    if (text) {
        if (record["message"]["content"].is_string())
            record["message"]["content"] = *text;
        else
            record["message"]["content"][0]["text"] = *text;
    }
    return record;
}

// A full UUID, as the observer refuses a shortened id.
inline const std::string sessionID = "a7008057-8ce8-41bc-baab-dbdc8fa33d73";

class ClaudeHome {
public:
    glim::testing::TemporaryDirectory folder{"glim-quota"};

    std::string home() const { return folder.path("claude"); }
    // A fixed zone, so results do not depend on the machine's own.
    RecoveryObserver observer() const { return RecoveryObserver(home(), *TimeZone::named("UTC")); }

    // The captured live-session file for `pid` (this process unless told otherwise).
    std::string writeSession(const std::string& id = sessionID, pid_t pid = ::getpid(),
                             const std::string& status = "idle", double startedAt = 1798711851929,
                             nlohmann::json changes = nlohmann::json::object()) const {
        nlohmann::json session = capturedLiveSession();
        session["pid"] = pid;
        session["sessionId"] = id;
        session["status"] = status;
        session["startedAt"] = startedAt;
        session["messagingSocketPath"] = folder.path("peer.sock");
        // Merged last, so a test can override any field set above. A null value is stored as null;
        // it does not remove the field.
        session.update(changes);
        std::filesystem::create_directories(home() + "/sessions");
        // Process number and the id's first four characters keep files apart when one process has
        // several sessions or one session several processes.
        const std::string path =
            home() + "/sessions/" + std::to_string(pid) + "-" + id.substr(0, 4) + ".json";
        std::ofstream(path) << session.dump();
        return path;
    }

    std::string writeTranscript(const std::vector<nlohmann::json>& records, const std::string& id = sessionID,
                                const std::string& project = "-tmp-work") const {
        const std::string directory = home() + "/projects/" + project;
        std::filesystem::create_directories(directory);
        // Named by session alone, so one id under two projects gives two transcripts.
        const std::string path = directory + "/" + id + ".jsonl";
        std::ofstream file(path);
        for (const nlohmann::json& record : records) file << record.dump() << "\n";
        return path;
    }

    std::string writeSubagent(const std::string& child, const std::vector<nlohmann::json>& records,
                              const std::string& id = sessionID) const {
        // Subagents lie in a folder named after the parent session, inside writeTranscript's
        // default project.
        const std::string directory = home() + "/projects/-tmp-work/" + id + "/subagents";
        std::filesystem::create_directories(directory);
        std::ofstream file(directory + "/" + child + ".jsonl");
        for (const nlohmann::json& record : records) file << record.dump() << "\n";
        return directory + "/" + child + ".jsonl";
    }
};

}  // namespace glim::claude::testing
