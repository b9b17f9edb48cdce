/*
 * Covers approval rules from their JSON file up to the automatic approval of a blocked agent
 * event. The RuleFileTest cases work on a real file in a temporary directory, while
 * MemoryPersistence replaces the file where a test must count saves or make them fail.
 * ApplyRulesTest adds a repository on disk, an agent store with a running session and a recording
 * resolver. There an event is matched against the rules in stored order, handed to the resolver,
 * entered into the agent store, and the rule used is stamped and saved. A store needs a status
 * provider reporting available or busy before it adds or applies a rule, so most tests set one
 * first.
 */
#include "GlimCore/Rules/ApprovalRuleStore.hpp"
#include "GlimCore/Rules/LocalApprovalRulePersistence.hpp"
#include "GlimCore/Rules/RuleError.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimCore/tests/GoldenJson.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/Urls.hpp"

namespace glim {
namespace {

using Kind = RuleError::Kind;
using Document = LocalApprovalRulePersistence::Document;

// The load prefix and the reason form one string here, because snapshots are compared on the whole
// error text.
const std::string invalidFileText =
    "Could not load approval rules: Rules could not be read safely; no rules will be applied.";
const std::string limitText = "The local rule limit has been reached. Remove a rule in Settings first.";
const std::string unavailableText =
    "Rules are unavailable while Glimagents is paused or the owner is Away or Off.";
const std::string optionPrefixText =
    "A rule for every command starting with these words cannot end in an option. Allow this exact command "
    "instead.";

// The parse result is dereferenced unchecked, so pass only well-formed UUID text.
UUID uuid(std::string_view text) {
    return *UUID::parse(text);
}

// Builds a rule directly, without the checks in addRule, so tests can also make rules the store
// would refuse, such as a prefix "git -c". The id is random: two calls with the same arguments
// give unequal rules, so keep a copy when a test has to compare.
ApprovalRule storedRule(std::string command, ApprovalRuleMatch match = ApprovalRuleMatch::exact,
                        std::string repository = "file:///home/dev/app") {
    return ApprovalRule{
        .id = UUID::random(),
        .repository = std::move(repository),
        .harness = {"codex"},
        .harnessName = "Codex",
        .match = match,
        .command = std::move(command),
        .createdAt = Date{100},
    };
}

// Other exception types pass through and fail the test, so an empty result means no error was
// thrown.
std::optional<Kind> ruleErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RuleError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// Returns empty text when nothing was thrown, so a comparison with one of the messages above also
// proves that the call failed.
std::string ruleErrorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const RuleError& error) {
        return error.description();
    }
    return "";
}

// Rules in memory; saves can be made to fail.
class MemoryPersistence final : public ApprovalRulePersistence {
public:
    // Nothing is validated here, unlike in the file persistence, which lets tests load two rules
    // that share an id.
    std::vector<ApprovalRule> load() override { return saved; }
    // The attempt is counted before the failure, so saves includes failed ones. The throw comes
    // before the assignment and leaves saved as it was.
    void save(const std::vector<ApprovalRule>& rules) override {
        ++saves;
        if (failSaves) throw std::runtime_error("disk full");
        saved = rules;
    }

    std::vector<ApprovalRule> saved;
    bool failSaves = false;
    int saves = 0;
};

// Each test gets its own temporary directory. The rules file lies two levels below it, and neither
// level exists until something is saved or written there.
class RuleFileTest : public ::testing::Test {
protected:
    std::string stateDirectory() const { return dir.path("state/glimagents"); }
    std::string rulesPath() const { return stateDirectory() + "/approval-rules.json"; }
    // Each call makes a new object, so a load after a save has to read the file and cannot lean on
    // state kept by the object that saved.
    std::shared_ptr<LocalApprovalRulePersistence> persistence() const {
        return std::make_shared<LocalApprovalRulePersistence>(stateDirectory());
    }
    // Writes the text as it is, without any rule check, so broken documents can be put in place.
    // Opening an existing file this way truncates it and keeps its inode.
    void writeRulesFile(const std::string& text) const {
        std::filesystem::create_directories(stateDirectory());
        std::ofstream(rulesPath(), std::ios::binary) << text;
    }
    // The size bound is four times the limit, because the test must be able to read back a file
    // that the persistence refuses as too large.
    std::string rulesFile() const {
        return sys::readFile(rulesPath(), 4 * LocalApprovalRulePersistence::maximumBytes);
    }

    testing::TemporaryDirectory dir{"glim-rulestore"};
};

TEST_F(RuleFileTest, NoFileIsNoRulesAndNoError) {
    // A missing file counts as an empty list both in the persistence, which must not throw, and in
    // the store, which must not report an error.
    EXPECT_TRUE(persistence()->load().empty());
    const ApprovalRuleStore store(persistence());
    EXPECT_EQ(store.snapshot(), ApprovalRulesSnapshot{});
    // Start-up never writes.
    EXPECT_FALSE(sys::lstat(rulesPath()));
}

TEST_F(RuleFileTest, SavedRulesReadBackFromTheGoldenFile) {
    // This rule takes the less common paths: a percent-encoded space in the repository, a
    // fractional creation time and a last use. The second rule has no last use.
    ApprovalRule prefix = storedRule("npm run", ApprovalRuleMatch::prefix, "file:///home/dev/my%20app");
    prefix.id = uuid("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    prefix.harness = {"claude-code"};
    prefix.harnessName = "Claude Code";
    prefix.createdAt = Date{788918400.5};
    prefix.lastUsedAt = Date{788922000};
    ApprovalRule exact = storedRule("git status");
    exact.id = uuid("0B5F3C2A-7D4E-4F1A-9C8B-2E6D1A0F3B7C");

    persistence()->save({prefix, exact});
    // The exact bytes matter. Slashes are written as \/, whole seconds have no decimal part,
    // 788918400.5 keeps its fraction, and a rule that was not used has no lastUsedAt key at all.
    const std::string golden =
        R"({"version":1,"rules":[)"
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","repository":"file:\/\/\/home\/dev\/my%20app",)"
        R"("harness":{"rawValue":"claude-code"},"harnessName":"Claude Code","match":"prefix",)"
        R"("command":"npm run","createdAt":788918400.5,"lastUsedAt":788922000},)"
        R"({"id":"0B5F3C2A-7D4E-4F1A-9C8B-2E6D1A0F3B7C","repository":"file:\/\/\/home\/dev\/app",)"
        R"("harness":{"rawValue":"codex"},"harnessName":"Codex","match":"exact",)"
        R"("command":"git status","createdAt":100}]})";
    EXPECT_EQ(rulesFile(), golden);
    EXPECT_EQ(persistence()->load(), (std::vector<ApprovalRule>{prefix, exact}));
    testing::expectGolden(Document{.version = 1, .rules = {prefix, exact}}, golden);

    // Private from the start, in directories of its own, with no temporary file left behind.
    EXPECT_EQ(sys::lstat(rulesPath())->permissions, 0600u);
    EXPECT_EQ(sys::lstat(stateDirectory())->permissions, 0700u);
    EXPECT_EQ(sys::lstat(dir.path("state"))->permissions, 0700u);
    // The whole directory is listed, since a leftover file could have any name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(stateDirectory()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"approval-rules.json"});

    // A new store reads them back in stored order.
    EXPECT_EQ(ApprovalRuleStore(persistence()).snapshot().rules, (std::vector<ApprovalRule>{prefix, exact}));
}

// Serializes without going through save, which refuses lists over the limits. Tests can therefore
// produce too many rules, an unknown version or a document of any size.
std::string documentOf(const std::vector<ApprovalRule>& rules, std::int64_t version = 1) {
    return json::writeJson(toJson(Document{.version = version, .rules = rules}));
}

TEST_F(RuleFileTest, AFileThatCannotBeReadSafelyTurnsRulesOffAndIsNeverOverwritten) {
    std::vector<ApprovalRule> many;
    // 501 is one more than the largest accepted list.
    for (int i = 0; i < 501; ++i) many.push_back(storedRule("ls"));
    ApprovalRule twin = storedRule("pwd");
    // The twin differs from many[0] in its command, so the "shared id" case can fail only because
    // of the id. The pair stands second and third there, which a comparison with the first rule
    // alone would miss.
    twin.id = many[0].id;
    ApprovalRule notFile = storedRule("ls");
    notFile.repository = "https://example.com/app";
    const std::string valid = documentOf({storedRule("ls")});
    std::string oversized = valid;
    // Spaces after the opening brace keep the JSON valid while bringing the length to exactly one
    // byte over the limit: valid.size() + (maximum + 1 - valid.size()) = maximum + 1. Size is then
    // the sole reason for refusal.
    oversized.insert(1, LocalApprovalRulePersistence::maximumBytes + 1 - valid.size(), ' ');

    struct Case {
        std::string name;
        std::string text;
        std::string error;
    };
    // Three sorts of error text appear. Well-formed documents that break a rule or the size limit
    // share one message, text that is not JSON has its own, and a missing key reports the
    // decoder's message, which the helper obtains by decoding the same text.
    const std::vector<Case> cases = {
        {"version 2", documentOf({storedRule("ls")}, 2), invalidFileText},
        {"501 rules", documentOf(many), invalidFileText},
        {"shared id", documentOf({storedRule("ls"), twin, many[0]}), invalidFileText},
        {"web repository", documentOf({notFile}), invalidFileText},
        {"shell syntax", documentOf({storedRule("ls; rm -rf x")}), invalidFileText},
        {"empty command", documentOf({storedRule("")}), invalidFileText},
        {"over 1 MiB", oversized, invalidFileText},
        {"not JSON", "{\"version\":1,", "Could not load approval rules: The given data was not valid JSON."},
        {"no rules key", R"({"version":1})",
         "Could not load approval rules: " + testing::decodingFailure<Document>(R"({"version":1})")},
        {"rule without a command",
         R"({"version":1,"rules":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","repository":"file:///r",)"
         R"("harness":{"rawValue":"pi"},"harnessName":"pi","match":"exact","createdAt":1}]})",
         "Could not load approval rules: " +
             testing::decodingFailure<Document>(
                 R"({"version":1,"rules":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","repository":"file:///r",)"
                 R"("harness":{"rawValue":"pi"},"harnessName":"pi","match":"exact","createdAt":1}]})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeRulesFile(c.text);
        // Taken after the file is in place, so that a replacement with identical bytes would still
        // be noticed below.
        const ino_t inode = sys::lstat(rulesPath())->inode;

        ApprovalRuleStore store(persistence());
        store.setStatusProvider([] { return OwnerStatus::available; });
        EXPECT_EQ(store.snapshot(), (ApprovalRulesSnapshot{.rules = {}, .error = c.error}));
        // Guards the cases whose message comes from the helper: if it returned empty text, the
        // expected error would shrink to the bare prefix and prove little.
        EXPECT_NE(c.error, "Could not load approval rules: ");

        const ApprovalRuleContext context{"file:///home/dev/app", {"codex"}, *RuleCommand::normalized("ls")};
        // The owner is available, so the refusal comes from the load error alone. Adding reports
        // unavailable, while removing reports invalidFile.
        EXPECT_EQ(ruleErrorOf([&] { store.addRule(context, "Codex", ApprovalRuleMatch::exact); }),
                  Kind::unavailable);
        EXPECT_EQ(ruleErrorOf([&] { store.removeRule(many[0].id); }), Kind::invalidFile);
        // Recording a use has no error to throw at its caller here. It must leave the file and the
        // reported error alone, which the checks below confirm.
        store.recordUse(many[0].id, Date{5});

        EXPECT_EQ(rulesFile(), c.text);
        EXPECT_EQ(sys::lstat(rulesPath())->inode, inode);
        EXPECT_EQ(store.snapshot().error, c.error);
    }
}

TEST_F(RuleFileTest, TheLimitsAreFiveHundredRulesAndOneMebibyte) {
    std::vector<ApprovalRule> full;
    // The numbered commands make 500 distinct rules, the largest list that is accepted.
    for (int i = 0; i < 500; ++i) full.push_back(storedRule(fmt::format("make target{}", i)));
    persistence()->save(full);
    EXPECT_EQ(persistence()->load(), full);
    const std::string saved = rulesFile();

    // One rule more, still far below the byte limit, so that the count alone decides.
    std::vector<ApprovalRule> tooMany = full;
    tooMany.push_back(storedRule("ls"));
    EXPECT_EQ(ruleErrorText([&] { persistence()->save(tooMany); }), limitText);

    std::vector<ApprovalRule> tooLarge = full;
    // The count stays at 500, but the names alone now take 500 * 2200 = 1,100,000 bytes, more than
    // the 1,048,576 of one MiB. This isolates the size limit.
    for (ApprovalRule& rule : tooLarge) rule.harnessName = std::string(2200, 'n');
    EXPECT_GT(documentOf(tooLarge).size(), LocalApprovalRulePersistence::maximumBytes);
    EXPECT_EQ(ruleErrorOf([&] { persistence()->save(tooLarge); }), Kind::limit);
    // Both refused saves must leave the earlier file intact, so the limits have to be checked
    // before the file is touched.
    EXPECT_EQ(rulesFile(), saved);

    // A file of exactly 1 MiB still reads.
    std::string exact = documentOf(full);
    // The same padding as for the oversized file, but without the extra byte, so the upper bound
    // itself is shown to be accepted.
    exact.insert(1, LocalApprovalRulePersistence::maximumBytes - exact.size(), ' ');
    writeRulesFile(exact);
    EXPECT_EQ(persistence()->load(), full);

    // The 501st rule is refused through the store, which keeps its list.
    ApprovalRuleStore store(persistence());
    store.setStatusProvider([] { return OwnerStatus::available; });
    // "npm test" equals none of the stored "make target" commands. An equivalent rule would be
    // returned without growing the list and would not meet the limit.
    const ApprovalRuleContext context{
        "file:///home/dev/app", {"codex"}, *RuleCommand::normalized("npm test")};
    EXPECT_EQ(ruleErrorText([&] { store.addRule(context, "Codex", ApprovalRuleMatch::exact); }), limitText);
    EXPECT_EQ(store.snapshot(), (ApprovalRulesSnapshot{.rules = full, .error = std::nullopt}));
    // The padding is still there, which shows that nothing was saved: a rewrite from the loaded
    // rules would have dropped the spaces.
    EXPECT_EQ(rulesFile(), exact);
}

TEST_F(RuleFileTest, AddingAnEquivalentRuleReturnsTheSavedOneWithoutWriting) {
    // A manual clock stands still between calls, so creation times can be compared exactly.
    const auto clock = std::make_shared<ManualClock>(Date{1000});
    ApprovalRuleStore store(persistence(), clock);
    store.setStatusProvider([] { return OwnerStatus::busy; });
    const auto context = [](std::string command, std::string harness = "codex") {
        return ApprovalRuleContext{
            "file:///home/dev/app", {std::move(harness)}, *RuleCommand::normalized(command)};
    };

    // A prefix rule keeps the leading words and not the full command: "npm test --watch" is stored
    // as "npm test".
    const ApprovalRule prefix =
        store.addRule(context("npm test --watch"), "Codex", ApprovalRuleMatch::prefix);
    EXPECT_EQ(prefix.command, "npm test");
    EXPECT_EQ(prefix.createdAt, Date{1000});
    const ino_t inode = sys::lstat(rulesPath())->inode;
    // With the clock moved on, a rule created anew would carry 1060, so getting back one stamped
    // 1000 proves that the saved rule was returned.
    clock->advance(std::chrono::seconds(60));

    // The double space disappears in normalizing, and the harness name does not take part in the
    // comparison. The saved rule comes back with its old name "Codex".
    EXPECT_EQ(store.addRule(context("npm  test"), "Other name", ApprovalRuleMatch::prefix), prefix);
    EXPECT_EQ(sys::lstat(rulesPath())->inode, inode);

    // Another kind, harness or command makes a new rule, appended in order.
    const ApprovalRule exact = store.addRule(context("npm test"), "Codex", ApprovalRuleMatch::exact);
    const ApprovalRule pi = store.addRule(context("npm test", "pi"), "pi", ApprovalRuleMatch::prefix);
    const ApprovalRule other = store.addRule(context("npm run"), "Codex", ApprovalRuleMatch::prefix);
    EXPECT_EQ(exact.createdAt, Date{1060});
    // An exact and a prefix rule for "npm test" now exist side by side. The lookup has to compare
    // the match kind too, or it would return the prefix rule, which comes first.
    EXPECT_EQ(store.addRule(context("npm   test"), "Codex", ApprovalRuleMatch::exact), exact);
    const std::vector<ApprovalRule> expected = {prefix, exact, pi, other};
    EXPECT_EQ(store.snapshot().rules, expected);
    EXPECT_EQ(persistence()->load(), expected);
}

TEST_F(RuleFileTest, HarnessNamesAreEscapedAndCut) {
    ApprovalRuleStore store(persistence());
    store.setStatusProvider([] { return OwnerStatus::available; });
    const ApprovalRuleContext context{"file:///home/dev/app", {"codex"}, *RuleCommand::normalized("ls")};
    const ApprovalRule escaped = store.addRule(context, "Codex\nCLI\t1", ApprovalRuleMatch::exact);
    EXPECT_EQ(escaped.harnessName, "Codex\\u{a}CLI\\u{9}1");
    // A different harness is needed here. With "codex" the exact rule for "ls" already exists and
    // would be returned with its old name, and the cut from 150 to 100 characters would go
    // untested.
    const ApprovalRule cut =
        store.addRule(ApprovalRuleContext{"file:///home/dev/app", {"pi"}, *RuleCommand::normalized("ls")},
                      std::string(150, 'p'), ApprovalRuleMatch::exact);
    EXPECT_EQ(cut.harnessName, std::string(100, 'p'));
    // Reading back gives the same names, so escaping happens once when a rule is added and is not
    // repeated on load.
    EXPECT_EQ(persistence()->load(), (std::vector<ApprovalRule>{escaped, cut}));
}

TEST(ApprovalRuleStore, OnlyAvailableAndBusyAllowRules) {
    struct Case {
        std::optional<OwnerStatus> status;
        bool available;
    };
    // A missing status stands for a store whose provider was not set. It must behave like away and
    // off, so rules stay off until the owner's status is known.
    const std::vector<Case> cases = {
        {std::nullopt, false},      {OwnerStatus::available, true}, {OwnerStatus::busy, true},
        {OwnerStatus::away, false}, {OwnerStatus::off, false},
    };
    const ApprovalRuleContext context{"file:///home/dev/app", {"codex"}, *RuleCommand::normalized("ls")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status ? std::string(toString(*c.status)) : "no provider");
        // A new persistence for each case starts the save count at zero.
        const auto persistence = std::make_shared<MemoryPersistence>();
        ApprovalRuleStore store(persistence);
        // The status is captured by value, so the provider does not depend on the loop variable.
        if (c.status) store.setStatusProvider([status = *c.status] { return status; });
        EXPECT_EQ(store.rulesAvailable(), c.available);
        if (c.available) {
            EXPECT_EQ(store.addRule(context, "Codex", ApprovalRuleMatch::exact).command, "ls");
            // One add makes exactly one save. In the other branch the count of zero shows that the
            // status is checked before anything is written.
            EXPECT_EQ(persistence->saves, 1);
        } else {
            EXPECT_EQ(ruleErrorText([&] { store.addRule(context, "Codex", ApprovalRuleMatch::exact); }),
                      unavailableText);
            EXPECT_EQ(persistence->saves, 0);
        }
    }
    // Removing the provider switches rules off again.
    ApprovalRuleStore store(nullptr);
    store.setStatusProvider([] { return OwnerStatus::available; });
    // The provider being replaced reported available, so a store that kept the old one or its last
    // answer would fail the next check.
    store.setStatusProvider(nullptr);
    EXPECT_FALSE(store.rulesAvailable());
}

TEST(ApprovalRuleStore, AFailedSaveLeavesTheListAsItWas) {
    const auto persistence = std::make_shared<MemoryPersistence>();
    const ApprovalRule kept = storedRule("ls");
    // Filled before the store is built, so that the store starts out with this rule. Failing saves
    // are switched on only afterwards.
    persistence->saved = {kept};
    ApprovalRuleStore store(persistence);
    store.setStatusProvider([] { return OwnerStatus::available; });
    persistence->failSaves = true;

    const ApprovalRuleContext context{"file:///home/dev/app", {"codex"}, *RuleCommand::normalized("pwd")};
    // The persistence's own exception reaches the caller, not a RuleError made from it.
    EXPECT_THROW(store.addRule(context, "Codex", ApprovalRuleMatch::exact), std::runtime_error);
    EXPECT_THROW(store.removeRule(kept.id), std::runtime_error);
    // Adding and removing may change the list in memory only once the save has succeeded, and a
    // failure there is not kept as the store's error. Recording a use, tested next, differs in
    // both respects.
    EXPECT_EQ(store.snapshot(), (ApprovalRulesSnapshot{.rules = {kept}, .error = std::nullopt}));
}

TEST(ApprovalRuleStore, RecordingAUseStampsTheRuleAndKeepsAFailedSaveAsTheError) {
    const auto persistence = std::make_shared<MemoryPersistence>();
    const ApprovalRule first = storedRule("ls");
    ApprovalRule twin = storedRule("pwd");
    // Two rules with one id cannot come from a rules file, but memory allows them. They show that
    // a use is recorded on the first match and not on every match.
    twin.id = first.id;
    const ApprovalRule other = storedRule("make");
    persistence->saved = {first, twin, other};
    ApprovalRuleStore store(persistence);
    store.setStatusProvider([] { return OwnerStatus::available; });

    // An unknown id changes nothing, so no save is attempted.
    store.recordUse(UUID::random(), Date{5});
    EXPECT_EQ(persistence->saves, 0);

    store.recordUse(first.id, Date{7});
    std::vector<ApprovalRule> expected = {first, twin, other};
    expected[0].lastUsedAt = Date{7};
    EXPECT_EQ(persistence->saved, expected);

    // The new stamp stays in memory although the save fails. The error text is a fixed beginning
    // followed by the exception's message.
    persistence->failSaves = true;
    store.recordUse(other.id, Date{9});
    expected[2].lastUsedAt = Date{9};
    EXPECT_EQ(store.snapshot(),
              (ApprovalRulesSnapshot{.rules = expected, .error = "Could not save rule use: disk full"}));

    // While the error stands nothing is added; a successful save clears it.
    const ApprovalRuleContext context{"file:///home/dev/app", {"codex"}, *RuleCommand::normalized("pwd")};
    EXPECT_EQ(ruleErrorOf([&] { store.addRule(context, "Codex", ApprovalRuleMatch::exact); }),
              Kind::unavailable);
    persistence->failSaves = false;
    // Recording still works while a save error stands, and that is what lets a later success clear
    // it. A load error differs, because there the use is ignored and the file left alone.
    store.recordUse(other.id, Date{11});
    expected[2].lastUsedAt = Date{11};
    EXPECT_EQ(store.snapshot(), (ApprovalRulesSnapshot{.rules = expected, .error = std::nullopt}));
    // Each save writes the whole list, so the stamps of both rules are on record now.
    EXPECT_EQ(persistence->saved, expected);
}

TEST(ApprovalRuleStore, RemovingSavesEvenWhenNoRuleMatchedAndClearsASaveError) {
    const auto persistence = std::make_shared<MemoryPersistence>();
    const ApprovalRule first = storedRule("ls");
    ApprovalRule twin = storedRule("pwd");
    twin.id = first.id;
    const ApprovalRule other = storedRule("make");
    // The two rules sharing an id are not neighbours, so a removal that stopped at the first match
    // would leave the last one behind.
    persistence->saved = {first, other, twin};
    // No status provider is set in this test, since recording and removing must work even when
    // rules are unavailable.
    ApprovalRuleStore store(persistence);

    persistence->failSaves = true;
    store.recordUse(other.id, Date{3});
    ASSERT_TRUE(store.snapshot().error);
    persistence->failSaves = false;

    // Nothing matches, yet the list is saved. That makes two attempts, the failed recording and
    // this one, and the success clears the error.
    store.removeRule(UUID::random());
    EXPECT_EQ(persistence->saves, 2);
    EXPECT_EQ(store.snapshot().error, std::nullopt);

    store.removeRule(first.id);
    ApprovalRule used = other;
    // The stamp whose save failed stayed in memory and reached the persistence with the later
    // saves.
    used.lastUsedAt = Date{3};
    EXPECT_EQ(store.snapshot().rules, std::vector<ApprovalRule>{used});
    EXPECT_EQ(persistence->saved, std::vector<ApprovalRule>{used});
}

TEST_F(RuleFileTest, ConcurrentChangesAreAllKept) {
    ApprovalRuleStore store(persistence());
    store.setStatusProvider([] { return OwnerStatus::available; });
    // Six threads with eight rules each make 48 rules, well below the limit of 500, so no add can
    // be refused for the count.
    constexpr int threads = 6;
    constexpr int perThread = 8;
    {
        // The inner block matters: std::jthread joins in its destructor, so all workers have
        // finished before the snapshot is taken.
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&store, t] {
                for (int i = 0; i < perThread; ++i) {
                    // Thread and step are both part of the command, which makes every rule
                    // distinct. Equal commands would be answered with the existing rule and the
                    // total would fall short.
                    const ApprovalRuleContext context{
                        "file:///home/dev/app",
                        {"codex"},
                        *RuleCommand::normalized(fmt::format("make t{}x{}", t, i))};
                    const ApprovalRule rule = store.addRule(context, "Codex", ApprovalRuleMatch::exact);
                    // Other threads may change the list between the add and this call. A store
                    // that wrote back an outdated copy would lose a rule or a stamp.
                    store.recordUse(rule.id, Date{static_cast<double>(i)});
                }
            });
        }
    }
    const std::vector<ApprovalRule> rules = store.snapshot().rules;
    EXPECT_EQ(rules.size(), std::size_t{threads * perThread});
    for (const ApprovalRule& rule : rules) EXPECT_TRUE(rule.lastUsedAt) << rule.command;
    // The file must equal the list in memory, order included, so the last save has to hold the
    // last state.
    EXPECT_EQ(persistence()->load(), rules);
}

// A repository on disk, an agent store holding a session that works inside it, and a resolver
// that records what it is asked.
class ApplyRulesTest : public ::testing::Test {
public:  // the case table changes the setting through the fixture
    // The directories come first because repository() resolves real paths. The provider reads the
    // status field anew at each call, so a test changes the owner's status by assigning to it.
    void SetUp() override {
        std::filesystem::create_directories(dir.path("repo/src"));
        std::filesystem::create_directories(dir.path("other"));
        store.setStatusProvider([this] { return status; });
        startSession();
    }

    // Replaces the agent store, so events and a pass-through setting from an earlier case are
    // gone. The session works in repo/src while the rules name repo, so a match has to go by the
    // repository and not by the working directory.
    void startSession() {
        agents = AgentStore::make(AgentStore::Settings{.clock = clock});
        agents->registerHarness(HarnessIdentity{.id = {"codex"}, .displayName = "Codex"},
                                AdapterCapabilities{.resolvesApprovals = true,
                                                    .reportsShellApprovalCommands = true,
                                                    .passesThroughRequests = true});
        agents->apply(AgentEvent{
            .session = session,
            .kind = {AgentEventKind::SessionStarted{SessionInfo{.id = session,
                                                                .workingDirectory = location("repo/src"),
                                                                .repositoryRoot = location("repo"),
                                                                .startedAt = Date{900}}}},
            .timestamp = Date{900},
            .observedAt = Date{900},
        });
    }

    sys::Url location(const std::string& name) const { return testing::url(*sys::fileURL(dir.path(name))); }
    // Resolves symbolic links before making the text, since the temporary directory may be reached
    // through one and a rule holds its repository as plain text.
    std::string repository(const std::string& name = "repo") const {
        return *sys::canonicalFileURLText(sys::realpath(dir.path(name)));
    }

    ApprovalRuleContext context(const std::string& command, const std::string& where = "repo",
                                const std::string& harness = "codex") const {
        return ApprovalRuleContext{repository(where), {harness}, *RuleCommand::normalized(command)};
    }

    // The event names no repository itself, only the working directory, and carries time 1000
    // while the fixture's clock stands at 5000. That difference tells the two apart when a use is
    // stamped.
    AgentEvent blocked(const std::string& command) const {
        return AgentEvent{
            .session = session,
            .kind = {AgentEventKind::Blocked{ApprovalRequest{
                .id = {"a1"},
                .session = session,
                .operation = command,
                .shellCommand = command,
                .requestedAt = Date{1000},
                .whereToGo = SessionLocation{.workingDirectory = location("repo/src")},
                .answerable = true,
            }}},
            .timestamp = Date{1000},
            .observedAt = Date{1000},
        };
    }

    static AdapterCapabilities shellCapabilities() {
        return AdapterCapabilities{.resolvesApprovals = true, .reportsShellApprovalCommands = true};
    }

    ApprovalRuleStore::Resolver resolver() {
        // Both functions read the fixture's fields when called, so a case can change them after
        // setup. A failing resolve throws before recording, which leaves resolved empty.
        return ApprovalRuleStore::Resolver{
            .capabilities = [this](const HarnessID&) { return capabilities; },
            .resolve =
                [this](const ApprovalDecision& decision, const ApprovalRequest& request) {
                    if (resolveFails) throw std::runtime_error("harness went away");
                    resolved.emplace_back(decision, request);
                },
        };
    }

    bool apply(ApprovalRuleStore& rules, const AgentEvent& event) {
        return rules.applyRules(event, *agents, resolver(), classifier);
    }

    // Members are initialized in the order of declaration: persistence needs dir, and store needs
    // persistence and clock. Keep this order when adding fields.
    testing::TemporaryDirectory dir{"glim-applyrules"};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{5000});
    std::shared_ptr<LocalApprovalRulePersistence> persistence =
        std::make_shared<LocalApprovalRulePersistence>(dir.path("state"));
    ApprovalRuleStore store{persistence, clock};
    std::shared_ptr<AgentStore> agents;
    RiskClassifier classifier;
    SessionID session{{"codex"}, "s1"};
    OwnerStatus status = OwnerStatus::available;
    std::optional<AdapterCapabilities> capabilities = shellCapabilities();
    bool resolveFails = false;
    std::vector<std::pair<ApprovalDecision, ApprovalRequest>> resolved;
};

TEST_F(ApplyRulesTest, TheFirstMatchingRuleInStoredOrderApprovesALiveRequest) {
    struct Rule {
        std::string command;
        ApprovalRuleMatch match;
        std::string where = "repo";
        std::string harness = "codex";
    };
    using Change = std::function<void(ApplyRulesTest&, AgentEvent&)>;
    // approvedBy is an index into rules, and empty means that no rule may approve. The change runs
    // after the rules are saved and just before they are applied.
    struct Case {
        std::string name;
        std::vector<Rule> rules;
        std::string command;
        std::optional<std::size_t> approvedBy;
        Change change = [](ApplyRulesTest&, AgentEvent&) {};
    };
    const auto prefix = ApprovalRuleMatch::prefix;
    const auto exact = ApprovalRuleMatch::exact;
    // The first rows vary the matching and the later ones the surroundings. Matching goes by whole
    // words, so prefix "npm test" accepts "npm test --watch" but not "npm testing". With "npm run"
    // stored before "npm test", the command "npm test" skips index 0 and is approved by index 1.
    const std::vector<Case> cases = {
        {"words, not spacing", {{"git status", exact}}, "git  status", 0},
        {"prefix begins the words", {{"npm test", prefix}}, "npm test --watch", 0},
        {"prefix is whole words", {{"npm test", prefix}}, "npm testing", std::nullopt},
        {"exact needs every word", {{"npm test", exact}}, "npm test --watch", std::nullopt},
        {"first of two", {{"npm test", prefix}, {"npm test --watch", exact}}, "npm test --watch", 0},
        {"first of two, other order",
         {{"npm test --watch", exact}, {"npm test", prefix}},
         "npm test --watch",
         0},
        {"skips what does not match", {{"npm run", prefix}, {"npm test", prefix}}, "npm test", 1},
        {"other repository", {{"npm test", prefix, "other"}}, "npm test", std::nullopt},
        {"other harness", {{"npm test", prefix, "repo", "pi"}}, "npm test", std::nullopt},
        {"replayed",
         {{"ls", exact}},
         "ls",
         std::nullopt,
         [](ApplyRulesTest&, AgentEvent& event) { event.delivery = Delivery::replayed; }},
        {"not a request",
         {{"ls", exact}},
         "ls",
         std::nullopt,
         [](ApplyRulesTest&, AgentEvent& event) { event.kind = {AgentEventKind::TurnStarted{}}; }},
        {"pass-through session",
         {{"ls", exact}},
         "ls",
         std::nullopt,
         [](ApplyRulesTest& t, AgentEvent&) { ASSERT_TRUE(t.agents->setPassthrough(t.session, true)); }},
        {"unknown session",
         {{"ls", exact}},
         "ls",
         std::nullopt,
         [](ApplyRulesTest&, AgentEvent& event) {
             // Event and request have to name the same session. Both move to "s2", which was not
             // started, so the unknown session is the one thing that differs.
             auto& request = std::get<AgentEventKind::Blocked>(event.kind.value).request;
             request.session = event.session = SessionID{{"codex"}, "s2"};
         }},
        {"harness without an adapter",
         {{"ls", exact}},
         "ls",
         std::nullopt,
         [](ApplyRulesTest& t, AgentEvent&) { t.capabilities.reset(); }},
        {"owner away",
         {{"ls", exact}},
         "ls",
         std::nullopt,
         [](ApplyRulesTest& t, AgentEvent&) { t.status = OwnerStatus::away; }},
        {"owner off",
         {{"ls", exact}},
         "ls",
         std::nullopt,
         [](ApplyRulesTest& t, AgentEvent&) { t.status = OwnerStatus::off; }},
        {"owner busy",
         {{"ls", exact}},
         "ls",
         0,
         [](ApplyRulesTest& t, AgentEvent&) { t.status = OwnerStatus::busy; }},
        {"resolver fails",
         {{"ls", exact}},
         "ls",
         std::nullopt,
         [](ApplyRulesTest& t, AgentEvent&) { t.resolveFails = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store lives through the whole table, so rules from the previous case must go first.
        for (const ApprovalRule& old : store.snapshot().rules) store.removeRule(old.id);
        // This has to be reset before rules are added, because a case may have left the owner away
        // or off, and addRule would then be refused.
        status = OwnerStatus::available;
        startSession();
        capabilities = shellCapabilities();
        resolveFails = false;
        resolved.clear();

        // Keeps each rule as addRule returned it, as the baseline for the comparison with the
        // store at the end of the case.
        std::vector<ApprovalRule> added;
        for (const Rule& rule : c.rules)
            added.push_back(
                store.addRule(context(rule.command, rule.where, rule.harness), "Codex", rule.match));
        AgentEvent event = blocked(c.command);
        c.change(*this, event);

        EXPECT_EQ(apply(store, event), c.approvedBy.has_value());
        // Approved, the request was entered into the agent store and answered there at once;
        // otherwise the store has not seen it and the caller applies it as usual.
        EXPECT_TRUE(agents->snapshot().approvals.empty());
        // The session start is already recorded, so back() is valid even when the request was not
        // entered.
        const std::vector<AgentEvent> entered = agents->recentEvents();
        if (c.approvedBy) {
            ASSERT_EQ(resolved.size(), 1u);
            EXPECT_EQ(resolved[0].first, ApprovalDecision{ApprovalDecision::Approve{}});
            EXPECT_EQ(resolved[0].second, std::get<AgentEventKind::Blocked>(event.kind.value).request);
            EXPECT_EQ(entered.back(), event);
            // The stamp comes from the store's clock, 5000, and not from the event's time of 1000.
            added[*c.approvedBy].lastUsedAt = clock->now();
        } else {
            EXPECT_TRUE(resolved.empty());
            EXPECT_NE(entered.back(), event);
        }
        // Only the rule that answered carries a use, in memory and on disk.
        EXPECT_EQ(store.snapshot().rules, added);
        EXPECT_EQ(persistence->load(), added);
    }
}

TEST_F(ApplyRulesTest, ADestructiveRequestIsNeverMatchedEvenByASavedRule) {
    // Both rules fit the command in words, one exactly and one by its first word, so only the risk
    // of the request can stop the approval below.
    const ApprovalRule saved = storedRule("rm -rf build", ApprovalRuleMatch::exact, repository());
    const ApprovalRule wide = storedRule("rm", ApprovalRuleMatch::prefix, repository());
    persistence->save({saved, wide});
    ApprovalRuleStore loaded(persistence, clock);
    loaded.setStatusProvider([] { return OwnerStatus::available; });
    ASSERT_EQ(loaded.snapshot().rules.size(), 2u);

    const AgentEvent event = blocked("rm -rf build");
    EXPECT_FALSE(apply(loaded, event));
    EXPECT_TRUE(resolved.empty());
    EXPECT_NE(agents->recentEvents().back(), event);
    EXPECT_EQ(loaded.snapshot().rules, (std::vector<ApprovalRule>{saved, wide}));

    const ApprovalRule push = storedRule("git push", ApprovalRuleMatch::prefix, repository());
    const ApprovalRule find = storedRule("find .", ApprovalRuleMatch::prefix, repository());
    persistence->save({push, find});
    ApprovalRuleStore prefixes(persistence, clock);
    prefixes.setStatusProvider([] { return OwnerStatus::available; });
    // Each command begins with the words of a saved prefix rule. The danger lies in what follows,
    // such as the + that forces a push or the -delete of find, so the risk must be judged on the
    // full command.
    for (const char* command : {"git push origin +main", "git push origin :main", "git push --mirror",
                                "git push -fu origin main", "find . -delete", "find . -exec rm x +"})
        EXPECT_FALSE(apply(prefixes, blocked(command))) << command;
    EXPECT_TRUE(resolved.empty());
    // The counterpart to the loop: an ordinary push is approved by the same rule, so the refusals
    // above were not caused by a broken setup.
    EXPECT_TRUE(apply(prefixes, blocked("git push origin feature")));
}

// "Always allow git -c …" would run any program through "git -c core.pager=<program> log".
TEST_F(ApplyRulesTest, APrefixRuleEndingInAnOptionIsNeitherMadeNorApplied) {
    // The prefix taken from this command would be "git -c", whose last word is an option.
    const ApprovalRuleContext colours = context("git -c color.ui=always status");
    EXPECT_EQ(ruleErrorText([&] { store.addRule(colours, "Codex", ApprovalRuleMatch::prefix); }),
              optionPrefixText);
    EXPECT_TRUE(store.snapshot().rules.empty());
    // The refusal comes before any write, so the rules file does not exist yet.
    EXPECT_FALSE(sys::lstat(persistence->path()));
    // An exact rule covers just this one command, value of the option included, so it may contain
    // options.
    EXPECT_EQ(store.addRule(colours, "Codex", ApprovalRuleMatch::exact).command,
              "git -c color.ui=always status");

    // One saved before such rules were refused stays stored, approves nothing and does not stand
    // for a new one.
    const ApprovalRule saved = storedRule("git -c", ApprovalRuleMatch::prefix, repository());
    persistence->save({saved});
    ApprovalRuleStore loaded(persistence, clock);
    loaded.setStatusProvider([] { return OwnerStatus::available; });
    // Both commands begin with "git -c" and would match by words. The second shows that even the
    // harmless one is not approved through such a rule.
    EXPECT_FALSE(apply(loaded, blocked("git -c core.pager=./payload.sh log")));
    EXPECT_FALSE(apply(loaded, blocked("git -c color.ui=always status")));
    EXPECT_TRUE(resolved.empty());
    // The stored rule has the same words and kind, yet it is not returned as an equivalent. The
    // option check has to come before that lookup.
    EXPECT_EQ(ruleErrorOf([&] { loaded.addRule(colours, "Codex", ApprovalRuleMatch::prefix); }),
              Kind::optionPrefix);
    EXPECT_EQ(loaded.snapshot().rules, std::vector<ApprovalRule>{saved});
}

TEST_F(ApplyRulesTest, NoRuleAppliesWhileTheStoreIsInError) {
    const auto memory = std::make_shared<MemoryPersistence>();
    const ApprovalRule rule = storedRule("ls", ApprovalRuleMatch::exact, repository());
    memory->saved = {rule};
    ApprovalRuleStore failing(memory, clock);
    failing.setStatusProvider([] { return OwnerStatus::available; });
    memory->failSaves = true;
    // The failed save puts the store in error while the rule stays in memory, so the refusal below
    // is due to the error and not to a missing rule.
    failing.recordUse(rule.id, Date{1});
    ASSERT_EQ(failing.snapshot().error, "Could not save rule use: disk full");

    EXPECT_FALSE(apply(failing, blocked("ls")));
    EXPECT_TRUE(resolved.empty());

    // Once a save succeeds again the same request is approved.
    memory->failSaves = false;
    // Removing an unknown id saves the unchanged list, which clears the error and keeps the rule
    // for "ls".
    failing.removeRule(UUID::random());
    EXPECT_TRUE(apply(failing, blocked("ls")));
    EXPECT_EQ(resolved.size(), 1u);
}

}  // namespace
}  // namespace glim
