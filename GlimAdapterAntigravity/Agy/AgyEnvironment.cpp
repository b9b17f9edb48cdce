#include "GlimAdapterAntigravity/Agy/AgyEnvironment.hpp"

#include <cctype>

#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscript.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::agy {

namespace {

// Digits, a dot, digits, a dot, digits, starting at `at`; its length, or 0.
std::size_t versionAt(std::string_view text, std::size_t at) {
    std::size_t offset = at;
    for (int part = 0; part < 3; ++part) {
        const std::size_t digits = offset;
        while (offset < text.size() && std::isdigit(static_cast<unsigned char>(text[offset]))) ++offset;
        if (offset == digits) return 0;
        if (part < 2) {
            if (offset >= text.size() || text[offset] != '.') return 0;
            ++offset;
        }
    }
    return offset - at;
}

}  // namespace

AgyEnvironmentMap agyEnvironment(const AgyEnvironmentMap& environment) {
    AgyEnvironmentMap kept;
    for (const char* name : {"HOME", "USER", "LOGNAME", "PATH", "LANG", "LC_ALL", "TMPDIR"}) {
        if (const auto found = environment.find(name); found != environment.end()) kept.insert(*found);
    }
    kept["GLIMAGENTS_INTERNAL_RUN"] = "1";
    return kept;
}

std::optional<std::string> agyVersionText(std::string_view output) {
    for (std::size_t at = 0; at < output.size(); ++at) {
        const bool starts = at == 0 || !std::isdigit(static_cast<unsigned char>(output[at - 1]));
        if (!starts) continue;
        if (const std::size_t length = versionAt(output, at)) return std::string(output.substr(at, length));
    }
    const std::string firstLine =
        sys::trimmed(AntigravityTranscript::shortText(output.substr(0, output.find('\n'))));
    if (firstLine.empty()) return std::nullopt;
    return firstLine;
}

}  // namespace glim::agy
