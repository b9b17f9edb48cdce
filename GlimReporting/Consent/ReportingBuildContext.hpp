#pragma once

#include "GlimCore/Reporting/ReportingContext.hpp"

namespace glim::reporting {

// The context of this build and machine: the project's version and build number (a local
// development build reports "0.0.0" and "0"), the kernel release's leading numbers and the
// processor the program was built for.
ReportingContext buildReportingContext(UUID installID);

}  // namespace glim::reporting
