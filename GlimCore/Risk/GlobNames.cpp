/*
 * Spells out a glob as the concrete paths it may stand for. Braces are expanded first into
 * alternatives, each alternative is split at slashes, and its wildcard components are matched
 * against the given names. The written form of each alternative is kept beside the substituted
 * ones. Limits on alternatives and combinations keep a crafted or careless glob from growing
 * without bound, and repeated paths are not removed.
 */
#include "GlimCore/Risk/GlobNames.hpp"

#include <fnmatch.h>

namespace glim {
namespace {

// Combinations of picked components spelt out for one alternative before falling back to one
// component at a time.
constexpr std::size_t maximumCombinations = 256;

// The first "{…}" holding a "," at its own level, as the positions of its braces.
bool firstAlternation(std::string_view text, std::size_t& open, std::size_t& close) {
    // A group that is unclosed or has no comma at its own level is skipped and the search resumes
    // just inside it, so "{a{b,c}}" yields the inner pair.
    for (open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        int depth = 0;
        bool comma = false;
        for (close = open; close < text.size(); ++close) {
            if (text[close] == '{') ++depth;
            if (text[close] == '}' && --depth == 0) break;
            if (text[close] == ',' && depth == 1) comma = true;
        }
        if (close < text.size() && comma) return true;
    }
    return false;
}

void expand(std::string text, std::vector<std::string>& alternatives) {
    std::size_t open = 0;
    std::size_t close = 0;
    // Once 63 alternatives are stored, further text is added with its remaining braces unexpanded.
    if (alternatives.size() + 1 >= maximumNames || !firstAlternation(text, open, close)) {
        alternatives.push_back(std::move(text));
        return;
    }
    const std::string before = text.substr(0, open);
    const std::string after = text.substr(close + 1);
    int depth = 0;
    std::size_t start = open + 1;
    for (std::size_t index = open + 1; index <= close; ++index) {
        const char c = text[index];
        if (c == '{') ++depth;
        if (c == '}') --depth;
        if ((c == ',' && depth == 0) || index == close) {
            // Recursion handles nested and later groups: "a{b,c{d,e}}" gives "ab", then "ac{d,e}",
            // which becomes "acd" and "ace".
            expand(before + text.substr(start, index - start) + after, alternatives);
            start = index + 1;
        }
    }
}

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        // For the last part slash is npos, and substr cuts the oversized length to what remains. A
        // leading slash gives an empty first part, which joined turns back into the slash.
        parts.emplace_back(path.substr(start, slash - start));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

std::string joined(const std::vector<std::string>& parts) {
    std::string path;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) path += '/';
        path += parts[index];
    }
    return path;
}

// Each component as written, then the names it may pick.
std::vector<std::vector<std::string>> choices(const std::vector<std::string>& parts,
                                              std::span<const std::string_view> names) {
    std::vector<std::vector<std::string>> all;
    all.reserve(parts.size());
    for (const std::string& part : parts) {
        std::vector<std::string>& options = all.emplace_back(1, part);
        // Wildcards alone pick every name: "*" and "src/**/*.ts" stay a search of everything.
        if (part.find_first_of("*?[") == std::string::npos ||
            part.find_first_not_of("*?") == std::string::npos)
            continue;
        for (const std::string_view name : names) {
            const std::string candidate(name);
            // Without FNM_PERIOD a wildcard also matches a leading dot, so "*env" picks ".env".
            if (::fnmatch(part.c_str(), candidate.c_str(), FNM_CASEFOLD) == 0) options.push_back(candidate);
        }
    }
    return all;
}

void addPicked(const std::string& alternative, std::span<const std::string_view> names,
               std::vector<std::string>& paths) {
    std::vector<std::string> parts = components(alternative);
    const std::vector<std::vector<std::string>> options = choices(parts, names);
    paths.push_back(alternative);

    std::size_t combinations = 1;
    for (const std::vector<std::string>& each : options) {
        combinations *= each.size();
        // Stopping at the first excess also keeps the product from overflowing.
        if (combinations > maximumCombinations) break;
    }
    if (combinations <= maximumCombinations) {
        // Counting through every combination but the first, which is the alternative as written.
        std::vector<std::size_t> picked(parts.size(), 0);
        for (std::size_t count = 1; count < combinations; ++count) {
            // Counts like an odometer with the first component turning fastest; one with a single
            // option resets at once and carries on. Options of 3 and 2 give 6 combinations, 5 of
            // them added here.
            for (std::size_t index = 0; index < picked.size(); ++index) {
                if (++picked[index] < options[index].size()) break;
                picked[index] = 0;
            }
            for (std::size_t index = 0; index < parts.size(); ++index)
                parts[index] = options[index][picked[index]];
            paths.push_back(joined(parts));
        }
        return;
    }
    // With 20 options in each of two components, 400 exceeds the limit, so 19 + 19 paths are added
    // instead. Each component returns to its written form before the next one varies.
    for (std::size_t index = 0; index < parts.size(); ++index) {
        for (std::size_t choice = 1; choice < options[index].size(); ++choice) {
            parts[index] = options[index][choice];
            paths.push_back(joined(parts));
        }
        parts[index] = options[index].front();
    }
}

}  // namespace

std::vector<std::string> globNames(std::string_view glob, std::span<const std::string_view> names) {
    if (glob.find_first_of("*?[{") == std::string_view::npos) return {std::string(glob)};
    std::vector<std::string> alternatives;
    expand(std::string(glob), alternatives);
    std::vector<std::string> paths;
    for (const std::string& alternative : alternatives) addPicked(alternative, names, paths);
    return paths;
}

}  // namespace glim
