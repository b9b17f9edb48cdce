/*
 * Turns the outcome of a user's action on a request into a sentence and a palette colour. The
 * outcome is a variant, and visiting it picks one branch by the held type; a resolved outcome goes
 * on to a second choice by its own resolution. The text is built anew on each call and no state is
 * kept.
 */
#include "Tinyquarter/OutcomeText/OutcomeMessage.hpp"

#include "Tinyquarter/Keys/KeyHintText.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionCard/CardInputs.hpp"

#include <type_traits>

namespace glim::app {
namespace {

using Outcome = ResolutionOutcome;

// Where the user can answer a request the application cannot: the surface it is shown in,
// else its folder.
std::string placeOf(const std::optional<SessionLocation>& location) {
    if (!location) return "its terminal";
    // The surface wins over the folder even when both are known.
    if (location->surface) return *location->surface;
    return folderName(location->workingDirectory);
}

OutcomeSentence resolvedMessage(const ApprovalResolution& resolution) {
    if (std::holds_alternative<ApprovalResolution::Approved>(resolution.value))
        return {"approved — agent resumes", palette::positive()};
    if (std::holds_alternative<ApprovalResolution::ResolvedElsewhere>(resolution.value))
        return {"no longer pending — removed from the queue", palette::secondaryLabel()};
    // Reached by whatever is neither approved nor resolved elsewhere, so a further alternative
    // added to the resolution would read as denied until it gets its own test.
    return {"denied", palette::negative()};
}

}  // namespace

OutcomeSentence resolutionOutcomeMessage(const ResolutionOutcome& outcome) {
    return std::visit(
        [](const auto& value) -> OutcomeSentence {
            using Case = std::decay_t<decltype(value)>;
            // The tests must be `if constexpr`: the lambda is instantiated once per alternative,
            // and members such as `remaining` or `text` exist only on some of them, so the
            // branches not taken must be discarded.
            if constexpr (std::is_same_v<Case, Outcome::Resolved>) {
                return resolvedMessage(value.resolution);
            } else if constexpr (std::is_same_v<Case, Outcome::Answered>) {
                return {"answered — agent resumes", palette::positive()};
            } else if constexpr (std::is_same_v<Case, Outcome::Declined>) {
                return {"declined — status answered on your behalf", palette::caution()};
            } else if constexpr (std::is_same_v<Case, Outcome::PassedThrough>) {
                return {"passed through — answer in the harness", palette::caution()};
            } else if constexpr (std::is_same_v<Case, Outcome::OptionRecorded>) {
                // One remaining gives "recorded 1 question still to answer"; any other number,
                // zero included, takes the plural.
                return {"recorded " + std::to_string(value.remaining) + " question" +
                            (value.remaining == 1 ? "" : "s") + " still to answer",
                        palette::caution()};
            } else if constexpr (std::is_same_v<Case, Outcome::RefusedDestructive>) {
                // This sentence names keys, so it goes through `keyHintText` before it is shown.
                return {keyHintText("destructive — y is not bound. Press ⌘⏎ to open it and decide there."),
                        palette::negative()};
            } else if constexpr (std::is_same_v<Case, Outcome::RefusedQuestion>) {
                return {"this is a question — answer it by number", palette::caution()};
            } else if constexpr (std::is_same_v<Case, Outcome::NoSuchOption>) {
                return {"no option has that number", palette::tertiaryLabel()};
            } else if constexpr (std::is_same_v<Case, Outcome::ResolutionUnavailable>) {
                return {"not answerable from here — answer it in " + placeOf(value.whereToGo),
                        palette::caution()};
            } else if constexpr (std::is_same_v<Case, Outcome::Failed>) {
                return {"failed: " + value.text, palette::negative()};
            } else {
                // The catch-all: a new outcome alternative would still compile and end up with
                // this sentence.
                return {"nothing selected", palette::tertiaryLabel()};
            }
        },
        outcome.value);
}

}  // namespace glim::app
