#pragma once

#include <string>
#include <string_view>

namespace glim {

// A path as the windows show it: the home directory itself, or a path inside it, starts with "~"
// ("~", "~/src/app"). Only whole components match, so /home/devops/x stays as it is under the home
// /home/dev. A trailing "/" of the home is ignored; an empty home (or the root) shortens nothing.
std::string abbreviateHome(std::string_view path, std::string_view home);

// The same against this process's home directory (homeDirectoryPath).
std::string abbreviateHome(std::string_view path);

// Every path in a sentence that starts with the home directory, shortened as abbreviateHome does
// ("Left /home/dev/.claude/settings.json unchanged." reads "Left ~/.claude/settings.json
// unchanged."). A path starts the text or follows a space, a quote or an opening bracket, and the
// home ends at a "/", the end, a space, a closing quote or bracket, or a stop before the end or a
// space; so /home/devops and /home/dev.old stay whole, as do paths inside URLs.
std::string abbreviateHomeInText(std::string_view text, std::string_view home);
std::string abbreviateHomeInText(std::string_view text);

}  // namespace glim
