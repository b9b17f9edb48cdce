/*
 * Gives each kind of identifier a struct of its own around a text, so that a FloorID is not
 * accepted where a RoomID is expected, and pairs them up in SessionID and RoomRef. Each type has
 * equality, an ordering and a std::hash, so it can key sorted and unordered containers alike. The
 * comparisons are the default ones, member by member, except in SessionID, whose order follows its
 * joined text. The hashes read the same fields that equality compares, and this must stay so:
 * equal identifiers have to hash alike.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/ByteOrder.hpp"
#include "GlimCore/Model/HashCombine.hpp"

namespace glim {

// Identifiers accept any text, the empty one included, and compare by their UTF-8 bytes.
// The orderings exist so that identifiers can key sorted containers; they carry no meaning.

struct HarnessID {
    std::string rawValue{};

    // The reference points into this object, so copy the text if it must outlive the identifier.
    const std::string& description() const { return rawValue; }

    bool operator==(const HarnessID&) const = default;
    auto operator<=>(const HarnessID&) const = default;
};

// One session: the harness and the harness's own session identifier.
struct SessionID {
    HarnessID harness{};
    std::string native{};

    // "<harness>:<native>", nothing escaped.
    std::string description() const;

    // The natives first: they tell sessions apart far more often than the harnesses do.
    bool operator==(const SessionID& other) const {
        // Both parts must match, so harness "a" with native "b:c" differs from harness "a:b" with
        // native "c" although their descriptions are equal. The ordering agrees with this through
        // its fallback to the parts.
        return sameBytes(native, other.native) && sameBytes(harness.rawValue, other.harness.rawValue);
    }
    // Orders like description() compared as bytes, so sorted containers list sessions the way
    // snapshots do; identities whose texts coincide (colons inside a part) fall back to the parts.
    std::strong_ordering operator<=>(const SessionID& other) const;

private:
    // Called by operator<=> once the harness texts are known to differ.
    std::strong_ordering orderAcrossHarnesses(const SessionID& other) const;
};

struct FloorID {
    std::string rawValue{};

    const std::string& description() const { return rawValue; }

    bool operator==(const FloorID&) const = default;
    auto operator<=>(const FloorID&) const = default;
};

// The id alone does not tell which floor the room is on; RoomRef adds that.
struct RoomID {
    std::string rawValue{};

    // The named ids are ordinary values: a RoomID read from JSON with the text "my-office" equals
    // this one.
    static RoomID myOffice() { return {"my-office"}; }
    static RoomID breakRoom() { return {"break-room"}; }
    static RoomID meterRoom() { return {"meter-room"}; }

    // On a temporary such as the result of myOffice(), the reference is valid only until the end
    // of the full expression.
    const std::string& description() const { return rawValue; }

    bool operator==(const RoomID&) const = default;
    auto operator<=>(const RoomID&) const = default;
};

// A room together with its floor. The default ordering compares the floor first and then the room,
// so swapping the members would change how containers sort. It can differ from the order of the
// descriptions: floor "a" sorts before "a!", yet "a!#x" sorts before "a#x".
struct RoomRef {
    FloorID floor{};
    RoomID room{};

    // "<floor>#<room>"
    std::string description() const;

    bool operator==(const RoomRef&) const = default;
    auto operator<=>(const RoomRef&) const = default;
};

struct ApprovalID {
    std::string rawValue{};

    const std::string& description() const { return rawValue; }

    bool operator==(const ApprovalID&) const = default;
    auto operator<=>(const ApprovalID&) const = default;
};

struct InputRequestID {
    std::string rawValue{};

    const std::string& description() const { return rawValue; }

    bool operator==(const InputRequestID&) const = default;
    auto operator<=>(const InputRequestID&) const = default;
};

struct SpriteVariantID {
    std::string rawValue{};

    static SpriteVariantID neutral() { return {"neutral"}; }

    const std::string& description() const { return rawValue; }

    bool operator==(const SpriteVariantID&) const = default;
    auto operator<=>(const SpriteVariantID&) const = default;
};

nlohmann::ordered_json toJson(const HarnessID& id);
void fromJson(const nlohmann::json& json, HarnessID& id);
// The two pairs are written as objects with one key for each part, not as their description()
// text, and reading requires both keys.
nlohmann::ordered_json toJson(const SessionID& id);
void fromJson(const nlohmann::json& json, SessionID& id);
nlohmann::ordered_json toJson(const FloorID& id);
void fromJson(const nlohmann::json& json, FloorID& id);
nlohmann::ordered_json toJson(const RoomID& id);
void fromJson(const nlohmann::json& json, RoomID& id);
nlohmann::ordered_json toJson(const RoomRef& ref);
void fromJson(const nlohmann::json& json, RoomRef& ref);
nlohmann::ordered_json toJson(const ApprovalID& id);
void fromJson(const nlohmann::json& json, ApprovalID& id);
nlohmann::ordered_json toJson(const InputRequestID& id);
void fromJson(const nlohmann::json& json, InputRequestID& id);
nlohmann::ordered_json toJson(const SpriteVariantID& id);
void fromJson(const nlohmann::json& json, SpriteVariantID& id);

}  // namespace glim

// The hash specialisations stand at global scope because a template of std cannot be specialised
// from inside glim.
template <>
struct std::hash<glim::HarnessID> {
    std::size_t operator()(const glim::HarnessID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue);
    }
};

template <>
struct std::hash<glim::SessionID> {
    std::size_t operator()(const glim::SessionID& id) const noexcept {
        // The harness's hash is the seed. Since combineHash depends on the order of its arguments,
        // harness "a" with native "b" does not normally collide with harness "b" with native "a".
        return glim::combineHash(std::hash<glim::HarnessID>{}(id.harness),
                                 std::hash<std::string>{}(id.native));
    }
};

template <>
struct std::hash<glim::FloorID> {
    std::size_t operator()(const glim::FloorID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue);
    }
};

template <>
struct std::hash<glim::RoomID> {
    std::size_t operator()(const glim::RoomID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue);
    }
};

template <>
struct std::hash<glim::RoomRef> {
    std::size_t operator()(const glim::RoomRef& ref) const noexcept {
        // Floor and room are mixed in a fixed order too, so exchanging their texts normally gives
        // another hash.
        return glim::combineHash(std::hash<glim::FloorID>{}(ref.floor), std::hash<glim::RoomID>{}(ref.room));
    }
};

template <>
struct std::hash<glim::ApprovalID> {
    std::size_t operator()(const glim::ApprovalID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue);
    }
};

template <>
struct std::hash<glim::InputRequestID> {
    std::size_t operator()(const glim::InputRequestID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue);
    }
};

template <>
struct std::hash<glim::SpriteVariantID> {
    std::size_t operator()(const glim::SpriteVariantID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue);
    }
};
