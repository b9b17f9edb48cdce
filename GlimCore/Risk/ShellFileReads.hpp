#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glim {

// The files a shell command line hands to a program that reads or sends what they hold: the
// operands of cat, head, grep, base64, cp, tar and the like, also behind a wrapper (sudo, env,
// xargs, the one list in Rules/ProgramWrapper), inside $(…), `…`, <(…), sh -c and eval; the start
// points of a find that runs such a program; the files curl and wget send; and what a "<"
// redirection reads. A program that xargs runs reads what the commands before it name. "$HOME" and
// "${HOME}" read as "~", and a relative path after a "cd" in the line is taken from that directory.
// Text only, nothing is looked up; where the line cannot be read exactly it gives more paths, not
// fewer. Continued lines must be joined first.
std::vector<std::string> shellFileReads(std::string_view commandLine);

}  // namespace glim
