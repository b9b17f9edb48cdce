#include "GlimSystem/Url/Url.hpp"

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

// Each row is checked in both directions, so encoding must lose nothing. It works byte by byte
// with uppercase hex: the two bytes c3 a9 become "%C3%A9", and "%" itself becomes "%25". Slashes
// stay, while punctuation such as "!" or "@" is escaped.
TEST(FileUrl, RoundTripsPathsThroughPercentEncoding) {
    const std::pair<std::string, std::string> cases[] = {
        {"/", "file:///"},
        {"/tmp/plain-name_1.txt~", "file:///tmp/plain-name_1.txt~"},
        {"/a b/c", "file:///a%20b/c"},
        {"/100%/x", "file:///100%25/x"},
        {"/caf\xc3\xa9/\xe2\x9c\x93", "file:///caf%C3%A9/%E2%9C%93"},
        {"/q?x#y", "file:///q%3Fx%23y"},
        {"/sub:delims!$&'()*+,;=@", "file:///sub%3Adelims%21%24%26%27%28%29%2A%2B%2C%3B%3D%40"},
        {"/dir/", "file:///dir/"},
        {"/raw\x7f\x01", "file:///raw%7F%01"},
    };
    for (const auto& [path, url] : cases) {
        EXPECT_EQ(fileURL(path), url) << path;
        EXPECT_EQ(pathFromFileURL(url), path) << url;
    }
}

TEST(FileUrl, RejectsRelativePathsAndForeignUrls) {
    // The length of 6 keeps the null byte inside the last string. "~/x" counts as relative, since
    // no home directory is expanded.
    const std::string unusable[] = {"", "relative/path", "./x", "~/x", std::string("/nul\0x", 6)};
    for (const auto& path : unusable) {
        EXPECT_EQ(fileURL(path), std::nullopt) << path;
    }
    // Refused are a missing or relative path, a host other than localhost, another scheme, a query
    // or fragment, a broken or truncated escape, an encoded null byte and a raw tab.
    const std::string rejected[] = {
        "",
        "file:",
        "file:relative",
        "file://",
        "file://localhost",
        "file://server/share",
        "http:///tmp/x",
        "/tmp/x",
        "file:///tmp/x?query",
        "file:///tmp/x#fragment",
        "file:///bad%2escape%zz",
        "file:///truncated%4",
        "file:///nul%00byte",
        "file:///tab\there",
    };
    for (const auto& text : rejected) EXPECT_EQ(pathFromFileURL(text), std::nullopt) << text;
}

TEST(FileUrl, AcceptsLocalhostAndLenientSpellings) {
    // Not every accepted spelling survives a round trip: "%2F" decodes to a separator, so
    // "/slash/in/name" would be encoded with plain slashes.
    const std::pair<const char*, const char*> cases[] = {
        {"file://localhost/tmp/x", "/tmp/x"},
        {"FILE://LocalHost/tmp/x", "/tmp/x"},
        {"file:/tmp/x", "/tmp/x"},
        {"file:///a b/c", "/a b/c"},
        {"file:///caf\xc3\xa9", "/caf\xc3\xa9"},
        {"file:///lower%c3%a9", "/lower\xc3\xa9"},
        {"file:///slash%2Fin/name", "/slash/in/name"},
    };
    for (const auto& [url, path] : cases) EXPECT_EQ(pathFromFileURL(url), path) << url;
}

TEST(FileUrl, CanonicalTextIsOneSpellingPerLocation) {
    // Input may be a file URL or a plain absolute path, and "%" is an ordinary character only in
    // the latter: "/tmp/100%" becomes "100%25". For "/x//y/./z/../" the empty and "." segments
    // vanish, ".." cancels "z" and the trailing slash goes, leaving "/x/y". At the root, ".."
    // stays at the root.
    const std::pair<const char*, const char*> cases[] = {
        {"file:///a%20b/", "file:///a%20b"},
        {"file:///a b", "file:///a%20b"},
        {"/a b", "file:///a%20b"},
        {"file://localhost/a%20b", "file:///a%20b"},
        {"file:///", "file:///"},
        {"/", "file:///"},
        {"//", "file:///"},
        {"file:///x//y/./z/../", "file:///x/y"},
        {"file:///..", "file:///"},
        {"file:///%7Euser/%41", "file:///~user/A"},
        {"file:///%e2%9c%93", "file:///%E2%9C%93"},
        {"/tmp/100%", "file:///tmp/100%25"},
    };
    for (const auto& [input, canonical] : cases) EXPECT_EQ(canonicalFileURLText(input), canonical) << input;
    for (const char* bad : {"", "relative", "./a", "file://host/a", "https://example.org/a"}) {
        EXPECT_EQ(canonicalFileURLText(bad), std::nullopt) << bad;
    }
}

TEST(ParseUrl, SplitsComponents) {
    struct Case {
        const char* text;
        Url url;
    };
    const Case cases[] = {
        {"https://user:pw@Example.COM:8443/a/b%20c?x=1&y=%26#frag/?",
         {"https", "user:pw", "example.com", 8443, "/a/b%20c", "x=1&y=%26", "frag/?"}},
        {"HTTP://host", {"http", std::nullopt, "host", std::nullopt, "", std::nullopt, std::nullopt}},
        {"http://host:/p", {"http", std::nullopt, "host", std::nullopt, "/p", std::nullopt, std::nullopt}},
        {"http://[2001:DB8::1]:80/",
         {"http", std::nullopt, "2001:db8::1", 80, "/", std::nullopt, std::nullopt}},
        {"http://[::1]", {"http", std::nullopt, "::1", std::nullopt, "", std::nullopt, std::nullopt}},
        {"file:///tmp/x", {"file", std::nullopt, "", std::nullopt, "/tmp/x", std::nullopt, std::nullopt}},
        {"mailto:someone@example.org",
         {"mailto", std::nullopt, std::nullopt, std::nullopt, "someone@example.org", std::nullopt,
          std::nullopt}},
        {"urn:isbn:0451450523",
         {"urn", std::nullopt, std::nullopt, std::nullopt, "isbn:0451450523", std::nullopt, std::nullopt}},
        {"x-app+v1.2:?", {"x-app+v1.2", std::nullopt, std::nullopt, std::nullopt, "", "", std::nullopt}},
        {"http://h/%E2%9C%93?q#", {"http", std::nullopt, "h", std::nullopt, "/%E2%9C%93", "q", ""}},
        {"http://h:65535", {"http", std::nullopt, "h", 65535, "", std::nullopt, std::nullopt}},
    };
    for (const auto& [text, url] : cases) {
        const auto parsed = parseUrl(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, url) << text;
        // Printing may normalize the text, so the comparison is between parsed values, not with
        // the input.
        EXPECT_EQ(parseUrl(parsed->text()), parsed) << text;
    }
    // The host is stored without brackets, so text() has to put them back around an IPv6 address.
    // The scheme is lowercased, but the user name keeps its case.
    EXPECT_EQ(parseUrl("HTTP://User@[::1]:8080/p?q#f")->text(), "http://User@[::1]:8080/p?q#f");
}

TEST(ParseUrl, RejectsMalformedText) {
    // Near misses of the accepted forms: port 65536 is one past the largest, and non-ASCII bytes
    // must arrive already escaped. An IPv6 zone is refused even when its "%" is encoded.
    const char* rejected[] = {
        "",
        "no-scheme",
        "/absolute/path",
        "//host/path",
        "1http://h",
        "ht tp://h",
        ":no-scheme",
        "http://h/a b",
        "http://h/a\tb",
        "http://h/\x7f",
        "http://h/caf\xc3\xa9",
        " http://h",
        "http://h/%zz",
        "http://h/%4",
        "http://h:65536",
        "http://h:-1",
        "http://h:8a",
        "http://a@b@c/",
        "http://[::1",
        "http://[not-ipv6]/",
        "http://[::1]x/",
        "http://[fe80::1%25eth0]/",
        "http://h/<tag>",
        "http://h/a#b#c",
        "http://bad^host/",
        "http://h/\"q\"",
    };
    for (const char* text : rejected) EXPECT_EQ(parseUrl(text), std::nullopt) << text;
}

TEST(PercentCoding, DecodesWhatItEncodes) {
    std::string allBytes;
    // The counter is an int because a char-sized one could not reach 256 and the loop would not
    // end.
    for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<char>(i));
    const std::string encoded = percentEncodePath(allBytes);
    // Only unreserved characters, the slash and the percent sign of an escape may appear in the
    // output.
    EXPECT_EQ(
        encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/%"),
        std::string::npos);
    EXPECT_EQ(percentDecode(encoded), allBytes);
    // Decoding takes hex digits in either case, although encoding writes uppercase.
    EXPECT_EQ(percentDecode("a%2fb%2F"), "a/b/");
    EXPECT_EQ(percentDecode("%"), std::nullopt);
    EXPECT_EQ(percentDecode("%g0"), std::nullopt);
}

}  // namespace
}  // namespace glim::sys
