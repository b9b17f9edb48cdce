/*
 * Checks how SessionSummary turns a card and its telemetry into the words and numbers of a
 * summary. Header, rows and reopen text are tested through build, while context, memo and tokens
 * are mostly tested by calling makeContext, makeMemo and makeTokens directly. Small helpers
 * flatten the results into strings, so a whole table or paragraph can be compared at once. The
 * parts passed to makeTokens are the ones to hide. One test changes the process-wide locale and
 * must put it back before it asserts.
 */
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "Tinyquarter/SessionCard/CardText.hpp"
#include "Tinyquarter/Summary/SessionSummary.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <locale>
#include <string>
#include <vector>

namespace glim::app {
namespace {

using Part = SessionSummary::Part;
using Row = SessionCard::Row;
using Tone = SessionCard::Tone;

// The harness name and accent are fixed here because the header test expects them back, the name
// also as the fallback title. Rows keep the order given, which matters where a label occurs twice.
SessionCard cardWith(std::vector<Row> rows, std::optional<SessionTelemetry> telemetry = std::nullopt) {
    SessionCard card;
    card.session = {HarnessID{"claude-code"}, "s1"};
    card.harnessName = "Claude Code";
    card.accentHex = "#D97757";
    card.rows = std::move(rows);
    card.summary.telemetry = std::move(telemetry);
    return card;
}

// Compares wording alone; fragment flags and the warning flag are lost here and have their own
// test.
std::vector<std::string> texts(const std::vector<SessionSummary::Sentence>& sentences) {
    std::vector<std::string> result;
    for (const auto& sentence : sentences) result.push_back(sentence.text());
    return result;
}

class SessionSummaryTest : public ::testing::Test {
protected:
    void SetUp() override { glim::testing::qtApplication(); }
};

TEST_F(SessionSummaryTest, SplitsTheStateIntoWordAndQualifier) {
    struct Case {
        const char* value;
        const char* word;
        std::optional<std::string> qualifier;
    };
    // The value is cut at the first middle dot, so "blocked · Bash · rm -rf" keeps "Bash · rm -rf"
    // whole as its qualifier. A separator with nothing after it gives no qualifier rather than an
    // empty one. The umlaut case needs upper-casing that understands UTF-8, as a byte-by-byte
    // ASCII conversion would leave the ä small.
    const Case cases[] = {
        {"working \u00B7 tool not recognised", "WORKING", "tool not recognised"},
        {"idle", "IDLE", std::nullopt},
        {"blocked \u00B7 Bash \u00B7 rm -rf", "BLOCKED", "Bash \u00B7 rm -rf"},
        {"w\u00E4hlt \u00B7 ", "W\u00C4HLT", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto state =
            SessionSummary::build(cardWith({{"state", c.value, Tone::warning}}), {}).header.state;
        ASSERT_TRUE(state);
        EXPECT_EQ(state->word, c.word);
        EXPECT_EQ(state->qualifier, c.qualifier);
        EXPECT_EQ(state->tone, Tone::warning);
    }
    // A card without a state row has no state at all, not an empty word.
    EXPECT_FALSE(SessionSummary::build(cardWith({}), {}).header.state);
}

TEST_F(SessionSummaryTest, TitleFallsBackToTheHarnessAndIdentifierIsOptional) {
    const auto plain = SessionSummary::build(cardWith({}), {}).header;
    EXPECT_EQ(plain.title, "Claude Code");
    EXPECT_FALSE(plain.shortID);
    EXPECT_EQ(plain.harness, "Claude Code");
    EXPECT_EQ(plain.accentHex, "#D97757");
    const auto titled = SessionSummary::build(cardWith({{"title", "Fix login"}, {"id", "ab12"}}), {}).header;
    EXPECT_EQ(titled.title, "Fix login");
    EXPECT_EQ(titled.shortID, "ab12");
}

TEST_F(SessionSummaryTest, SortsRowsIntoToneRowsAndOtherRows) {
    // The rows are deliberately out of order. Tone rows must come out as waiting on, error,
    // recovery whatever the card's order, and of two error rows the first wins. The second error,
    // model, tool and tokens must appear in neither list, while branch and cwd keep their card
    // order.
    const auto summary = SessionSummary::build(cardWith({{"recovery", "r"},
                                                         {"branch", "main"},
                                                         {"error", "first", Tone::alert},
                                                         {"model", "m"},
                                                         {"tool", "Bash"},
                                                         {"waiting on", "you"},
                                                         {"error", "second", Tone::alert},
                                                         {"cwd", "/work"},
                                                         {"tokens", "1k"}}),
                                               {});
    std::vector<std::string> tones;
    for (const Row& row : summary.toneRows) tones.push_back(row.label + "=" + row.value);
    EXPECT_EQ(tones, (std::vector<std::string>{"waiting on=you", "error=first", "recovery=r"}));
    std::vector<std::string> others;
    for (const Row& row : summary.otherRows) others.push_back(row.label);
    EXPECT_EQ(others, (std::vector<std::string>{"branch", "cwd"}));
    // Keys are not made unique: two cwd rows give two keys. The tool and says rows are left out.
    EXPECT_EQ(
        SessionSummary::otherFactKeys(cardWith({{"tool", "x"}, {"cwd", "a"}, {"says", "y"}, {"cwd", "b"}})),
        (std::vector<std::string>{"cwd", "cwd"}));
}

TEST_F(SessionSummaryTest, ContextTakesTheWindowOrUnboundedForm) {
    struct Case {
        std::int64_t used;
        std::optional<std::int64_t> limit;
        bool window;
        double pressure;
        const char* usedText;
        const char* left;
        bool warning;
    };
    // Pressure is used divided by limit, held between 0 and 1, and the warning starts at exactly
    // 0.8. So 160,000 of 200,000 warns while 159,999 does not, although both print as 160.0k.
    // Usage of 250,000 over the limit leaves 0, not a negative count. A limit of zero or none
    // cannot be divided by and gives the unbounded form. In the last case limit minus used exceeds
    // 64 bits, so the remainder stops at the largest integer.
    const Case cases[] = {
        {160'000, 200'000, true, 0.8, "160.0k", "40.0k / 200.0k", true},
        {159'999, 200'000, true, 0.799995, "160.0k", "40.0k / 200.0k", false},
        {187'700, 200'000, true, 0.9385, "187.7k", "12.3k / 200.0k", true},
        {250'000, 200'000, true, 1.0, "250.0k", "0 / 200.0k", true},
        {5'000, 0, false, 0, "5.0k", "", false},
        {5'000, std::nullopt, false, 0, "5.0k", "", false},
        {std::numeric_limits<std::int64_t>::min(), 200'000, true, 0, "-9223372036854.8M",
         "9223372036854.8M / 200.0k", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        const auto context =
            SessionSummary::makeContext(SessionTelemetry{.contextUsed = c.used, .contextLimit = c.limit});
        ASSERT_TRUE(context);
        if (c.window) {
            // std::get throws if the other form was built, so picking the wrong form fails the
            // test too.
            const auto& window = std::get<SessionSummary::Context::Window>(context->kind);
            EXPECT_NEAR(window.pressure, c.pressure, 1e-9);
            EXPECT_EQ(window.used, c.usedText);
            EXPECT_EQ(window.left, c.left);
            EXPECT_EQ(window.warning, c.warning);
        } else {
            EXPECT_EQ(std::get<SessionSummary::Context::Unbounded>(context->kind).used, c.usedText);
        }
    }
    // A limit without a used count is not enough to build a context.
    EXPECT_FALSE(SessionSummary::makeContext(SessionTelemetry{.contextLimit = 200'000}));
    EXPECT_FALSE(SessionSummary::makeContext(std::nullopt));
}

TEST_F(SessionSummaryTest, MemoTellsClockInRepositoryModelAndLastSignal) {
    using Summary = SessionCard::Summary;
    const Summary::Started started{.time = "14:05", .ago = "2h ago"};
    struct Case {
        const char* name;
        Summary summary;
        std::vector<std::string> expected;
    };
    // The repository has three states: absent says nothing, present with a name is woven into the
    // sentence, and present without a name gives "Repo not determined." as its own sentence. A
    // provider is dropped when the model name already contains it, ignoring case, so "ACME"
    // disappears beside "acme-large". With no model the verb changes to "Served by", and with
    // effort alone to "Thinks at". Telemetry with no such fields adds no sentence.
    const Case cases[] = {
        {"started in a repo",
         {.started = started, .repository = Summary::Repository{"glim"}},
         {"Clocked in at 14:05, 2h ago, in glim."}},
        {"started, repo not determined",
         {.started = started, .repository = Summary::Repository{}},
         {"Clocked in at 14:05, 2h ago.", "Repo not determined."}},
        {"started, no repo", {.started = started}, {"Clocked in at 14:05, 2h ago."}},
        {"repo only", {.repository = Summary::Repository{"glim"}}, {"Works in glim."}},
        {"undetermined only", {.repository = Summary::Repository{}}, {"Repo not determined."}},
        {"nothing", {}, {}},
        {"model, provider, effort",
         {.telemetry = SessionTelemetry{.model = "opus", .provider = "Acme", .effort = "high"}},
         {"Runs on opus from Acme at high effort."}},
        {"provider contained in the model",
         {.telemetry = SessionTelemetry{.model = "acme-large", .provider = "ACME"}},
         {"Runs on acme-large."}},
        {"provider and effort",
         {.telemetry = SessionTelemetry{.provider = "Acme", .effort = "low"}},
         {"Served by Acme at low effort."}},
        {"effort alone", {.telemetry = SessionTelemetry{.effort = "xhigh"}}, {"Thinks at xhigh effort."}},
        {"telemetry without words", {.telemetry = SessionTelemetry{}}, {}},
        {"heard, replayed",
         {.heard = Summary::Heard{.ago = "5m ago", .kind = "Stop", .replayed = true, .fresh = true}},
         {"Last heard from 5m ago: replayed Stop."}},
        {"heard without kind",
         {.heard = Summary::Heard{.ago = "now", .fresh = true}},
         {"Last heard from now."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(SessionSummary::makeMemo(c.summary)), c.expected);
    }
}

TEST_F(SessionSummaryTest, MemoMarksItsVariablePartsAndAStaleSignal) {
    using Summary = SessionCard::Summary;
    const auto memo = SessionSummary::makeMemo(
        {.heard = Summary::Heard{.ago = "9m ago", .kind = "PostToolUse", .replayed = false, .fresh = false}});
    ASSERT_EQ(memo.size(), 1u);
    // A signal that is not fresh turns the sentence into a warning; its wording stays the same.
    EXPECT_TRUE(memo[0].warning);
    using Fragment = SessionSummary::Fragment;
    // The first flag is set on both variable parts, the time and the event kind, and the second on
    // the event kind alone. The colon is a fragment of its own because it belongs to the optional
    // kind.
    EXPECT_EQ(memo[0].fragments, (std::vector<Fragment>{{"Last heard from ", false, false},
                                                        {"9m ago", true, false},
                                                        {": ", false, false},
                                                        {"PostToolUse", true, true},
                                                        {".", false, false}}));
    const auto fresh = SessionSummary::makeMemo({.heard = Summary::Heard{.ago = "now", .fresh = true}});
    EXPECT_FALSE(fresh[0].warning);
}

std::vector<std::string> lineTexts(const SessionSummary::Tokens& tokens) {
    std::vector<std::string> result;
    // A star marks a line that is also a part of the bars. A dash means the count was not
    // reported, which keeps it apart from a reported zero, as in "cache write* 1.0k 0".
    for (const auto& line : tokens.lines)
        result.push_back(line.name + (line.part ? "*" : "") + " " + line.latest.value_or("-") + " " +
                         line.session.value_or("-"));
    return result;
}

TEST_F(SessionSummaryTest, WithoutInputCountingTheTableListsWhatWasReported) {
    // No input counting is set, so it is unknown whether the 9,000 input tokens already contain
    // the 8,000 cached ones. Neither bars nor a cache share can be worked out, and the table
    // repeats the reported counts under their plain names with no stars.
    const SessionTelemetry telemetry{
        .latest = TokenUsage{.input = 1200, .output = 300, .reasoning = 50, .total = 1550},
        .session = TokenUsage{.input = 9000, .cacheRead = 8000}};
    const auto tokens = SessionSummary::makeTokens(telemetry, {});
    ASSERT_TRUE(tokens);
    EXPECT_TRUE(tokens->bars.empty());
    EXPECT_TRUE(tokens->showsSession);
    EXPECT_EQ(lineTexts(*tokens),
              (std::vector<std::string>{"input 1.2k 9.0k", "cache read - 8.0k", "output 300 -",
                                        "reasoning 50 -", "total 1.6k -"}));
    EXPECT_FALSE(tokens->cacheShare);
    EXPECT_FALSE(tokens->hiding);
}

TEST_F(SessionSummaryTest, EachInputCountingSplitsTheBars) {
    // Here the input count already contains the cache counts, so they are subtracted: 10,000 -
    // 7,000 - 1,000 leaves 2,000 uncached for the last request, and 80,000 - 70,000 - 0 leaves
    // 10,000 for the session.
    const SessionTelemetry includes{
        .latest = TokenUsage{.input = 10'000, .output = 500, .cacheRead = 7'000, .cacheWrite = 1'000},
        .session =
            TokenUsage{
                .input = 80'000, .output = 4'000, .cacheRead = 70'000, .cacheWrite = 0, .reasoning = 900},
        .inputCounting = InputCounting::includesCache};
    const auto tokens = SessionSummary::makeTokens(includes, {});
    ASSERT_TRUE(tokens);
    ASSERT_EQ(tokens->bars.size(), 2u);
    EXPECT_EQ(tokens->bars[0].name, "last request");
    EXPECT_EQ(tokens->bars[0].parts,
              (std::vector<SessionSummary::Tokens::Bar::Block>{{Part::cacheRead, 7'000},
                                                               {Part::cacheWrite, 1'000},
                                                               {Part::uncachedInput, 2'000},
                                                               {Part::output, 500}}));
    EXPECT_EQ(tokens->bars[0].shown, "10.5k");
    // The whole is input plus output, 80,000 + 4,000. The 900 reasoning tokens are not added and
    // their table line carries no star.
    EXPECT_EQ(tokens->bars[1].whole, "84.0k");
    EXPECT_EQ(lineTexts(*tokens), (std::vector<std::string>{"cache read* 7.0k 70.0k", "cache write* 1.0k 0",
                                                            "uncached input* 2.0k 10.0k", "output* 500 4.0k",
                                                            "reasoning - 900"}));
    ASSERT_TRUE(tokens->cacheShare);
    // The session is preferred over the last request when both exist: 70,000 / 80,000 is 87.5%,
    // where the last request would give 70.0%.
    EXPECT_EQ(tokens->cacheShare->text(), "87.5% of this session's input was read from cache.");

    // With no cache counts reported there is nothing to set the input against, so its line is
    // called "input" instead of "uncached input" and no share is stated. Without session usage
    // there is one bar and no session column.
    const SessionTelemetry excludes{.latest = TokenUsage{.input = 4'000, .output = 100},
                                    .inputCounting = InputCounting::excludesCache};
    const auto plain = SessionSummary::makeTokens(excludes, {});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->showsSession);
    ASSERT_EQ(plain->bars.size(), 1u);
    EXPECT_EQ(plain->bars[0].parts.size(), 2u);
    EXPECT_EQ(lineTexts(*plain), (std::vector<std::string>{"input* 4.0k -", "output* 100 -"}));
    EXPECT_FALSE(plain->cacheShare);
}

TEST_F(SessionSummaryTest, HidingPartsChangesOnlyTheShownTotalsAndSentences) {
    const SessionTelemetry telemetry{
        .latest = TokenUsage{.input = 10'000, .output = 500, .cacheRead = 7'000, .cacheWrite = 1'000},
        .session = TokenUsage{.input = 80'000, .output = 4'000, .cacheRead = 70'000, .cacheWrite = 0},
        .inputCounting = InputCounting::includesCache};
    const auto shown = SessionSummary::makeTokens(telemetry, {});
    const auto hidden = SessionSummary::makeTokens(telemetry, {Part::cacheRead, Part::output});
    ASSERT_TRUE(shown && hidden);
    // Blocks and table lines must not depend on what is hidden; they still carry the hidden parts.
    EXPECT_EQ(hidden->bars[0].parts, shown->bars[0].parts);
    EXPECT_EQ(hidden->lines, shown->lines);
    // 10,500 less the hidden 7,000 cache read and 500 output leaves 3,000.
    EXPECT_EQ(hidden->bars[0].shown, "3.0k");
    // The share speaks about cache reads, so it goes when that part is hidden.
    EXPECT_FALSE(hidden->cacheShare);
    ASSERT_TRUE(hidden->hiding);
    // The sentence quotes the totals before hiding, 10.5k and 84.0k, so the reader can tell how
    // much is missing from the bars.
    EXPECT_EQ(hidden->hiding->text(),
              "Hiding cache read, output. The bars show the rest, out of 10.5k and 84.0k.");
    EXPECT_TRUE(hidden->hiding->fragments[1].emphasised);

    const auto all = SessionSummary::makeTokens(
        telemetry, {Part::cacheRead, Part::cacheWrite, Part::uncachedInput, Part::output});
    // Hiding everything still leaves both bars in place, with a shown total of zero.
    EXPECT_EQ(all->bars[0].shown, "0");
    EXPECT_EQ(all->bars[1].shown, "0");

    const SessionTelemetry noCache{.latest = TokenUsage{.input = 4'000, .output = 100, .cacheRead = 1'000},
                                   .inputCounting = InputCounting::excludesCache};
    // No line stands for cache write here: hiding it says nothing and keeps the cache share.
    const auto unlisted = SessionSummary::makeTokens(noCache, {Part::cacheWrite});
    EXPECT_FALSE(unlisted->hiding);
    ASSERT_TRUE(unlisted->cacheShare);
    // Cache lies outside the input count here, so the base is 4,000 + 1,000 and the share 1,000 /
    // 5,000. With no session usage the sentence falls back to the last request.
    EXPECT_EQ(unlisted->cacheShare->text(), "20.0% of the last request's input was read from cache.");
    const auto one = SessionSummary::makeTokens(noCache, {Part::output});
    // One bar needs the singular wording, and its total is 4,000 + 1,000 + 100.
    EXPECT_EQ(one->hiding->text(), "Hiding output. The bar shows the rest, out of 5.1k.");
}

TEST_F(SessionSummaryTest, UsagesCostsAndAbsentTokens) {
    // Reasoning is not a part of the bars, so on its own it gives a table line but no bar, even
    // with the input counting known.
    const auto reasoningOnly =
        SessionSummary::makeTokens(SessionTelemetry{.latest = TokenUsage{.reasoning = 40},
                                                    .inputCounting = InputCounting::excludesCache},
                                   {});
    ASSERT_TRUE(reasoningOnly);
    EXPECT_TRUE(reasoningOnly->bars.empty());
    EXPECT_EQ(lineTexts(*reasoningOnly), (std::vector<std::string>{"reasoning 40 -"}));

    // An empty usage adds no bar, line or session column, but a reported cost is enough to keep
    // the result. Costs print with four decimals, and the request cost and the session cost stay
    // separate.
    const auto costOnly =
        SessionSummary::makeTokens(SessionTelemetry{.latest = TokenUsage{}, .sessionCost = 0.5}, {});
    ASSERT_TRUE(costOnly);
    EXPECT_TRUE(costOnly->bars.empty());
    EXPECT_TRUE(costOnly->lines.empty());
    EXPECT_FALSE(costOnly->showsSession);
    EXPECT_FALSE(costOnly->cost);
    EXPECT_EQ(costOnly->sessionCost, "0.5000 as reported");
    EXPECT_EQ(SessionSummary::makeTokens(SessionTelemetry{.cost = 0.1234}, {})->cost, "0.1234 as reported");

    // Telemetry with neither usage nor cost gives no token section at all, the same as having no
    // telemetry.
    EXPECT_FALSE(SessionSummary::makeTokens(SessionTelemetry{.model = "m"}, {}));
    EXPECT_FALSE(SessionSummary::makeTokens(std::nullopt, {}));
}

TEST_F(SessionSummaryTest, CountsNearTheIntegerLimitSaturate) {
    // Any two of these counts already overflow a signed 64-bit sum, which is undefined behaviour
    // in C++, so additions must stop at the maximum.
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max() - 10;
    const SessionTelemetry telemetry{.latest = TokenUsage{.input = huge, .output = huge, .cacheRead = huge},
                                     .inputCounting = InputCounting::excludesCache};
    const auto tokens = SessionSummary::makeTokens(telemetry, {});
    ASSERT_TRUE(tokens);
    const std::string limit = compactCount(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(tokens->bars[0].whole, limit);
    EXPECT_EQ(tokens->bars[0].shown, limit);
    // The shown total has to be summed from the visible parts. Subtracting the hidden output from
    // the saturated whole would give 10, while input plus cache read still reach the limit.
    EXPECT_EQ(SessionSummary::makeTokens(telemetry, {Part::output})->bars[0].shown, limit);
    // A sum that wrapped round could print with a minus sign; the saturated one starts with the 9
    // of the largest integer.
    EXPECT_EQ(limit.front(), '9');
}

// A decimal comma as a German locale writes it, for streams and locale-aware formatting.
struct DecimalComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Grouping characters are read as numbers, so this is the value 3, three digits per group, and
    // not the character '3'.
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(SessionSummaryTest, NumbersStayInThePointFormUnderAGermanLocale) {
    glim::testing::ScopedEnvironment environment;
    environment.set("LC_ALL", "de_DE.UTF-8");
    // The locale takes ownership of the facet, so it needs no delete. A locale combined this way
    // has no name, which leaves its effect on the C locale to the implementation; the C locale is
    // therefore set separately below.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
    // Where the C library has the German locale, printf-style formatting would use it too.
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    // This returns null and changes nothing if the locale is not installed. The test then still
    // covers C++ streams through the facet above.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const SessionTelemetry telemetry{
        .session = TokenUsage{.input = 8'000, .cacheRead = 7'000, .cacheWrite = 0},
        .cost = 0.5,
        .inputCounting = InputCounting::includesCache};
    const auto tokens = SessionSummary::makeTokens(telemetry, {});
    // Both locales are restored before the first assertion, since a failing ASSERT returns at once
    // and would leave later tests under German formatting. The strings in tokens are already
    // formatted by now.
    std::setlocale(LC_ALL, savedC.c_str());
    std::locale::global(saved);
    ASSERT_TRUE(tokens);
    // The three checks cover a compact count, a percentage (7,000 / 8,000) and a cost, each of
    // which would show a comma if it followed the locale.
    EXPECT_EQ(tokens->bars[0].whole, "8.0k");
    EXPECT_EQ(tokens->cacheShare->fragments[0].text, "87.5%");
    EXPECT_EQ(tokens->cost, "0.5000 as reported");
}

TEST_F(SessionSummaryTest, ReopenTakesTheRowTheInvocationOrTheReason) {
    SessionCard withInvocation = cardWith({});
    withInvocation.resume = ResumeInvocation{.executable = "claude", .arguments = {"--resume", "a b"}};
    const auto command = SessionSummary::build(withInvocation, {}).reopen;
    ASSERT_TRUE(command);
    EXPECT_EQ(command->kind, SessionSummary::Reopen::Kind::command);
    // The argument "a b" contains a space. Comparing with commandText ties the summary to the same
    // quoting as the invocation, without spelling that quoting out here.
    EXPECT_EQ(command->text, withInvocation.resume->commandText());

    // A resume row takes precedence over the invocation, and its text is passed on unchanged.
    withInvocation.rows = {{"resume", "claude --resume s1"}};
    EXPECT_EQ(SessionSummary::build(withInvocation, {}).reopen->text, "claude --resume s1");

    // Without an invocation on the card, this resume row is a reason and not a command, so it is
    // turned into a sentence with a capital and a full stop.
    const auto reason =
        SessionSummary::build(cardWith({{"resume", "this harness cannot reopen a session"}}), {}).reopen;
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->kind, SessionSummary::Reopen::Kind::unavailable);
    EXPECT_EQ(reason->text, "This harness cannot reopen a session.");
    EXPECT_FALSE(SessionSummary::build(cardWith({}), {}).reopen);

    // Empty text stays empty instead of becoming a lone full stop, and an existing full stop is
    // not doubled. The accented case shows that the first letter is a whole UTF-8 character, not a
    // byte.
    for (auto [in, out] : {std::pair{"", ""}, {"done.", "Done."}, {"\u00E9t\u00E9", "\u00C9t\u00E9."}}) {
        EXPECT_EQ(SessionSummary::reasonSentence(in), out);
    }
}

TEST_F(SessionSummaryTest, PartsRoundTripThroughTheirRawValues) {
    // Covers the parts listed in allSummaryParts; a part missing from that list would not be
    // tested here.
    for (Part part : allSummaryParts) EXPECT_EQ(parseSummaryPart(toString(part)), part);
    // Parsing is exact. It rejects different case, the wording of the table lines such as "cache
    // read", and "total", which is a table line but not a part.
    for (const char* raw : {"", "CacheRead", "cache read", "total"}) EXPECT_FALSE(parseSummaryPart(raw));
}

}  // namespace
}  // namespace glim::app
