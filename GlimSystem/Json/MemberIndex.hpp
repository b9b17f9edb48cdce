#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace glim::json {

// Where each key of an object being built stands among its members, so that a repeated key is
// found without the ordered map's linear search. A small object is scanned; from `scanned`
// members on, an open-addressing table of (hash, position) pairs serves, which copies no key and
// allocates nothing per member: a node-based hash map costs an allocation and, once it outgrows
// the cache, a few cache misses per key, which made a file of 200,000 keys cost twice as much per
// byte to read as one of 1,000.
class MemberIndex {
public:
    using Members = nlohmann::ordered_json::object_t::Container;

    static constexpr std::size_t scanned = 16;

    // The position of `key` among `members`, the object this index serves.
    std::optional<std::size_t> find(const Members& members, std::string_view key) const;
    // Takes in the member just appended to `members`.
    void added(const Members& members);

private:
    struct Slot {
        std::uint64_t hash = 0;
        // One past the member's position; 0 for an empty slot.
        std::size_t next = 0;
    };

    void insert(std::uint64_t hash, std::size_t position);
    void grow(const Members& members, std::size_t size);

    std::vector<Slot> slots_;
};

}  // namespace glim::json
