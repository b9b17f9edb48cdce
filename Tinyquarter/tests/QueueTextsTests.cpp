/*
 * Pins the words and colours given for queue outcomes, the reading of hex colour strings, and the
 * line of key hints for a surface's state. The three tests share one shape: a table of cases, then
 * a loop that hands a row's input to a function and compares the result with the value in the same
 * row. No widget, store or clock is set up and no row depends on another, so rows can be added or
 * moved freely. The traced text names a failing row.
 */
#include "GlimCore/Queue/ResolutionOutcome.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/OutcomeText/OutcomeMessage.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Common/HexColour.hpp"
#include "Tinyquarter/QueuePopover/QueueKeyHints.hpp"

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Outcome = ResolutionOutcome;

TEST(ResolutionOutcomeMessage, WordsEveryOutcomeInItsColour) {
    const PendingRequestID approval{ApprovalID{"a1"}};
    const InputRequestID question{"q1"};
    // Carries both a folder and a surface. The expected text is "answer it in tmux 2", not "app",
    // so a named surface wins over the working directory.
    const SessionLocation surfaced{.workingDirectory = *sys::parseUrl("file:///work/app"),
                                   .surface = "tmux 2"};
    // With no surface the folder's last part is used, decoded and without the closing slash:
    // /work/my%20app/ must read as "my app".
    const SessionLocation folderOnly{.workingDirectory = *sys::parseUrl("file:///work/my%20app/")};
    struct Case {
        Outcome outcome;
        std::string text;
        // A reference, not a copy: the row points at the Colour its palette function returned, so
        // that object has to live until the loop is done.
        const Colour& colour;
    };
    const auto resolved = [&](ApprovalResolution resolution) {
        return Outcome{Outcome::Resolved{approval, resolution}};
    };
    // Eight resolutions give three sentences: Approved and ResolvedElsewhere have their own, the
    // other six read "denied" in the negative colour. PassedThrough exists at both levels: inside
    // Resolved it reads "denied", while as an outcome of its own it sends the user to the harness.
    // The counts pin the plural: 1 takes "question", 0 takes "questions", and 1200 is written
    // without a separator. The place to answer falls back from the surface to the folder and then
    // to "its terminal"; the harness name "Codex" is in none of these sentences.
    const std::vector<Case> cases = {
        {resolved({ApprovalResolution::Approved{}}), "approved — agent resumes", palette::positive()},
        {resolved({ApprovalResolution::ResolvedElsewhere{}}), "no longer pending — removed from the queue",
         palette::secondaryLabel()},
        {resolved({ApprovalResolution::Denied{}}), "denied", palette::negative()},
        {resolved({ApprovalResolution::DeniedByStatus{OwnerStatus::off}}), "denied", palette::negative()},
        {resolved({ApprovalResolution::PassedThrough{}}), "denied", palette::negative()},
        {resolved({ApprovalResolution::TimedOut{}}), "denied", palette::negative()},
        {resolved({ApprovalResolution::Relinquished{}}), "denied", palette::negative()},
        {resolved({ApprovalResolution::SessionEnded{}}), "denied", palette::negative()},
        {{Outcome::Answered{question}}, "answered — agent resumes", palette::positive()},
        {{Outcome::Declined{question}}, "declined — status answered on your behalf", palette::caution()},
        {{Outcome::PassedThrough{approval}}, "passed through — answer in the harness", palette::caution()},
        {{Outcome::OptionRecorded{question, 0}}, "recorded 0 questions still to answer", palette::caution()},
        {{Outcome::OptionRecorded{question, 1}}, "recorded 1 question still to answer", palette::caution()},
        {{Outcome::OptionRecorded{question, 3}}, "recorded 3 questions still to answer", palette::caution()},
        {{Outcome::OptionRecorded{question, 1200}},
         "recorded 1200 questions still to answer",
         palette::caution()},
        {{Outcome::RefusedDestructive{approval}},
         "destructive — y is not bound. Press Ctrl+⏎ to open it and decide there.",
         palette::negative()},
        {{Outcome::RefusedQuestion{question}},
         "this is a question — answer it by number",
         palette::caution()},
        {{Outcome::NoSuchOption{approval}}, "no option has that number", palette::tertiaryLabel()},
        {{Outcome::ResolutionUnavailable{approval, "Codex", surfaced}},
         "not answerable from here — answer it in tmux 2",
         palette::caution()},
        {{Outcome::ResolutionUnavailable{approval, "Codex", folderOnly}},
         "not answerable from here — answer it in my app",
         palette::caution()},
        {{Outcome::ResolutionUnavailable{approval, "Codex", std::nullopt}},
         "not answerable from here — answer it in its terminal",
         palette::caution()},
        {{Outcome::Failed{approval, "the harness went away"}},
         "failed: the harness went away",
         palette::negative()},
        {{Outcome::NothingSelected{}}, "nothing selected", palette::tertiaryLabel()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        const OutcomeSentence sentence = resolutionOutcomeMessage(test.outcome);
        // Both checks are EXPECT, so a wrong text still lets the colour be compared and the
        // remaining rows run.
        EXPECT_EQ(sentence.text, test.text);
        EXPECT_EQ(sentence.colour, test.colour);
    }
}

// Spaces and tabs around the text are dropped, then one number sign, and exactly six characters
// must be left, so "#abc" and "e8a33d0" give nothing. A newline at the end is not dropped and
// spoils the text. A plus or minus counts as one of the six: "+0000f" is 0x00000F, and "-00001" is
// minus one, whose low 24 bits are all set, hence 0xFFFFFF. "ééé" has three letters but six bytes
// in UTF-8, so a length check by bytes would let it through and the digits have to refuse it.
TEST(ColourFromHexString, ReadsSixHexDigitsAfterOneOptionalNumberSign) {
    struct Case {
        std::string text;
        // Empty means the text must be refused. Black is 0x000000 and a present value, so the two
        // stay apart.
        std::optional<std::uint32_t> rgb;
    };
    const std::vector<Case> cases = {
        {"#E8A33D", 0xE8A33D},    {"e8a33d", 0xE8A33D},       {"  #e8A33d \t", 0xE8A33D},
        {"\t#3e7d54", 0x3E7D54},  {"+0000f", 0x00000F},       {"-00001", 0xFFFFFF},
        {"000000", 0x000000},     {"", std::nullopt},         {"#", std::nullopt},
        {"#abc", std::nullopt},   {"##e8a33d", std::nullopt}, {"e8a33d0", std::nullopt},
        {"e8a3g3", std::nullopt}, {"3e7d54\n", std::nullopt}, {"ééé", std::nullopt},
        {"0x12ab", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        const std::optional<QColor> colour = colourFromHexString(test.text);
        // An ASSERT, since the check below dereferences test.rgb: once both sides are known to
        // agree, a colour in hand proves that the row has a value too. A mismatch ends the test
        // with the later rows unread.
        ASSERT_EQ(colour.has_value(), test.rgb.has_value());
        if (colour) {
            // QColor::rgb() carries alpha in the top byte, so an opaque colour reads 0xFFE8A33D;
            // the mask leaves 0xE8A33D to compare.
            EXPECT_EQ(colour->rgb() & 0xFFFFFFu, *test.rgb);
        }
    }
}

// The hint line is compared as a whole, so the order of the keys, the separators and the capitals
// count: the popover's list keys are in lower case, the HUD's capitalised. The two also differ in
// what a missing selection means: the popover then names its full set of list keys, the HUD just
// j/k and esc.
TEST(QueueKeyHints, NameOnlyTheKeysThatWorkInEachState) {
    using P = SurfacePresentation;
    using C = SurfaceContent;
    using S = SelectionHintState;
    // The popover's line for a listed queue when no selection is given. Three rows build on it:
    // the plain one, the one where a status answers, which adds nothing while requests are listed,
    // and the one that puts "h Handoffs" in front.
    const std::string queueHints =
        "j/k move · y approve · n deny · 1–9 answer · p pass through · Ctrl+⏎ open";
    // What the HUD's keys do to a plain approval, a destructive one its harness cannot hand back
    // (pi's), one it can (Claude Code's), and a question.
    const S approval{.approves = true,
                     .denies = true,
                     .composesRule = true,
                     .composesReason = true,
                     .passesThrough = true,
                     .opens = true};
    // approvalAsks stands in place of approves, which turns "y approve" into "y approve…";
    // passesThrough is left out, so no p is named.
    const S heldDestructive{.approvalAsks = true, .denies = true, .composesReason = true, .opens = true};
    // Neither approves nor approvalAsks is set, so y is missing from the line. composesReason
    // gives "r Deny with reason" in the HUD rows, but the popover rows for this selection name no
    // r.
    const S passedDestructive{.denies = true, .composesReason = true, .passesThrough = true, .opens = true};
    const S question{.answers = true, .passesThrough = true};
    struct Case {
        // Fields a row leaves out keep the defaults of QueueHintState, and those it names must
        // follow the order of declaration, as designated initialisers require. Absent and empty
        // differ for some of them: with no selection the HUD reads "j/k Move · esc Close", while
        // S{} adds "⏎ Inspect", as something is selected though no key acts on it.
        // inspectedPassthrough has three states likewise: left out, no t is named; false gives
        // "enable passthrough", true "Turn off passthrough".
        QueueHintState state;
        std::string hints;
    };
    // The rows also fix which state wins when several are set. clearSaving beats clearAsked: with
    // both, the line is just "Clearing…". clearAsked beats pages, the selection and the list keys,
    // leaving confirm and cancel. confirmingApproval likewise beats handoffsOffered and the
    // selection, leaving ⏎ and esc. An open rail in the HUD replaces the selection's keys with its
    // own, so an approval selected there names no y or n. A status that answers shows up when the
    // list is empty, and then takes the place of "esc close".
    const std::vector<Case> cases = {
        {{.presentation = P::popover, .content = C::queue, .listEmpty = false}, queueHints},
        {{.presentation = P::popover, .content = C::queue, .listEmpty = false, .statusAnswers = true},
         queueHints},
        // With no request listed the popover names no key that moves through or acts on one.
        {{.presentation = P::popover, .content = C::queue, .listEmpty = true, .statusAnswers = true},
         "answered by status"},
        {{.presentation = P::popover, .content = C::queue, .listEmpty = true}, "esc close"},
        {{.presentation = P::popover,
          .content = C::queue,
          .listEmpty = true,
          .sessionsListed = true,
          .statusAnswers = true,
          .inspectedPassthrough = false},
         "⇥ inspect · c copy resume · i copy id · o copy output · t enable passthrough · answered by status"},
        {{.presentation = P::popover, .content = C::queue, .officeAnswers = true, .listEmpty = true},
         "esc close"},
        {{.presentation = P::popover, .content = C::queue, .officeAnswers = true, .listEmpty = false},
         "j/k move · y approve · n deny · ⏎ answer in the office · p pass through · Ctrl+⏎ open"},
        {{.presentation = P::popover, .content = C::focusedApproval, .listEmpty = false},
         "y approve · n deny · 1–9 answer · p pass through · Ctrl+⏎ open · esc close"},
        {{.presentation = P::hud, .listEmpty = true}, "esc Close"},
        // The HUD names what acts on its selection, and nothing for a request it cannot take.
        {{.presentation = P::hud, .listEmpty = false, .selection = approval},
         "j/k Move · y Approve · n Deny · a Always allow · r Deny with reason · p Pass through · Ctrl+⏎ Open "
         "· "
         "⏎ Inspect · esc Close"},
        {{.presentation = P::hud, .listEmpty = false, .selection = heldDestructive},
         "j/k Move · y Approve… · n Deny · r Deny with reason · Ctrl+⏎ Open · ⏎ Inspect · esc Close"},
        {{.presentation = P::hud, .listEmpty = false, .selection = question},
         "j/k Move · 1–9 Answer · p Pass through · ⏎ Inspect · esc Close"},
        {{.presentation = P::hud, .listEmpty = false, .selection = S{}}, "j/k Move · ⏎ Inspect · esc Close"},
        {{.presentation = P::hud, .listEmpty = false}, "j/k Move · esc Close"},
        // Sessions to inspect bring in ⇥ and the copy keys.
        {{.presentation = P::popover, .content = C::queue, .listEmpty = false, .sessionsListed = true},
         "j/k move · ⇥ inspect · c copy resume · i copy id · o copy output · y approve · n deny · 1–9 answer "
         "· "
         "p pass through · Ctrl+⏎ open"},
        {{.presentation = P::hud, .listEmpty = true, .sessionsListed = true},
         "⇥ Inspect sessions · esc Close"},
        {{.presentation = P::hud, .listEmpty = false, .sessionsListed = true, .selection = question},
         "j/k Move · 1–9 Answer · p Pass through · ⏎ Inspect · ⇥ Sessions · esc Close"},
        {{.presentation = P::hud,
          .listEmpty = false,
          .railVisible = true,
          .sessionsListed = true,
          .selection = approval},
         "esc Overview · ⇥ Next session · c Copy resume · i Copy id · o Copy output"},
        // The detail's pane moves through a set of questions with ⇥.
        {{.presentation = P::hud,
          .listEmpty = false,
          .railVisible = true,
          .railMovesQuestions = true,
          .sessionsListed = true,
          .selection = question},
         "esc Overview · ⇥ Next question · c Copy resume · i Copy id · o Copy output"},
        // t and x are named only for an inspected session they act on; t says which way it switches.
        {{.presentation = P::popover,
          .content = C::queue,
          .listEmpty = false,
          .sessionsListed = true,
          .inspectedPassthrough = false,
          .inspectedDismissable = true},
         "j/k move · ⇥ inspect · c copy resume · i copy id · o copy output · t enable passthrough · x "
         "dismiss · "
         "y approve · n deny · 1–9 answer · p pass through · Ctrl+⏎ open"},
        {{.presentation = P::hud,
          .listEmpty = false,
          .railVisible = true,
          .sessionsListed = true,
          .inspectedPassthrough = true},
         "esc Overview · ⇥ Next session · c Copy resume · i Copy id · o Copy output · t Turn off "
         "passthrough"},
        {{.presentation = P::hud,
          .listEmpty = false,
          .railVisible = true,
          .sessionsListed = true,
          .inspectedDismissable = true},
         "esc Overview · ⇥ Next session · c Copy resume · i Copy id · o Copy output · x Dismiss"},
        // e and v are named only for a selection they act on: v also without a provider to explain.
        {{.presentation = P::popover,
          .content = C::queue,
          .listEmpty = false,
          .selection =
              S{.answers = true, .passesThrough = true, .explains = true, .readable = true, .opens = true}},
         "j/k move · y approve · n deny · 1–9 answer · p pass through · e explain · v view script · Ctrl+⏎ "
         "open"},
        {{.presentation = P::popover,
          .content = C::focusedApproval,
          .listEmpty = false,
          .selection =
              S{.approves = true, .denies = true, .passesThrough = true, .readable = true, .opens = true}},
         "y approve · n deny · p pass through · v view script · Ctrl+⏎ open · esc close"},
        {{.presentation = P::hud,
          .listEmpty = false,
          .selection = S{.approves = true, .denies = true, .explains = true, .readable = true}},
         "j/k Move · y Approve · n Deny · e Explain · v View script · ⏎ Inspect · esc Close"},
        // y on a destructive request its harness cannot hand back only asks; while it asks, ⏎ and
        // esc are the only keys.
        {{.presentation = P::popover, .content = C::queue, .listEmpty = false, .selection = heldDestructive},
         "j/k move · y approve… · n deny · Ctrl+⏎ open"},
        {{.presentation = P::popover,
          .content = C::focusedApproval,
          .listEmpty = false,
          .selection = heldDestructive},
         "y approve… · n deny · Ctrl+⏎ open · esc close"},
        // A destructive request its harness asks about itself names no y: p hands it there.
        {{.presentation = P::popover,
          .content = C::queue,
          .listEmpty = false,
          .selection = passedDestructive},
         "j/k move · n deny · p pass through · Ctrl+⏎ open"},
        {{.presentation = P::popover,
          .content = C::focusedApproval,
          .listEmpty = false,
          .selection = passedDestructive},
         "n deny · p pass through · Ctrl+⏎ open · esc close"},
        // The popover follows its selection for digits, p and ⌘⏎; the HUD for every key, as the
        // tour's practice request takes only y and n.
        {{.presentation = P::popover,
          .content = C::queue,
          .listEmpty = false,
          .selection = S{.approves = true, .denies = true, .opens = true}},
         "j/k move · y approve · n deny · Ctrl+⏎ open"},
        {{.presentation = P::popover,
          .content = C::focusedApproval,
          .listEmpty = false,
          .selection = S{.approves = true, .denies = true, .passesThrough = true, .opens = true}},
         "y approve · n deny · p pass through · Ctrl+⏎ open · esc close"},
        {{.presentation = P::popover,
          .content = C::queue,
          .listEmpty = false,
          .selection = S{.answers = true, .passesThrough = true}},
         "j/k move · y approve · n deny · 1–9 answer · p pass through"},
        {{.presentation = P::hud, .listEmpty = false, .selection = S{.approves = true, .denies = true}},
         "j/k Move · y Approve · n Deny · ⏎ Inspect · esc Close"},
        {{.presentation = P::popover,
          .listEmpty = false,
          .handoffsOffered = true,
          .selection = heldDestructive,
          .confirmingApproval = true},
         "⏎ run it · esc back"},
        {{.presentation = P::hud,
          .listEmpty = false,
          .selection = heldDestructive,
          .confirmingApproval = true},
         "⏎ Run it · esc Back"},
        // The hand-off reader takes its own keys while it shows, beside the popover's list keys for
        // the selected request; h opens it from anywhere else.
        {{.presentation = P::popover, .listEmpty = false, .handoffsOffered = true},
         "h Handoffs · " + queueHints},
        {{.presentation = P::popover,
          .listEmpty = true,
          .handoffsOffered = true,
          .reader = ReaderHintState{}},
         "esc Close"},
        {{.presentation = P::popover,
          .listEmpty = false,
          .handoffsOffered = true,
          .selection = S{.approves = true, .denies = true, .opens = true},
          .reader = ReaderHintState{.pages = true, .selectedClearable = true}},
         "←/→ Handoffs · Ctrl+⌫ Clear… · j/k move · y approve · n deny · Ctrl+⏎ open · esc Close"},
        {{.presentation = P::popover,
          .listEmpty = false,
          .selection = heldDestructive,
          .reader = ReaderHintState{.clearAsked = true}},
         "↩ Confirm · esc Cancel"},
        {{.presentation = P::hud,
          .listEmpty = false,
          .handoffsOffered = true,
          .selection = approval,
          .reader = ReaderHintState{.pages = true, .selectedClearable = true}},
         "←/→ Handoffs · Ctrl+⌫ Clear… · esc Overview"},
        {{.presentation = P::hud, .reader = ReaderHintState{.clearAsked = true, .pages = true}},
         "↩ Confirm · esc Cancel"},
        {{.presentation = P::hud, .reader = ReaderHintState{.clearAsked = true, .clearSaving = true}},
         "Clearing…"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.hints);
        // EXPECT keeps the loop going, so one run shows all the rows that a changed wording
        // breaks.
        EXPECT_EQ(queueKeyHints(test.state), test.hints);
    }
}

}  // namespace
}  // namespace glim::app
