#pragma once

#include <optional>
#include <string>

namespace glim::codex {

// The launcher's record, "installation.json" beside it: whether the VS Code setting points at the
// launcher because of the setup, the setting's raw value before the setup took it over (absent when
// there was none), and the owner's last wish from the Harnesses page.
struct EditorInstallation {
    bool enabled = false;
    std::optional<std::string> previous{};
    std::optional<bool> preference{};

    // Compact JSON, keys "enabled", "previous", "preference" in that order, absent ones left out.
    std::string encoded() const;
    // Throws EditorSetupError when the bytes are not such a record.
    static EditorInstallation decode(const std::string& bytes);

    bool operator==(const EditorInstallation&) const = default;
};

}  // namespace glim::codex
