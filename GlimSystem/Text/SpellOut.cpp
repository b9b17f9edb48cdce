#include "GlimSystem/Text/SpellOut.hpp"

#include "GlimSystem/Core/Error.hpp"

#include <fmt/format.h>
#include <unicode/rbnf.h>

#include <memory>

namespace glim::sys {
namespace {

// Building the formatter parses its rule set; one per thread keeps each call cheap, and ICU
// does not promise that concurrent format calls on one instance are safe.
icu::RuleBasedNumberFormat& englishSpellOut() {
    thread_local std::unique_ptr<icu::RuleBasedNumberFormat> format = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto created =
            std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, icu::Locale("en"), status);
        if (U_FAILURE(status)) {
            throw Error(
                fmt::format("Could not load the English number-spelling rules ({}).", u_errorName(status)));
        }
        return created;
    }();
    return *format;
}

}  // namespace

std::string spellOut(std::int64_t number) {
    icu::UnicodeString words;
    englishSpellOut().format(static_cast<int64_t>(number), words);
    std::string out;
    words.toUTF8String(out);
    return out;
}

}  // namespace glim::sys
