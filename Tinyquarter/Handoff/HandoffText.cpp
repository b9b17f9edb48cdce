/*
 * Turns free-form report text and handoff records into the short lines, lists and order that a
 * reader sees. Reports are first split at recognised headings; the pieces then feed the file list,
 * the check list and the one-line row summary, and text that does not fit the expected shape gives
 * an empty result or falls back to the plain summary. Owed work outranks a record's state both in
 * the row text and in the sorting. Nothing is kept between calls except constant lookup data.
 */
#include "Tinyquarter/Handoff/HandoffText.hpp"

#include "GlimSystem/Text/CaseMapping.hpp"
#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Regex.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "Tinyquarter/ActivityText/AgoText.hpp"
#include "Tinyquarter/SessionCard/CardText.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <string_view>

namespace glim::app {
namespace {

// Matches one of four words at the start of a line in any letter case, with an optional bullet and
// bold marks, and requires a colon. Both "**Checks**: ok" and "- Checks: ok" match. Group 1 holds
// the bare word, which the section splitter relies on. The pattern is compiled once, on first use.
const sys::Regex& headingPattern() {
    static const sys::Regex pattern = sys::Regex::compile(
        "(?im)^[ \\t]*(?:[-*•][ \\t]*)?(?:\\*\\*|__)?(completed|changed|checks|unresolved)(?:\\*\\*|__)?[ "
        "\\t]*:[ \\t]*"
        "(?:\\*\\*|__)?");
    return pattern;
}

std::string counted(std::int64_t count, std::string_view noun) {
    return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// Pieces between any of the separators, empty ones dropped.
std::vector<std::string> pieces(const std::string& text, std::string_view separators) {
    std::vector<std::string> out;
    std::size_t from = 0;
    // With "a,,b" the empty middle piece is dropped. When no separator is left, end becomes the
    // text size, so the next start lies past it and the loop stops.
    while (from <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(separators, from), text.size());
        if (end > from) out.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return out;
}

bool isBulletOrSpace(char32_t c) {
    return sys::isWhitespaceOrNewline(c) || c == U'-' || c == U'*' || c == U'•';
}

// Leading blank lines are skipped because empty pieces are dropped; text with no piece at all
// comes back unchanged.
std::string firstLineOf(const std::string& text) {
    const auto lines = pieces(text, "\n");
    return lines.empty() ? text : lines.front();
}

// Needs a full stop followed by a space, so "v1.2 built. Tests next" gives "v1.2 built." and the
// dot inside the version does not cut it.
std::string firstSentence(const std::string& line) {
    const std::size_t stop = line.find(". ");
    return stop == std::string::npos ? line : line.substr(0, stop) + ".";
}

}  // namespace

// Each section runs from the end of its heading to the start of the next one, or to the end of the
// text. No value means the report should be treated as unstructured, as also happens when the
// search times out.
std::optional<HandoffText::Sections> HandoffText::sections(const std::string& report) {
    const sys::RegexMatchList found = headingPattern().searchAll(report);
    if (found.timedOut) return std::nullopt;
    std::set<std::string> words;
    for (const sys::RegexMatch& match : found.matches) words.insert(sys::lowercased(*match.group(1)));
    // Two different headings are required, so a single "Changed:" line, or the same one repeated,
    // does not split a report. This also guarantees that the first match used below exists.
    if (words.size() < 2) return std::nullopt;
    // Offsets refer to the text as the engine decoded it.
    const std::string text = sys::decodeUtf8Lossy(report);
    Sections sections{.preamble = nonEmpty(sys::trimmed(
                          std::string_view(text).substr(0, found.matches.front().whole.offset)))};
    for (std::size_t i = 0; i < found.matches.size(); ++i) {
        const sys::RegexCapture& whole = found.matches[i].whole;
        const std::size_t start = whole.offset + whole.text.size();
        const std::size_t end =
            i + 1 < found.matches.size() ? found.matches[i + 1].whole.offset : text.size();
        const std::string body = sys::trimmed(std::string_view(text).substr(start, end - start));
        // A heading with nothing under it leaves its field unset, so callers see it as absent.
        if (body.empty()) continue;
        const std::string word = sys::lowercased(*found.matches[i].group(1));
        // The pattern admits just four words, so the last branch can only be "unresolved".
        std::optional<std::string>& field = word == "completed" ? sections.completed
                                            : word == "changed" ? sections.changed
                                            : word == "checks"  ? sections.checks
                                                                : sections.unresolved;
        // A repeated heading adds to its section on a new line instead of replacing the earlier
        // text.
        field = field ? *field + "\n" + body : body;
    }
    return sections;
}

// All or nothing: one piece that does not look like a path rejects the whole list, so prose is not
// shown as files. "`src/a.c`, .env" gives "src/a.c" and ".env".
std::optional<std::vector<std::string>> HandoffText::changedFiles(const std::string& section) {
    std::vector<std::string> files;
    for (const std::string& piece : pieces(section, ",;\n")) {
        // A leading "." belongs to the name: "./src/a.c" and ".env" stay as written.
        std::string file = sys::trimmed(piece, [](char32_t c) { return isBulletOrSpace(c) || c == U'`'; });
        // A closing full stop can hide a backtick from the first trim: "`a.c`." is first cut to
        // "a.c`.", then loses the stop, and the second trim removes the backtick. Repeated stops
        // go the same way.
        while (!file.empty() && file.back() == '.') {
            file.pop_back();
            file = sys::trimmed(file, [](char32_t c) { return isBulletOrSpace(c) || c == U'`'; });
        }
        if (!file.empty()) files.push_back(std::move(file));
    }
    if (files.empty()) return std::nullopt;
    // A path here has no space and holds at least one slash or dot.
    for (const std::string& file : files)
        if (file.find(' ') != std::string::npos || file.find_first_of("/.") == std::string::npos)
            return std::nullopt;
    return files;
}

// Commas do not split here, unlike in the file list, so "unit, lint passed" stays one item.
std::vector<std::string> HandoffText::checkItems(const std::string& section) {
    std::vector<std::string> items;
    for (const std::string& piece : pieces(section, "\n;")) {
        std::string item = sys::trimmed(piece, isBulletOrSpace);
        if (!item.empty()) items.push_back(std::move(item));
    }
    return items;
}

// The whole section must be one of the listed answers once case and outer punctuation are gone:
// "None." matches, while "No, two tests fail" does not. A missing section gives false, since
// silence is not a statement that nothing is open.
bool HandoffText::isNothingUnresolved(const Sections& sections) {
    if (!sections.unresolved) return false;
    static const std::array<std::string_view, 7> nothing = {
        "nothing", "none", "n/a", "na", "nothing unresolved", "nothing outstanding", "no"};
    const std::string said = sys::trimmed(sys::lowercased(*sections.unresolved), [](char32_t c) {
        return sys::isWhitespaceOrNewline(c) || sys::isPunctuation(c);
    });
    return std::find(nothing.begin(), nothing.end(), said) != nothing.end();
}

std::optional<std::string> HandoffText::owedSummary(const OwedWork& owed) {
    std::string text = gatedStepsQuestionsText(owed);
    if (text.empty()) return std::nullopt;
    return text;
}

// Without owed work the state picks the text, and a ready record prefers its completed section to
// the raw summary. With owed work the line leads with what is blocked, and the state becomes a
// suffix.
std::string HandoffText::rowSummary(const AwayHandoff& record) {
    using State = AwayHandoff::State;
    const bool hasSummary = record.summary && !record.summary->empty();
    if (record.owed.isEmpty()) {
        switch (record.state) {
            case State::preparing:
                return "Writing its handoff…";
            case State::ready: {
                if (!hasSummary) return "Finished.";
                const auto split = sections(*record.summary);
                const std::string& source = split && split->completed ? *split->completed : *record.summary;
                return firstSentence(firstLineOf(source));
            }
            case State::unavailable:
                // Leaves the switch for the lines below, which quote the last summary or else give
                // the stored reason.
                break;
        }
        if (hasSummary) return "No handoff · last said: " + firstSentence(firstLineOf(*record.summary));
        return record.unavailableReason.value_or("No handoff was available.");
    }
    std::string line = owedSummary(record.owed).value_or("work") + " blocked";
    const std::string suffix = record.state == State::preparing     ? " · Writing report…"
                               : record.state == State::unavailable ? " · Report unavailable"
                                                                    : "";
    line += suffix;
    // Only the first denied operation is named. It follows a colon when no suffix is present, as
    // in "work blocked: git push", and a dot separator otherwise.
    if (!record.owed.deniedOperations.empty())
        line += (suffix.empty() ? ": " : " · ") + record.owed.deniedOperations.front();
    return line;
}

// Parts are joined in a fixed order, and those with a zero count are left out, except the number
// of updates.
std::string HandoffText::periodSummary(const std::vector<AwayHandoff>& records, bool includeLetters) {
    std::vector<std::string> parts;
    std::set<UUID> episodes;
    for (const auto& record : records) episodes.insert(record.episodeID);
    // Within one period the span runs from the earliest start to the latest close, and is left out
    // if either is missing or the close is not later. Several periods show their number instead,
    // as one span would count the time between them.
    if (episodes.size() < 2) {
        std::optional<Date> started;
        std::optional<Date> closed;
        for (const auto& record : records) {
            if (record.episodeStartedAt && (!started || *record.episodeStartedAt < *started))
                started = record.episodeStartedAt;
            if (record.episodeClosedAt && (!closed || *record.episodeClosedAt > *closed))
                closed = record.episodeClosedAt;
        }
        if (started && closed && *closed > *started)
            parts.push_back("Away " + durationText(closed->secondsSince(*started)));
    } else {
        parts.push_back(fmt::format("{} Away periods", episodes.size()));
    }
    parts.push_back(counted(static_cast<std::int64_t>(records.size()), "update"));
    const auto owing =
        std::count_if(records.begin(), records.end(), [](const auto& r) { return !r.owed.isEmpty(); });
    if (owing > 0) parts.push_back(fmt::format("{} {} you", owing, owing == 1 ? "needs" : "need"));
    const auto writing = std::count_if(records.begin(), records.end(), [](const auto& r) {
        return r.state == AwayHandoff::State::preparing;
    });
    if (writing > 0) parts.push_back(fmt::format("{} writing", writing));
    if (includeLetters) {
        // Pointers suffice because the records outlive this block; a sole letter needs its record
        // for the watcher's name.
        std::vector<const AwayHandoff*> unread;
        for (const auto& record : records)
            if (record.hasUnreadWatchLetter()) unread.push_back(&record);
        if (unread.size() == 1)
            parts.push_back("1 letter from " + unread.front()->watchLetter->watcher.displayName);
        else if (unread.size() > 1)
            parts.push_back(fmt::format("{} watcher letters", unread.size()));
    }
    std::string joined;
    for (const auto& part : parts) joined += (joined.empty() ? "" : " · ") + part;
    return joined;
}

// Lower ranks sort first, and owed work gives 0 whatever the state.
int HandoffText::attentionRank(const AwayHandoff& record) {
    if (!record.owed.isEmpty()) return 0;
    switch (record.state) {
        case AwayHandoff::State::ready:
            return 1;
        case AwayHandoff::State::unavailable:
            return 2;
        case AwayHandoff::State::preparing:
            break;
    }
    return 3;
}

namespace {

// A missing close date becomes minus infinity, which places such records after all dated ones in
// the newest-first order.
double closedAt(const AwayHandoff& record) {
    return record.episodeClosedAt ? record.episodeClosedAt->secondsSinceReferenceDate
                                  : -std::numeric_limits<double>::infinity();
}

}  // namespace

// Inside one period the order is by attention rank, then latest completion. Otherwise the period
// that closed last comes first.
bool handoffPrecedes(const AwayHandoff& a, const AwayHandoff& b) {
    if (a.episodeID == b.episodeID) {
        const int rankA = HandoffText::attentionRank(a);
        const int rankB = HandoffText::attentionRank(b);
        if (rankA != rankB) return rankA < rankB;
        return a.completedAt > b.completedAt;
    }
    if (closedAt(a) != closedAt(b)) return closedAt(a) > closedAt(b);
    // Periods with equal close times, or both without one, are ordered by identifier so that their
    // records do not interleave.
    return a.episodeID.uuidString() < b.episodeID.uuidString();
}

// Works on its own copy, and records that tie fully keep their incoming order.
std::vector<AwayHandoff> sortedHandoffs(std::vector<AwayHandoff> records) {
    std::stable_sort(records.begin(), records.end(), handoffPrecedes);
    return records;
}

}  // namespace glim::app
