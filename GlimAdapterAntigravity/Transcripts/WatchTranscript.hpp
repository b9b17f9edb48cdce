#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "GlimCore/Watch/WatchLetterRequest.hpp"

// The Watch evidence of an Antigravity conversation: the owner's requests, the shell commands and
// file changes, and Antigravity's reported result of each, paired with their calls by order as
// Antigravity writes them. Reads, searches, other tools and the model's own text stay out.
namespace glim::agy::WatchTranscript {

inline constexpr std::size_t readLimit = 4'194'304;
inline constexpr std::size_t openingPart = 524'288;

// Nothing without an owner request or without a recorded command or change. Throws what the
// read throws, and CancellationError when the token fires (checked before every line).
std::optional<WatchLetterRequest> read(const std::string& path, const SessionID& session, Date completedAt,
                                       std::stop_token stopToken);

// The trimmed text between the first "<USER_REQUEST>" and the "</USER_REQUEST>" after it.
std::optional<std::string> userRequest(std::string_view content);

std::optional<WatchLetterRequest::Observation> observation(std::string_view tool,
                                                           const nlohmann::json& arguments,
                                                           const std::string& callID);

std::string resultText(const nlohmann::json& record, std::string_view status);

}  // namespace glim::agy::WatchTranscript
