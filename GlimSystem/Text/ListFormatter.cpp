/*
 * Loads a locale's "and" list pattern once and then joins each list with it. Items cross to UTF-16
 * for ICU and the result comes back as UTF-8; the formatter sits behind Engine, shared and const,
 * so format changes nothing that copies have in common.
 */
#include "GlimSystem/Text/ListFormatter.hpp"

#include "GlimSystem/Core/Error.hpp"

#include <fmt/format.h>
#include <unicode/listformatter.h>

namespace glim::sys {

struct ListFormatter::Engine {
    std::unique_ptr<const icu::ListFormatter> formatter;
};

ListFormatter::ListFormatter(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale chosen =
        locale.empty() ? icu::Locale::getDefault() : icu::Locale::createCanonical(locale.c_str());
    std::unique_ptr<const icu::ListFormatter> formatter(
        icu::ListFormatter::createInstance(chosen, ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
    // Checked before the Engine is made, so a constructor that returns has set a formatter.
    if (U_FAILURE(status) || !formatter)
        throw Error(fmt::format("Could not load the list patterns of the locale ({}).", u_errorName(status)));
    engine_ = std::make_shared<const Engine>(Engine{std::move(formatter)});
}

std::string ListFormatter::format(const std::vector<std::string>& items) const {
    std::vector<icu::UnicodeString> texts;
    texts.reserve(items.size());
    for (const std::string& item : items) texts.push_back(icu::UnicodeString::fromUTF8(item));
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString joined;
    // ICU appends to its output, so joined starts empty.
    engine_->formatter->format(texts.data(), static_cast<int32_t>(texts.size()), joined, status);
    if (U_FAILURE(status))
        throw Error(fmt::format("The list could not be written ({}).", u_errorName(status)));
    std::string out;
    joined.toUTF8String(out);
    return out;
}

}  // namespace glim::sys
