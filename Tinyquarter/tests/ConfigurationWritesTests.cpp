/*
 * Runs the configurationWrites functions on a real JSON file in a temporary directory and checks
 * what they return and what they leave on disk. Each test writes a document, calls the functions
 * with the file's URL, then reads the file back, either through ConfigurationLoader to compare
 * settings or as raw text to show that nothing was saved. Failed saves are produced with
 * FileSizeLimit, and a fixed `now` makes the stored dates exact.
 */
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimTesting/FileSizeLimit.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/Urls.hpp"
#include "Tinyquarter/SettingsStore/ConfigurationWrites.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace glim::app {
namespace {

namespace writes = configurationWrites;
using glim::testing::FileSizeLimit;
using reporting::ReportingConsentState;

class ConfigurationWritesTest : public ::testing::Test {
protected:
    // The stream is a temporary, so the text is flushed and the file closed before the next
    // statement opens it. Opening truncates, so a case in a loop never sees the previous case's
    // document.
    void write(const std::string& text) { std::ofstream(path) << text; }
    // Returns the text unparsed, so a test can tell a file left alone from one saved again with
    // equal settings. An empty file gives "", which the malformed-file test compares against.
    std::string contents() const {
        std::ifstream in(path);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }
    Configuration onDisk() const { return ConfigurationLoader::load(file).configuration; }

    // The order of these members matters: `path` is made from `dir`, and `file` from `path`.
    glim::testing::TemporaryDirectory dir{"glim-config-writes"};
    std::string path = dir.path("config.json");
    sys::Url file = glim::testing::url(*sys::fileURL(path));
    const Date now = Date::fromUnixSeconds(1'800'000'000);
};

TEST_F(ConfigurationWritesTest, turningAHarnessOffDisablesItOnceAndRemovesEveryEnabling) {
    struct Case {
        const char* document;
        std::vector<std::string> enabled;
        std::vector<std::string> disabled;
    };
    // The first document lists codex twice and both entries must go. The second shows that codex
    // is appended after the existing "pi" instead of replacing it.
    const Case cases[] = {
        {R"({"enabledAdapters":["codex","claude-code","codex"]})", {"claude-code"}, {"codex"}},
        {R"({"disabledAdapters":["pi"]})", {}, {"pi", "codex"}},
        {R"({})", {}, {"codex"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.document);
        write(test.document);
        const Configuration result = writes::turnOffHarness(file, "codex");
        EXPECT_EQ(result.enabledAdapters, test.enabled);
        EXPECT_EQ(result.disabledAdapters, test.disabled);
        // The returned configuration must equal what a fresh load gives, so a caller can use it
        // without reading the file again.
        EXPECT_EQ(onDisk(), result);
    }
}

TEST_F(ConfigurationWritesTest, aHarnessAlreadyOffWritesNothing) {
    // The two spaces after the comma are deliberate: writing the parsed document out again would
    // not reproduce them, so equal text means no save took place.
    const std::string document = R"({"disabledAdapters":["codex"],  "enabledAdapters":[]})";
    write(document);
    writes::turnOffHarness(file, "codex");
    EXPECT_EQ(contents(), document);
}

TEST_F(ConfigurationWritesTest, keysThisBuildDoesNotKnowSurviveTheSave) {
    write(R"({"enabledAdapters":["codex"],"laterSetting":{"kept":[1,2]}})");
    writes::turnOffHarness(file, "codex");
    const auto saved = nlohmann::json::parse(contents());
    EXPECT_EQ(saved.at("laterSetting"), nlohmann::json::parse(R"({"kept":[1,2]})"));
}

TEST_F(ConfigurationWritesTest, aMalformedFileThrowsAndIsLeftAsItWas) {
    // An empty file, JSON cut off in the middle, and valid JSON whose root is an array instead of
    // an object.
    for (const char* document : {"", "{\"enabledAdapters\": [", "[1,2]"}) {
        SCOPED_TRACE(document);
        write(document);
        // Only turnOffHarness reports the bad file by throwing. The next two calls return
        // something false, and usageBatchesPurged returns quietly. The single text comparison
        // afterwards covers all four.
        EXPECT_ANY_THROW(writes::turnOffHarness(file, "codex"));
        EXPECT_FALSE(writes::markDisclosureShown(file, now));
        EXPECT_FALSE(writes::storeReportingAnswer(file, false, now));
        writes::usageBatchesPurged(file, 0);
        EXPECT_EQ(contents(), document);
    }
}

TEST_F(ConfigurationWritesTest, theReportingAnswerIsStoredAndItsConsentGiven) {
    struct Case {
        const char* name;
        const char* document;
        bool answer;
        bool pendingDeletion;
        std::int64_t generation;
        std::optional<double> crashSince;
    };
    const double stamped = now.unixSeconds();
    // A no owes a deletion only if statistics were on, which a shown disclosure without a
    // usageStatisticsEnabled key counts as: generation 3 becomes 4 and the deletion is pending. On
    // a fresh file, or with statistics already off, the generation stays. A yes keeps an existing
    // crash start of 5 unless crash reports had been turned off, in which case it is stamped anew.
    const Case cases[] = {
        {"no after statistics were on",
         R"({"reportingDisclosureShown":true,"usageBatchesPurgeGeneration":3,"crashReportsActiveSince":5})",
         false, true, 4, std::nullopt},
        {"no on a fresh file", "{}", false, false, 0, std::nullopt},
        {"no when statistics were already off",
         R"({"reportingDisclosureShown":true,"usageStatisticsEnabled":false,"usageBatchesPurgeGeneration":2})",
         false, false, 2, std::nullopt},
        {"yes on a fresh file", "{}", true, false, 0, stamped},
        {"yes again keeps the first date", R"({"reportingDisclosureShown":true,"crashReportsActiveSince":5})",
         true, false, 0, 5.0},
        {"yes after crash reports were off",
         R"({"reportingDisclosureShown":true,"crashReportsEnabled":false,"crashReportsActiveSince":5})", true,
         false, 0, stamped},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        write(test.document);
        const auto consent = writes::storeReportingAnswer(file, test.answer, now);
        const Configuration stored = onDisk();
        EXPECT_TRUE(stored.reportingDisclosureShown);
        EXPECT_EQ(stored.usageStatisticsEnabled, test.answer);
        EXPECT_EQ(stored.crashReportsEnabled, test.answer);
        EXPECT_EQ(stored.usageBatchesPendingDeletion, test.pendingDeletion);
        EXPECT_EQ(stored.usageBatchesPurgeGeneration, test.generation);
        EXPECT_EQ(stored.crashReportsActiveSince, test.crashSince);
        ASSERT_TRUE(consent);
        EXPECT_EQ(*consent, ReportingConsentState::from(stored));
    }
}

TEST_F(ConfigurationWritesTest, aNoThatCannotBeSavedStillTurnsReportingOff) {
    write(R"({"reportingDisclosureShown":true,"crashReportsActiveSince":5,"usageBatchesPurgeGeneration":1})");
    const std::string before = contents();
    std::optional<ReportingConsentState> consent;
    {
        // The limit lives only for this block, so it affects the save but not the reading of the
        // file below.
        FileSizeLimit limit;
        consent = writes::storeReportingAnswer(file, false, now);
    }
    EXPECT_EQ(contents(), before);
    ASSERT_TRUE(consent);
    // The file still has reporting on, yet the returned consent follows the user's no.
    EXPECT_FALSE(consent->usage);
    EXPECT_FALSE(consent->crashSince);
    // The purge was never recorded, so none is owed under a new generation.
    EXPECT_EQ(consent->purgeGeneration, 1);
}

TEST_F(ConfigurationWritesTest, aYesThatCannotBeSavedLeavesReportingAsTheFileHasIt) {
    write(R"({"reportingDisclosureShown":false})");
    std::optional<ReportingConsentState> consent;
    {
        FileSizeLimit limit;
        consent = writes::storeReportingAnswer(file, true, now);
    }
    ASSERT_TRUE(consent);
    // With the save failed, the consent comes from the unchanged file, where the disclosure was
    // not shown: no usage, no crash start, generation 0.
    EXPECT_EQ(*consent, (ReportingConsentState{false, std::nullopt, 0}));
}

TEST_F(ConfigurationWritesTest, theDisclosureIsMarkedOnceWithTheCrashReportsStart) {
    write("{}");
    const auto first = writes::markDisclosureShown(file, now);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->reportingDisclosureShown);
    EXPECT_EQ(first->crashReportsActiveSince, now.unixSeconds());
    const std::string saved = contents();
    // A minute later the first start date must stand, and the equal text below shows that the
    // second call saved nothing.
    EXPECT_EQ(writes::markDisclosureShown(file, now.advanced(60))->crashReportsActiveSince,
              now.unixSeconds());
    EXPECT_EQ(contents(), saved);
    write(R"({"crashReportsEnabled":false})");
    EXPECT_FALSE(writes::markDisclosureShown(file, now)->crashReportsActiveSince);
}

TEST_F(ConfigurationWritesTest, onlyThePurgeOfTheCurrentGenerationClearsTheDebt) {
    const std::string owing = R"({"usageBatchesPendingDeletion":true,"usageBatchesPurgeGeneration":4})";
    write(owing);
    // A purge of generation 3 does not settle the debt of generation 4. The matching call clears
    // the flag but keeps the generation number.
    writes::usageBatchesPurged(file, 3);
    EXPECT_EQ(contents(), owing);
    writes::usageBatchesPurged(file, 4);
    EXPECT_FALSE(onDisk().usageBatchesPendingDeletion);
    EXPECT_EQ(onDisk().usageBatchesPurgeGeneration, 4);
}

}  // namespace
}  // namespace glim::app
