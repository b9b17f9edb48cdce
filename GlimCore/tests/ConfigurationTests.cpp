/*
 * Checks the configuration record: how it is read from JSON and written back, which defaults fill
 * the gaps, and what its methods derive from the stored values. Tests decode short JSON texts or
 * set fields directly, then compare whole records or single answers. The key list ties decoding
 * and encoding together, as both are checked against it. The fixture gives every test a temporary
 * home, because the default state directory and tilde paths depend on it. Stored values may be
 * blank or out of range; validation messages and the reading methods deal with that afterwards.
 */
#include "GlimCore/Configuration/Configuration.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GlimCore/tests/GoldenJson.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryDirectory;

// Parses and decodes in one step. It is for texts that should succeed; refused texts go through
// decodingFailure, which gives the description to compare.
Configuration decoded(std::string_view text) {
    return json::decode<Configuration>(json::parseJson(text));
}

// If the URL is no file URL, the returned text says so and shows it, so the failed comparison
// explains itself where an empty optional would not.
std::string locationPath(const sys::Url& url) {
    return sys::pathFromFileURL(url.text()).value_or("not a file URL: " + url.text());
}

class ConfigurationRecord : public ::testing::Test {
protected:
    // The home has to be in place before a Configuration is built, since even a default one works
    // out its state directory from the environment.
    void SetUp() override {
        std::filesystem::create_directory(home);
        environment.isolateHome(home);
    }

    // directory comes first because home is initialised from it.
    TemporaryDirectory directory{"glim-config"};
    const std::string home = directory.path("home");
    ScopedEnvironment environment;
};

TEST_F(ConfigurationRecord, AnEmptyObjectGivesTheDefaults) {
    const Configuration configuration = decoded("{}");
    // Comparing with a default-constructed record ties the decoder's defaults to the type's own.
    // The lines after it pin the actual values, which this comparison alone would let drift
    // together.
    EXPECT_EQ(configuration, Configuration{});
    EXPECT_TRUE(configuration.enabledAdapters.empty());
    EXPECT_TRUE(configuration.disabledAdapters.empty());
    EXPECT_TRUE(configuration.repositoryPaths.empty());
    EXPECT_EQ(configuration.notificationDwellSeconds, 45);
    EXPECT_EQ(configuration.approvalReminders, (ApprovalReminderPreferences{true, {2, 5, 15}}));
    EXPECT_EQ(configuration.circles, (CirclesThresholds{6, 8, 30}));
    EXPECT_EQ(configuration.knockEscalationSeconds, 120);
    EXPECT_EQ(configuration.stallThresholdSeconds, 600);
    EXPECT_EQ(configuration.officeHotkey, "ctrl+opt+shift+space");
    EXPECT_EQ(configuration.globalHotkey, "ctrl+opt+space");
    EXPECT_FALSE(configuration.soundEnabled);
    // The stored default is already a full path, unlike the art paths below, which stay relative
    // until their URL is asked for.
    EXPECT_EQ(configuration.stateDirectoryPath, home + "/.local/state/glimagents");
    EXPECT_TRUE(configuration.extraDestructivePatterns.empty());
    EXPECT_TRUE(configuration.extraDestructivePaths.empty());
    EXPECT_EQ(configuration.artManifestPath, "art-manifest.json");
    EXPECT_EQ(configuration.artDirectoryPath, "art");
    EXPECT_TRUE(configuration.adapterSettings.empty());
    EXPECT_TRUE(configuration.standingInstructions.empty());
    EXPECT_TRUE(configuration.explainHarnessOverrides.empty());
    EXPECT_EQ(configuration.watch, (WatchPreferences{false, 4, 40, false, {}, {}}));
    // This field has no entry among the configuration keys, so its value here comes from the
    // record and not from the document.
    EXPECT_TRUE(configuration.decisionChannelEnabled);
    EXPECT_FALSE(configuration.reportingDisclosureShown);
    EXPECT_TRUE(configuration.usageStatisticsEnabled);
    EXPECT_TRUE(configuration.crashReportsEnabled);
    EXPECT_EQ(configuration.crashReportsActiveSince, std::nullopt);
    EXPECT_FALSE(configuration.usageBatchesPendingDeletion);
    EXPECT_EQ(configuration.usageBatchesPurgeGeneration, 0);
    // The defaults must pass their own validation, or a user without a configuration file would be
    // shown complaints.
    EXPECT_TRUE(configuration.validationMessages().empty());
}

TEST_F(ConfigurationRecord, TheDefaultStateDirectoryIsTheCurrentEditions) {
    EXPECT_EQ(Configuration{}.stateDirectoryPath, home + "/.local/state/glimagents");
    {
        // The block limits the override to this one check, so that the state directory below is
        // read under the edition the test began with.
        ScopedAppEditionOverride local(AppEdition::local);
        EXPECT_EQ(decoded("{}").stateDirectoryPath, home + "/.local/state/glimagents-local");
    }
    // The variable's tilde is expanded when the default is made, so the field holds the full path.
    // A tilde written in the document is kept as it is.
    environment.set("GLIMAGENTS_STATE_DIR", "~/state with space");
    EXPECT_EQ(decoded("{}").stateDirectoryPath, home + "/state with space");
}

// Left empty, the key would put spools and sockets in whatever folder the program started in.
TEST_F(ConfigurationRecord, AnEmptyStateDirectoryIsTheDefault) {
    EXPECT_EQ(decoded(R"({"stateDirectoryPath": ""})").stateDirectoryPath, home + "/.local/state/glimagents");
    // The second check asks the derived URL as well as the field, because that is what the rest of
    // a program would open.
    EXPECT_EQ(decoded(R"({"stateDirectoryPath": ""})").stateDirectory().path,
              home + "/.local/state/glimagents");
    // A non-empty value is stored unexpanded, so writing the configuration back keeps what the
    // user typed. The tilde is resolved only in stateDirectory().
    EXPECT_EQ(decoded(R"({"stateDirectoryPath": "~/s"})").stateDirectoryPath, "~/s");
}

TEST_F(ConfigurationRecord, EveryKeyIsNullableAndRefusesTheWrongType) {
    struct Case {
        std::string_view key;
        // Raw JSON text that is pasted behind the key, so a wrong string has to bring its own
        // quotes.
        std::string wrong;
        std::string description;
    };
    // One row for each key, in the order of configurationKeys. The descriptions lead to the exact
    // spot: the 1 in ["pi", 1] is reported at disabledAdapters[1], and a nested field as
    // adapterSettings.pi.socketPath. Null is accepted as the value of a key but not as an element,
    // as the extraDestructivePaths row shows.
    const std::vector<Case> cases = {
        {"enabledAdapters", R"("codex")", "The value at enabledAdapters is not an array."},
        {"disabledAdapters", R"(["pi", 1])", "The value at disabledAdapters[1] is not a string."},
        {"repositoryPaths", "{}", "The value at repositoryPaths is not an array."},
        {"notificationDwellSeconds", R"("45")", "The value at notificationDwellSeconds is not a number."},
        {"approvalReminders", R"({"minutes":[2.5]})",
         "The value at approvalReminders.minutes[0] is not a 64-bit integer."},
        {"circles", R"({"failedRuns":6})", "No value for the key \"repeatedCalls\" at circles."},
        {"knockEscalationSeconds", "true", "The value at knockEscalationSeconds is not a number."},
        {"stallThresholdSeconds", "[]", "The value at stallThresholdSeconds is not a number."},
        {"globalHotkey", "1", "The value at globalHotkey is not a string."},
        {"officeHotkey", "{}", "The value at officeHotkey is not a string."},
        {"soundEnabled", R"("yes")", "The value at soundEnabled is not a Boolean value."},
        {"stateDirectoryPath", "false", "The value at stateDirectoryPath is not a string."},
        {"extraDestructivePatterns", R"("rm")", "The value at extraDestructivePatterns is not an array."},
        {"extraDestructivePaths", "[null]", "Expected a value at extraDestructivePaths[0] but found null."},
        {"artManifestPath", "[]", "The value at artManifestPath is not a string."},
        {"artDirectoryPath", "2", "The value at artDirectoryPath is not a string."},
        {"adapterSettings", R"({"pi":{"socketPath":1}})",
         "The value at adapterSettings.pi.socketPath is not a string."},
        {"standingInstructions", R"({"away":{"approval":true}})",
         "The value at standingInstructions.away.approval is not a string."},
        {"explainHarnessOverrides", R"(["codex"])", "The value at explainHarnessOverrides is not an object."},
        {"watch", R"({"callsPerDay":"many"})", "The value at watch.callsPerDay is not a 64-bit integer."},
        {"reportingDisclosureShown", "0", "The value at reportingDisclosureShown is not a Boolean value."},
        {"usageStatisticsEnabled", R"("true")",
         "The value at usageStatisticsEnabled is not a Boolean value."},
        {"crashReportsEnabled", "{}", "The value at crashReportsEnabled is not a Boolean value."},
        {"crashReportsActiveSince", R"("2024-01-01")",
         "The value at crashReportsActiveSince is not a number."},
        {"usageBatchesPendingDeletion", "1",
         "The value at usageBatchesPendingDeletion is not a Boolean value."},
        {"usageBatchesPurgeGeneration", "1.5",
         "The value at usageBatchesPurgeGeneration is not a 64-bit integer."},
    };
    // Fatal, because the loop indexes both lists with one counter. It also makes a newly added key
    // fail here until it has a row of its own.
    ASSERT_EQ(cases.size(), configurationKeys.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        EXPECT_EQ(c.key, configurationKeys[index]);
        const std::string key = std::string(c.key);
        // A key set to null reads just as if it were absent, so the whole record equals the
        // defaults.
        EXPECT_EQ(decoded("{\"" + key + "\":null}"), Configuration{}) << key;
        EXPECT_EQ(testing::decodingFailure<Configuration>("{\"" + key + "\":" + c.wrong + "}"),
                  c.description);
    }
}

TEST_F(ConfigurationRecord, NestedRecordsReadAsTheirOwnersSay) {
    // Two policies meet here. Reminders fill each missing or null field with its default, so
    // {"enabled":false,"minutes":null} keeps 2, 5 and 15. The circles object must be complete, and
    // an empty one is refused at its first missing key.
    EXPECT_EQ(decoded(R"({"approvalReminders":{}})").approvalReminders, (ApprovalReminderPreferences{}));
    EXPECT_EQ(decoded(R"({"approvalReminders":{"enabled":false,"minutes":null}})").approvalReminders,
              (ApprovalReminderPreferences{false, {2, 5, 15}}));
    // A failedRuns of 1 is out of range for validation but still decodes: reading checks types,
    // and validationMessages() judges the values.
    EXPECT_EQ(decoded(R"({"circles":{"failedRuns":1,"repeatedCalls":8,"minutesWithoutFiles":30}})").circles,
              (CirclesThresholds{1, 8, 30}));
    EXPECT_EQ(testing::decodingFailure<Configuration>(R"({"circles":{}})"),
              "No value for the key \"failedRuns\" at circles.");
    // The repeated "pi" is read as a single entry, and the fields left out keep their defaults of
    // 4, 40 and false.
    EXPECT_EQ(
        decoded(R"({"watch":{"enabled":true,"disabledWatchers":["pi","pi"],"letterModels":{"codex":"m"}}})")
            .watch,
        (WatchPreferences{true, 4, 40, false, {"pi"}, {{"codex", "m"}}}));
    // An empty object for a status is kept as an entry with neither text, so decoding does not
    // tidy the map the way setStandingInstruction does.
    EXPECT_EQ(
        decoded(R"({"standingInstructions":{"away":{"question":"later"},"off":{}}})").standingInstructions,
        (std::map<std::string, StandingInstructions>{{"away", {std::nullopt, "later"}}, {"off", {}}}));
}

TEST_F(ConfigurationRecord, ADocumentThatIsNoObjectIsRefused) {
    // Valid JSON whose top level is no object. A bare null is refused too, although null is fine
    // as the value of a key. Only that a failure is described matters here, not its wording.
    for (const char* text : {"[]", "null", "\"config\"", "3"}) {
        EXPECT_NE(testing::decodingFailure<Configuration>(text), "") << text;
    }
}

TEST_F(ConfigurationRecord, UnknownKeysAreIgnoredAndTheDecisionChannelIsAlwaysOn) {
    // The false is ignored like the unknown futureSetting, and neither stops the known key after
    // them from being read.
    const Configuration configuration =
        decoded(R"({"decisionChannelEnabled":false,"futureSetting":{"x":1},"soundEnabled":true})");
    EXPECT_TRUE(configuration.decisionChannelEnabled);
    EXPECT_TRUE(configuration.soundEnabled);
}

// Gives every key a value other than its default, so a key that encoding or decoding forgot would
// come back as the default and break the equality. A new key needs a line here as well.
Configuration everySettingChanged() {
    Configuration configuration;
    configuration.enabledAdapters = {"codex", "pi"};
    configuration.disabledAdapters = {"zcode"};
    configuration.repositoryPaths = {"/src/a"};
    configuration.notificationDwellSeconds = 12.5;
    configuration.approvalReminders = {false, {1, 10}};
    configuration.circles = {3, 4, 5};
    configuration.knockEscalationSeconds = 60;
    configuration.stallThresholdSeconds = 900;
    configuration.officeHotkey = "ctrl+o";
    configuration.globalHotkey = "ctrl+space";
    configuration.soundEnabled = true;
    // Kept with its tilde, so the round trip also shows that encoding does not expand paths.
    configuration.stateDirectoryPath = "~/state";
    configuration.extraDestructivePatterns = {"\\bdeploy\\b"};
    configuration.extraDestructivePaths = {"/etc/hosts"};
    configuration.artManifestPath = "/art/manifest.json";
    configuration.artDirectoryPath = "~/art";
    // The empty settings for codex must survive the round trip as an entry, not vanish.
    configuration.adapterSettings = {{"pi", {{"socketPath", "/run/pi.sock"}}}, {"codex", {}}};
    configuration.standingInstructions = {{"away", {"Back at 5", std::nullopt}}};
    configuration.explainHarnessOverrides = {{"harness", "codex"}, {"model", "small"}};
    configuration.watch = {true, 2, 10, true, {"pi"}, {{"codex", "m"}}};
    configuration.reportingDisclosureShown = true;
    configuration.usageStatisticsEnabled = false;
    configuration.crashReportsEnabled = false;
    // The fraction checks that the moment is kept as a floating-point number. Setting it at all
    // matters too, since the key is written only when it has a value.
    configuration.crashReportsActiveSince = 1700000000.25;
    configuration.usageBatchesPendingDeletion = true;
    configuration.usageBatchesPurgeGeneration = 7;
    return configuration;
}

TEST_F(ConfigurationRecord, EncodingWritesEveryKeyAndReadsBackEqual) {
    const Configuration configuration = everySettingChanged();
    const nlohmann::ordered_json written = toJson(configuration);
    // Equal size plus the presence of each listed key means that nothing beyond the list is
    // written.
    ASSERT_EQ(written.size(), configurationKeys.size());
    for (const std::string_view key : configurationKeys) EXPECT_TRUE(written.contains(key)) << key;
    // The ordered and the plain JSON types are distinct in nlohmann, hence the conversion before
    // decoding.
    EXPECT_EQ(json::decode<Configuration>(nlohmann::json(written)), configuration);

    Configuration withoutCrashMoment;
    const nlohmann::ordered_json defaults = toJson(withoutCrashMoment);
    // One key fewer than the list: an unset crashReportsActiveSince is left out and not written as
    // null.
    EXPECT_EQ(defaults.size(), configurationKeys.size() - 1);
    EXPECT_FALSE(defaults.contains("crashReportsActiveSince"));
    // Empty lists and maps are still written, as [] and {}, so their keys remain visible in the
    // file.
    EXPECT_EQ(defaults["enabledAdapters"], nlohmann::ordered_json::array());
    EXPECT_EQ(defaults["adapterSettings"], nlohmann::ordered_json::object());
    EXPECT_EQ(defaults["circles"].size(), 3u);
    EXPECT_EQ(defaults["watch"].size(), 6u);
    EXPECT_EQ(json::decode<Configuration>(nlohmann::json(defaults)), withoutCrashMoment);
}

// Messages come in a fixed order: reminders, circles, then standing instructions sorted by status
// name. A valid document gives an empty list, and one message covers the minutes or the circles
// however many of their values are wrong.
TEST_F(ConfigurationRecord, ValidationMessagesNameTheKeysInOrder) {
    const std::string reminders =
        "approvalReminders.minutes must contain positive, increasing whole minutes.";
    const std::string circles = "circles thresholds are out of range. Checks use the defaults.";
    const std::string available =
        "standingInstructions.available: available holds every request, so there is nothing to tell the "
        "agent "
        "\u2014 remove it";
    const std::string busyQuestion =
        "standingInstructions.busy.question: Busy never declines a question and there is no by-hand decline "
        "\u2014 this text is never read; remove it";
    // Status names are matched exactly, so "Away" is reported although "away" is valid. The key is
    // quoted as the user wrote it.
    const auto notAStatus = [](const std::string& key) {
        return "standingInstructions." + key +
               ": not a status \u2014 expected one of available, busy, away, off";
    };
    struct Case {
        std::string text;
        std::vector<std::string> messages;
    };
    // The rows sit on the limits. Minutes must be positive, strictly increasing and not empty;
    // 153722867280912929 is accepted and one more is refused, that next number being the largest
    // 64-bit integer divided by 60 and rounded down. For circles, 1 failed run is too few, 300 is
    // allowed, and 1440 minutes pass where 1441 do not. In the row with four statuses "Off" comes
    // first because capitals sort before small letters. A busy question is reported even when its
    // text is blank.
    const std::vector<Case> cases = {
        {R"({"approvalReminders":{"minutes":[5,5]}})", {reminders}},
        {R"({"approvalReminders":{"minutes":[0,2]}})", {reminders}},
        {R"({"approvalReminders":{"minutes":[]}})", {reminders}},
        {R"({"approvalReminders":{"minutes":[1,153722867280912929]}})", {}},
        {R"({"approvalReminders":{"minutes":[1,153722867280912930]}})", {reminders}},
        {R"({"circles":{"failedRuns":1,"repeatedCalls":8,"minutesWithoutFiles":30}})", {circles}},
        {R"({"circles":{"failedRuns":300,"repeatedCalls":2,"minutesWithoutFiles":1441}})", {circles}},
        {R"({"circles":{"failedRuns":300,"repeatedCalls":2,"minutesWithoutFiles":1440}})", {}},
        {R"({"standingInstructions":{"Away":{},"away":{"approval":"x"},"off":{}}})", {notAStatus("Away")}},
        {R"({"standingInstructions":{"busy":{"approval":"x"}}})", {}},
        {R"({"standingInstructions":{"busy":{"question":"  "}}})", {busyQuestion}},
        {R"({"standingInstructions":{"zzz":{},"busy":{"question":""},"available":{},"Off":{}}})",
         {notAStatus("Off"), available, busyQuestion, notAStatus("zzz")}},
        {R"({"standingInstructions":{"available":{}},"circles":{"failedRuns":0,"repeatedCalls":0,
             "minutesWithoutFiles":0},"approvalReminders":{"minutes":[3,2]}})",
         {reminders, circles, available}},
    };
    // All the texts decode without failure, however wrong their values are; the text is printed so
    // that the failing row can be found.
    for (const Case& c : cases) EXPECT_EQ(decoded(c.text).validationMessages(), c.messages) << c.text;
}

TEST_F(ConfigurationRecord, AdaptersAreEnabledByTheTwoLists) {
    struct Case {
        std::vector<std::string> enabled, disabled;
        std::string harness;
        bool expected;
    };
    // A name in the disabled list is off even if it is also enabled. A non-empty enabled list
    // admits only its own names, so {"pi"} turns codex off, while an empty one admits whatever is
    // not disabled. Names are compared exactly: "Codex" does not enable codex, and "codex " with
    // its trailing space does not disable it.
    const std::vector<Case> cases = {
        {{"codex"}, {"codex"}, "codex", false},
        {{}, {}, "codex", true},
        {{"pi"}, {}, "codex", false},
        {{}, {"pi"}, "codex", true},
        {{}, {"pi"}, "pi", false},
        {{"Codex"}, {}, "codex", false},
        {{"codex", "pi"}, {}, "pi", true},
        {{}, {"codex "}, "codex", true},
    };
    for (const Case& c : cases) {
        Configuration configuration;
        configuration.enabledAdapters = c.enabled;
        configuration.disabledAdapters = c.disabled;
        EXPECT_EQ(configuration.isAdapterEnabled(c.harness), c.expected)
            << c.harness << " enabled " << c.enabled.size() << " disabled " << c.disabled.size();
    }
}

TEST_F(ConfigurationRecord, StandingInstructionsFallBackToTheBuiltInTexts) {
    Configuration configuration;
    // Each entry holds the approval text first and the question text second. The blanks, the
    // missing text and the texts for statuses that ignore them are each picked up by a check
    // below.
    configuration.standingInstructions = {
        {"away", {"  \n", "\t Back at 5 \n"}},
        {"off", {"Gone for the day", std::nullopt}},
        {"busy", {" Busy with a call ", "never read"}},
        {"available", {"ignored", "ignored"}},
    };
    // Dereferences the built-in text, so it is called only for away and off, the statuses that
    // have one for both kinds here.
    const auto builtIn = [](OwnerStatus status, RequestKind kind) {
        return std::optional<std::string>(*defaultInstruction(status, kind));
    };
    // The stored approval text is only white space, which counts as no text and gives way to the
    // built-in one. The question next to it is used, trimmed to "Back at 5".
    EXPECT_EQ(configuration.standingInstruction(OwnerStatus::away, RequestKind::approval),
              builtIn(OwnerStatus::away, RequestKind::approval));
    EXPECT_EQ(configuration.standingInstruction(OwnerStatus::away, RequestKind::question), "Back at 5");
    EXPECT_EQ(configuration.standingInstruction(OwnerStatus::off, RequestKind::approval), "Gone for the day");
    EXPECT_EQ(configuration.standingInstruction(OwnerStatus::off, RequestKind::question),
              builtIn(OwnerStatus::off, RequestKind::question));
    // Available and busy never yield a standing instruction, although the map above has texts for
    // both. Busy's approval text is reached through busyInstruction instead.
    for (const OwnerStatus holding : {OwnerStatus::available, OwnerStatus::busy}) {
        for (const RequestKind kind : allRequestKinds)
            EXPECT_EQ(configuration.standingInstruction(holding, kind), std::nullopt);
    }
    EXPECT_EQ(Configuration{}.standingInstruction(OwnerStatus::away, RequestKind::question),
              builtIn(OwnerStatus::away, RequestKind::question));

    // Busy has no built-in text to fall back on: the answer is the trimmed approval text or
    // nothing, and the other statuses get nothing even when they have texts of their own.
    EXPECT_EQ(configuration.busyInstruction(OwnerStatus::busy), "Busy with a call");
    for (const OwnerStatus other : {OwnerStatus::available, OwnerStatus::away, OwnerStatus::off})
        EXPECT_EQ(configuration.busyInstruction(other), std::nullopt);
    // Changing the entry in place shows that the blank check happens at the time of the call, not
    // when the map is assigned.
    configuration.standingInstructions["busy"].approval = " \t";
    EXPECT_EQ(configuration.busyInstruction(OwnerStatus::busy), std::nullopt);
    EXPECT_EQ(Configuration{}.busyInstruction(OwnerStatus::busy), std::nullopt);
}

TEST_F(ConfigurationRecord, OnlyCustomStandingInstructionsAreWorthStoring) {
    // Taken from the function and not spelled out, so rewording the built-in text does not break
    // the rows.
    const std::string away(*defaultInstruction(OwnerStatus::away, RequestKind::approval));
    const struct {
        std::string text;
        OwnerStatus status;
        std::optional<std::string> stored;
    } cases[] = {
        {away, OwnerStatus::away, std::nullopt},
        {"  \n" + away + "\t ", OwnerStatus::away, std::nullopt},
        {"\u00A0" + away + "\u2028", OwnerStatus::away, std::nullopt},
        {away + ".", OwnerStatus::away, away + "."},
        {" Back  at 5 ", OwnerStatus::away, "Back  at 5"},
        {"\u00A0\u2028 \n", OwnerStatus::off, std::nullopt},
        {"", OwnerStatus::off, std::nullopt},
        {away, OwnerStatus::off, away},
        {" On a call ", OwnerStatus::busy, "On a call"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(customStandingInstruction(row.text, row.status, RequestKind::approval), row.stored);
    }
}

TEST_F(ConfigurationRecord, SettingAStandingInstructionKeepsTheOtherKindAndDropsEmptyEntries) {
    const std::string awayApproval(*defaultInstruction(OwnerStatus::away, RequestKind::approval));
    Configuration configuration;
    // Saving the built-in text, even with blanks around it, leaves no entry, so the user goes on
    // following the built-in wording if it changes.
    configuration.setStandingInstruction(" " + awayApproval + "\n", OwnerStatus::away, RequestKind::approval);
    EXPECT_FALSE(configuration.standingInstructions.contains("away"));

    // Starts with both kinds set, to show the two steps of removal: a blank approval clears only
    // that half, and clearing the question then empties the entry, which is erased from the map.
    configuration.standingInstructions["off"] = {"Gone", "Ask tomorrow"};
    configuration.setStandingInstruction("  ", OwnerStatus::off, RequestKind::approval);
    EXPECT_EQ(configuration.standingInstructions.at("off"),
              (StandingInstructions{std::nullopt, "Ask tomorrow"}));
    configuration.setStandingInstruction("", OwnerStatus::off, RequestKind::question);
    EXPECT_FALSE(configuration.standingInstructions.contains("off"));

    // These three combinations are never read, so the setter stores nothing for them. The map is
    // empty at this point, which lets one check cover all three calls.
    configuration.setStandingInstruction("Later", OwnerStatus::busy, RequestKind::question);
    configuration.setStandingInstruction("Later", OwnerStatus::available, RequestKind::approval);
    configuration.setStandingInstruction("Later", OwnerStatus::available, RequestKind::question);
    EXPECT_TRUE(configuration.standingInstructions.empty());
    // Busy's approval is the one text it can hold, and it is stored trimmed.
    configuration.setStandingInstruction(" On a call ", OwnerStatus::busy, RequestKind::approval);
    EXPECT_EQ(configuration.standingInstructions.at("busy"),
              (StandingInstructions{"On a call", std::nullopt}));
}

TEST_F(ConfigurationRecord, TheDisplayedStandingInstructionIsTheUsersOrTheBuiltInOne) {
    Configuration configuration;
    // The away approval consists of a no-break space and a newline, which must count as blank just
    // as plain spaces do.
    configuration.standingInstructions = {{"away", {" \u00A0\n", " Back at 5 "}},
                                          {"busy", {"On a call", "never"}}};
    const std::string awayApproval(*defaultInstruction(OwnerStatus::away, RequestKind::approval));
    const std::string offQuestion(*defaultInstruction(OwnerStatus::off, RequestKind::question));
    const struct {
        OwnerStatus status;
        RequestKind kind;
        // The text to show and a flag that is true when it is not the user's own. Where a status
        // has no built-in text either, the text is empty and the flag is still true, as for
        // available.
        DisplayedInstruction shown;
    } cases[] = {
        {OwnerStatus::away, RequestKind::approval, {awayApproval, true}},
        {OwnerStatus::away, RequestKind::question, {"Back at 5", false}},
        {OwnerStatus::off, RequestKind::question, {offQuestion, true}},
        {OwnerStatus::busy, RequestKind::approval, {"On a call", false}},
        {OwnerStatus::available, RequestKind::approval, {"", true}},
        {OwnerStatus::available, RequestKind::question, {"", true}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(toString(row.status)) + " " + std::string(toString(row.kind)));
        EXPECT_EQ(configuration.displayedStandingInstruction(row.status, row.kind), row.shown);
    }
    // A busy question has neither a user's text nor a built-in one that could be shown.
    EXPECT_EQ(Configuration{}.displayedStandingInstruction(OwnerStatus::busy, RequestKind::question),
              (DisplayedInstruction{"", true}));
}

TEST_F(ConfigurationRecord, ReportingNeedsTheDisclosureShown) {
    struct Case {
        // The first three are the stored settings: disclosure shown, usage statistics on, crash
        // reports on. The fields after since are the answers expected from them.
        bool shown, usage, crashes;
        std::optional<double> since;
        bool usageActive, crashesActive;
        std::optional<Date> sinceDate;
    };
    const Date moment = Date::fromUnixSeconds(1700000000);
    // Without the disclosure both kinds of reporting are inactive, whatever the switches say.
    // After it, each follows its own switch. The date is given only while crash reports are
    // active: the last row has a stored moment but crash reports off, so it gives none. Active
    // reports without a stored moment also give none, as in the third row.
    const std::vector<Case> cases = {
        {false, true, true, 1700000000, false, false, std::nullopt},
        {true, true, true, 1700000000, true, true, moment},
        {true, false, true, std::nullopt, false, true, std::nullopt},
        {true, true, false, 1700000000, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        Configuration configuration;
        configuration.reportingDisclosureShown = c.shown;
        configuration.usageStatisticsEnabled = c.usage;
        configuration.crashReportsEnabled = c.crashes;
        configuration.crashReportsActiveSince = c.since;
        EXPECT_EQ(configuration.usageStatisticsActive(), c.usageActive);
        EXPECT_EQ(configuration.crashReportsActive(), c.crashesActive);
        EXPECT_EQ(configuration.crashReportsActiveSinceDate(), c.sinceDate);
    }
}

TEST_F(ConfigurationRecord, LocationsExpandTheTildeAndResolveFromTheWorkingDirectory) {
    // Relative art paths are resolved from this directory, so the expected values are built from
    // it and hold wherever the tests are started.
    const std::string cwd = std::filesystem::current_path().string();
    Configuration configuration;
    EXPECT_EQ(locationPath(configuration.artManifestURL()), sys::standardizePath(cwd + "/art-manifest.json"));
    EXPECT_EQ(locationPath(configuration.artDirectoryURL()), sys::standardizePath(cwd + "/art"));
    configuration.artDirectoryPath = "~/art";
    EXPECT_EQ(locationPath(configuration.artDirectoryURL()), home + "/art");
    // The parent step is folded away in the result: from /a/b the path ../art becomes /a/art.
    configuration.artDirectoryPath = "../art";
    EXPECT_EQ(locationPath(configuration.artDirectoryURL()), sys::standardizePath(cwd + "/../art"));
    // An absolute path is passed through as written, with its /./ left in. Only relative paths are
    // compared with a standardised form above.
    configuration.artManifestPath = "/opt/art/./manifest.json";
    EXPECT_EQ(locationPath(configuration.artManifestURL()), "/opt/art/./manifest.json");

    EXPECT_EQ(locationPath(configuration.stateDirectory()), home + "/.local/state/glimagents");
    // The path is checked after going through a URL and back, so the space must be escaped and
    // unescaped on the way.
    configuration.stateDirectoryPath = "~/my state";
    EXPECT_EQ(locationPath(configuration.stateDirectory()), home + "/my state");
}

TEST_F(ConfigurationRecord, SettingsForAnAdapterAreEmptyWhenItHasNone) {
    Configuration configuration;
    // Settings are looked up by the adapter's own name. One without an entry gets an empty map, so
    // a caller need not tell missing settings from empty ones.
    configuration.adapterSettings = {{"pi", {{"socketPath", "/s"}}}};
    EXPECT_EQ(configuration.settingsForAdapter(HarnessID{"pi"}),
              (std::map<std::string, std::string>{{"socketPath", "/s"}}));
    EXPECT_TRUE(configuration.settingsForAdapter(HarnessID{"codex"}).empty());
}

TEST_F(ConfigurationRecord, TheRiskClassifierAddsTheUsersPatternsAndPaths) {
    Configuration configuration;
    configuration.extraDestructivePatterns = {"\\bshipit\\b"};
    configuration.extraDestructivePaths = {"/srv/prod"};
    const RiskClassifier classifier = configuration.riskClassifier();
    // The user's patterns go behind the built-in ones, and none of those is replaced. The order
    // counts here, because the lists are compared as vectors.
    std::vector<std::string> expected = RiskClassifier::defaultDestructivePatterns();
    expected.push_back("\\bshipit\\b");
    EXPECT_EQ(classifier.destructivePatterns(), expected);
    EXPECT_EQ(classifier.extraDestructivePaths(), configuration.extraDestructivePaths);
    // The pattern is in small letters and the command in capitals, so matching must ignore case.
    EXPECT_TRUE(classifier.isDestructive("make SHIPIT now"));
    // The same word is harmless to a default record, which shows that the match above came from
    // the user's pattern and not from a built-in one.
    EXPECT_FALSE(Configuration{}.riskClassifier().isDestructive("make shipit now"));
    EXPECT_EQ(Configuration{}.riskClassifier(), RiskClassifier());
}

TEST_F(ConfigurationRecord, TheLocalEditionUsesTheSharedConfigurationWhenThereIsOne) {
    Configuration own;
    // Makes the two records differ in separate fields, so the checks below can tell replacement
    // from merging: a merged record would have both changes and equal neither.
    own.soundEnabled = true;
    Configuration shared;
    shared.stateDirectoryPath = "/installed/state";
    // The standard edition keeps its own configuration even when a shared one is offered. The
    // local edition takes the shared one whole, losing its own soundEnabled, and keeps its own
    // only when there is none.
    EXPECT_EQ(own.forEdition(AppEdition::standard, shared), own);
    EXPECT_EQ(own.forEdition(AppEdition::local, shared), shared);
    EXPECT_EQ(own.forEdition(AppEdition::local, std::nullopt), own);

    // The form without arguments uses the current edition, so it is pinned to standard here. That
    // edition returns its own configuration, whatever the machine running the test has installed.
    ScopedAppEditionOverride standard(AppEdition::standard);
    EXPECT_EQ(own.forEdition(), own);
}

}  // namespace
}  // namespace glim
