/*
 * Compiles patterns with various options and checks what searching, whole-text matching,
 * whole-line matching and find-all report: the outcome, the captured text and the byte offsets. A
 * single result carries an outcome and an optional match, so the tests check that there is a match
 * before they read it. The time limit tests share one pattern whose cost grows exponentially and
 * depend on the amount of matching work, not on the speed of the machine. The last tests compile
 * escaped text and check that it matches itself and not a changed copy.
 */
#include "GlimSystem/Text/Regex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace glim::sys {
namespace {

// (a+)+$ backtracks through every split of the a's before failing on the final '!': each
// extra 'a' doubles the work, counted in engine steps rather than clock time.
const std::string catastrophic = "(a+)+$";

// The closing '!' is what makes the pattern fail: runOfA(3) is "aaa!", where `$` cannot hold after
// the last 'a'. Without it the first greedy attempt would succeed at once.
std::string runOfA(std::size_t n) {
    return std::string(n, 'a') + "!";
}

// Keeps the order of the list, so a comparison checks the sequence of matches as well as their
// text.
std::vector<std::string> texts(const RegexMatchList& list) {
    std::vector<std::string> out;
    for (const RegexMatch& match : list.matches) out.push_back(match.whole.text);
    return out;
}

std::vector<std::size_t> offsets(const RegexMatchList& list) {
    std::vector<std::size_t> out;
    for (const RegexMatch& match : list.matches) out.push_back(match.whole.offset);
    return out;
}

TEST(Regex, CaseInsensitiveOptionFoldsCase) {
    // The accented letters show that folding reaches beyond ASCII. "UN " takes three bytes, so the
    // match starts at 3, and the capture holds the text as searched, in capitals, not as the
    // pattern spells it.
    const Regex exact = Regex::compile("été");
    const Regex folded = Regex::compile("été", {.caseInsensitive = true});
    EXPECT_EQ(exact.search("UN ÉTÉ CHAUD").outcome, RegexOutcome::noMatch);
    const RegexResult result = folded.search("UN ÉTÉ CHAUD");
    ASSERT_EQ(result.outcome, RegexOutcome::matched);
    EXPECT_EQ(result.match->whole, (RegexCapture{3, "ÉTÉ"}));
}

TEST(Regex, MultilineAndDotOptionsChangeAnchorsAndDot) {
    // By default `^` and `$` hold at the ends of the text, not around the inner line "b", and the
    // dot stops at a newline. Each option lifts one of these limits.
    EXPECT_EQ(Regex::compile("^b$").search("a\nb\nc").outcome, RegexOutcome::noMatch);
    EXPECT_EQ(Regex::compile("^b$", {.multiline = true}).search("a\nb\nc").outcome, RegexOutcome::matched);
    EXPECT_EQ(Regex::compile("a.b").search("a\nb").outcome, RegexOutcome::noMatch);
    EXPECT_EQ(Regex::compile("a.b", {.dotMatchesNewlines = true}).search("a\nb").outcome,
              RegexOutcome::matched);
}

TEST(Regex, CapturesGroupsWithUtf8ByteOffsets) {
    const Regex regex = Regex::compile(R"((?<user>\w+)@(?<host>\w+))");
    EXPECT_EQ(regex.groupCount(), 2u);
    // Named groups share the numbering of plain ones, counted from 1 by opening parenthesis. An
    // unknown name gives nullopt, not 0, since 0 stands for the whole match.
    EXPECT_EQ(regex.groupNumber("host"), 2u);
    EXPECT_EQ(regex.groupNumber("port"), std::nullopt);

    // "café ☕ " is 10 bytes but 7 UTF-16 units: offsets must count bytes.
    const RegexResult result = regex.search("café ☕ bob@host ok");
    ASSERT_EQ(result.outcome, RegexOutcome::matched);
    // "bob" starts at 10 and takes three bytes, the '@' sits at 13, so "host" starts at 14. The
    // groups vector leaves out the whole match: its index 0 is group 1.
    const RegexMatch expected{{10, "bob@host"}, {RegexCapture{10, "bob"}, RegexCapture{14, "host"}}};
    EXPECT_EQ(*result.match, expected);
    EXPECT_EQ(result.match->group(0), "bob@host");
    EXPECT_EQ(result.match->group(2), "host");
    // A number past the last group gives nullopt and does not throw.
    EXPECT_EQ(result.match->group(3), std::nullopt);
}

TEST(Regex, TellsANonParticipatingGroupFromAnEmptyOne) {
    const RegexResult alternative = Regex::compile("(a)|(b)").search("b");
    ASSERT_EQ(alternative.outcome, RegexOutcome::matched);
    // A group that took no part still keeps its slot, so later groups stay at their own index:
    // here "(a)" is unset at 0 and "(b)" is at 1.
    ASSERT_EQ(alternative.match->groups.size(), 2u);
    EXPECT_EQ(alternative.match->groups[0], std::nullopt);
    EXPECT_EQ(alternative.match->groups[1], (RegexCapture{0, "b"}));
    EXPECT_EQ(alternative.match->group(1), std::nullopt);

    // The group did run here and matched nothing, so it yields an empty string and not nullopt.
    const RegexResult empty = Regex::compile("(x*)y").search("y");
    ASSERT_EQ(empty.outcome, RegexOutcome::matched);
    EXPECT_EQ(empty.match->group(1), "");
}

TEST(Regex, WholeStringAndWholeLineMatching) {
    const Regex digits = Regex::compile(R"(\d+)");
    EXPECT_EQ(digits.search("ab12").outcome, RegexOutcome::matched);
    EXPECT_EQ(digits.matchesWhole("ab12").outcome, RegexOutcome::noMatch);
    EXPECT_EQ(digits.matchesWhole("12").outcome, RegexOutcome::matched);

    struct Case {
        std::string pattern;
        std::string text;
        // The line expected to match with its byte offset in the full text, or nullopt where no
        // line may match.
        std::optional<RegexCapture> line;
    };
    // Offsets count from the start of the text: "echo hi" and its newline take 8 bytes, so the
    // next line starts at 8, or at 9 after CR LF. In "a\n\nb" the empty line between the breaks
    // starts at 2 and is the first that `x*` can cover.
    const Case cases[] = {
        {"rm -rf .*", "echo hi\nrm -rf /\nls", RegexCapture{8, "rm -rf /"}},
        {"rm", "echo hi\nrm -rf /\nls", std::nullopt},         // must cover the whole line
        {"^ls$", "echo hi\r\nls\r\n", RegexCapture{9, "ls"}},  // CR LF is one break
        {"b", "a\rb\u2028c", RegexCapture{2, "b"}},
        {"a|ab", "ab", RegexCapture{0, "ab"}},  // not just the leftmost match checked for length
        {"x*", "", RegexCapture{0, ""}},        // an empty text is one empty line
        {"x*", "a\n", std::nullopt},            // a final newline starts no further line
        {"x*", "a\n\nb", RegexCapture{2, ""}},
        {"a(?!\\s)", "a\nb", RegexCapture{0, "a"}},  // lookahead stops at the line's end
    };
    for (const Case& c : cases) {
        // The text is printed with its line breaks escaped, which keeps the trace readable.
        SCOPED_TRACE(testing::Message() << c.pattern << " on " << testing::PrintToString(c.text));
        const RegexResult result = Regex::compile(c.pattern).matchesWholeLine(c.text);
        if (c.line) {
            // A fatal assertion leaves the test function, so a wrong outcome here ends the
            // remaining cases too, but the missing match is not dereferenced.
            ASSERT_EQ(result.outcome, RegexOutcome::matched);
            EXPECT_EQ(result.match->whole, *c.line);
        } else {
            EXPECT_EQ(result.outcome, RegexOutcome::noMatch);
        }
    }
}

TEST(Regex, FindsAllMatchesIncludingEmptyOnes) {
    const RegexMatchList numbers = Regex::compile(R"(\d+)").searchAll("a1 é22 c333");
    EXPECT_FALSE(numbers.timedOut);
    EXPECT_EQ(texts(numbers), (std::vector<std::string>{"1", "22", "333"}));
    // The "é" takes bytes 3 and 4, which puts "22" at 5 and "333" at 9.
    EXPECT_EQ(offsets(numbers), (std::vector<std::size_t>{1, 5, 9}));

    const RegexMatchList empties = Regex::compile("x*").searchAll("aé");
    // Empty matches advance by whole characters: one before 'a', one before "é" at 1, and one at
    // the end at 3. Offset 2 would fall inside the two bytes of "é".
    EXPECT_EQ(offsets(empties), (std::vector<std::size_t>{0, 1, 3}));

    EXPECT_TRUE(Regex::compile("z").searchAll("abc").matches.empty());
}

TEST(Regex, DecodesIllFormedInputLossilyFirst) {
    const RegexResult result = Regex::compile("x(.)").search("\xFF\x78\xC0");  // FF 'x' C0
    ASSERT_EQ(result.outcome, RegexOutcome::matched);
    // Offsets refer to the decoded text, not the input. The stray FF becomes U+FFFD, three bytes
    // in UTF-8, so 'x' moves from byte 1 to byte 3.
    EXPECT_EQ(result.match->whole, (RegexCapture{3, "x\uFFFD"}));
}

TEST(Regex, InvalidPatternsExplainThemselves) {
    for (const std::string pattern : {"(ab", "ab)", "[a-", "a{2,1}", "x\\", "*a", "(?<=a+)b", "\\p{Nope}"}) {
        try {
            Regex::compile(pattern);
            // Reached only when compile returns. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "compiled " << pattern;
        } catch (const RegexSyntaxError& error) {
            EXPECT_EQ(error.pattern(), pattern);
            EXPECT_FALSE(error.reason().empty());
            EXPECT_NE(error.description().find(pattern), std::string::npos) << error.description();
        }
    }
    try {
        Regex::compile("(ab");
        ADD_FAILURE() << "compiled (ab";
    } catch (const RegexSyntaxError& error) {
        // Pins the full wording, including the curly quotes and the ICU error name, so a change to
        // the message has to be made here too.
        EXPECT_EQ(
            error.description(),
            "The regular expression “(ab” is not valid: unbalanced parentheses (U_REGEX_MISMATCHED_PAREN) "
            "near character 3.");
    }
    // A negative limit is a wrong argument and not a bad pattern, hence the different exception
    // type. Zero is allowed and means no limit.
    EXPECT_THROW(Regex::compile("a", {.timeLimit = -1}), std::invalid_argument);
}

TEST(Regex, CatastrophicBacktrackingTimesOut) {
    const Regex limited = Regex::compile(catastrophic, {.timeLimit = 5});
    const std::string hopeless = runOfA(40);
    // The whole result is compared, so a timeout must also come without a match.
    EXPECT_EQ(limited.search(hopeless), (RegexResult{RegexOutcome::timedOut, std::nullopt}));
    EXPECT_EQ(limited.matchesWhole(hopeless).outcome, RegexOutcome::timedOut);
    EXPECT_EQ(limited.matchesWholeLine(hopeless).outcome, RegexOutcome::timedOut);
    // A list has no outcome, so searchAll reports the timeout through its own flag.
    EXPECT_TRUE(limited.searchAll(hopeless).timedOut);

    // The same limit decides a short run: the outcome follows the work, not the clock.
    EXPECT_EQ(limited.search(runOfA(10)).outcome, RegexOutcome::noMatch);
    // With no '!' at the end the first greedy attempt reaches `$`, so even this pattern finishes
    // within the limit.
    EXPECT_EQ(limited.search("aaaa").outcome, RegexOutcome::matched);
}

TEST(Regex, TimeLimitCoversAllLinesOfOneCall) {
    // One such line costs about 14 units; four together exceed 30.
    const std::string line = runOfA(16);
    const Regex regex = Regex::compile(catastrophic, {.timeLimit = 30});
    EXPECT_EQ(regex.matchesWholeLine(line).outcome, RegexOutcome::noMatch);
    // The lines draw on one budget: about 14, then 28, then past 30 on the third. If each line
    // started afresh, all four would fit and the outcome would be noMatch.
    EXPECT_EQ(regex.matchesWholeLine(line + "\n" + line + "\n" + line + "\n" + line).outcome,
              RegexOutcome::timedOut);
    EXPECT_EQ(Regex::compile(catastrophic, {.timeLimit = 0}).matchesWholeLine(line + "\n" + line).outcome,
              RegexOutcome::noMatch);
}

// A limit given with the call stands in for the compiled one, either way.
TEST(Regex, ASearchTakesTheLimitItIsGiven) {
    const std::string line = runOfA(16);
    const Regex unlimited = Regex::compile(catastrophic, {.timeLimit = 0});
    // The line costs about 14 units, well over 5. The call without a second argument falls back on
    // the limit given at compile time.
    EXPECT_TRUE(unlimited.searchAll(line, 5).timedOut);
    EXPECT_FALSE(unlimited.searchAll(line).timedOut);
    const Regex limited = Regex::compile(catastrophic, {.timeLimit = 5});
    EXPECT_TRUE(limited.searchAll(line).timedOut);
    EXPECT_FALSE(limited.searchAll(line, 0).timedOut);
}

TEST(Regex, OneCompiledPatternServesManyThreads) {
    const Regex regex = Regex::compile(R"((\w+)=(\d+))");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The regex
        // is shared by reference, which is the point of the test.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // No two searches share a value: thread 3 at step 7 looks for "key3=3007". A
                // capture taken from another thread's search would therefore differ and be
                // counted.
                const std::string value = std::to_string(t * 1000 + i);
                const RegexResult result = regex.search("key" + std::to_string(t) + "=" + value);
                if (!result.match || result.match->group(2) != value) ++wrong;
            }
        });
    }
    // Joining comes before the count is read, so that it covers all 1600 searches.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Paths as settings name them, with every character a pattern could read as syntax.
TEST(Regex, LiteralPatternMatchesOnlyItsOwnText) {
    const std::vector<std::string> texts = {
        "/home/a/.zcode/cli/config.json", "/tmp/a+b (1)/[x]{2}^$|?*.json", R"(C:\dir\file)",
        "/home/ünï/cöde/config.json",     "tab\there and\nnewline",        "-#&~'\"`%@!=<>,;:",
    };
    for (const std::string& text : texts) {
        const Regex literal = Regex::compile("^" + Regex::escaped(text) + "$");
        EXPECT_EQ(literal.matchesWhole(text).outcome, RegexOutcome::matched) << text;
        std::string changed = text;
        // Picks a last character that differs from the old one even for a text ending in 'x', so
        // the changed text can't equal the original.
        changed.back() = changed.back() == 'x' ? 'y' : 'x';
        EXPECT_EQ(literal.matchesWhole(changed).outcome, RegexOutcome::noMatch) << text;
    }
    // A dot in the path never stands for another character.
    EXPECT_EQ(Regex::compile("^" + Regex::escaped("/a.json") + "$").matchesWhole("/aXjson").outcome,
              RegexOutcome::noMatch);
    // Letters and digits must stay bare, since a backslash would give them a meaning of their own,
    // as in `\d` or `\1`.
    EXPECT_EQ(Regex::escaped("a1.Z"), R"(a1\.Z)");
}

// Each metacharacter is escaped on its own: a quoted span \Q…\E would end early at a "\E" in the text.
TEST(Regex, EscapedTextMatchesItselfOnly) {
    for (const std::string& text : {std::string(R"(/home/a\E.*(b)[c]{2}+?|^$)"), std::string("plain/path"),
                                    std::string("ünï-côdé #x"), std::string(R"(\Q\E\\)")}) {
        const Regex pattern = Regex::compile("^" + Regex::escaped(text) + "$");
        EXPECT_EQ(pattern.search(text).outcome, RegexOutcome::matched) << text;
        // The added 'x' shows that the closing `$` still works as an anchor after the escaped
        // text, even where that text ends in backslashes.
        EXPECT_EQ(pattern.search(text + "x").outcome, RegexOutcome::noMatch) << text;
    }
    EXPECT_EQ(Regex::compile(Regex::escaped(".")).search("a").outcome, RegexOutcome::noMatch);
}

}  // namespace
}  // namespace glim::sys
