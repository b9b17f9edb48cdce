#pragma once

#include <string>

#include "GlimSystem/Identity/UUID.hpp"

namespace glim {

// The anonymous install identifier, kept in "reporting-install-id" beside the configuration.
// Neither call fails: an identifier that cannot be read is replaced, one that cannot be stored
// is still used for this run.
struct ReportingInstall {
    static constexpr const char* fileName = "reporting-install-id";

    std::string configDirectory;

    // The stored identifier, or a new one when none valid is stored.
    UUID installID() const;
    // A new identifier, stored in place of the old one.
    UUID renew() const;
};

}  // namespace glim
