/*
 * Checks the parts of launching and of the status menu that are plain values, so no window or
 * running application is needed. Arguments and instance messages are parsed from text, and
 * whatever does not fit exactly is refused. The menu is built as a list of items from a state, and
 * an update status supplies the title of its own menu item and a line for the settings. Many
 * expectations are whole texts, so a change of wording has to be made here as well.
 */
#include "Tinyquarter/Handoff/HandoffIndicator.hpp"
#include "Tinyquarter/Menu/OfficePresentation.hpp"
#include "Tinyquarter/Menu/StatusItemMenuSpec.hpp"
#include "Tinyquarter/Menu/UpdateStatus.hpp"
#include "Tinyquarter/Shell/InstanceMessage.hpp"
#include "Tinyquarter/Shell/LaunchArguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glim::app {
namespace {

using Mode = LaunchArguments::Mode;
using Words = std::vector<std::string>;

// The unknown column holds the word that was refused and is empty for arguments that are accepted.
TEST(LaunchArguments, TheArtCheckCountsOnlyAsTheOneArgumentAndEverythingUnknownIsRefused) {
    struct Case {
        Words arguments;
        Mode mode;
        std::string unknown;
    };
    // Next to another argument the art check is accepted but has no effect on the mode, whichever
    // comes first. Qt's own options pass with one dash or two, and their values pass with them:
    // "offscreen" and ":1" are not taken for unknown words. The program's own flags need both
    // dashes and take no value, so "--simulate=yes" is refused. With several unknown words the
    // first is reported, here "hooks" and not "install".
    const std::vector<Case> cases = {
        {{"--verify-bundled-art"}, Mode::artCheck, ""},
        {{"--verify-bundled-art", "--simulate"}, Mode::application, ""},
        {{"--simulate", "--verify-bundled-art"}, Mode::application, ""},
        {{}, Mode::application, ""},
        {{"-platform", "offscreen", "--simulate"}, Mode::application, ""},
        {{"--simulate", "-style=fusion", "-reverse", "--platform", "xcb"}, Mode::application, ""},
        {{"-display", ":1", "--supervise", "--circle"}, Mode::application, ""},
        {{"--simulat"}, Mode::unknownArgument, "--simulat"},
        {{"--simulate", "hooks", "install"}, Mode::unknownArgument, "hooks"},
        {{"-verify-bundled-art"}, Mode::unknownArgument, "-verify-bundled-art"},
        {{"--simulate=yes"}, Mode::unknownArgument, "--simulate=yes"},
    };
    for (const Case& each : cases) {
        const auto parsed = LaunchArguments::parse(each.arguments);
        // Prints the arguments on failure, since rows with the same mode would otherwise look
        // alike.
        EXPECT_EQ(parsed.mode, each.mode) << ::testing::PrintToString(each.arguments);
        EXPECT_EQ(parsed.unknownArgument, each.unknown) << ::testing::PrintToString(each.arguments);
    }
}

TEST(LaunchArguments, FlagsMayComeAnywhere) {
    const auto parsed =
        LaunchArguments::parse({"--reminders", "-platform", "offscreen", "--simulate", "--explain",
                                "--supervise", "--circle", "--interrupt", "--help"});
    // A Qt option with its value stands between the flags, so this also shows that parsing carries
    // on after it.
    EXPECT_TRUE(parsed.simulate && parsed.supervise && parsed.circle && parsed.reminders && parsed.explain &&
                parsed.interrupt && parsed.help);
    // A flag that was not given stays false and is not switched on by another one.
    EXPECT_FALSE(LaunchArguments::parse({"--circle"}).simulate);
}

TEST(InstanceMessages, RoundTripAndRefuseWhatIsNotAMessage) {
    // Launching is sent with the lock both true and false, so a value lost on the way would show
    // in one of the two.
    for (const InstanceMessage& message :
         {InstanceMessage{InstanceMessage::Kind::reopen}, InstanceMessage{InstanceMessage::Kind::quit},
          InstanceMessage{InstanceMessage::Kind::launching, true},
          InstanceMessage{InstanceMessage::Kind::launching, false}}) {
        EXPECT_EQ(InstanceMessage::decode(message.encoded()), message) << message.encoded();
    }
    // Fixes the exact text, including the order of the keys and the absence of spaces. A round
    // trip alone would not notice if encoding and decoding changed together.
    EXPECT_EQ((InstanceMessage{InstanceMessage::Kind::launching, true}.encoded()),
              R"({"message":"launching","sharedAgentLock":true})");
    // In turn: nothing at all, a bare word, an array, a name in the wrong case, a number for the
    // name, and a string where the lock needs a boolean. None is converted or guessed at; decode
    // returns an empty result.
    for (const char* line : {"", "reopen", "[]", R"({"message":"Reopen"})", R"({"message":1})",
                             R"({"message":"launching","sharedAgentLock":"yes"})"}) {
        EXPECT_FALSE(InstanceMessage::decode(line)) << line;
    }
    EXPECT_EQ(InstanceReply::decode(R"({"quits":true})"), InstanceReply{true});
    // The reply is as strict as the message: the string "true" is not the boolean.
    EXPECT_FALSE(InstanceReply::decode(R"({"quits":"true"})"));
}

TEST(OfficePresentations, ParseExactlyTheirRawValues) {
    // Goes through the whole list, so a presentation added to it is checked without a change here.
    for (OfficePresentation presentation : allOfficePresentations) {
        EXPECT_EQ(parseOfficePresentation(toString(presentation)), presentation);
    }
    // OfficePresentation has a value called windowed, yet this text does not parse as one. The
    // same text is valid for PresentationMode, so the two parsers cannot stand in for each other.
    EXPECT_FALSE(parseOfficePresentation("windowed"));
    EXPECT_EQ(parsePresentationMode("windowed"), PresentationMode::windowed);
    EXPECT_EQ(parsePresentationMode("overlay"), PresentationMode::overlay);
    EXPECT_FALSE(parsePresentationMode("Windowed"));
    // The second argument makes no difference to a windowed mode. For an overlay, true gives the
    // floating bar and false the floating office.
    EXPECT_EQ(resolve(PresentationMode::windowed, true), OfficePresentation::windowed);
    EXPECT_EQ(resolve(PresentationMode::windowed, false), OfficePresentation::windowed);
    EXPECT_EQ(resolve(PresentationMode::overlay, true), OfficePresentation::floatingBar);
    EXPECT_EQ(resolve(PresentationMode::overlay, false), OfficePresentation::floatingOffice);
}

TEST(HandoffIndicators, SummariseCountAndWriting) {
    // One handoff takes the singular, and a writing count of 0 is left out altogether.
    EXPECT_EQ((HandoffIndicator{1, 0}.summary()), "1 handoff");
    EXPECT_EQ((HandoffIndicator{2, 1}.summary()), "2 handoffs · 1 writing");
    // An empty snapshot gives no indicator, rather than one that counts 0.
    EXPECT_FALSE(HandoffIndicator::returned(AwayHandoffSnapshot{}, std::nullopt));
}

// Reduces the items to one word list in which "-" stands for a separator, so that order and
// grouping can be compared in a single expectation.
std::vector<std::string> titles(const std::vector<StatusItemMenuSpec::Item>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(item.isSeparator ? "-" : item.title);
    return result;
}

TEST(StatusMenuModel, HasElevenItemsWithoutLetterOrSetup) {
    // The remaining fields keep their defaults, so neither a letter nor a pending setup adds a
    // row.
    const StatusItemMenuSpec::State state{.update = {"Check for Updates…", true}};
    const auto items = StatusItemMenuSpec::items(state);
    EXPECT_EQ(titles(items),
              (Words{"Status: Available", "-", "Layout", "Hide Glimagents", "-", "Settings…",
                     "Check for Updates…", "Report a Problem…", "-", "Pause All", "Quit Glimagents"}));
    EXPECT_FALSE(items[3].enabled);  // nothing to hide
    // Counting from 0 with separators included, 7 is "Report a Problem…", as 3 above is "Hide
    // Glimagents".
    EXPECT_FALSE(items[7].enabled);
    int updates = 0, submenus = 0;
    for (const auto& item : items) {
        // A bool adds 0 or 1, so the loop counts the items that are marked.
        updates += item.isUpdate;
        submenus += item.submenu.has_value();
        if (item.isSeparator) {
            EXPECT_TRUE(item.enabled);
        }
    }
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(submenus, 2);
}

TEST(StatusMenuModel, PausedAndAwayAndTheOptionalItems) {
    struct Case {
        // Leaving hidden out is not the same as setting it to false. The default state in the test
        // above cannot be hidden, whereas hidden = false without a pause can.
        StatusItemMenuSpec::State state;
        std::string statusLine;
        std::string visibility;
        bool visibilityEnabled;
        std::string pause;
    };
    // While paused, the visibility item is disabled even with hidden = false, and the pause item
    // reads "Resume". Being away adds "still answering" to the status only in the paused row.
    const std::vector<Case> cases = {
        {{.paused = true, .ownerStatus = OwnerStatus::away, .hidden = false},
         "Status: Away — still answering",
         "Hide Glimagents",
         false,
         "Resume"},
        {{.ownerStatus = OwnerStatus::away, .hidden = true},
         "Status: Away",
         "Show Glimagents",
         true,
         "Pause All"},
        {{.paused = true, .ownerStatus = OwnerStatus::available},
         "Status: Available",
         "Hide Glimagents",
         false,
         "Resume"},
        {{.ownerStatus = OwnerStatus::off, .hidden = false},
         "Status: Off",
         "Hide Glimagents",
         true,
         "Pause All"},
    };
    for (const Case& each : cases) {
        const auto items = StatusItemMenuSpec::items(each.state);
        const auto named = titles(items);
        EXPECT_EQ(named.front(), each.statusLine);
        // Index 3 holds only as long as no letter is waiting, because its row would push the later
        // ones down by one.
        EXPECT_EQ(named[3], each.visibility);
        EXPECT_EQ(items[3].enabled, each.visibilityEnabled) << each.statusLine;
        // Counted from the end, as Quit is last and the pause item stands right before it.
        EXPECT_EQ(named[named.size() - 2], each.pause);
    }
    // Both optional rows at once make 13 items out of 11. The letter comes directly below the
    // status, and the setup row opens the group with the settings.
    const auto full = titles(StatusItemMenuSpec::items({.update = {"Updates Unavailable", false},
                                                        .unreadWatchResult = "Read Watch letter…",
                                                        .setupPending = true}));
    EXPECT_EQ(full, (Words{"Status: Available", "Read Watch letter…", "-", "Layout", "Hide Glimagents", "-",
                           "Resume Setup…", "Settings…", "Updates Unavailable", "Report a Problem…", "-",
                           "Pause All", "Quit Glimagents"}));
}

TEST(UpdateStatus, MenuItemsAndSettingsLines) {
    using S = UpdateStatus;
    struct Case {
        UpdateStatus status;
        std::string title;
        bool enabled;
        std::string line;
    };
    // The item is enabled where choosing it can start something: a check, an update or an install.
    // It is disabled while a step is running, before the updater has started, and when updates are
    // unavailable. The reason for Unavailable is set into a sentence that adds the full stop, so
    // the reason itself has none, while the message of Failed is shown as it is and brings its
    // own.
    const std::vector<Case> cases = {
        {{S::Unavailable{"this is a development build, not an installed app"}},
         "Updates Unavailable",
         false,
         "Updates unavailable: this is a development build, not an installed app."},
        {{S::Available{"1.2"}}, "Update to 1.2…", true, "Version 1.2 is available."},
        {{S::Downloading{"1.2"}}, "Downloading Update…", false, "Downloading version 1.2…"},
        {{S::Extracting{"1.2"}}, "Preparing Update…", false, "Preparing version 1.2…"},
        {{S::ReadyToInstall{"1.2"}}, "Install Update 1.2…", true, "Version 1.2 is ready to install."},
        {{S::Installing{"1.2"}}, "Installing Update…", false, "Installing version 1.2…"},
        {{S::Failed{"It broke."}}, "Check for Updates…", true, "It broke."},
        {{S::Starting{}},
         "Check for Updates…",
         false,
         "The updater starts once Glimagents has finished starting."},
        {{S::Idle{}}, "Check for Updates…", true, "Checks for updates automatically once a day."},
        {{S::Checking{}}, "Checking for Updates…", false, "Checking for updates…"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(each.status.menuItem(), (UpdateStatus::MenuItem{each.title, each.enabled})) << each.line;
        EXPECT_EQ(each.status.settingsText(), each.line);
    }
    // Kept out of the table because its line contains the time of the check, so only the beginning
    // can be compared.
    const auto upToDate = UpdateStatus{S::UpToDate{Date{0}}};
    EXPECT_EQ(upToDate.menuItem(), (UpdateStatus::MenuItem{"Check for Updates…", true}));
    // rfind with position 0 can match only at the very start, so a result of 0 means that the line
    // begins with this text.
    EXPECT_EQ(upToDate.settingsText().rfind("Up to date (checked ", 0), 0u);
}

TEST(UpdateStatus, TheReasonFollowsTheLaunch) {
    // The reasons are fragments without a capital or a full stop, because settingsText puts them
    // after "Updates unavailable: " and ends the sentence.
    EXPECT_EQ(updateUnavailableReason(UpdateLaunch::localEdition),
              "rebuild Glimagents Local from its source tree");
    EXPECT_EQ(updateUnavailableReason(UpdateLaunch::developmentBuild),
              "this is a development build, not an installed app");
    // An installed build says how it is kept up to date, not only why it cannot do it itself.
    EXPECT_EQ(UpdateStatus{UpdateStatus::Unavailable{updateUnavailableReason(UpdateLaunch::installedBuild)}}
                  .settingsText(),
              "Updates unavailable: update this build through the package it came from, or build and install "
              "a newer "
              "release.");
    // The tests run from the build tree.
    EXPECT_EQ(currentUpdateLaunch(), UpdateLaunch::developmentBuild);
}

}  // namespace
}  // namespace glim::app
