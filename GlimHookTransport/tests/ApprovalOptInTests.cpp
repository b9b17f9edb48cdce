/*
 * Checks how one fixed ApprovalOptIn reads a settings map: whether its switch is on, which scope
 * is selected and which tools are listed by hand. The first three tests walk tables; a row holding
 * nullopt leaves its key out of a fresh Settings, so absent and empty values are tested apart. The
 * shared `optIn` is const, and a test that needs a variant changes a copy.
 */
#include "GlimHookTransport/Setup/ApprovalOptIn.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glim::hooks {
namespace {

using Scope = ApprovalOptIn::Scope;
using Settings = ApprovalOptIn::Settings;

const Scope risky{"risky", "Risky tools", "Shell commands and file edits."};
const Scope all{"all", "Every tool", "Everything the agent runs."};
const Scope custom{"custom", "Chosen tools", "Only the tools listed below."};

// The order of the scopes matters: `risky` comes first, so it is what an absent or unmatched
// stored scope falls back to.
const ApprovalOptIn optIn{"Hold tool calls for approval",
                          "holdToolCalls",
                          "holdScope",
                          {risky, all, custom},
                          "custom",
                          "holdTools",
                          {"run_command", "write_file", "edit_file"},
                          "run_command, write_file",
                          "Held calls wait until you answer."};

TEST(ApprovalOptIn, TheSwitchReadsOnTrimmedOfSpacesAndTabsOnly) {
    struct Case {
        std::optional<std::string> stored;
        bool enabled;
    };
    // The match is case-sensitive. The no-break space (bytes c2 a0) is trimmed like a space or
    // tab, but a line feed is not, so "on\n" reads as off.
    const std::vector<Case> cases = {
        {std::nullopt, false}, {"on", true},   {"  on\t", true}, {"\xc2\xa0on", true}, {"on\n", false},
        {"\non", false},       {"On", false},  {"ON", false},    {"off", false},       {"", false},
        {"o n", false},        {"onn", false}, {"true", false},
    };
    for (const Case& c : cases) {
        // Another key already holds "on", so a lookup that ignored the key would fail the absent
        // row.
        Settings settings{{"other", "on"}};
        if (c.stored) settings["holdToolCalls"] = *c.stored;
        EXPECT_EQ(optIn.isEnabled(settings), c.enabled) << (c.stored ? "'" + *c.stored + "'" : "absent");
    }
}

TEST(ApprovalOptIn, TheStoredScopeOrTheFirst) {
    struct Case {
        std::optional<std::string> stored;
        Scope expected;
    };
    // "All" and "all\n" match no scope id, so both end at the first scope, while the space and tab
    // around "custom" are dropped.
    const std::vector<Case> cases = {
        {std::nullopt, risky}, {"all", all},       {" custom\t", custom}, {"All", risky},
        {"all\n", risky},      {"nothing", risky}, {"", risky},
    };
    for (const Case& c : cases) {
        Settings settings;
        if (c.stored) settings["holdScope"] = *c.stored;
        EXPECT_EQ(optIn.selectedScope(settings), c.expected) << c.stored.value_or("absent");
    }
    // With no scopes there is no first one to fall back to, so even a stored "all" gives nullopt.
    ApprovalOptIn withoutScopes = optIn;
    withoutScopes.scopes.clear();
    EXPECT_EQ(withoutScopes.selectedScope({{"holdScope", "all"}}), std::nullopt);
}

TEST(ApprovalOptIn, CustomEntriesAndTheUnknownOnes) {
    struct Case {
        std::optional<std::string> stored;
        std::vector<std::string> entries;
        std::vector<std::string> unknown;
    };
    // Entries are split at commas and trimmed, here of line feeds too; blank pieces vanish, while
    // order, duplicates and inner spaces stay. "Run_Command" is unknown because its case differs
    // from the holdable "run_command".
    const std::vector<Case> cases = {
        {std::nullopt, {}, {}},
        {",  ,", {}, {}},
        {" \n,\t", {}, {}},
        {"run_command", {"run_command"}, {}},
        {" run_command ,\nwrite_file\n", {"run_command", "write_file"}, {}},
        {"edit_file,edit_file", {"edit_file", "edit_file"}, {}},
        {"Run_Command,browse,,browse",
         {"Run_Command", "browse", "browse"},
         {"Run_Command", "browse", "browse"}},
        {"write_file, read file ", {"write_file", "read file"}, {"read file"}},
    };
    for (const Case& c : cases) {
        Settings settings;
        if (c.stored) settings["holdTools"] = *c.stored;
        EXPECT_EQ(optIn.customEntries(settings), c.entries) << c.stored.value_or("absent");
        EXPECT_EQ(optIn.unknownCustomEntries(settings), c.unknown) << c.stored.value_or("absent");
    }
}

TEST(ApprovalOptIn, EqualityCoversEveryField) {
    EXPECT_EQ(optIn, optIn);
    // Each entry alters a single field, so a field left out of the comparison shows up as its own
    // failing index. The swap changes nothing but the order of the scopes.
    const std::vector<void (*)(ApprovalOptIn&)> changes = {
        [](ApprovalOptIn& o) { o.toggleTitle += "!"; },
        [](ApprovalOptIn& o) { o.enabledKey += "2"; },
        [](ApprovalOptIn& o) { o.scopeKey += "2"; },
        [](ApprovalOptIn& o) { std::swap(o.scopes[0], o.scopes[1]); },
        [](ApprovalOptIn& o) { o.scopes[2].detail.clear(); },
        [](ApprovalOptIn& o) { o.customScope = "list"; },
        [](ApprovalOptIn& o) { o.customKey += "2"; },
        [](ApprovalOptIn& o) { o.holdable.pop_back(); },
        [](ApprovalOptIn& o) { o.customPlaceholder.clear(); },
        [](ApprovalOptIn& o) { o.note += "."; },
    };
    for (std::size_t index = 0; index < changes.size(); ++index) {
        // A fresh copy per change keeps an earlier difference from hiding a later field that is
        // not compared.
        ApprovalOptIn changed = optIn;
        changes[index](changed);
        EXPECT_NE(changed, optIn) << "change " << index;
    }
}

}  // namespace
}  // namespace glim::hooks
