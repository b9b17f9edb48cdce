#pragma once

#include <string>
#include <vector>

namespace glim {

// A script to explain: the text shown and sent, its kind label, and the text cut into the
// numbered display lines that an explanation refers to.
struct ScriptSource {
    struct Segment {
        std::string text{};
        bool continues = false;  // a further segment of the same physical line

        bool operator==(const Segment&) const = default;
    };

    std::string text{};
    std::string kind{};  // "Python heredoc", "Shell command", …
    bool hasScriptBody = false;
    std::vector<Segment> segments{};

    bool operator==(const ScriptSource&) const = default;
};

}  // namespace glim
