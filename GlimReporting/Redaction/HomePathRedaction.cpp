#include "GlimReporting/Redaction/HomePathRedaction.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "GlimReporting/Redaction/ReportingRedaction.hpp"

namespace glim::reporting {
namespace {

using Home = HomePathRedaction::Home;

enum class Spelling { plain, escaped, encoded };

constexpr std::array spellings{Spelling::plain, Spelling::escaped, Spelling::encoded};

// The length of the spelling's separator at `at`, 0 when none is there.
std::size_t separatorAt(std::string_view text, std::size_t at, Spelling spelling) {
    const auto is = [&](std::size_t offset, char wanted) {
        return at + offset < text.size() && text[at + offset] == wanted;
    };
    switch (spelling) {
        case Spelling::plain:
            return is(0, '/') ? 1 : 0;
        case Spelling::escaped:
            return is(0, '\\') && is(1, '/') ? 2 : 0;
        case Spelling::encoded:
            return is(0, '%') && is(1, '2') && (is(2, 'F') || is(2, 'f')) ? 3 : 0;
    }
    return 0;
}

bool isSpace(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' ||
           character == '\f' || character == '\v';
}

// What a name of a path may hold: a name ends at white space, a quote, a backslash, a slash, a
// percent sign, closing punctuation, what joins or redirects commands ("/home/al&&ls",
// "/home/al|grep") and, in plain text, a colon ("path:line").
bool isNameCharacter(char character, Spelling spelling) {
    switch (character) {
        case '"':
        case '\'':
        case '\\':
        case '/':
        case '%':
        case ',':
        case ';':
        case '&':
        case '|':
        case '<':
        case '>':
        case ')':
        case ']':
        case '}':
            return false;
        case ':':
            return spelling != Spelling::plain;
        default:
            return !isSpace(character);
    }
}

// Whatever follows the home as written for it to count as the whole folder.
bool endsHome(std::string_view text, std::size_t at) {
    if (at == text.size()) return true;
    const char character = text[at];
    return isSpace(character) ||
           std::string_view("/\"'\\:%,;&|<>)]}").find(character) != std::string_view::npos;
}

bool sameLetters(std::string_view text, std::string_view lowerCase) {
    return text.size() == lowerCase.size() &&
           std::equal(text.begin(), text.end(), lowerCase.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

struct Name {
    std::string_view text;
    // "Shared" in a place where it names the shared folder, which is nobody's.
    bool shared = false;
};

// One path of the text, read up to where it ends.
struct Run {
    Spelling spelling = Spelling::plain;
    std::string_view separator;
    // Leading separators beyond the first (a URL's "//"), kept as written.
    std::string_view kept;
    std::vector<Name> names;
    bool endsWithSeparator = false;
    // Whether a step of the path reached a home.
    bool touched = false;
};

// What the last name of a path may end with that belongs to the sentence around it.
bool isClosingPunctuation(char character) {
    return character == '.' || character == '?' || character == '!';
}

bool namesShared(std::string_view name, std::string_view text, std::size_t end, Spelling spelling) {
    if (!sameLetters(name, "shared")) return false;
    if (spelling != Spelling::plain) return separatorAt(text, end, spelling) != 0;
    return end == text.size() || text[end] == '/' || text[end] == '"' || text[end] == '\'' ||
           text[end] == '\\' || isSpace(text[end]) || isClosingPunctuation(text[end]);
}

// How many of the path's first names are a home: the user's own, else a user folder; 0 when the
// path does not start with one. Only a home that starts the path counts, so "/srv/home/bob" is no
// home, and the whole of the user's own is taken even where its last name is "home".
std::size_t homeLength(const std::vector<Name>& names, const Home& home) {
    const std::size_t own = home.names.size();
    if (own != 0 && names.size() >= own &&
        std::equal(home.names.begin(), home.names.end(), names.begin(),
                   [](const std::string& mine, const Name& name) { return mine == name.text; }))
        return own;
    if (names.size() >= 2 && (sameLetters(names[0].text, "home") || sameLetters(names[0].text, "users")) &&
        !names[1].shared)
        return 2;
    return 0;
}

// The end of a path's last name without the punctuation after it ("in /home/al."); a name that is
// nothing else ("..") keeps it.
std::size_t withoutClosingPunctuation(std::string_view text, std::size_t start, std::size_t end) {
    std::size_t trimmed = end;
    while (trimmed > start && isClosingPunctuation(text[trimmed - 1])) --trimmed;
    return trimmed == start ? end : trimmed;
}

// The length of the user's own home written as it stands at `at`, followed by what ends it; 0
// when it is not there. Read only where the path starts, as a home counts only there.
std::size_t literalHomeAt(std::string_view text, std::size_t at, Spelling spelling, const Home& home) {
    if (home.names.empty() || spelling == Spelling::encoded) return 0;
    const std::string& form = spelling == Spelling::plain ? home.plain : home.escaped;
    if (text.substr(at, form.size()) != form || !endsHome(text, at + form.size())) return 0;
    return form.size();
}

// Reads names and steps from the separator at `at`; returns where the path ends.
std::size_t walk(std::string_view text, std::size_t at, const Home& home, Run& run) {
    for (;;) {
        const std::size_t separator = separatorAt(text, at, run.spelling);
        if (separator == 0) return at;
        if (const std::size_t literal = run.names.empty() ? literalHomeAt(text, at, run.spelling, home) : 0) {
            for (const std::string& name : home.names) run.names.push_back({name});
            run.touched = true;
            at += literal;
            continue;
        }
        at += separator;
        std::size_t end = at;
        while (end < text.size() && isNameCharacter(text[end], run.spelling)) ++end;
        if (end == at) {
            if (separatorAt(text, at, run.spelling) != 0) continue;
            run.endsWithSeparator = true;
            return at;
        }
        if (separatorAt(text, end, run.spelling) == 0) end = withoutClosingPunctuation(text, at, end);
        const std::string_view name = text.substr(at, end - at);
        at = end;
        if (name == ".") continue;
        if (name == "..") {
            if (!run.names.empty()) run.names.pop_back();
            continue;
        }
        run.names.push_back({name, namesShared(name, text, end, run.spelling)});
        if (homeLength(run.names, home) != 0) run.touched = true;
        // A value follows its name: in "?path=/home/al" the path starts after the "=".
        if (name.ends_with('=')) return at;
    }
}

// The path whose first separator is at `at`.
std::size_t readPath(std::string_view text, std::size_t at, Spelling spelling, const Home& home, Run& run) {
    std::size_t last = at;
    for (std::size_t length = separatorAt(text, last, spelling);
         separatorAt(text, last + length, spelling) != 0;)
        last += length;
    run.spelling = spelling;
    run.separator = text.substr(at, separatorAt(text, at, spelling));
    run.kept = text.substr(at, last - at);
    return walk(text, last, home, run);
}

int hexValue(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return -1;
}

// Whether a path read from `at` starts there rather than going on from what stands before it: a
// name ("src/home/al"), a step or a value it is built from ("${root}/home/al"). An escape before
// it ("%3D") stands for the character it encodes.
bool startsPath(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    char before = text[at - 1];
    if (at >= 3 && text[at - 3] == '%' && hexValue(text[at - 2]) >= 0 && hexValue(text[at - 1]) >= 0)
        before = static_cast<char>(hexValue(text[at - 2]) * 16 + hexValue(text[at - 1]));
    const bool alphanumeric = (before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z') ||
                              (before >= '0' && before <= '9');
    return !alphanumeric && std::string_view("._-~+$)]}").find(before) == std::string_view::npos;
}

// A tilde that can start a path: at the start, after white space, a quote or what separates a
// value from its name or its neighbours.
bool startsTildePath(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    const char before = text[at - 1];
    return isSpace(before) || std::string_view("\"'=:([{,;&|<>").find(before) != std::string_view::npos;
}

bool isUserNameCharacter(char character, bool first) {
    const bool letter =
        (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') || character == '_';
    if (first) return letter;
    return letter || (character >= '0' && character <= '9') || character == '.' || character == '-';
}

// "~" or "~name" at `at`, then the path after it; none when the tilde starts no path. A bare
// "~name" counts only where a word could not go on ("(~al)", a quoted "~al", the end), so that
// prose such as "~ten minutes" keeps its word.
std::optional<std::size_t> readTildePath(std::string_view text, std::size_t at, const Home& home, Run& run) {
    std::size_t end = at + 1;
    if (end < text.size() && isUserNameCharacter(text[end], true)) {
        while (end < text.size() && isUserNameCharacter(text[end], false)) ++end;
    }
    const std::string_view user = text.substr(at + 1, end - at - 1);
    const auto spelling = std::find_if(spellings.begin(), spellings.end(),
                                       [&](Spelling each) { return separatorAt(text, end, each) != 0; });
    if (spelling == spellings.end()) {
        if (user.empty()) return std::nullopt;
        if (end < text.size() && std::string_view("\"':,;&|<>)]}").find(text[end]) == std::string_view::npos)
            return std::nullopt;
    }
    run.spelling = spelling == spellings.end() ? Spelling::plain : *spelling;
    run.separator = spelling == spellings.end() ? std::string_view("/")
                                                : text.substr(end, separatorAt(text, end, *spelling));
    if (user.empty()) {
        for (const std::string& name : home.names) run.names.push_back({name});
    } else {
        run.names = {{"home"}, {user}};
    }
    run.touched = homeLength(run.names, home) != 0;
    return walk(text, end, home, run);
}

// Every `form` followed by what ends a home, as the placeholder: the user's own home wherever it
// stands, also inside another path or after an option letter ("-I/home/al/include").
std::string withLiteralHomeReplaced(std::string text, std::string_view form) {
    std::string result;
    std::size_t copied = 0;
    for (std::size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + 1)) {
        if (at < copied || !endsHome(text, at + form.size())) continue;
        result.append(text, copied, at - copied);
        result += ReportingRedaction::placeholder;
        copied = at + form.size();
    }
    if (copied == 0) return text;
    result.append(text, copied);
    return result;
}

// The path's normalised form with the home it starts with written as the placeholder.
std::string rebuilt(const Run& run, const Home& home) {
    std::string path(run.kept);
    const std::size_t homeEnd = homeLength(run.names, home);
    if (homeEnd != 0) path += ReportingRedaction::placeholder;
    for (std::size_t index = homeEnd; index < run.names.size(); ++index) {
        path += run.separator;
        path += run.names[index].text;
    }
    if (run.names.empty() || run.endsWithSeparator) path += run.separator;
    return path;
}

}  // namespace

HomePathRedaction::HomePathRedaction(std::string_view home) {
    if (home.ends_with('/')) home.remove_suffix(1);
    std::vector<std::string> names;
    for (std::size_t at = 0; at < home.size();) {
        const std::size_t slash = std::min(home.find('/', at), home.size());
        const std::string_view name = home.substr(at, slash - at);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.emplace_back(name);
        }
        at = slash + 1;
    }
    if (names.size() < 2) return;
    home_.names = std::move(names);
    home_.plain = std::string(home);
    for (const char character : home) {
        if (character == '/') home_.escaped += '\\';
        home_.escaped += character;
        home_.encoded += character == '/' ? std::string_view("%2F") : std::string_view(&character, 1);
        home_.encodedLower += character == '/' ? std::string_view("%2f") : std::string_view(&character, 1);
    }
}

std::string HomePathRedaction::apply(std::string_view text) const {
    std::string result;
    std::size_t copied = 0;
    Run run;
    for (std::size_t at = 0; at < text.size();) {
        std::optional<std::size_t> end;
        run = Run{};
        switch (text[at]) {
            case '/':
                end = readPath(text, at, Spelling::plain, home_, run);
                break;
            case '\\':
                if (separatorAt(text, at, Spelling::escaped) != 0)
                    end = readPath(text, at, Spelling::escaped, home_, run);
                break;
            case '%':
                if (separatorAt(text, at, Spelling::encoded) != 0)
                    end = readPath(text, at, Spelling::encoded, home_, run);
                break;
            case '~':
                if (startsTildePath(text, at)) end = readTildePath(text, at, home_, run);
                break;
            default:
                break;
        }
        if (!end) {
            ++at;
            continue;
        }
        if (run.touched && (text[at] == '~' || startsPath(text, at))) {
            result.append(text, copied, at - copied);
            result += rebuilt(run, home_);
            copied = *end;
        }
        at = *end;
    }
    result.append(text, copied);
    if (home_.names.empty()) return result;
    // What the pass above left of the user's own home lies inside another path or word; the home
    // is replaced there too, so only other users' folders depend on where a path starts.
    for (const std::string& form : {home_.plain, home_.escaped, home_.encoded, home_.encodedLower})
        result = withLiteralHomeReplaced(std::move(result), form);
    return result;
}

}  // namespace glim::reporting
