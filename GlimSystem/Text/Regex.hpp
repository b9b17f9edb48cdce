#pragma once

#include "GlimSystem/Core/Error.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim::sys {

struct RegexOptions {
    bool caseInsensitive = false;
    // ^ and $ also match at line starts and ends, not only at the ends of the text.
    bool multiline = false;
    // . also matches newline characters.
    bool dotMatchesNewlines = false;
    // Work allowed for one call, in ICU's time-limit units: each is a fixed count of
    // match-engine steps, a fraction of a millisecond on a current machine. Counting steps
    // rather than clock time makes expiry the same on every run and machine. 0 means
    // unlimited.
    std::int32_t timeLimit = 100;

    bool operator==(const RegexOptions&) const = default;
};

// A part of the searched text; offset counts bytes.
struct RegexCapture {
    std::size_t offset = 0;
    std::string text;

    bool operator==(const RegexCapture&) const = default;
};

struct RegexMatch {
    RegexCapture whole;
    // One entry per capture group in pattern order (groups[0] is group 1); nullopt for a
    // group that took no part in the match.
    std::vector<std::optional<RegexCapture>> groups;

    // Group n's text, 0 being the whole match; nullopt if it took no part or does not exist.
    std::optional<std::string> group(std::size_t n) const;

    bool operator==(const RegexMatch&) const = default;
};

enum class RegexOutcome {
    matched,
    noMatch,
    // The engine gave up before deciding: the time limit ran out (or, rarely, the memory
    // for backtracking did). Callers choose what that means; a safety check counts it as
    // a match.
    timedOut,
};

struct RegexResult {
    RegexOutcome outcome = RegexOutcome::noMatch;
    std::optional<RegexMatch> match;  // present exactly when outcome is matched

    bool operator==(const RegexResult&) const = default;
};

struct RegexMatchList {
    std::vector<RegexMatch> matches;
    bool timedOut = false;  // matches then holds those found before the limit ran out

    bool operator==(const RegexMatchList&) const = default;
};

// A pattern ICU rejects; description() names the pattern, the reason and where it is.
class RegexSyntaxError : public Error {
public:
    RegexSyntaxError(std::string pattern, std::string reason, std::string description);

    const std::string& pattern() const { return pattern_; }
    const std::string& reason() const { return reason_; }

private:
    std::string pattern_;
    std::string reason_;
};

// A compiled ICU regular expression. Copies share the compiled pattern, which never
// changes, so one Regex may be used from many threads at once.
//
// Texts are UTF-8; ill-formed input is decoded lossily first, and offsets and captured
// texts then refer to the decoded form (identical to the input when it is valid).
class Regex {
public:
    // Throws RegexSyntaxError for a pattern ICU rejects, std::invalid_argument for a
    // negative time limit.
    static Regex compile(std::string_view pattern, RegexOptions options = {});
    // A pattern that matches `text` literally: every ASCII character other than a letter or a
    // digit is escaped on its own with a backslash, which ICU reads as that character itself (so a
    // text holding "\E" cannot end a quoted span early); other bytes stay.
    static std::string escaped(std::string_view text);

    const std::string& pattern() const;
    const RegexOptions& options() const;
    std::size_t groupCount() const;
    // The number of a named group, (?<name>…).
    std::optional<std::size_t> groupNumber(std::string_view name) const;

    // The leftmost match anywhere in the text.
    RegexResult search(std::string_view text) const;
    // Whether the pattern matches the entire text.
    RegexResult matchesWhole(std::string_view text) const;
    // Whether the pattern matches one entire line, judged as if that line were the whole
    // text (so ^, $ and lookaround stop at its ends). Lines end at the characters isNewline
    // names, CR LF counting as one; a newline at the very end starts no further line, and an
    // empty text is one empty line. The first such line is the match; the time limit covers
    // all lines together.
    RegexResult matchesWholeLine(std::string_view text) const;
    // Every non-overlapping match, left to right.
    RegexMatchList searchAll(std::string_view text) const;
    // The same within `timeLimit`, in place of the one it was compiled with.
    RegexMatchList searchAll(std::string_view text, std::int32_t timeLimit) const;

private:
    struct Compiled;
    explicit Regex(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace glim::sys
