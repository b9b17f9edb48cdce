#pragma once

#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimCore/Model/OwedWork.hpp"

#include <optional>
#include <string>
#include <vector>

namespace glim::app {

// What the returning owner reads of away hand-offs: a report split at its headings, the lists
// inside its sections, the records' order, a record's one-line state and a period's heading.
struct HandoffText {
    // A report under the headings "Completed:", "Changed:", "Checks:" and "Unresolved:"; a
    // field is never an empty text.
    struct Sections {
        std::optional<std::string> preamble{};
        std::optional<std::string> completed{};
        std::optional<std::string> changed{};
        std::optional<std::string> checks{};
        std::optional<std::string> unresolved{};
        bool operator==(const Sections&) const = default;
    };

    // None unless the report uses at least two different headings.
    static std::optional<Sections> sections(const std::string& report);
    // The paths of a changed-files section; none when it reads as prose.
    static std::optional<std::vector<std::string>> changedFiles(const std::string& section);
    static std::vector<std::string> checkItems(const std::string& section);
    // The unresolved section only says there is nothing ("None.", "N/A").
    static bool isNothingUnresolved(const Sections& sections);
    // "2 gated steps and 1 question"; none when nothing is owed.
    static std::optional<std::string> owedSummary(const OwedWork& owed);
    // "Done.", "Writing its handoff…", "1 gated step blocked: rm -rf build".
    static std::string rowSummary(const AwayHandoff& record);
    // "Away 1h 12m · 4 updates · 1 needs you · 1 writing · 1 letter from Codex".
    static std::string periodSummary(const std::vector<AwayHandoff>& records, bool includeLetters);
    // 0 owes the owner work, 1 report ready, 2 no report, 3 still writing.
    static int attentionRank(const AwayHandoff& record);
};

// The newest away period first; within one, by attention rank, then the latest finished first.
bool handoffPrecedes(const AwayHandoff& a, const AwayHandoff& b);
// Records neither precedes keep their order.
std::vector<AwayHandoff> sortedHandoffs(std::vector<AwayHandoff> records);

}  // namespace glim::app
