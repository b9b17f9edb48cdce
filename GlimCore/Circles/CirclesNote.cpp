/*
 * Turns a note's reason into the sentence shown to the user and maps run kinds to and from their
 * text names. CirclesNote::summary() visits the reason variant with Sentence, whose overloads fill
 * in the counts and send durations through circlesElapsedText(). Parsing has no table of its own:
 * it compares against toString(), so the two directions cannot drift apart.
 */
#include "GlimCore/Circles/CirclesNote.hpp"

#include <cmath>

#include <fmt/format.h>

namespace glim {

std::string_view toString(CirclesNote::Run::Kind kind) {
    switch (kind) {
        case CirclesNote::Run::Kind::fail:
            return "fail";
        case CirclesNote::Run::Kind::edit:
            return "edit";
        case CirclesNote::Run::Kind::run:
            return "run";
    }
    return "run";
}

std::optional<CirclesNote::Run::Kind> parseCirclesRunKind(std::string_view rawValue) {
    for (CirclesNote::Run::Kind kind : allCirclesRunKinds) {
        if (toString(kind) == rawValue) return kind;
    }
    return std::nullopt;
}

// Rounds down, so 119.9 seconds reads "1 min" and 59.9 reads "59 sec". Zero and negative values
// fall through to "under a second".
std::string circlesElapsedText(double seconds) {
    // Formatted from the floored double, so no elapsed time, however long, overflows an integer.
    if (seconds >= 60) return fmt::format("{:.0f} min", std::floor(seconds / 60));
    if (seconds >= 1) return fmt::format("{:.0f} sec", std::floor(seconds));
    return "under a second";
}

namespace {

struct Sentence {
    std::string operator()(const CirclesNote::Failed& failed) const {
        std::string_view errors;
        // An absent sameError adds nothing to the sentence, which keeps "unknown" apart from
        // "different errors".
        if (failed.sameError)
            errors = *failed.sameError ? ", with the same error each time" : ", with different errors";
        return fmt::format("failed {} times in {}{}.", failed.count, circlesElapsedText(failed.elapsed),
                           errors);
    }
    std::string operator()(const CirclesNote::Repeated& repeated) const {
        return fmt::format("ran {} times in {} with the same arguments.", repeated.count,
                           circlesElapsedText(repeated.elapsed));
    }
    std::string operator()(const CirclesNote::NoFiles& noFiles) const {
        return fmt::format("The harness reported no file paths during {} of tool activity.",
                           circlesElapsedText(noFiles.elapsed));
    }
};

}  // namespace

std::string CirclesNote::summary() const {
    return std::visit(Sentence{}, reason);
}

}  // namespace glim
