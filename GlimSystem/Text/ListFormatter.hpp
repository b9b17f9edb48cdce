#pragma once

#include <memory>
#include <string>
#include <vector>

namespace glim::sys {

// Joins items as a locale writes a list of things that all hold ("Claude Code and Codex",
// "Claude Code, Codex, and pi" in American English). Copies share one ICU formatter; formatting
// is safe from several threads, since nothing changes the formatter after it is made.
class ListFormatter {
public:
    // The formatter of a locale given by its ICU name ("en_GB", "de"); the empty name is the
    // process's default locale. An unknown name falls back as ICU does. Throws glim::Error when
    // ICU has no list patterns at all.
    explicit ListFormatter(const std::string& locale = {});

    // Empty for no items; ill-formed UTF-8 is written as the U+FFFD it decodes to.
    std::string format(const std::vector<std::string>& items) const;

private:
    struct Engine;
    std::shared_ptr<const Engine> engine_;
};

}  // namespace glim::sys
