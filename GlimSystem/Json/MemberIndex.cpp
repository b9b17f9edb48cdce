/*
 * Finds a key's position by scanning the members while the table is empty, and by linear probing
 * once it exists. The caller looks a key up with find, appends it if new, then calls added once
 * for that member. Slots hold positions, not pointers, so the member vector may reallocate.
 */
#include "GlimSystem/Json/MemberIndex.hpp"

#include <functional>
#include <string_view>

namespace glim::json {
namespace {

std::uint64_t hashOf(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

}  // namespace

std::optional<std::size_t> MemberIndex::find(const Members& members, std::string_view key) const {
    if (slots_.empty()) {
        for (std::size_t position = 0; position < members.size(); ++position)
            if (members[position].first == key) return position;
        return std::nullopt;
    }
    const std::uint64_t hash = hashOf(key);
    // Table sizes start at 64 and double, so they stay powers of two and the mask replaces a
    // modulo.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.next == 0) return std::nullopt;
        // Equal hashes can belong to different keys, so the key itself decides.
        if (slot.hash == hash && members[slot.next - 1].first == key) return slot.next - 1;
    }
}

// The 17th member creates the table with 64 slots; the 33rd doubles it to 128.
void MemberIndex::added(const Members& members) {
    if (slots_.empty()) {
        if (members.size() > scanned) grow(members, 4 * scanned);
        return;
    }
    // At most half full, so every probe ends soon at an empty slot.
    if (2 * members.size() > slots_.size()) {
        grow(members, 2 * slots_.size());
        return;
    }
    insert(hashOf(members.back().first), members.size() - 1);
}

void MemberIndex::insert(std::uint64_t hash, std::size_t position) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].next != 0) at = (at + 1) & mask;
    slots_[at] = {hash, position + 1};
}

void MemberIndex::grow(const Members& members, std::size_t size) {
    std::vector<Slot> previous = std::move(slots_);
    slots_.assign(size, Slot{});
    if (previous.empty()) {
        for (std::size_t position = 0; position < members.size(); ++position)
            insert(hashOf(members[position].first), position);
        return;
    }
    // Stored hashes are reused, so only the newest member, absent from the old table, is hashed.
    for (const Slot& slot : previous)
        if (slot.next != 0) insert(slot.hash, slot.next - 1);
    insert(hashOf(members.back().first), members.size() - 1);
}

}  // namespace glim::json
