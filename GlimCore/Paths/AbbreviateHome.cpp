/*
 * Shortens the home directory to a tilde, either at the start of a single path or wherever it
 * stands as a path within running text. Both forms drop trailing slashes from the home first and
 * replace it only where a whole path component ends.
 */
#include "GlimCore/Paths/AbbreviateHome.hpp"

#include "GlimCore/Files/FileLocation.hpp"

namespace glim {

std::string abbreviateHome(std::string_view path, std::string_view home) {
    while (home.ends_with('/')) home.remove_suffix(1);
    // A home of "/" is empty by now and shortens nothing.
    if (home.empty() || !path.starts_with(home)) return std::string(path);
    const std::string_view rest = path.substr(home.size());
    // With home "/home/u", the path "/home/u2/x" leaves "2/x" and stays unchanged, while
    // "/home/u/x" leaves "/x" and becomes "~/x".
    if (!rest.empty() && !rest.starts_with('/')) return std::string(path);
    return "~" + std::string(rest);
}

std::string abbreviateHome(std::string_view path) {
    return abbreviateHome(path, homeDirectoryPath());
}

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Keeps "/mnt/home/u" whole, because the match there follows a letter.
bool opensPath(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    const char before = text[at - 1];
    return isSpace(before) || std::string_view("\"'`([<{").find(before) != std::string_view::npos;
}

bool endsHome(std::string_view text, std::size_t at) {
    if (at == text.size()) return true;
    const char after = text[at];
    if (after == '/' || isSpace(after) || std::string_view("\"'`)]>}").find(after) != std::string_view::npos)
        return true;
    // Punctuation ends the home only before white space or the text's end: "/home/u." becomes
    // "~.", but "/home/u.bak" stays.
    const bool stop = std::string_view(".,:;!?").find(after) != std::string_view::npos;
    return stop && (at + 1 == text.size() || isSpace(text[at + 1]));
}

}  // namespace

std::string abbreviateHomeInText(std::string_view text, std::string_view home) {
    while (home.ends_with('/')) home.remove_suffix(1);
    // An empty search text matches without moving forward, so the loop could run for ever.
    if (home.empty()) return std::string(text);
    std::string shown;
    std::size_t copied = 0;
    for (std::size_t at = text.find(home); at != std::string_view::npos;) {
        const std::size_t end = at + home.size();
        if (!opensPath(text, at) || !endsHome(text, end)) {
            at = text.find(home, at + 1);
            continue;
        }
        shown.append(text.substr(copied, at - copied));
        shown += '~';
        copied = end;
        at = text.find(home, end);
    }
    shown.append(text.substr(copied));
    return shown;
}

std::string abbreviateHomeInText(std::string_view text) {
    return abbreviateHomeInText(text, homeDirectoryPath());
}

}  // namespace glim
