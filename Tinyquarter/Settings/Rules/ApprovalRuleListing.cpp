/*
 * Filters approval rules, gathers them by repository and orders them for display, and words their
 * last use. The grouping makes one pass over the rules, then sorts inside each group and finally
 * the groups themselves. Search and headings use the same repository title, so what the user sees
 * in a heading can also be searched for.
 */
#include "Tinyquarter/Settings/Rules/ApprovalRuleListing.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "GlimSystem/Text/CaseMapping.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::app::ApprovalRuleListing {

namespace {

// Stored repositories are canonical file URLs; anything else is shown as it stands.
std::string repositoryPath(std::string_view repository) {
    return sys::pathFromFileURL(repository).value_or(std::string(repository));
}

// The query must already be case-folded, as only the rule's texts are folded here. The title and
// the full path are both searched, so "~/src" and the unshortened home path each find a rule.
bool passes(const ApprovalRule& rule, const std::string& foldedQuery, std::string_view home) {
    const auto contains = [&](std::string_view text) {
        return sys::caseFolded(text).find(foldedQuery) != std::string::npos;
    };
    return contains(rule.command) || contains(rule.harnessName) ||
           contains(repositoryTitle(rule.repository, home)) || contains(repositoryPath(rule.repository));
}

}  // namespace

std::vector<Group> groups(const std::vector<ApprovalRule>& rules, std::string_view filter,
                          std::string_view home, const sys::Collator& collator) {
    // Trimmed first, so a filter of spaces alone keeps every rule.
    const std::string foldedQuery = sys::caseFolded(sys::trimmed(filter));
    std::vector<Group> result;
    // The keys are views into the caller's rules, which outlive this map.
    std::map<std::string_view, std::size_t> groupOfRepository;
    for (const ApprovalRule& rule : rules) {
        if (!foldedQuery.empty() && !passes(rule, foldedQuery, home)) continue;
        // The index offered is where a new group would go. Repositories A, B, A give 0 and 1, then
        // find 0 again, so the third rule joins the first group.
        const auto [found, added] = groupOfRepository.try_emplace(rule.repository, result.size());
        if (added)
            result.push_back(
                Group{.repository = rule.repository, .title = repositoryTitle(rule.repository, home)});
        result[found->second].rules.push_back(rule);
    }
    for (Group& group : result) {
        std::ranges::stable_sort(group.rules, [&](const ApprovalRule& first, const ApprovalRule& second) {
            return precedes(first, second, collator);
        });
    }
    // Must follow the grouping loop: sorting moves the groups, and the indexes in the map no
    // longer fit.
    std::ranges::stable_sort(result, [&](const Group& first, const Group& second) {
        return collator.less(first.title, second.title);
    });
    return result;
}

std::string repositoryTitle(std::string_view repository, std::string_view home) {
    return abbreviateHome(repositoryPath(repository), home);
}

bool precedes(const ApprovalRule& first, const ApprovalRule& second, const sys::Collator& collator) {
    // When just one rule has been used, it wins. Past this line both have a last use or neither
    // has, so testing the first is enough to read both.
    if (first.lastUsedAt.has_value() != second.lastUsedAt.has_value()) return first.lastUsedAt.has_value();
    if (first.lastUsedAt && *first.lastUsedAt != *second.lastUsedAt)
        return *first.lastUsedAt > *second.lastUsedAt;
    if (first.createdAt != second.createdAt) return first.createdAt > second.createdAt;
    // Rules that tie here too precede neither way, and the stable sort leaves them in their given
    // order.
    return collator.less(first.command, second.command);
}

std::string lastUsedText(std::optional<Date> lastUsedAt, Date now, const DayMonthFormatter& formatter) {
    if (!lastUsedAt) return "never used";
    const double seconds = now.secondsSince(*lastUsedAt);
    // The cast drops the fraction: 7199 seconds is "1h", and 7200 is the first "2h".
    const auto whole = [&](double unit) { return std::to_string(static_cast<long long>(seconds / unit)); };
    // A last use later than now gives negative seconds and lands here as well.
    if (seconds < 60) return "used just now";
    if (seconds < 3600) return "used " + whole(60) + "m ago";
    if (seconds < 86400) return "used " + whole(3600) + "h ago";
    if (seconds < 2592000) return "used " + whole(86400) + "d ago";
    return "used " + formatter.format(*lastUsedAt, now);
}

// A different length also counts as a change. Dates are left out, so using a rule does not by
// itself make the lists differ.
bool sameRules(const std::vector<ApprovalRule>& first, const std::vector<ApprovalRule>& second) {
    return std::ranges::equal(first, second, [](const ApprovalRule& left, const ApprovalRule& right) {
        return left.id == right.id && left.command == right.command && left.match == right.match &&
               left.repository == right.repository && left.harness == right.harness &&
               left.harnessName == right.harnessName;
    });
}

}  // namespace glim::app::ApprovalRuleListing
