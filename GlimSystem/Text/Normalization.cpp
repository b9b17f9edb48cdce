/*
 * Brings texts to NFC through ICU's UTF-16 strings, and compares two texts by their NFC bytes only
 * when cheaper tests cannot decide.
 */
#include "GlimSystem/Text/Normalization.hpp"

#include <algorithm>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "GlimSystem/Text/Utf8.hpp"

namespace glim::sys {
namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string normalizedNFC(std::string_view text) {
    const std::string valid = isValidUtf8(text) ? std::string(text) : decodeUtf8Lossy(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Failure in ICU is not reported: the caller gets the decoded text, valid UTF-8 but not
    // normalised.
    if (U_FAILURE(status)) return valid;
    const icu::UnicodeString normalized = nfc->normalize(icu::UnicodeString::fromUTF8(valid), status);
    if (U_FAILURE(status)) return valid;
    std::string result;
    normalized.toUTF8String(result);
    return result;
}

bool canonicallyEquivalent(std::string_view left, std::string_view right) {
    if (left == right) return true;
    // ASCII is already in NFC, so differing bytes mean differing texts.
    if (isAscii(left) && isAscii(right)) return false;
    return normalizedNFC(left) == normalizedNFC(right);
}

}  // namespace glim::sys
