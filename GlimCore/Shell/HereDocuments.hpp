#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace glim::ShellCommand {

// The here-documents of a command line, as the shell reads them: after the line that holds one or
// more "<<" (or "<<-") operators outside quotes and comments, the bodies run to their delimiter
// lines, in order. A body without its delimiter runs to the end of the text.
struct HereDocument {
    // The line that holds the operators, without its newline.
    std::string_view opening;
    // The bodies with their delimiter lines: [bodyStart, bodyEnd) of the text.
    std::size_t bodyStart = 0;
    std::size_t bodyEnd = 0;

    bool operator==(const HereDocument&) const = default;
};

std::vector<HereDocument> hereDocuments(std::string_view commandLine);

}  // namespace glim::ShellCommand
