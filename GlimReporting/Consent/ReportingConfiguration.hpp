#pragma once

#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::reporting {

// The configuration as reporting starts with it; never fails. An unreadable file gives the
// defaults (nothing active, as the disclosure counts as not shown). Crash reports switched on
// without a start time get `now` stamped into the file; when that cannot be saved they stay
// off for this launch and the file is left as it was.
Configuration loadReportingConfiguration(const sys::Url& configurationFile, Date now);

}  // namespace glim::reporting
