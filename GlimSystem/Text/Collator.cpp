/*
 * Builds an ICU collator once, with digit runs compared by value, and keeps it behind Engine so
 * that the header needs no ICU types. After that the collator is only read: compare passes both
 * texts as UTF-8 and turns ICU's answer into a standard ordering.
 */
#include "GlimSystem/Text/Collator.hpp"

#include "GlimSystem/Core/Error.hpp"

#include <fmt/format.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

namespace glim::sys {

struct Collator::Engine {
    std::unique_ptr<icu::Collator> collator;
};

Collator Collator::numeric(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale chosen = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(chosen, status));
    // Set only on a collator that was created, since a failed creation may leave a null pointer;
    // the check below then covers both steps.
    if (U_SUCCESS(status)) collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    if (U_FAILURE(status)) {
        throw Error(fmt::format("Could not load the sorting rules for names ({}).", u_errorName(status)));
    }
    auto engine = std::make_shared<Engine>();
    engine->collator = std::move(collator);
    return Collator(std::move(engine));
}

// Equivalent means equal under the locale's rules, so texts with different bytes may compare so.
std::weak_ordering Collator::compare(std::string_view left, std::string_view right) const {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = engine_->collator->compareUTF8(
        icu::StringPiece(left.data(), static_cast<int32_t>(left.size())),
        icu::StringPiece(right.data(), static_cast<int32_t>(right.size())), status);
    // Only texts past 2 GiB fail; byte order still gives them a consistent place.
    if (U_FAILURE(status)) return left <=> right;
    switch (result) {
        case UCOL_LESS:
            return std::weak_ordering::less;
        case UCOL_GREATER:
            return std::weak_ordering::greater;
        case UCOL_EQUAL:
            return std::weak_ordering::equivalent;
    }
    return std::weak_ordering::equivalent;
}

}  // namespace glim::sys
