#pragma once

#include <stdexcept>
#include <string>

namespace glim {

// Base of every error the system raises. what() and description() both give the
// sentence a person reads; subclasses add the case that callers branch on.
class Error : public std::runtime_error {
public:
    explicit Error(std::string description) : std::runtime_error(std::move(description)) {}

    std::string description() const { return what(); }
};

}  // namespace glim
