#pragma once

#include <compare>
#include <memory>
#include <string>
#include <string_view>

namespace glim::sys {

// Orders texts as a person reads them in a locale, with runs of digits compared by their value
// ("agent 2" before "agent 10"), as lists of names are sorted. Ill-formed UTF-8 compares as the
// U+FFFD it decodes to. Copies share one ICU collator; comparing is safe from several threads,
// since nothing changes the collator after it is made.
class Collator {
public:
    // The collator of a locale given by its ICU name ("de", "en_GB"); the empty name is the
    // process's default locale. An unknown name falls back as ICU does, to its root rules.
    static Collator numeric(const std::string& locale = {});

    std::weak_ordering compare(std::string_view left, std::string_view right) const;
    bool less(std::string_view left, std::string_view right) const { return compare(left, right) < 0; }

private:
    struct Engine;
    explicit Collator(std::shared_ptr<const Engine> engine) : engine_(std::move(engine)) {}

    std::shared_ptr<const Engine> engine_;
};

}  // namespace glim::sys
