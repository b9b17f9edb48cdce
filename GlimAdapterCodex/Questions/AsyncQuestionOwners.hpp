#pragma once

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimAdapterCodex/Adapter/CodexBook.hpp"
#include "GlimAdapterCodex/Questions/DesktopQuestionClient.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Model/InputAnswer.hpp"
#include "GlimCore/Model/InputRequest.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::codex {

// Finds, pass after pass, who holds each asynchronous question (an editor bridge or a desktop
// client) and which of its questions are still shown there, and delivers the owner's answers to
// that holder. The book's lock is taken only to read a snapshot and to apply a pass; every socket
// exchange runs outside it.
class AsyncQuestionOwners {
public:
    AsyncQuestionOwners(std::shared_ptr<CodexBook> book, std::shared_ptr<const Clock> clock,
                        std::string desktopSocket, std::string editorSocketDirectory,
                        std::chrono::nanoseconds timeout = DesktopQuestionClient::defaultTimeout);

    // One pass: the questions announced anew and those an editor reports answered. A stop
    // mid-pass applies nothing.
    std::vector<AgentEvent> refresh(std::stop_token stop) const;
    // Throws AdapterError inputNoLongerPending, resolutionUnavailable or io with the sentence to
    // show, CancellationError, or the delivery's own failure; the question stays as it was.
    void answer(const InputRequest& request, const InputAnswer& answer, std::stop_token stop) const;

private:
    const std::shared_ptr<CodexBook> book_;
    const std::shared_ptr<const Clock> clock_;
    const DesktopQuestionClient desktop_;
    const std::string editorSocketDirectory_;
    const std::chrono::nanoseconds timeout_;
};

}  // namespace glim::codex
