/*
 * Names where a request is answered; the awaited-record text builds on that same name and adds
 * what is still missing.
 */
#include "Tinyquarter/SessionCard/AnswerPlace.hpp"

namespace glim::app {

std::string answerPlace(const PendingRequest& request) {
    const auto& where = request.whereToGo();
    return where && where->surface ? *where->surface : "its terminal";
}

std::string awaitedRecordText(const PendingRequest& request) {
    return answerPlace(request) + ", waiting for its record";
}

}  // namespace glim::app
