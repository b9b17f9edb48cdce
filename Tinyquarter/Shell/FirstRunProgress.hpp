#pragma once

#include "GlimCore/Model/Identifiers.hpp"

#include <optional>
#include <set>
#include <string>

namespace glim::app {

// The harnesses chosen in a setup that is not finished, kept in "first-run-pending.json" beside
// the configuration file as a sorted, compact list of identifiers.
class FirstRunProgress {
public:
    explicit FirstRunProgress(std::string configurationDirectory);

    // None when there is no file, or when it is damaged (unreadable, over 64 KiB, not a list of
    // strings): that file is logged once and set aside whole before the next save touches it.
    std::optional<std::set<HarnessID>> read();
    // None deletes the file. The reason when the folder or the file could not be written; the
    // file then keeps what it held.
    std::optional<std::string> save(const std::optional<std::set<HarnessID>>& chosen);

    std::string path() const;

private:
    void setDamagedFileAside();

    std::string directory_;
    bool damaged_ = false;
};

}  // namespace glim::app
