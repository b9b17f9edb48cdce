/*
 * Pins down the tour's script and its state machine. One table holds the words each step speaks,
 * with and without hot keys, and another holds the move that follows from a step and an input. The
 * functions under test get all they need as arguments, so no window, clock or application is set
 * up. The reply word links the two halves: tourMove hands it out when a request is answered, and
 * line puts it into the next title. Changing a step, its wording or its number means changing the
 * tables here too.
 */
#include "Tinyquarter/Tour/OfficeTourStep.hpp"
#include "Tinyquarter/Tour/OfficeTourTransitions.hpp"

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Step = OfficeTourStep;

// Of a key's fields only the display text can be seen in the expected lines. It follows the
// button's label after two spaces, so "Hide room" becomes "Hide room  Alt+Space".
const desktop::HotkeySpec officeKey{
    .keyCode = 49, .modifiers = desktop::HotkeySpec::optionMask, .display = "Alt+Space"};
const desktop::HotkeySpec hudKey{
    .keyCode = 4, .modifiers = desktop::HotkeySpec::controlMask, .display = "Ctrl+Alt+H"};

// One step with the line expected when no hot key is set and the line expected when both are.
struct LineCase {
    Step step;
    OfficeTourLine withoutKeys;
    OfficeTourLine withKeys;
};

TEST(OfficeTourStep, EveryStepSpeaksItsLineWithAndWithoutTheHotKeys) {
    // For steps whose words do not mention a key: the same line has to come back in both cases.
    const auto fixed = [&](Step step, OfficeTourLine line) { return LineCase{step, line, line}; };
    // The lines are filled in by position, so the order of the fields in OfficeTourLine matters
    // here. The leading number runs from 1 to 5 over eleven steps, so several steps share one,
    // such as tuck and restore with 2. The last flag is set for goodbye alone.
    const std::vector<LineCase> cases{
        fixed(Step::move, {1,
                           "Let\u2019s find a good spot!",
                           "Drag the top bar to move the office. Let go to snap it into place.",
                           {},
                           true,
                           false}),
        fixed(Step::tuck, {2,
                           "Nice landing!",
                           "Now drag us to a screen edge. Let go when you see \u201CRelease to tuck\u201D.",
                           {},
                           true,
                           false}),
        fixed(Step::restore,
              {2,
               "Still here!",
               "The number counts requests waiting for you. Click the little arrow to bring us back.",
               {},
               true,
               false}),
        fixed(Step::agent, {3,
                            "Someone needs you!",
                            "Click the highlighted agent in the top bar to see the practice request.",
                            {},
                            true,
                            false}),
        fixed(Step::request,
              {3,
               "Your call!",
               "Choose Approve or Deny, or press Y or N. This practice request won\u2019t run anything.",
               {},
               false,
               false}),
        {Step::hideOffice,
         {4, "Request denied!", "Try hiding the room. The top bar stays visible.", "Hide room", false, false},
         {4, "Request denied!", "Hide the room and keep the top bar. Try the shortcut or click below.",
          "Hide room  Alt+Space", false, false}},
        {Step::openHUD,
         {5, "One more request!", "Open the HUD to answer without switching windows.", "Open HUD", false,
          false},
         {5, "One more request!", "Open the HUD to answer without switching windows.", "Open HUD  Ctrl+Alt+H",
          false, false}},
        fixed(Step::hudRequest, {5,
                                 "Here\u2019s your HUD.",
                                 "Approve or deny this practice request here, or press Y or N.",
                                 {},
                                 false,
                                 false}),
        {Step::closeHUD,
         {5, "All clear!", "Close the HUD with Escape or click below.", "Close HUD", false, false},
         {5, "All clear!", "Use the same shortcut to close the HUD. Escape works too.",
          "Close HUD  Ctrl+Alt+H", false, false}},
        {Step::showOffice,
         {5, "Let\u2019s head back.", "Bring the room back. Your office remembers its spot.", "Show room",
          false, false},
         {5, "Let\u2019s head back.", "Bring the room back. Your office remembers its spot.",
          "Show room  Alt+Space", false, false}},
        fixed(Step::goodbye, {5, "You\u2019ve got this!", "I\u2019ll get back to work.", {}, false, true}),
    };
    // A step added to the list without a row here stops the test before any line is compared.
    ASSERT_EQ(cases.size(), allOfficeTourSteps.size());
    for (const LineCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        // The reply "denied" is passed at every step, but only the title of hideOffice may show
        // it.
        EXPECT_EQ(line(c.step, std::nullopt, std::nullopt, "denied"), c.withoutKeys);
        EXPECT_EQ(line(c.step, officeKey, hudKey, "denied"), c.withKeys);
    }
    // The reply is put into the title as given, so "approved" has to give "Request approved!".
    EXPECT_EQ(line(Step::hideOffice, std::nullopt, std::nullopt, "approved").title, "Request approved!");
    // Each key shows only on its own steps.
    EXPECT_EQ(line(Step::openHUD, officeKey, std::nullopt, "").action, "Open HUD");
    EXPECT_EQ(line(Step::showOffice, std::nullopt, hudKey, "").action, "Show room");
}

TEST(OfficeTourStep, RawValuesAndPredicates) {
    // The raw value doubles as the index into allOfficeTourSteps, so the enum and the list have to
    // keep the same order.
    for (int raw = 0; raw < 11; ++raw)
        EXPECT_EQ(officeTourStep(raw), allOfficeTourSteps[static_cast<std::size_t>(raw)]);
    // Valid raw values are 0 to 10. The nearest value beyond each end has to give nullopt, not a
    // step cast from a bad number.
    EXPECT_EQ(officeTourStep(11), std::nullopt);
    EXPECT_EQ(officeTourStep(-1), std::nullopt);
    for (Step step : allOfficeTourSteps) {
        const int raw = static_cast<int>(step);
        // Counted from 0 in the order of the table of lines, 6 to 9 runs from openHUD to
        // showOffice: the room is gone once hideOffice is done and until showOffice is done. The
        // practice HUD covers only 7 and 8, hudRequest and closeHUD.
        EXPECT_EQ(hidesRoom(step), raw >= 6 && raw <= 9) << raw;
        EXPECT_EQ(usesPracticeHUD(step), raw == 7 || raw == 8) << raw;
    }
}

// A step, an input and the move expected from them. The target step counts only for show and tuck;
// rows of kind none or finish just repeat their own step there.
struct MoveCase {
    Step step;
    TourInput input;
    TourMove::Kind kind;
    Step to;
};

TEST(OfficeTourTransitions, EveryStepAnswersEveryInput) {
    using K = TourMove::Kind;
    using I = TourInput;
    // The two request steps ignore advance, so the user has to answer, and escape there goes back
    // one step instead of ending the tour. At closeHUD escape moves on, because it closes the HUD.
    // In the other escape rows it finishes the tour. A hot key can also undo the last step: the
    // office key at openHUD returns to hideOffice, and the HUD key at showOffice returns to
    // closeHUD.
    const std::vector<MoveCase> cases{
        {Step::move, I::advance, K::show, Step::tuck},
        {Step::move, I::officeKey, K::none, Step::move},
        {Step::move, I::hudKey, K::none, Step::move},
        {Step::move, I::escape, K::finish, Step::move},
        {Step::move, I::approved, K::none, Step::move},
        {Step::tuck, I::advance, K::tuck, Step::restore},
        {Step::tuck, I::escape, K::finish, Step::tuck},
        {Step::restore, I::advance, K::show, Step::agent},
        {Step::restore, I::escape, K::finish, Step::restore},
        {Step::agent, I::advance, K::show, Step::request},
        {Step::agent, I::officeKey, K::none, Step::agent},
        {Step::agent, I::escape, K::finish, Step::agent},
        {Step::request, I::advance, K::none, Step::request},
        {Step::request, I::escape, K::show, Step::agent},
        {Step::request, I::approved, K::show, Step::hideOffice},
        {Step::request, I::denied, K::show, Step::hideOffice},
        {Step::request, I::hudKey, K::none, Step::request},
        {Step::hideOffice, I::advance, K::show, Step::openHUD},
        {Step::hideOffice, I::officeKey, K::show, Step::openHUD},
        {Step::hideOffice, I::hudKey, K::none, Step::hideOffice},
        {Step::hideOffice, I::escape, K::finish, Step::hideOffice},
        {Step::hideOffice, I::approved, K::none, Step::hideOffice},
        {Step::openHUD, I::advance, K::show, Step::hudRequest},
        {Step::openHUD, I::hudKey, K::show, Step::hudRequest},
        {Step::openHUD, I::officeKey, K::show, Step::hideOffice},
        {Step::openHUD, I::escape, K::finish, Step::openHUD},
        {Step::hudRequest, I::advance, K::none, Step::hudRequest},
        {Step::hudRequest, I::hudKey, K::show, Step::openHUD},
        {Step::hudRequest, I::escape, K::show, Step::openHUD},
        {Step::hudRequest, I::officeKey, K::none, Step::hudRequest},
        {Step::hudRequest, I::approved, K::show, Step::closeHUD},
        {Step::closeHUD, I::advance, K::show, Step::showOffice},
        {Step::closeHUD, I::hudKey, K::show, Step::showOffice},
        {Step::closeHUD, I::escape, K::show, Step::showOffice},
        {Step::closeHUD, I::officeKey, K::none, Step::closeHUD},
        {Step::closeHUD, I::denied, K::none, Step::closeHUD},
        {Step::showOffice, I::advance, K::show, Step::goodbye},
        {Step::showOffice, I::officeKey, K::show, Step::goodbye},
        {Step::showOffice, I::hudKey, K::show, Step::closeHUD},
        {Step::showOffice, I::escape, K::finish, Step::showOffice},
        {Step::goodbye, I::advance, K::none, Step::goodbye},
        {Step::goodbye, I::officeKey, K::none, Step::goodbye},
        {Step::goodbye, I::escape, K::finish, Step::goodbye},
    };
    for (const MoveCase& c : cases) {
        // The trace names the row by its two enum numbers, since the loop gives every failure the
        // same place in the source.
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.step) << " input " << static_cast<int>(c.input));
        // No home position is passed, as the kind and target step are expected without one. The
        // tuck edge that depends on it is checked in the next test.
        const TourMove move = tourMove(c.step, c.input, std::nullopt);
        EXPECT_EQ(move.kind, c.kind);
        // With none or finish the tour does not go to another step, so move.step is left
        // unchecked.
        if (c.kind == K::show || c.kind == K::tuck) {
            EXPECT_EQ(move.step, c.to);
        }
    }
}

TEST(OfficeTourTransitions, MovingOnPutsTheOfficeDownAndTucksByItsSide) {
    // Moving on from the first step without a home position still has to give the office one, the
    // bottom right corner.
    EXPECT_EQ(tourMove(Step::move, TourInput::advance, std::nullopt).home,
              FloatingStripPosition::bottomRight);
    // The office tucks to the left only from a position on the left. The top centre and a missing
    // position have no nearer side and fall to the right.
    const std::vector<std::pair<std::optional<FloatingStripPosition>, FloatingPanelTuckEdge>> sides{
        {std::nullopt, FloatingPanelTuckEdge::right},
        {FloatingStripPosition::topLeft, FloatingPanelTuckEdge::left},
        {FloatingStripPosition::bottomLeft, FloatingPanelTuckEdge::left},
        {FloatingStripPosition::topCentre, FloatingPanelTuckEdge::right},
        {FloatingStripPosition::bottomRight, FloatingPanelTuckEdge::right},
    };
    for (const auto& [home, edge] : sides)
        EXPECT_EQ(tourMove(Step::tuck, TourInput::advance, home).edge, edge);
    // This word is what line later takes as its reply, so it has to fit into "Request approved!"
    // as it stands.
    EXPECT_EQ(tourMove(Step::request, TourInput::approved, std::nullopt).reply, "approved");
    EXPECT_EQ(tourMove(Step::hudRequest, TourInput::denied, std::nullopt).reply, "denied");
}

}  // namespace
}  // namespace glim::app
