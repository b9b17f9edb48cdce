/*
 * Compiles patterns with ICU once and matches UTF-8 text against them. A compiled pattern is
 * shared and const, while each matching call builds a Session with its own matcher, step budget
 * and UTF-16 copy of the text, so calls share no changing state. The matcher finds positions in
 * UTF-16, and the Session turns them into byte offsets and copied strings, so results outlive it.
 * An ICU failure while matching is reported as timedOut rather than thrown; failures to compile or
 * to prepare a matcher throw.
 */
#include "GlimSystem/Text/Regex.hpp"

#include "GlimSystem/Text/Utf8.hpp"

#include <fmt/format.h>
#include <unicode/regex.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <stdexcept>
#include <utility>

namespace glim::sys {

// Made whole by compile and const from then on, so that every holder of the pointer can share it.
// groupCount leaves out the whole match.
struct Regex::Compiled {
    std::string pattern;
    RegexOptions options;
    std::unique_ptr<icu::RegexPattern> icu;
    std::size_t groupCount;
};

namespace {

icu::UnicodeString toUtf16(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

// Short words for the message only; compile adds ICU's own code name, so codes that fall to the
// default can still be told apart.
const char* syntaxReason(UErrorCode code) {
    switch (code) {
        case U_REGEX_RULE_SYNTAX:
            return "syntax error";
        case U_REGEX_BAD_ESCAPE_SEQUENCE:
            return "unrecognised backslash escape";
        case U_REGEX_PROPERTY_SYNTAX:
            return "malformed Unicode property";
        case U_REGEX_UNIMPLEMENTED:
            return "unsupported construct";
        case U_REGEX_MISMATCHED_PAREN:
            return "unbalanced parentheses";
        case U_REGEX_NUMBER_TOO_BIG:
            return "number too large";
        case U_REGEX_BAD_INTERVAL:
            return "malformed {min,max} repetition";
        case U_REGEX_MAX_LT_MIN:
            return "repetition maximum below its minimum";
        case U_REGEX_INVALID_BACK_REF:
            return "back-reference to a group that does not exist";
        case U_REGEX_INVALID_FLAG:
            return "unknown flag";
        case U_REGEX_LOOK_BEHIND_LIMIT:
            return "look-behind without a bounded length";
        case U_REGEX_SET_CONTAINS_STRING:
            return "character class containing a string";
        case U_REGEX_MISSING_CLOSE_BRACKET:
            return "missing closing bracket";
        case U_REGEX_INVALID_RANGE:
            return "malformed character range";
        case U_REGEX_PATTERN_TOO_BIG:
            return "pattern too large";
        case U_REGEX_INVALID_CAPTURE_GROUP_NAME:
            return "invalid group name";
        default:
            return "not a valid pattern";
    }
}

// One tick of ICU's match clock is a fixed number of engine steps. The callback sees every
// tick, so counting them here gives one budget for a whole call, even one that runs the
// engine once per line or per match.
struct StepBudget {
    std::int32_t limit;
    mutable std::int32_t ticks = 0;

    static UBool onTick(const void* context, int32_t) {
        const auto* budget = static_cast<const StepBudget*>(context);
        // False stops the match. With a limit of 3, ticks 1 and 2 go on and tick 3 stops it; a
        // limit of 1 stops at the first tick.
        return ++budget->ticks < budget->limit;
    }
};

// Matcher state for one call over one text, with match positions translated from ICU's
// UTF-16 indices to UTF-8 byte offsets.
class Session {
public:
    Session(const icu::RegexPattern& pattern, std::int32_t timeLimit, std::string_view text)
        : budget_{timeLimit} {
        if (!isValidUtf8(text)) {
            // Offsets in the results then count bytes of this decoded text, not of the caller's.
            decoded_ = decodeUtf8Lossy(text);
            text = decoded_;
        }
        text_ = text;
        utf16_ = toUtf16(text_);
        UErrorCode status = U_ZERO_ERROR;
        matcher_.reset(pattern.matcher(status));
        // The matcher keeps a reference to utf16_ and not a copy, and the callback below keeps the
        // address of budget_; both must stay in place while the matcher lives, hence no copying of
        // a Session.
        if (U_SUCCESS(status)) matcher_->reset(utf16_);
        // With a limit of 0 no callback is set and the steps are not counted.
        if (U_SUCCESS(status) && timeLimit > 0)
            matcher_->setMatchCallback(&StepBudget::onTick, &budget_, status);
        if (U_FAILURE(status)) {
            throw Error(
                fmt::format("Could not prepare a regular expression match ({}).", u_errorName(status)));
        }
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    icu::RegexMatcher& matcher() { return *matcher_; }
    const icu::UnicodeString& utf16() const { return utf16_; }

    RegexMatch currentMatch() {
        UErrorCode status = U_ZERO_ERROR;
        RegexMatch match{capture(0, status), {}};
        const int32_t count = matcher_->groupCount();
        match.groups.reserve(static_cast<std::size_t>(count));
        for (int32_t group = 1; group <= count; ++group) {
            // A start of -1 marks a group that took no part in the match; it gets an empty entry
            // so that group n stays at index n - 1.
            if (matcher_->start64(group, status) < 0) {
                match.groups.emplace_back();
            } else {
                match.groups.emplace_back(capture(group, status));
            }
        }
        return match;
    }

private:
    RegexCapture capture(int32_t group, UErrorCode& status) {
        const std::size_t start = utf8Offset(matcher_->start64(group, status));
        const std::size_t end = utf8Offset(matcher_->end64(group, status));
        return {start, std::string(text_.substr(start, end - start))};
    }

    // Walks code points from the last position asked for; matches come left to right, so
    // a call's walks add up to about one pass over the text.
    std::size_t utf8Offset(int64_t utf16Index) {
        // A position left of the cursor, such as a group's start once the whole match's end has
        // been read, is counted again from the beginning.
        if (utf16Index < cursor16_) {
            cursor16_ = 0;
            cursor8_ = 0;
        }
        while (cursor16_ < utf16Index && cursor16_ < utf16_.length()) {
            const UChar32 scalar = utf16_.char32At(static_cast<int32_t>(cursor16_));
            // A scalar counts differently in the two encodings: "é" moves the cursors by 1 unit
            // and 2 bytes, U+1F600 by 2 units and 4 bytes.
            cursor16_ += U16_LENGTH(scalar);
            cursor8_ += static_cast<std::size_t>(U8_LENGTH(scalar));
        }
        return cursor8_;
    }

    StepBudget budget_;
    std::string decoded_;
    std::string_view text_;
    icu::UnicodeString utf16_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
    int64_t cursor16_ = 0;
    std::size_t cursor8_ = 0;
};

RegexResult failed() {
    return {RegexOutcome::timedOut, std::nullopt};
}

RegexResult matched(Session& session) {
    return {RegexOutcome::matched, session.currentMatch()};
}

// All of these are single UTF-16 units and none is a surrogate, so testing unit by unit cannot
// misread half of a pair.
bool isNewlineUnit(char16_t unit) {
    return (unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

}  // namespace

RegexSyntaxError::RegexSyntaxError(std::string pattern, std::string reason, std::string description)
    : Error(std::move(description)), pattern_(std::move(pattern)), reason_(std::move(reason)) {}

std::optional<std::string> RegexMatch::group(std::size_t n) const {
    if (n == 0) return whole.text;
    if (n > groups.size() || !groups[n - 1]) return std::nullopt;
    return groups[n - 1]->text;
}

Regex Regex::compile(std::string_view pattern, RegexOptions options) {
    if (options.timeLimit < 0)
        throw std::invalid_argument("A regular expression's time limit cannot be negative.");
    uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.multiline) flags |= UREGEX_MULTILINE;
    if (options.dotMatchesNewlines) flags |= UREGEX_DOTALL;

    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(toUtf16(pattern), flags, where, status));
    if (U_FAILURE(status)) {
        std::string reason = fmt::format("{} ({})", syntaxReason(status), u_errorName(status));
        std::string location;
        // The line is named only past the first; when ICU leaves it at 0 the message gives no
        // place.
        if (where.line > 1) {
            location = fmt::format(" near line {}, character {}", where.line, where.offset);
        } else if (where.line == 1) {
            location = fmt::format(" near character {}", where.offset);
        }
        std::string description =
            fmt::format("The regular expression “{}” is not valid: {}{}.", pattern, reason, location);
        throw RegexSyntaxError(std::string(pattern), std::move(reason), std::move(description));
    }
    // Only a matcher tells the group count; asking once here keeps it off every call.
    const std::unique_ptr<icu::RegexMatcher> probe(compiled->matcher(status));
    if (U_FAILURE(status)) {
        throw Error(fmt::format("Could not prepare a regular expression match ({}).", u_errorName(status)));
    }
    const auto groupCount = static_cast<std::size_t>(probe->groupCount());
    return Regex(std::make_shared<const Compiled>(
        Compiled{std::string(pattern), options, std::move(compiled), groupCount}));
}

const std::string& Regex::pattern() const {
    return compiled_->pattern;
}

const RegexOptions& Regex::options() const {
    return compiled_->options;
}

std::size_t Regex::groupCount() const {
    return compiled_->groupCount;
}

std::optional<std::size_t> Regex::groupNumber(std::string_view name) const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t number =
        compiled_->icu->groupNumberFromName(name.data(), static_cast<int32_t>(name.size()), status);
    // ICU reports an unknown name as an error, which here is simply an absent number.
    if (U_FAILURE(status)) return std::nullopt;
    return static_cast<std::size_t>(number);
}

RegexResult Regex::search(std::string_view text) const {
    Session session(*compiled_->icu, compiled_->options.timeLimit, text);
    UErrorCode status = U_ZERO_ERROR;
    const bool found = session.matcher().find(0, status);
    if (U_FAILURE(status)) return failed();
    return found ? matched(session) : RegexResult{};
}

RegexResult Regex::matchesWhole(std::string_view text) const {
    Session session(*compiled_->icu, compiled_->options.timeLimit, text);
    UErrorCode status = U_ZERO_ERROR;
    // Unlike find, matches() must use up the entire text, so "a|ab" matches "ab" whole through its
    // second branch.
    const bool found = session.matcher().matches(status);
    if (U_FAILURE(status)) return failed();
    return found ? matched(session) : RegexResult{};
}

RegexResult Regex::matchesWholeLine(std::string_view text) const {
    Session session(*compiled_->icu, compiled_->options.timeLimit, text);
    const icu::UnicodeString& utf16 = session.utf16();
    const int32_t length = utf16.length();
    int32_t start = 0;
    // The loop runs once even for empty text, which counts as one empty line. A newline at the
    // very end opens no further line: for "a\n" start becomes 2, equal to length.
    do {
        int32_t end = start;
        while (end < length && !isNewlineUnit(utf16[end])) ++end;
        UErrorCode status = U_ZERO_ERROR;
        // Region edges act as the text's start and end for ^ and $, and the budget runs on across
        // lines.
        session.matcher().region(start, end, status);
        const bool found = session.matcher().matches(status);
        if (U_FAILURE(status)) return failed();
        if (found) return matched(session);
        // CR LF is skipped as one newline; stepping by 1 would see an empty line between the two.
        // In "ab\r\ncd" end is 2 and the next start 4.
        start = end + (end + 1 < length && utf16[end] == u'\r' && utf16[end + 1] == u'\n' ? 2 : 1);
    } while (start < length);
    return {};
}

RegexMatchList Regex::searchAll(std::string_view text) const {
    return searchAll(text, compiled_->options.timeLimit);
}

RegexMatchList Regex::searchAll(std::string_view text, std::int32_t timeLimit) const {
    Session session(*compiled_->icu, timeLimit, text);
    RegexMatchList list;
    // find(status) carries on after the last match and moves on past an empty one, so the loop
    // ends.
    UErrorCode status = U_ZERO_ERROR;
    while (session.matcher().find(status)) list.matches.push_back(session.currentMatch());
    // Matches found before the budget ran out are kept beside the flag.
    list.timedOut = U_FAILURE(status);
    return list;
}

std::string Regex::escaped(std::string_view text) {
    std::string pattern;
    pattern.reserve(text.size() * 2);
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        const bool alphanumeric =
            (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        // Letters and digits stay bare because a backslash gives many of them a meaning, as in \d;
        // bytes from 0x80 up stay bare because a backslash would split a UTF-8 character. "a.b"
        // becomes "a\.b".
        if (byte < 0x80 && !alphanumeric) pattern += '\\';
        pattern += character;
    }
    return pattern;
}

}  // namespace glim::sys
