/*
 * Shared helpers that turn captured Codex rollouts and hook payloads on disk into the values the
 * tests assert on. Text is read whole from the fixtures directory, then split into lines or parsed
 * as JSON. Rollout lines go one at a time through a mapper whose clock starts at a fixed instant,
 * so results don't depend on when the tests run. The resulting events can then be narrowed to one
 * kind.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapterCodex/Adapter/CodexBook.hpp"
#include "GlimAdapterCodex/Rollout/RolloutMapper.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"
#include "GlimSystem/Time/ManualClock.hpp"

namespace glim::codex::testing {

// The paths the captured fixtures were rewritten to.
inline const std::string fixtureHome = "/nonexistent/glim-fixture/.codex";
inline const std::string fixtureProject = "/nonexistent/glim-fixture/project";

// GLIM_CODEX_FIXTURES_DIR must be defined by the build. Keep `relative` free of a leading slash,
// because joining an absolute path would discard the fixtures directory.
inline std::string fixturePath(std::string_view relative) {
    return (std::filesystem::path(GLIM_CODEX_FIXTURES_DIR) / std::string(relative)).string();
}

inline std::string fixtureText(std::string_view relative) {
    std::ifstream file(fixturePath(relative), std::ios::binary);
    if (!file) throw std::runtime_error("missing fixture " + std::string(relative));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines of a rollout captured from Codex 0.169.0, by name.
inline std::vector<std::string> rolloutLines(std::string_view name) {
    std::vector<std::string> lines;
    std::istringstream text(fixtureText("rollouts/real/" + std::string(name) + ".jsonl"));
    for (std::string line; std::getline(text, line);) {
        // Blank lines are dropped, so the mapper sees only lines with content.
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// A hook payload Codex 0.169.0 sent, decoded as the hook source decodes it.
inline hooks::HookPayload hookPayload(std::string_view name) {
    hooks::HookPayload payload;
    fromJson(nlohmann::json::parse(fixtureText("hooks/real/" + std::string(name) + ".json")), payload);
    return payload;
}

inline const Date fixtureNow = ISO8601::parse("2026-12-31T12:30:00Z").value();

// A mapper over a fresh book, fed whole rollouts as a followed file.
struct MappedRollout {
    // The mapper's initialiser uses `book` and `clock`, so both must stay declared before it.
    std::shared_ptr<CodexBook> book = std::make_shared<CodexBook>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(fixtureNow);
    RolloutMapper mapper{book, clock, "/nonexistent/glim-fixture/.codex/session_index.jsonl"};

    std::vector<AgentEvent> feed(const std::vector<std::string>& lines, const std::string& file) {
        std::vector<AgentEvent> events;
        for (const std::string& line : lines) {
            std::vector<AgentEvent> more = mapper.events(line, file);
            events.insert(events.end(), more.begin(), more.end());
        }
        return events;
    }

    // The name also makes the file path: "a" is fed as ".../sessions/a.jsonl".
    std::vector<AgentEvent> feed(std::string_view name) {
        return feed(rolloutLines(name),
                    "/nonexistent/glim-fixture/.codex/sessions/" + std::string(name) + ".jsonl");
    }
};

// Keeps the order of the events and copies each match; other kinds are skipped.
template <class Kind>
std::vector<Kind> eventsOf(const std::vector<AgentEvent>& events) {
    std::vector<Kind> found;
    for (const AgentEvent& event : events) {
        if (const auto* kind = std::get_if<Kind>(&event.kind.value)) found.push_back(*kind);
    }
    return found;
}

}  // namespace glim::codex::testing
