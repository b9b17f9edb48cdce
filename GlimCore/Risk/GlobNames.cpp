#include "GlimCore/Risk/GlobNames.hpp"

#include <algorithm>

namespace glim {
namespace {

// The first "{…}" holding a "," at its own level, as the positions of its braces.
bool firstAlternation(std::string_view text, std::size_t& open, std::size_t& close) {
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

void expand(std::string text, std::vector<std::string>& names) {
    std::size_t open = 0;
    std::size_t close = 0;
    if (names.size() + 1 >= maximumNames || !firstAlternation(text, open, close)) {
        names.push_back(std::move(text));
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
            expand(before + text.substr(start, index - start) + after, names);
            start = index + 1;
        }
    }
}

}  // namespace

std::vector<std::string> globNames(std::string_view glob) {
    if (glob.find_first_of("*?{") == std::string_view::npos) return {std::string(glob)};
    std::vector<std::string> names;
    expand(std::string(glob), names);
    for (std::string& name : names) std::erase_if(name, [](char c) { return c == '*' || c == '?'; });
    return names;
}

}  // namespace glim
