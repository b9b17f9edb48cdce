/*
 * Builds the document from parser events, with nearly every event going through place or key.
 * place stores a value and leaves member_ pointing at it; a start event pushes that pointer onto
 * open_, and the matching end event pops it. Inside an object, key must come before each value,
 * since it aims member_ at the slot that place fills.
 */
#include "GlimSystem/Json/OrderedJsonBuilder.hpp"

#include <utility>

#include "GlimSystem/Json/WrittenNumber.hpp"

namespace glim::json {

// The pointers in open_ stay valid because only the innermost open container grows; its ancestors'
// vectors are untouched until it closes.
bool OrderedJsonBuilder::place(Json value) {
    if (open_.empty()) {
        root_ = std::move(value);
        member_ = &root_;
    } else if (open_.back().value->is_array()) {
        auto& array = open_.back().value->get_ref<Json::array_t&>();
        array.push_back(std::move(value));
        member_ = &array.back();
    } else {
        *member_ = std::move(value);
    }
    return true;
}

bool OrderedJsonBuilder::null() {
    return place(nullptr);
}
bool OrderedJsonBuilder::boolean(bool value) {
    return place(value);
}
bool OrderedJsonBuilder::number_integer(Json::number_integer_t value) {
    return place(value);
}
bool OrderedJsonBuilder::number_unsigned(Json::number_unsigned_t value) {
    return place(value);
}
bool OrderedJsonBuilder::number_float(Json::number_float_t value, const Json::string_t& text) {
    if (numbers_ == Numbers::parsed) return place(value);
    // The library writes the locale's decimal point into the token; a JSON number has only '.'.
    std::string written = text;
    for (char& c : written) {
        if (!(c >= '0' && c <= '9') && c != '-' && c != '+' && c != 'e' && c != 'E') c = '.';
    }
    return place(writtenNumber(written));
}
bool OrderedJsonBuilder::string(Json::string_t& value) {
    return place(std::move(value));
}
bool OrderedJsonBuilder::binary(Json::binary_t& value) {
    return place(Json::binary(std::move(value)));
}

bool OrderedJsonBuilder::start_object(std::size_t) {
    place(Json::object());
    // place has just set member_ to the new object, so the order of these two steps matters.
    open_.push_back({member_, {}});
    return true;
}

bool OrderedJsonBuilder::key(Json::string_t& name) {
    Open& object = open_.back();
    // Members are appended to ordered_map's underlying vector directly: its own insert searches.
    auto& members = static_cast<Json::object_t::Container&>(object.value->get_ref<Json::object_t&>());
    // The next value overwrites the old one: {"a":1,"b":2,"a":3} yields a as 3, then b as 2.
    if (const std::optional<std::size_t> found = object.index.find(members, name)) {
        member_ = &members[*found].second;
        return true;
    }
    members.emplace_back(std::move(name), nullptr);
    object.index.added(members);
    // Taken after the append, which may have moved the members.
    member_ = &members.back().second;
    return true;
}

bool OrderedJsonBuilder::end_object() {
    open_.pop_back();
    return true;
}

bool OrderedJsonBuilder::start_array(std::size_t) {
    place(Json::array());
    open_.push_back({member_, {}});
    return true;
}

bool OrderedJsonBuilder::end_array() {
    open_.pop_back();
    return true;
}

bool OrderedJsonBuilder::parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    failed_ = true;
    // Returning false stops the parser; root_ may then hold a partial document.
    return false;
}

}  // namespace glim::json
