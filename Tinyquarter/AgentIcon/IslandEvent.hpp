#pragma once

#include <array>
#include <string_view>

namespace glim::app {

// The island's kinds of event, in the order the settings list them.
enum class IslandEvent { approval, input, error, completed, started };

inline constexpr std::array<IslandEvent, 5> allIslandEvents{IslandEvent::approval, IslandEvent::input,
                                                            IslandEvent::error, IslandEvent::completed,
                                                            IslandEvent::started};

// The stored text ("approval", "input", …).
std::string_view rawValue(IslandEvent event);
// "Approval needed", "Agent needs input", …: the settings' list and a single activity's headline.
std::string_view title(IslandEvent event);

}  // namespace glim::app
