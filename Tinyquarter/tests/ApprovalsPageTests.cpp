/*
 * Drives the approvals page by typing, clicking and moving the focus, then checks the widgets, the
 * config file on disk and the callbacks in context. Tests set up the file and the callbacks before
 * they open the window that is to use them. An edit of a standing instruction is saved when it
 * ends, be it by loss of focus, by choosing another status or by closing the window, and a blank
 * or default text is stored as no entry.
 */
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "Tinyquarter/Settings/Approvals/ApprovalsPage.hpp"
#include "Tinyquarter/Settings/Approvals/StandingInstructionField.hpp"
#include "Tinyquarter/Widgets/SegmentedControl.hpp"
#include "Tinyquarter/tests/SettingsPagesFixture.hpp"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QPushButton>

namespace glim::app {
namespace {

class ApprovalsPageTest : public SettingsPagesTest {
protected:
    // Looked up again on each call, so a test can go on using it after reloadPages() or after
    // making a new window.
    ApprovalsPage& approvals() { return page<ApprovalsPage>("Approvals"); }
    // Parses the file anew each time, so it tells what has been saved and not what the page holds.
    std::map<std::string, StandingInstructions> stored() {
        return ConfigurationLoader::load(context.store.url).configuration.standingInstructions;
    }
    // What the owner does: click into the field, type, and leave it for the control.
    void type(StandingInstructionField& field, const std::string& text) {
        // A widget has the focus only in an active window, so activation and a run of the event
        // loop come before setFocus(). A failed assertion below leaves just this helper; the
        // calling test goes on.
        window().activateWindow();
        QApplication::processEvents();
        field.textView().setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(field.textView().hasFocus());
        field.textView().selectAll();
        field.textView().insertPlainText(QString::fromStdString(text));
    }
    // Moves the focus without a click, so the edit ends but the owner's status is not set.
    void leave() { approvals().statusControl().segment(0).setFocus(Qt::MouseFocusReason); }

    std::string awayApproval = std::string(*defaultInstruction(OwnerStatus::away, RequestKind::approval));
};

TEST_F(ApprovalsPageTest, EachStatusShowsItsFieldsWithTheDefaultsGreyed) {
    // The spaces around the stored question are there to be trimmed for display; the fields
    // without a stored value fall back to their defaults.
    write(R"({"standingInstructions": {"off": {"question": "  Ask again after 6pm.  "}}})");
    window().present();
    const struct {
        int segment;
        std::string approvalTitle;
        bool questionShown;
        std::string approval;
        bool approvalDefault;
        std::string question;
        bool questionDefault;
    } cases[] = {
        {1, "When Away denies an approval", true, awayApproval, true,
         std::string(*defaultInstruction(OwnerStatus::away, RequestKind::question)), true},
        {0, "When you deny an approval by hand", false, "", true, "", true},
        {2, "When Off denies an approval", true,
         std::string(*defaultInstruction(OwnerStatus::off, RequestKind::approval)), true,
         "Ask again after 6pm.", false},
    };
    EXPECT_EQ(approvals().selectedStandingStatus(), OwnerStatus::away) << "a new window edits Away";
    // Segments 0, 1 and 2 stand for denial by hand, Away and Off. Denial by hand has no default
    // text and hides the question, so its row skips the question checks.
    for (const auto& row : cases) {
        approvals().standingSelector().segment(row.segment).click();
        EXPECT_EQ(approvals().approvalField().title(), row.approvalTitle) << row.segment;
        EXPECT_EQ(approvals().questionShown(), row.questionShown) << row.segment;
        EXPECT_EQ(approvals().approvalField().text(), row.approval) << row.segment;
        EXPECT_EQ(approvals().approvalField().showsDefault(), row.approvalDefault) << row.segment;
        if (!row.questionShown) continue;
        EXPECT_EQ(approvals().questionField().title(),
                  "When " + std::string(row.segment == 1 ? "Away" : "Off") + " declines a question");
        EXPECT_EQ(approvals().questionField().text(), row.question) << row.segment;
        EXPECT_EQ(approvals().questionField().showsDefault(), row.questionDefault) << row.segment;
    }
    // The last row chose Off, so a rebuilt page that fell back to Away would be noticed.
    window().reloadPages();
    EXPECT_EQ(approvals().selectedStandingStatus(), OwnerStatus::off) << "the choice survives a rebuild";
}

TEST_F(ApprovalsPageTest, TextTypedUnderAwayIsSavedUnderAwayWhenOffIsChosen) {
    std::vector<std::map<std::string, StandingInstructions>> inForce;
    context.onStandingInstructionsChanged =
        [&](const std::map<std::string, StandingInstructions>& instructions) {
            inForce.push_back(instructions);
        };
    window().present();
    type(approvals().approvalField(), "Deny, and say I will look tomorrow.");
    EXPECT_FALSE(approvals().approvalField().showsDefault());
    // No leave() comes first: choosing Off has to save the pending text itself, and under Away. If
    // the selection moved on before the save, the text would land under "off".
    approvals().standingSelector().segment(2).click();
    EXPECT_EQ(stored(), (std::map<std::string, StandingInstructions>{
                            {"away", {"Deny, and say I will look tomorrow.", std::nullopt}}}));
    EXPECT_EQ(inForce, std::vector{stored()}) << "the application holds what the file holds";
    EXPECT_EQ(approvals().selectedStandingStatus(), OwnerStatus::off);
    EXPECT_EQ(approvals().approvalField().text(),
              std::string(*defaultInstruction(OwnerStatus::off, RequestKind::approval)));
    // A save has to keep the document's other keys while it writes standingInstructions.
    EXPECT_EQ(ConfigurationLoader::load(context.store.url).document["futureKey"], 1);
    approvals().standingSelector().segment(1).click();
    EXPECT_EQ(approvals().approvalField().text(), "Deny, and say I will look tomorrow.");
    select("Approvals");
    saveShot("settings-approvals");
}

TEST_F(ApprovalsPageTest, BlankTheDefaultOrResetStoreNothing) {
    write(R"({"standingInstructions": {"away": {"approval": "Later.", "question": "Not now."}}})");
    window().present();
    // The cases run in order on one file, each starting from what the last one left. Blanking the
    // approval leaves just the question under "away"; resetting that too removes the whole entry.
    // The last text equals the default once its ends are trimmed, so it is not stored either.
    const struct {
        const char* what;
        std::function<void()> act;
        std::map<std::string, StandingInstructions> stored;
    } cases[] = {
        {"blank",
         [&] { type(approvals().approvalField(), " \n "), leave(); },
         {{"away", {std::nullopt, "Not now."}}}},
        {"reset", [&] { approvals().questionField().resetButton().click(); }, {}},
        {"reset again", [&] { approvals().questionField().resetButton().click(); }, {}},
        {"the default with spaces",
         [&] { type(approvals().approvalField(), "\n " + awayApproval + "  "), leave(); },
         {}},
    };
    for (const auto& row : cases) {
        row.act();
        EXPECT_EQ(stored(), row.stored) << row.what;
        EXPECT_EQ(approvals().approvalField().text(), awayApproval) << row.what;
        EXPECT_TRUE(approvals().approvalField().showsDefault()) << row.what;
    }
}

TEST_F(ApprovalsPageTest, TheStatusControlFollowsTheOwnerAndSetsTheStatus) {
    std::vector<OwnerStatus> set;
    context.onSetOwnerStatus = [&](OwnerStatus status) { set.push_back(status); };
    Snapshot snapshot;
    snapshot.ownerStatus = OwnerStatus::busy;
    window().applySnapshot(snapshot);
    window().present();
    EXPECT_EQ(approvals().statusControl().selectedSegment(), 1);
    // Off is segment 3 on this control but 2 on the standing selector. The click only reports the
    // wish through the callback; the snapshot still says busy, so the rebuilt page returns to
    // segment 1.
    approvals().statusControl().segment(3).click();
    EXPECT_EQ(set, std::vector<OwnerStatus>{OwnerStatus::off});
    window().reloadPages();
    EXPECT_EQ(approvals().statusControl().selectedSegment(), 1) << "a rebuild shows the owner's status again";
}

TEST_F(ApprovalsPageTest, ClearingTheHistoryAnswersOnlyAnOpenWindow) {
    window().present();
    EXPECT_FALSE(approvals().clearHistoryButton().isEnabled()) << "without a way to clear";
    std::vector<std::function<void(bool)>> clearings;
    context.onClearOutcomeHistory = [&](std::function<void(bool)> done) {
        clearings.push_back(std::move(done));
    };
    // The first window was built without the callback, so a new one is needed to take it in.
    window_.reset();
    window().present();
    ASSERT_TRUE(approvals().clearHistoryButton().isEnabled());
    for (int press = 0; press < 3; ++press) approvals().clearHistoryButton().click();
    ASSERT_EQ(clearings.size(), 3U);
    // The answers are held back to control their timing: success and failure arrive while the
    // window is open, the third after it has closed. That one must show nothing, hence three
    // requests but two dialogs.
    clearings[0](true);
    clearings[1](false);
    window().close();
    clearings[2](true);
    EXPECT_EQ(
        dialogs.shown(),
        (std::vector<std::string>{
            "Answered history cleared | Currently waiting requests will still record their eventual "
            "outcomes.",
            "History could not be cleared from disk | Live approvals still work. Check access to the state "
            "directory and try again."}));
}

TEST_F(ApprovalsPageTest, AnEditOfAMalformedFileAlertsAndLeavesTheApplicationAsItWas) {
    int told = 0;
    context.onStandingInstructionsChanged = [&](const std::map<std::string, StandingInstructions>&) {
        ++told;
    };
    // Cut off after the colon, so the file does not parse. Saving over it would lose what it
    // holds, so the edit is given up: same bytes, no callback, one alert, and the field back at
    // the default.
    write(R"({"standingInstructions": )");
    const std::string bytes = glim::testing::contents(path);
    window().present();
    type(approvals().approvalField(), "Deny, and say I will look tomorrow.");
    leave();
    EXPECT_EQ(glim::testing::contents(path), bytes);
    EXPECT_EQ(told, 0);
    ASSERT_EQ(dialogs.shown().size(), 1U);
    EXPECT_TRUE(dialogs.shown()[0].starts_with("The config file could not be saved. | "))
        << dialogs.shown()[0];
    EXPECT_EQ(approvals().approvalField().text(), awayApproval) << "the field shows what stands";
}

// The field still has the focus when the window closes, so closing itself has to end the edit. The
// text goes under "away" because a new window starts there.
TEST_F(ApprovalsPageTest, ClosingTheWindowCommitsTheTextBeingEdited) {
    window().present();
    type(approvals().questionField(), "Decline; I am on a train.");
    window().close();
    EXPECT_EQ(
        stored(),
        (std::map<std::string, StandingInstructions>{{"away", {std::nullopt, "Decline; I am on a train."}}}));
}

}  // namespace
}  // namespace glim::app
