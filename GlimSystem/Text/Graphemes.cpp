/*
 * Counts, walks and cuts text by grapheme clusters with ICU's break iterator, except that ASCII is
 * counted without it. Each other call wraps its text in a Boundaries, which points the thread's
 * one iterator at the bytes, and then reads boundaries as byte offsets. Since that iterator is
 * shared by the whole thread, a later Boundaries takes it over, so no other text may be split
 * while a loop still steps it.
 */
#include "GlimSystem/Text/Graphemes.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Text/Utf8.hpp"

#include <fmt/format.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace glim::sys {
namespace {

// Creating a break iterator loads rules; one per thread keeps each call cheap without
// sharing mutable iterator state between threads.
icu::BreakIterator& characterIterator() {
    // If creation throws, the variable stays uninitialised and the thread's next call tries again.
    // The root locale keeps boundaries the same whatever the process's locale.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !created) {
            throw Error(fmt::format("Could not load the Unicode character-boundary rules ({}).",
                                    u_errorName(status)));
        }
        return created;
    }();
    return *iterator;
}

// Points the thread's iterator at valid UTF-8; boundaries are then byte offsets into it.
class Boundaries {
public:
    explicit Boundaries(std::string_view text) {
        if (!isValidUtf8(text)) {
            // The view now points into decoded_, so it lasts only as long as this object, and a
            // copy would point into the wrong string.
            decoded_ = decodeUtf8Lossy(text);
            text = decoded_;
        }
        text_ = text;
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&utext_, text_.data(), static_cast<int64_t>(text_.size()), &status);
        iterator_.setText(&utext_, status);
        if (U_FAILURE(status)) {
            // The destructor does not run when the constructor throws, so the UText is closed
            // here.
            utext_close(&utext_);
            throw Error(fmt::format("Could not split text into characters ({}).", u_errorName(status)));
        }
    }
    ~Boundaries() { utext_close(&utext_); }
    Boundaries(const Boundaries&) = delete;
    Boundaries& operator=(const Boundaries&) = delete;

    std::string_view text() const { return text_; }
    icu::BreakIterator& iterator() { return iterator_; }

private:
    std::string decoded_;
    std::string_view text_;
    UText utext_ = UTEXT_INITIALIZER;
    icu::BreakIterator& iterator_ = characterIterator();
};

}  // namespace

std::size_t graphemeCount(std::string_view text) {
    if (text.empty()) return 0;
    // In ASCII only CR LF joins; everything else is one cluster per byte.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::size_t pairs = 0;
        for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2))
            ++pairs;
        // Each CR LF takes two bytes but is one cluster: "a\r\nb" has 4 bytes and 1 pair, so 3.
        return text.size() - pairs;
    }
    Boundaries boundaries(text);
    icu::BreakIterator& iterator = boundaries.iterator();
    std::size_t count = 0;
    // first() stands at 0, before any cluster, so each next() that is not DONE ends one.
    for (iterator.first(); iterator.next() != icu::BreakIterator::DONE;) ++count;
    return count;
}

void forEachGrapheme(std::string_view text, const std::function<void(std::string_view)>& visit) {
    if (text.empty()) return;
    Boundaries boundaries(text);
    icu::BreakIterator& iterator = boundaries.iterator();
    // The boundaries are gathered before the first visit, so a visitor may itself split text
    // with the thread's iterator.
    std::vector<std::size_t> ends;
    iterator.first();
    for (int32_t end = iterator.next(); end != icu::BreakIterator::DONE; end = iterator.next())
        ends.push_back(static_cast<std::size_t>(end));
    std::size_t start = 0;
    for (const std::size_t end : ends) {
        visit(boundaries.text().substr(start, end - start));
        start = end;
    }
}

std::string prefixGraphemes(std::string_view text, std::size_t n) {
    if (text.empty() || n == 0) return {};
    Boundaries boundaries(text);
    icu::BreakIterator& iterator = boundaries.iterator();
    std::size_t end = 0;
    iterator.first();
    for (std::size_t taken = 0; taken < n; ++taken) {
        const int32_t next = iterator.next();
        // Fewer than n clusters: end already stands at the end of the text.
        if (next == icu::BreakIterator::DONE) break;
        end = static_cast<std::size_t>(next);
    }
    // For "e", U+0301, "x" and n = 1 the first boundary is 3, so the letter keeps its accent.
    return std::string(boundaries.text().substr(0, end));
}

std::string suffixGraphemes(std::string_view text, std::size_t n) {
    if (text.empty() || n == 0) return {};
    Boundaries boundaries(text);
    icu::BreakIterator& iterator = boundaries.iterator();
    std::size_t start = boundaries.text().size();
    // Starts past the last cluster and steps back, so only the clusters kept are visited;
    // previous() gives DONE when already at 0.
    iterator.last();
    for (std::size_t taken = 0; taken < n; ++taken) {
        const int32_t previous = iterator.previous();
        if (previous == icu::BreakIterator::DONE) break;
        start = static_cast<std::size_t>(previous);
    }
    return std::string(boundaries.text().substr(start));
}

}  // namespace glim::sys
