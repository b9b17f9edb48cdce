/*
 * Packs stored lines greedily, in order, into batches whose JSON body keeps within the limits on
 * events and bytes, then builds that body by joining the lines with commas. Sizes are counted as
 * the body will be written, without line feeds, so both functions must agree on the wrapper and
 * the separators.
 */
#include "GlimReporting/Sender/ReportingBatches.hpp"

#include "GlimCore/Reporting/ReportingEvent.hpp"

namespace glim::reporting {
namespace {

constexpr std::string_view bodyStart = "{\"events\":[";
constexpr std::string_view bodyEnd = "]}";
constexpr std::size_t emptyBodySize = bodyStart.size() + bodyEnd.size();

std::string_view withoutLineFeed(const std::string& line) {
    std::string_view view = line;
    if (view.ends_with('\n')) view.remove_suffix(1);
    return view;
}

}  // namespace

std::vector<std::vector<std::string>> makeReportingBatches(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> batches;
    std::vector<std::string> current;
    std::size_t size = emptyBodySize;
    for (const std::string& line : lines) {
        const std::size_t length = withoutLineFeed(line).size();
        // The wrapper takes 13 bytes, so under the 8192-byte limit a line of 8179 bytes still fits
        // alone.
        if (emptyBodySize + length > ReportingBatch::maxBodyBytes) continue;
        if (current.size() == ReportingBatch::maxEvents ||
            (!current.empty() && size + 1 + length > ReportingBatch::maxBodyBytes)) {
            batches.push_back(std::move(current));
            // A moved-from vector has no promised content, so it is cleared before reuse.
            current.clear();
            size = emptyBodySize;
        }
        size += length + (current.empty() ? 0 : 1);
        current.push_back(line);
    }
    if (!current.empty()) batches.push_back(std::move(current));
    return batches;
}

std::string makeReportingBody(const std::vector<std::string>& batch) {
    std::string body(bodyStart);
    for (std::size_t index = 0; index < batch.size(); ++index) {
        if (index > 0) body += ',';
        body += withoutLineFeed(batch[index]);
    }
    body += bodyEnd;
    return body;
}

}  // namespace glim::reporting
