#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace glim::sys {

// The sentence a caught failure gives: what() of the std::exception it holds, `unknown` when it
// holds something else (a thrown int) or nothing at all.
std::string describe(const std::exception_ptr& failure, std::string_view unknown);
// As above, with `text` saying what a std::exception gives, for callers that pick out cases.
std::string describe(const std::exception_ptr& failure, std::string_view unknown,
                     const std::function<std::string(const std::exception&)>& text);

}  // namespace glim::sys
