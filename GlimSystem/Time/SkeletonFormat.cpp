/*
 * Has ICU turn a skeleton, which names the wanted fields but not their order, into a locale's own
 * pattern and writes the date with it.
 */
#include "GlimSystem/Time/SkeletonFormat.hpp"

#include "GlimSystem/Core/Error.hpp"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace glim {

std::string formatWithSkeleton(Date date, const char* skeleton, const icu::Locale& locale,
                               const icu::TimeZone& zone, const char* failure) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator) throw Error(failure);
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    icu::SimpleDateFormat formatter(pattern, locale, status);
    // This check covers both the pattern and the formatter, as a failed status carries over.
    if (U_FAILURE(status)) throw Error(failure);
    // Without this the formatter would use ICU's default zone.
    formatter.setTimeZone(zone);
    icu::UnicodeString text;
    formatter.format(date.unixSeconds() * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace glim
