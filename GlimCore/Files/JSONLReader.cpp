/*
 * Loads the whole file into memory and checks it as UTF-8 before splitting, so one invalid byte
 * anywhere yields no lines at all.
 */
#include "GlimCore/Files/JSONLReader.hpp"

#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Text/Utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace glim::JSONLReader {

std::vector<std::string> lines(const std::string& path) {
    const std::string contents = sys::readFile(path, SIZE_MAX);
    if (!sys::isValidUtf8(contents)) return {};
    std::vector<std::string> result;
    const std::string_view text(contents);
    for (std::size_t start = 0; start < text.size();) {
        // Without a further LF, npos is cut to the size, so an unterminated last line is still
        // returned.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) result.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace glim::JSONLReader
