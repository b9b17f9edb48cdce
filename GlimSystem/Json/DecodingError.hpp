#pragma once

#include "GlimSystem/Core/Error.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace glim {

// A JSON value that does not have the shape a reader expects. The path names where in the
// document it went wrong ("hooks.PreToolUse[0]"); readers build it on the way out, so code that
// decodes one level only ever names the key it looked at.
class DecodingError : public Error {
public:
    enum class Kind { keyNotFound, typeMismatch, valueNotFound, dataCorrupted };

    // The object at `path` lacks `key`.
    static DecodingError keyNotFound(std::string key, std::string path = {});
    // The value at `path` is not `expected`, an indefinite noun phrase ("a string").
    static DecodingError typeMismatch(std::string expected, std::string path = {});
    // The value at `path` is null where a value is required.
    static DecodingError valueNotFound(std::string path = {});
    // The value at `path` has the right type but cannot be used; `message` is a full sentence.
    static DecodingError dataCorrupted(std::string message, std::string path = {});

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    // The missing key, for keyNotFound.
    const std::string& key() const { return key_; }
    // What was expected, for typeMismatch.
    const std::string& expected() const { return expected_; }
    // The sentence given to dataCorrupted, without the path.
    const std::string& message() const { return message_; }

    // The same failure seen from the object that holds `key`.
    DecodingError within(std::string_view key) const;
    // The same failure seen from the array that holds element `index`.
    DecodingError withinIndex(std::size_t index) const;

private:
    DecodingError(Kind kind, std::string key, std::string expected, std::string message, std::string path);
    DecodingError withPath(std::string path) const;

    Kind kind_;
    std::string key_;
    std::string expected_;
    std::string message_;
    std::string path_;
};

}  // namespace glim
