/*
 * Turns a session's output entries into the card's activity list, plus one live entry for the call
 * that is running. buildActivity leaves the running call's own entry out of the list, so that it
 * appears once, as the live one, and attaches tool output to the run just before it.
 * noteForActivity checks which kinds such a list contains to explain a gap in it, while
 * outputRowsText works from the card's finished rows instead.
 */
#include "Tinyquarter/ActivityText/ShortenedCommand.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <algorithm>

namespace glim::app {
namespace {

using Kind = SessionCard::Activity::Kind;

// The output entry of the running call: the newest tool entry of its stream, else of its text.
const OutputEntry* matchingOutputEntry(const std::vector<OutputEntry>& outputs, const ToolCall& call,
                                       const std::string& operation) {
    // Searched from the newest back, so a command that ran twice matches its latest entry. A call
    // with an ID is compared by stream alone; the text counts only when the ID is absent.
    for (auto it = outputs.rbegin(); it != outputs.rend(); ++it) {
        if (it->kind != OutputEntry::Kind::tool) continue;
        if (call.callID ? it->streamID == call.callID : it->text == operation) return &*it;
    }
    return nullptr;
}

}  // namespace

SessionCard::BuiltActivity SessionCard::buildActivity(const std::vector<OutputEntry>& outputs,
                                                      const std::optional<ToolCall>& current,
                                                      const sys::Url& workingDirectory,
                                                      const std::optional<sys::Url>& repositoryRoot) {
    // A call without an operation goes by its raw name, both for matching and for the text shown.
    const std::string operation = current ? current->operation.value_or(current->rawName) : std::string();
    const OutputEntry* matched = current ? matchingOutputEntry(outputs, *current, operation) : nullptr;
    // With a match, just that one entry is left out, so earlier runs of the same command stay in
    // the list. Without one, as when a call has an ID that no entry's stream carries, tool entries
    // whose text equals the operation are left out instead.
    const auto kept = [&](const OutputEntry& entry) {
        if (entry.kind != OutputEntry::Kind::tool || !current) return true;
        return matched ? entry.sequence != matched->sequence : entry.text != operation;
    };

    BuiltActivity built;
    for (const OutputEntry& entry : outputs) {
        if (!kept(entry)) continue;
        switch (entry.kind) {
            case OutputEntry::Kind::assistant:
                built.entries.push_back({.kind = Kind::said,
                                         .text = entry.text,
                                         .isFinal = entry.isFinal,
                                         .id = entry.sequence,
                                         .at = entry.timestamp});
                break;
            case OutputEntry::Kind::tool: {
                ShortenedCommand shortened = shortenedCommand(entry.text, workingDirectory, repositoryRoot);
                built.entries.push_back({.kind = Kind::ran,
                                         .text = std::move(shortened.text),
                                         .isFinal = entry.isFinal,
                                         .id = entry.sequence,
                                         .category = entry.activity,
                                         .summary = entry.summary,
                                         .place = std::move(shortened.place),
                                         .outcome = entry.outcome,
                                         .at = entry.timestamp,
                                         .toolName = entry.toolName,
                                         .finishedAt = entry.finishedAt});
                break;
            }
            case OutputEntry::Kind::toolOutput:
                // Output joins the last entry only if that is a run without an echo. When two
                // outputs follow one run, the first becomes its echo and the second a returned
                // entry of its own, as does output that follows something said.
                if (!built.entries.empty() && built.entries.back().kind == Kind::ran &&
                    !built.entries.back().echo) {
                    Activity& ran = built.entries.back();
                    ran.echo = entry.text;
                    // A run with an echo counts as final only when both parts are.
                    ran.isFinal = ran.isFinal && entry.isFinal;
                } else {
                    built.entries.push_back({.kind = Kind::returned,
                                             .text = entry.text,
                                             .isFinal = entry.isFinal,
                                             .id = entry.sequence,
                                             .at = entry.timestamp});
                }
                break;
        }
    }
    if (current) {
        ShortenedCommand shortened = shortenedCommand(operation, workingDirectory, repositoryRoot);
        // Without a matched entry the live one has -1 as its ID and no time. A summary on the
        // matched entry wins over the call's own.
        built.live = Activity{.kind = Kind::ran,
                              .text = std::move(shortened.text),
                              .isLive = true,
                              .isFinal = true,
                              .id = matched ? matched->sequence : -1,
                              .category = current->activity,
                              .summary = matched && matched->summary ? matched->summary : current->summary,
                              .place = std::move(shortened.place),
                              .at = matched ? std::optional<Date>(matched->timestamp) : std::nullopt,
                              .toolName = current->rawName};
    }
    return built;
}

// Both flags are compared with false, so a harness whose abilities are not known gets no note.
// When both notes would apply, the one about tools is returned.
std::optional<std::string> SessionCard::noteForActivity(const std::vector<Activity>& activity,
                                                        std::optional<bool> reportsToolCalls,
                                                        std::optional<bool> reportsAssistantOutput) {
    const auto has = [&](Kind kind) {
        return std::ranges::any_of(activity, [&](const Activity& entry) { return entry.kind == kind; });
    };
    if (reportsToolCalls == false && !has(Kind::ran)) return "this harness does not report what it runs";
    if (reportsAssistantOutput == false && !has(Kind::said))
        return "this harness does not report what it says";
    return std::nullopt;
}

// Puts each kept row on its own line, the label and value two spaces apart. The result is empty
// when no row qualifies.
std::string SessionCard::outputRowsText() const {
    std::string text;
    for (const Row& row : rows) {
        if (row.label != "says" && row.label != "output") continue;
        // The note that a harness does not report what it says is not something it said.
        if (row.tone == Tone::quiet) continue;
        if (!text.empty()) text += "\n";
        text += row.label + "  " + row.value;
    }
    return text;
}

}  // namespace glim::app
