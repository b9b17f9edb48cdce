/*
 * Derives the wording shown to the user from the same address reports are sent to. The edition
 * picks the address, httpsHost reduces it to a host, and the destination and disclosure are built
 * on that. An address that yields no host makes both of them nullopt.
 */
#include "GlimReporting/Consent/ReportingConsent.hpp"

#include <algorithm>

namespace glim::reporting {

std::string ReportingConsent::endpoint(AppEdition edition) {
    return edition == AppEdition::local ? GLIM_REPORTING_STAGING_URL : GLIM_REPORTING_URL;
}

std::optional<std::string> ReportingConsent::destination(AppEdition edition) {
    const std::string host = httpsHost(endpoint(edition));
    if (host.empty()) return std::nullopt;
    // Tested after the host, so a local build without a usable address also has no destination.
    if (edition == AppEdition::local) return "the Glimagents staging server";
    return host;
}

std::optional<std::string> ReportingConsent::disclosure(AppEdition edition) {
    const auto where = destination(edition);
    if (!where) return std::nullopt;
    return "Reports are anonymous and go only to " + *where + ". " +
           "You can change this at any time in Settings \u203A Privacy.";
}

std::string ReportingConsent::privacyPage() {
    return GLIM_PRIVACY_URL;
}

std::string httpsHost(const std::string& url) {
    constexpr std::string_view scheme = "https://";
    // An address that is only the scheme has no host and is refused too. The comparison is
    // case-sensitive, so the scheme must be in lower case.
    if (url.size() <= scheme.size() || url.compare(0, scheme.size(), scheme) != 0) return {};
    const std::size_t start = scheme.size();
    // The authority ends at the first path, query or fragment mark, or at the end of the text.
    // With an 11-character host after the 8-character scheme, authorityEnd is 19 either way;
    // without min it would be npos.
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", start), url.size());
    const std::string authority = url.substr(start, authorityEnd - start);
    // Must come before the port is cut off: "name:word@host" cut at its first colon would give
    // "name" as the host.
    if (authority.find('@') != std::string::npos) return {};
    return authority.substr(0, authority.find(':'));
}

}  // namespace glim::reporting
