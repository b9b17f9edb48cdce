#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Rules/ApprovalRule.hpp"
#include "GlimSystem/Text/Collator.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Time/DayMonthFormatter.hpp"

namespace glim::app {

// What the Rules page lists: which rules a search keeps, how they are grouped by repository and
// ordered, and how their last use is worded. Pure functions; the collator and the date formatter
// default to the user's locale, time zone and calendar.
namespace ApprovalRuleListing {

struct Group {
    std::string repository{};           // the canonical file-URL text every rule of the group holds
    std::string title{};                // repositoryTitle of it
    std::vector<ApprovalRule> rules{};  // in display order

    bool operator==(const Group&) const = default;
};

// The rules that contain the trimmed filter (ignoring case) in their command, harness name,
// repository title or repository path, one group per repository; groups ordered by title as a
// file browser orders names, rules by `precedes`, both stably. An empty filter keeps every rule.
std::vector<Group> groups(const std::vector<ApprovalRule>& rules, std::string_view filter,
                          std::string_view home, const sys::Collator& collator = sys::Collator::numeric());

// The repository's path with the home folder written "~" ("~", "~/src/app").
std::string repositoryTitle(std::string_view repository, std::string_view home);

// Used rules first, the latest use first; then the later-created rule; rules created at the same
// moment by command, as names are ordered ("make 2" before "make 10").
bool precedes(const ApprovalRule& first, const ApprovalRule& second,
              const sys::Collator& collator = sys::Collator::numeric());

// "never used", "used just now", "used 5m ago", "used 3h ago", "used 12d ago", and from 30 days on
// "used " with the date of the last use.
std::string lastUsedText(std::optional<Date> lastUsedAt, Date now,
                         const DayMonthFormatter& formatter = DayMonthFormatter());

// The same rules in the same order, their dates aside: the page then only rewrites each row's use.
bool sameRules(const std::vector<ApprovalRule>& first, const std::vector<ApprovalRule>& second);

}  // namespace ApprovalRuleListing

}  // namespace glim::app
