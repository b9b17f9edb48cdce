#pragma once

#include <set>
#include <string>
#include <variant>

namespace glim::codex {

// Where an asynchronous question waits in an editor: the bridge socket that reported it and the
// Codex turn it belongs to.
struct EditorOwner {
    std::string socket;
    std::string turn;

    bool operator==(const EditorOwner&) const = default;
};

// What the editor bridges say about one question.
struct EditorLookup {
    // Exactly one bridge holds it, showing these question indices.
    struct Pending {
        EditorOwner owner;
        std::set<std::size_t> indices;
        bool operator==(const Pending&) const = default;
    };
    // No bridge knows it, or none answered.
    struct Absent {
        bool operator==(const Absent&) const = default;
    };
    // A bridge's answer could not be used, or two bridges claim it.
    struct Unavailable {
        bool operator==(const Unavailable&) const = default;
    };
    struct Answered {
        bool operator==(const Answered&) const = default;
    };

    std::variant<Pending, Absent, Unavailable, Answered> value;

    bool operator==(const EditorLookup&) const = default;
};

}  // namespace glim::codex
