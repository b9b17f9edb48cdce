#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "GlimCore/Model/Identifiers.hpp"

namespace glim {

// The request a settling agent receives while its owner is away. Adapters also recognise it in
// a harness's own records by exact comparison.
struct CompletionHandoff {
    static constexpr std::string_view prompt =
        "Prepare a concise handoff for the returning owner. Do not call tools or change files. Return only "
        "the "
        "handoff, as up to four short sections, each starting on its own line with its label:\n"
        "Completed: what you finished.\n"
        "Changed: the files or areas you changed.\n"
        "Checks: each check you ran and its result.\n"
        "Unresolved: anything left open or needing a decision, or \"nothing\".";
};

// Whether, and with which text, an adapter asks a settling session for a hand-off. The function
// may be called from any thread at any time; it answers for the moment of the call.
struct CompletionHandoffPolicy {
    using PromptForSettlement = std::function<std::optional<std::string>(const SessionID&)>;

    PromptForSettlement promptForSettlement;

    explicit CompletionHandoffPolicy(PromptForSettlement function)
        : promptForSettlement(std::move(function)) {}
};

}  // namespace glim
