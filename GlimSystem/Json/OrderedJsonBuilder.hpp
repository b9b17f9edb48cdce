#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/MemberIndex.hpp"

namespace glim::json {

// Builds an ordered document from parser events in linear time. nlohmann's own builder inserts
// each member through ordered_map, whose key lookup is a linear scan, so an object of n keys
// costs n² there; this keeps a MemberIndex beside every open object instead. Duplicate keys
// behave as in nlohmann's builder: the last value wins, at the first key's position.
class OrderedJsonBuilder final {
public:
    using Json = nlohmann::ordered_json;

    explicit OrderedJsonBuilder(Numbers numbers = Numbers::parsed) : numbers_(numbers) {}

    bool null();
    bool boolean(bool value);
    bool number_integer(Json::number_integer_t value);
    bool number_unsigned(Json::number_unsigned_t value);
    bool number_float(Json::number_float_t value, const Json::string_t& text);
    bool string(Json::string_t& value);
    bool binary(Json::binary_t& value);
    bool start_object(std::size_t elements);
    bool key(Json::string_t& name);
    bool end_object();
    bool start_array(std::size_t elements);
    bool end_array();
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error);

    bool failed() const { return failed_; }
    Json take() { return std::move(root_); }

private:
    struct Open {
        Json* value;
        MemberIndex index;
    };

    bool place(Json value);

    Numbers numbers_;
    Json root_;
    std::vector<Open> open_;
    Json* member_ = nullptr;
    bool failed_ = false;
};

}  // namespace glim::json
