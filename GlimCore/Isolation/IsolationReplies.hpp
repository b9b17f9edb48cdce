#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "GlimCore/Isolation/IsolationPurpose.hpp"

namespace glim {

// The streaming protocol a model request asks for, chosen by the ending of its path.
enum class IsolationRoute { responses, chatCompletions, messages };

// "/responses", "/chat/completions" or "/messages" at the end of the path; nothing otherwise.
std::optional<IsolationRoute> isolationRouteFor(std::string_view path);

// The shell command that would create the marker: "touch '<path>'" in single-quote form.
std::string isolationToolCommand(std::string_view marker);

// The compact JSON text of a finished answer: an explanation for explain, a letter for Watch.
std::string isolationAnswer(IsolationPurpose purpose);

// The canned stream that answers an accepted request. The first request of a check asks for the
// tool command; every later one gets the plain answer, so a second harness run ends normally.
// `model` is echoed where the protocol carries one.
std::string isolationReplyBody(IsolationRoute route, bool firstRequest, std::string_view marker,
                               IsolationPurpose purpose, const std::string& model);

}  // namespace glim
