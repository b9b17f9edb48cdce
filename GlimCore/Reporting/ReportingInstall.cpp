#include "GlimCore/Reporting/ReportingInstall.hpp"

#include "GlimCore/Reporting/ReportingFiles.hpp"
#include "GlimCore/Reporting/ReportingWire.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim {
namespace {

constexpr std::size_t maximumFileBytes = 4096;

}  // namespace

UUID ReportingInstall::installID() const {
    try {
        const std::string text =
            sys::trimmed(sys::readFile(configDirectory + "/" + fileName, maximumFileBytes));
        if (isReportingInstallIDText(text)) return *UUID::parse(text);
    } catch (const Error&) {
        // Unreadable counts as missing: a fresh identifier follows.
    }
    return renew();
}

UUID ReportingInstall::renew() const {
    const UUID identifier = UUID::random();
    try {
        ReportingFiles::prepareDirectory(configDirectory, ReportingFiles::Permissions::keep);
        ReportingFiles::write(reportingInstallIDText(identifier) + "\n", configDirectory + "/" + fileName);
    } catch (const Error&) {
        // Still valid for this run; the next run makes another.
    }
    return identifier;
}

}  // namespace glim
