#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glim::sys {

// An absolute URL split into its RFC 3986 components. Components other than scheme and
// host keep their percent-encoding as written, because decoding would merge a delimiter
// with its escaped form ("a&b" vs "a%26b").
struct Url {
    std::string scheme;               // lower case
    std::optional<std::string> user;  // userinfo before '@'; may carry a password
    std::optional<std::string> host;  // present when there is an authority ("//"); lower
                                      // case; an IPv6 address without its brackets
    std::optional<std::uint16_t> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // The URL written back out; parseUrl(url.text()) gives url again.
    std::string text() const;

    bool operator==(const Url&) const = default;
};

// Parses an absolute URL strictly: nullopt for relative references, spaces, control
// characters, bytes outside ASCII, malformed escapes, bad ports and bad IPv6 literals.
std::optional<Url> parseUrl(std::string_view text);

// Escapes every byte except unreserved characters and '/', as %XX with upper-case hex.
std::string percentEncodePath(std::string_view bytes);
// nullopt when a '%' is not followed by two hex digits.
std::optional<std::string> percentDecode(std::string_view text);

// "file://" and the escaped path; nullopt unless the path is absolute and free of NUL.
std::optional<std::string> fileURL(std::string_view path);

// The local path a file URL names. Accepts an empty or "localhost" host and, because
// stored records were not always written by careful hands, unescaped spaces and
// non-ASCII bytes. nullopt for other schemes or hosts, relative or empty paths, a query
// or fragment, control characters, malformed escapes and escaped NUL.
std::optional<std::string> pathFromFileURL(std::string_view text);

// The one spelling used when stored records compare locations: "file://", then the path
// standardised lexically (no trailing slash, "file:///" for the root) and escaped as
// percentEncodePath does. Takes a file URL or an absolute path; nullopt for anything else.
std::optional<std::string> canonicalFileURLText(std::string_view textOrPath);

}  // namespace glim::sys
