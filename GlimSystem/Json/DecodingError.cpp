#include "GlimSystem/Json/DecodingError.hpp"

#include <fmt/format.h>

namespace glim {
namespace {

std::string describe(DecodingError::Kind kind, const std::string& key, const std::string& expected,
                     const std::string& message, const std::string& path) {
    switch (kind) {
        case DecodingError::Kind::keyNotFound:
            return path.empty() ? fmt::format("No value for the key \"{}\".", key)
                                : fmt::format("No value for the key \"{}\" at {}.", key, path);
        case DecodingError::Kind::typeMismatch:
            return path.empty() ? fmt::format("The value is not {}.", expected)
                                : fmt::format("The value at {} is not {}.", path, expected);
        case DecodingError::Kind::valueNotFound:
            return path.empty() ? std::string("Expected a value but found null.")
                                : fmt::format("Expected a value at {} but found null.", path);
        case DecodingError::Kind::dataCorrupted:
            return path.empty() ? message : fmt::format("{}: {}", path, message);
    }
    return message;
}

}  // namespace

DecodingError::DecodingError(Kind kind, std::string key, std::string expected, std::string message,
                             std::string path)
    : Error(describe(kind, key, expected, message, path)),
      kind_(kind),
      key_(std::move(key)),
      expected_(std::move(expected)),
      message_(std::move(message)),
      path_(std::move(path)) {}

DecodingError DecodingError::keyNotFound(std::string key, std::string path) {
    return DecodingError(Kind::keyNotFound, std::move(key), {}, {}, std::move(path));
}

DecodingError DecodingError::typeMismatch(std::string expected, std::string path) {
    return DecodingError(Kind::typeMismatch, {}, std::move(expected), {}, std::move(path));
}

DecodingError DecodingError::valueNotFound(std::string path) {
    return DecodingError(Kind::valueNotFound, {}, {}, {}, std::move(path));
}

DecodingError DecodingError::dataCorrupted(std::string message, std::string path) {
    return DecodingError(Kind::dataCorrupted, {}, {}, std::move(message), std::move(path));
}

DecodingError DecodingError::within(std::string_view key) const {
    if (path_.empty()) return withPath(std::string(key));
    if (path_.front() == '[') return withPath(fmt::format("{}{}", key, path_));
    return withPath(fmt::format("{}.{}", key, path_));
}

DecodingError DecodingError::withinIndex(std::size_t index) const {
    if (path_.empty()) return withPath(fmt::format("[{}]", index));
    if (path_.front() == '[') return withPath(fmt::format("[{}]{}", index, path_));
    return withPath(fmt::format("[{}].{}", index, path_));
}

DecodingError DecodingError::withPath(std::string path) const {
    return DecodingError(kind_, key_, expected_, message_, std::move(path));
}

}  // namespace glim
