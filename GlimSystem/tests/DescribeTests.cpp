/*
 * Checks how a caught failure held in an exception_ptr is turned into text for a user. A standard
 * exception gives its own text, while a null pointer or a thrown value of another type gives the
 * caller's fallback. An optional callable can choose what text an exception yields.
 */
#include "GlimSystem/Core/Describe.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Core/SystemError.hpp"

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

TEST(Describe, AFailureGivesItsSentenceAndAnythingElseTheCallersWords) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        std::string expected;
    };
    // An empty what() is still an answer, so it must not be swapped for the fallback.
    const std::vector<Case> cases = {
        {"a glim error", std::make_exception_ptr(Error("The disk is full.")), "The disk is full."},
        {"a standard exception", std::make_exception_ptr(std::runtime_error("bad")), "bad"},
        {"an empty sentence stays empty", std::make_exception_ptr(std::runtime_error("")), ""},
        {"a thrown int", std::make_exception_ptr(17), "Unknown."},
        {"no failure", nullptr, "Unknown."},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(describe(testCase.failure, "Unknown."), testCase.expected);
    }
}

TEST(Describe, TheCallerCanSayWhatAnExceptionGives) {
    // The return type is spelled out because what() gives a const char* and both branches must
    // yield one type that owns its text. The pointer form of dynamic_cast gives null on a mismatch
    // instead of throwing.
    const auto codeOrText = [](const std::exception& thrown) -> std::string {
        if (const auto* system = dynamic_cast<const SystemError*>(&thrown)) return system->call();
        return thrown.what();
    };
    EXPECT_EQ(describe(std::make_exception_ptr(SystemError("open", ENOENT, "/x")), "Unknown.", codeOrText),
              "open");
    EXPECT_EQ(describe(std::make_exception_ptr(std::logic_error("plain")), "Unknown.", codeOrText), "plain");
    // A thrown double is no std::exception, so there is nothing to hand to the callable and the
    // fallback stands.
    EXPECT_EQ(describe(std::make_exception_ptr(3.5), "Unknown.", codeOrText), "Unknown.");
}

}  // namespace
}  // namespace glim::sys
