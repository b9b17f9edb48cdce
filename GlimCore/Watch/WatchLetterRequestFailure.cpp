#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"

#include <string>

namespace glim {

WatchLetterRequestFailure::WatchLetterRequestFailure(Case failureCase)
    : Error(std::string(describe(failureCase))), case_(failureCase) {}

std::string_view WatchLetterRequestFailure::describe(Case failureCase) {
    switch (failureCase) {
        case Case::missingEvidence:
            return "The session's task and activity are needed to write a letter.";
        case Case::evidenceTooLarge:
            return "The session evidence exceeds the letter's input limit.";
        case Case::invalidResponse:
            return "The watcher returned an unreadable letter.";
    }
    return "The watcher returned an unreadable letter.";
}

}  // namespace glim
