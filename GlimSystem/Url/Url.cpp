/*
 * Splits URLs into parts, joins them again, and converts between absolute paths and file URLs.
 * Parsing checks each part against its allowed characters but leaves escapes undecoded, so the
 * parts can be joined again as they stand. The file functions work apart from the parser: they
 * encode or decode the path themselves and accept raw spaces and non-ASCII bytes that the parser
 * refuses. Failures come back as an empty optional, not as exceptions.
 */
#include "GlimSystem/Url/Url.hpp"

#include "GlimSystem/Files/Paths.hpp"

#include <arpa/inet.h>

#include <charconv>

#include <fmt/format.h>

namespace glim::sys {
namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelimiter(char c) {
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}
char toLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Gives -1 for anything but a hex digit, which callers test to reject broken escapes.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only `text` is lowered, so `prefix` must be given in lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (toLower(text[i]) != prefix[i]) return false;
    }
    return true;
}

// Checks that every character is an escape or satisfies allowed.
template <typename Allowed>
bool isValidComponent(std::string_view text, Allowed allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must lie inside the text: in "a%4" the escape starts at 1, and 1 + 2
            // reaches the size 3, so it fails.
            if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return false;
            i += 2;
        } else if (!allowed(text[i])) {
            return false;
        }
    }
    return true;
}

bool isPathCharacter(char c) {
    return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '/';
}
bool isQueryCharacter(char c) {
    return isPathCharacter(c) || c == '?';
}
bool isUserCharacter(char c) {
    return isUnreserved(c) || isSubDelimiter(c) || c == ':';
}
// Leaves out ':' and '@', which parseAuthority relies on to refuse a stray separator in a host.
bool isHostCharacter(char c) {
    return isUnreserved(c) || isSubDelimiter(c);
}

bool isValidScheme(std::string_view scheme) {
    if (scheme.empty() || !isAlpha(scheme.front())) return false;
    for (const char c : scheme) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// Host names are case-insensitive; the hex digits of escapes stay as written.
std::string lowerCasedHost(std::string_view host) {
    std::string result(host);
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (result[i] == '%') {
            i += 2;
        } else {
            result[i] = toLower(result[i]);
        }
    }
    return result;
}

// An empty text succeeds and leaves `port` unset, which covers both "host" and "host:". "70000"
// fails as out of range for 16 bits, and "80x" because the conversion stops before the end.
bool parsePort(std::string_view text, std::optional<std::uint16_t>& port) {
    if (text.empty()) return true;
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !isDigit(text.front())) return false;
    port = value;
    return true;
}

bool parseAuthority(std::string_view authority, Url& url) {
    // Splits at the first '@'; a second one lands in the host part and is refused there.
    if (const std::size_t at = authority.find('@'); at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        if (!isValidComponent(user, isUserCharacter)) return false;
        url.user = std::string(user);
        authority.remove_prefix(at + 1);
    }
    std::string_view portText;
    // An IPv6 address holds colons itself, so it must be cut out by its brackets before a port is
    // looked for.
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        // inet_pton needs a zero-terminated string, which a string_view does not promise.
        const std::string address(authority.substr(1, close - 1));
        in6_addr parsed{};
        if (::inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return false;
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':')) return false;
        if (!after.empty()) portText = after.substr(1);
        // The host is kept without brackets; Url::text() puts them back.
        url.host = lowerCasedHost(address);
    } else {
        // In "a:1:2" the port text is "1:2", which parsePort refuses.
        const std::size_t colon = authority.find(':');
        const std::string_view host = authority.substr(0, colon);
        if (!isValidComponent(host, isHostCharacter)) return false;
        if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
        url.host = lowerCasedHost(host);
    }
    return parsePort(portText, url.port);
}

}  // namespace

std::string Url::text() const {
    std::string result = scheme;
    result += ':';
    if (host) {
        result += "//";
        if (user) {
            result += *user;
            result += '@';
        }
        // In a parsed URL only an IPv6 host can contain a colon, so the colon tells when brackets
        // are needed.
        const bool bracketed = host->find(':') != std::string::npos;
        if (bracketed) result += '[';
        result += *host;
        if (bracketed) result += ']';
        if (port) result += fmt::format(":{}", *port);
    }
    result += path;
    if (query) {
        result += '?';
        result += *query;
    }
    if (fragment) {
        result += '#';
        result += *fragment;
    }
    return result;
}

// On success the scheme and host are in lower case and the other text parts are as written. A part
// that is absent differs from one that is empty: "a:b?" has an empty query, "a:b" has none.
std::optional<Url> parseUrl(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Refuses spaces, control characters and non-ASCII bytes, which must arrive escaped.
        if (byte <= 0x20 || byte >= 0x7F) return std::nullopt;
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || !isValidScheme(text.substr(0, colon))) return std::nullopt;
    Url url;
    for (const char c : text.substr(0, colon)) url.scheme.push_back(toLower(c));
    std::string_view rest = text.substr(colon + 1);

    // The fragment is cut off before the query is looked for, because a '?' after the '#' belongs
    // to the fragment.
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        const std::string_view fragment = rest.substr(hash + 1);
        if (!isValidComponent(fragment, isQueryCharacter)) return std::nullopt;
        url.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        const std::string_view query = rest.substr(question + 1);
        if (!isValidComponent(query, isQueryCharacter)) return std::nullopt;
        url.query = std::string(query);
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (!parseAuthority(rest.substr(0, slash), url)) return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    if (!isValidComponent(rest, isPathCharacter)) return std::nullopt;
    url.path = std::string(rest);
    return url;
}

// Works byte by byte, so a space becomes "%20" and a two-byte UTF-8 character becomes two escapes.
// Slashes stay as separators, and a '%' is itself escaped, so input that is already encoded gets
// encoded twice.
std::string percentEncodePath(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(bytes.size());
    for (const char c : bytes) {
        if (isUnreserved(c) || c == '/') {
            result.push_back(c);
        } else {
            // Where char is signed, a byte of 0x80 or more would be negative and give a wrong
            // index after the shift.
            const auto byte = static_cast<unsigned char>(c);
            result.push_back('%');
            result.push_back(digits[byte >> 4]);
            result.push_back(digits[byte & 0x0F]);
        }
    }
    return result;
}

// Decodes in a single pass, so "%2541" gives "%41" and not "A". The result may hold any byte, zero
// included.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        result.push_back(static_cast<char>(high << 4 | low));
        i += 2;
    }
    return result;
}

std::optional<std::string> fileURL(std::string_view path) {
    if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return std::nullopt;
    std::string url = "file://";
    url += percentEncodePath(path);
    return url;
}

std::optional<std::string> pathFromFileURL(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    }
    if (!startsWithIgnoringCase(text, "file:")) return std::nullopt;
    std::string_view rest = text.substr(5);
    // A query or fragment has no place in a path; a literal '?' or '#' in a file name must be
    // escaped.
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        // The length test keeps a longer name such as "localhost2" from passing as a prefix match.
        if (!host.empty() && !(host.size() == 9 && startsWithIgnoringCase(host, "localhost")))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    // Also takes the form without an authority, "file:/tmp/a", and refuses the relative "file:a".
    if (!rest.starts_with('/')) return std::nullopt;
    std::optional<std::string> path = percentDecode(rest);
    // Checked after decoding, since "%00" becomes a zero byte only then.
    if (!path || path->find('\0') != std::string::npos) return std::nullopt;
    return path;
}

std::optional<std::string> canonicalFileURLText(std::string_view textOrPath) {
    const std::optional<std::string> path =
        textOrPath.starts_with('/') ? std::optional<std::string>(textOrPath) : pathFromFileURL(textOrPath);
    if (!path) return std::nullopt;
    return fileURL(standardizePath(*path));
}

}  // namespace glim::sys
