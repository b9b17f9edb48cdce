#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glim::reporting {

// Writes every path into a home folder as "~" and the rest of the path, whatever its spelling:
// plain, JSON-escaped ("\/" between names) or URL-encoded ("%2F"), with doubled separators, "."
// and ".." steps, "~name" or "~". A path is judged by its normalised form, so "/home//al/q",
// "~al/q" and "/home/bob/../al/q" all become "~/q"; one whose steps pass through a home on the
// way elsewhere ("/home/al/../../etc") is written normalised ("/etc"), so no name is left behind.
// Homes are this user's own (when it has at least two names) and every user folder under /home
// or /Users (any letter case) but the shared one. A user folder counts only where it starts a
// path: not after a name or another path ("/srv/home/bob", "src/home/bob", a web address's
// "/home/bob"). The home a path starts with is written whole as "~" and every name after it kept;
// punctuation closing a sentence after a path stays text. Other paths stay exactly as written.
// Then the user's own home, as written, JSON-escaped or URL-encoded and followed by what ends a
// home, becomes "~" wherever it still stands ("-I/home/al/include", "ssh://host/home/al/x",
// "?p=foo%2Fhome%2Fal%2Fx"). Time linear in the
// text's length.
class HomePathRedaction {
public:
    explicit HomePathRedaction(std::string_view home);

    std::string apply(std::string_view text) const;

    // The user's home: as written, one trailing slash removed, JSON-escaped and URL-encoded
    // ("%2F" or "%2f" between names; matched as they stand, for homes with names that hold what
    // ends a path elsewhere, such as a parenthesis), and its names; no names for a home of fewer
    // than two, which is never matched on its own.
    struct Home {
        std::string plain;
        std::string escaped;
        std::string encoded;
        std::string encodedLower;
        std::vector<std::string> names;
    };

private:
    Home home_;
};

}  // namespace glim::reporting
