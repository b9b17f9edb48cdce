/*
 * Turns a session card into the display text of its summary. build drives the work: it looks rows
 * up by label for the header and the reopen text, sorts the remaining rows through three label
 * lists, and hands the card's summary data and telemetry to the make functions. Those return an
 * empty result when their input is missing, so a caller can leave the section out. For tokens,
 * makeTokens decides between bars with a split table and a plain table of raw counters, and
 * addBars does the former. Nothing is kept between calls except constant tables.
 */
#include "Tinyquarter/Summary/SessionSummary.hpp"

#include "Tinyquarter/SessionCard/CardText.hpp"

#include <QString>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace glim::app {

namespace {

using Part = SessionSummary::Part;
using Fragment = SessionSummary::Fragment;
using Sentence = SessionSummary::Sentence;
using Tokens = SessionSummary::Tokens;

Fragment plain(std::string text) {
    return {.text = std::move(text)};
}
Fragment em(std::string text, bool mono = false) {
    return {.text = std::move(text), .emphasised = true, .mono = mono};
}

// A usage record with no counter set is treated like no record at all. A counter of zero is still
// a report, because the test looks at presence and not at the value.
bool isAbsent(const std::optional<TokenUsage>& usage) {
    return !usage || (!usage->input && !usage->output && !usage->cacheRead && !usage->cacheWrite &&
                      !usage->reasoning && !usage->total);
}

// Keeps an unreported counter empty, so that the table can tell it from a reported zero.
std::optional<std::string> countOf(const std::optional<std::int64_t>& value) {
    return value ? std::optional<std::string>(compactCount(*value)) : std::nullopt;
}

std::optional<std::int64_t> partValue(const TokenSplit& split, Part part) {
    switch (part) {
        case Part::cacheRead:
            return split.cacheRead;
        case Part::cacheWrite:
            return split.cacheWrite;
        case Part::uncachedInput:
            return split.uncachedInput;
        case Part::output:
            return split.output;
    }
    return std::nullopt;
}

// The split with its hidden parts taken out, so its total is the shown sum and saturates.
TokenSplit withoutHidden(TokenSplit split, const std::set<Part>& hiding) {
    // The split was taken by value, so the caller's column stays whole and can still give the full
    // total afterwards.
    if (hiding.contains(Part::cacheRead)) split.cacheRead.reset();
    if (hiding.contains(Part::cacheWrite)) split.cacheWrite.reset();
    if (hiding.contains(Part::uncachedInput)) split.uncachedInput = 0;
    if (hiding.contains(Part::output)) split.output.reset();
    return split;
}

// One candidate bar. The split is empty when the usage could not be divided into parts, and
// addBars reads it unchecked, so makeTokens must test every column first.
struct Column {
    std::string name;
    TokenUsage usage;
    std::optional<TokenSplit> split;
};

std::string costText(double cost) {
    // Four decimals and no currency: 0.01234 becomes "0.0123 as reported".
    return fmt::format("{:.4f} as reported", cost);
}

// The reported counters of one meaning, for the table without bars.
using Counter = std::optional<std::int64_t> TokenUsage::*;

// The member pointer picks the counter, so one function serves every raw line. The line is dropped
// when neither column has the counter; if one has it, the other cell stays empty.
std::optional<Tokens::Line> reportedLine(const std::string& name, Counter counter,
                                         const std::optional<TokenUsage>& latest,
                                         const std::optional<TokenUsage>& session) {
    const std::optional<std::int64_t> inLatest = latest ? (*latest).*counter : std::nullopt;
    const std::optional<std::int64_t> inSession = session ? (*session).*counter : std::nullopt;
    if (!inLatest && !inSession) return std::nullopt;
    return Tokens::Line{.name = name, .latest = countOf(inLatest), .session = countOf(inSession)};
}

std::string partLineName(Part part, bool reportsCache) {
    switch (part) {
        case Part::cacheRead:
            return "cache read";
        case Part::cacheWrite:
            return "cache write";
        case Part::uncachedInput:
            // The word "uncached" appears only if a cache count is reported somewhere to contrast
            // it with.
            return reportsCache ? "uncached input" : "input";
        case Part::output:
            return "output";
    }
    return {};
}

// Needs at least one column, and a split in each of them. It fills the lines and the bars, then
// sets at most one caption: the hiding sentence if a listed part is hidden, otherwise the cache
// share if it is known.
void addBars(Tokens& tokens, const std::vector<Column>& columns, const std::optional<TokenUsage>& latest,
             const std::optional<TokenUsage>& session, const SessionTelemetry& telemetry,
             const std::set<Part>& hiding) {
    const std::optional<TokenSplit> latestSplit =
        latest ? latest->split(telemetry.inputCounting) : std::nullopt;
    const std::optional<TokenSplit> sessionSplit =
        session ? session->split(telemetry.inputCounting) : std::nullopt;
    const auto reportsCache = [](const std::optional<TokenSplit>& split) {
        return split && (split->cacheRead || split->cacheWrite);
    };
    // One answer for both columns, because they share the line's name.
    const bool anyCache = reportsCache(latestSplit) || reportsCache(sessionSplit);
    for (Part part : allSummaryParts) {
        const auto value = [&](const std::optional<TokenSplit>& split) {
            return split ? countOf(partValue(*split, part)) : std::nullopt;
        };
        Tokens::Line line{.name = partLineName(part, anyCache),
                          .part = part,
                          .latest = value(latestSplit),
                          .session = value(sessionSplit)};
        if (line.latest || line.session) tokens.lines.push_back(std::move(line));
    }
    // This line carries no part, so it matches no bar block and cannot be named as hidden.
    if (auto reasoning = reportedLine("reasoning", &TokenUsage::reasoning, latest, session))
        tokens.lines.push_back(std::move(*reasoning));

    for (const Column& column : columns) {
        Tokens::Bar bar{.name = column.name};
        for (Part part : allSummaryParts)
            if (const auto value = partValue(*column.split, part)) bar.parts.push_back({part, *value});
        // With cache read 30 and output 10, hiding cache read makes shown stand for 10 while whole
        // stays at 40.
        bar.shown = compactCount(withoutHidden(*column.split, hiding).total());
        bar.whole = compactCount(column.split->total());
        tokens.bars.push_back(std::move(bar));
    }

    // Names are taken from the table lines, so the sentence uses the table's own wording, "input"
    // or "uncached input". A hidden part without a line is not mentioned, since there is nothing
    // on the card it would refer to.
    std::vector<std::string> hiddenNames;
    for (Part part : allSummaryParts) {
        if (!hiding.contains(part)) continue;
        const auto line =
            std::ranges::find_if(tokens.lines, [&](const Tokens::Line& l) { return l.part == part; });
        if (line != tokens.lines.end()) hiddenNames.push_back(line->name);
    }
    if (!hiddenNames.empty()) {
        std::string names;
        for (const std::string& name : hiddenNames) names += (names.empty() ? "" : ", ") + name;
        std::string rest = tokens.bars.size() == 1 ? ". The bar shows" : ". The bars show";
        // Reading the front bar relies on the caller passing at least one column. Two bars give,
        // for example, "Hiding cache read, output. The bars show the rest, out of 40.0k and
        // 200.0k."
        rest += " the rest, out of " + tokens.bars.front().whole;
        if (tokens.bars.size() == 2) rest += " and " + tokens.bars[1].whole;
        tokens.hiding = Sentence{.fragments = {plain("Hiding "), em(names), plain(rest + ".")}};
        return;
    }
    const bool overSession = session.has_value();
    // The session is preferred over the last request, and the sentence below names whichever was
    // used.
    const std::optional<TokenUsage>& shareUsage = overSession ? session : latest;
    if (!shareUsage) return;
    const std::optional<TokenSplit> shareSplit = shareUsage->split(telemetry.inputCounting);
    const std::optional<double> share = shareSplit ? shareSplit->cacheReadShare() : std::nullopt;
    if (!share) return;
    // The share is a fraction, so 0.873 reads as "87.3%".
    tokens.cacheShare = Sentence{
        .fragments = {em(fmt::format("{:.1f}%", *share * 100)),
                      plain(std::string(" of ") + (overSession ? "this session's" : "the last request's") +
                            " input was read from cache.")}};
}

}  // namespace

std::string SessionSummary::Sentence::text() const {
    std::string joined;
    for (const Fragment& fragment : fragments) joined += fragment.text;
    return joined;
}

// A vector, because its order is the order in which build lists the tone rows, whatever their
// order on the card.
const std::vector<std::string>& SessionSummary::toneKeys() {
    static const std::vector<std::string> keys{"waiting on", "answer in", "answered in",
                                               "error",      "detail",    "recovery"};
    return keys;
}

// Rows with these labels are kept out of otherRows. A label found in none of the three lists lands
// there, so a new kind of row shows up without any change here.
const std::set<std::string>& SessionSummary::summarisedKeys() {
    static const std::set<std::string> keys{"title",   "state", "id",     "context", "signal", "model",
                                            "started", "repo",  "tokens", "cost",    "resume"};
    return keys;
}

// These labels are left out of the summary's other rows and also out of otherFactKeys.
const std::set<std::string>& SessionSummary::activityKeys() {
    static const std::set<std::string> keys{"tool", "says", "output", "runs"};
    return keys;
}

// With duplicate labels the first row wins. The result is a copy, so it stays valid after the rows
// are gone.
std::optional<SessionCard::Row> SessionSummary::firstRow(const std::string& label,
                                                         const std::vector<SessionCard::Row>& rows) {
    const auto row = std::ranges::find(rows, label, &SessionCard::Row::label);
    return row == rows.end() ? std::nullopt : std::optional<SessionCard::Row>(*row);
}

// Cuts at the first separator and leaves later ones alone: "waiting · for input · 2m" gives the
// word "WAITING" and the qualifier "for input · 2m".
SessionSummary::State SessionSummary::splitState(const SessionCard::Row& row) {
    static const std::string separator = " \u00B7 ";
    const std::size_t first = row.value.find(separator);
    State state{.tone = row.tone};
    // With no separator, first is npos and substr returns the whole value as the word. Going
    // through QString upper-cases letters outside ASCII as well.
    state.word = QString::fromStdString(row.value.substr(0, first)).toUpper().toStdString();
    if (first != std::string::npos) {
        std::string rest = row.value.substr(first + separator.size());
        // A value that ends in the separator gets no qualifier instead of an empty one.
        if (!rest.empty()) state.qualifier = std::move(rest);
    }
    return state;
}

std::optional<SessionSummary::Context> SessionSummary::makeContext(
    const std::optional<SessionTelemetry>& telemetry) {
    // There are three outcomes: nothing when the used count is unknown, Unbounded when the limit
    // or the percentage is missing, and a Window otherwise.
    if (!telemetry || !telemetry->contextUsed) return std::nullopt;
    const std::int64_t used = *telemetry->contextUsed;
    const std::optional<double> percent = telemetry->contextUsedPercent();
    if (!telemetry->contextLimit || !percent) return Context{Context::Unbounded{compactCount(used)}};
    const std::int64_t limit = *telemetry->contextLimit;
    std::int64_t left = 0;
    // A corrupt used count far below zero would overflow the difference: the limit is then all left.
    if (__builtin_sub_overflow(limit, used, &left)) left = std::numeric_limits<std::int64_t>::max();
    // A used share of 150 percent is held at 1. NaN passes through clamp, because its comparisons
    // are false, and is turned into 0 below.
    const double pressure = std::clamp(*percent / 100, 0.0, 1.0);
    // With 210,000 used of 200,000, the amount left is shown as zero and not as a negative count.
    // The warning looks at the percentage before clamping and starts at exactly 80.
    return Context{
        Context::Window{.pressure = std::isnan(pressure) ? 0.0 : pressure,
                        .used = compactCount(used),
                        .left = compactCount(std::max<std::int64_t>(left, 0)) + " / " + compactCount(limit),
                        .warning = *percent >= 80}};
}

// Builds up to three groups in a fixed order: start and repository, model and effort, last sign of
// life. A repository without a name is said to be undetermined, while no repository at all is
// passed over in silence.
std::vector<SessionSummary::Sentence> SessionSummary::makeMemo(const SessionCard::Summary& summary) {
    std::vector<Sentence> memo;
    const auto& repository = summary.repository;
    const bool named = repository && repository->name;
    if (summary.started) {
        Sentence clockIn{.fragments = {plain("Clocked in at "), em(summary.started->time), plain(", "),
                                       em(summary.started->ago)}};
        if (named) {
            clockIn.fragments.push_back(plain(", in "));
            clockIn.fragments.push_back(em(*repository->name));
        }
        clockIn.fragments.push_back(plain("."));
        memo.push_back(std::move(clockIn));
        if (repository && !named) memo.push_back({.fragments = {plain("Repo not determined.")}});
    } else if (named) {
        memo.push_back({.fragments = {plain("Works in "), em(*repository->name), plain(".")}});
    } else if (repository) {
        memo.push_back({.fragments = {plain("Repo not determined.")}});
    }

    if (const auto& telemetry = summary.telemetry) {
        // The sentence grows from whatever is known, such as "Runs on M from P at high effort."
        // With the effort alone it opens as "Thinks at high effort.", and with nothing known it is
        // not added.
        Sentence served;
        const std::optional<std::string> provider =
            textUnlessContained(telemetry->model, telemetry->provider);
        if (telemetry->model) {
            served.fragments = {plain("Runs on "), em(*telemetry->model)};
            if (provider) {
                served.fragments.push_back(plain(" from "));
                served.fragments.push_back(em(*provider));
            }
        } else if (provider) {
            served.fragments = {plain("Served by "), em(*provider)};
        }
        if (telemetry->effort) {
            served.fragments.push_back(plain(served.fragments.empty() ? "Thinks at " : " at "));
            served.fragments.push_back(em(*telemetry->effort));
            served.fragments.push_back(plain(" effort"));
        }
        if (!served.fragments.empty()) {
            served.fragments.push_back(plain("."));
            memo.push_back(std::move(served));
        }
    }

    if (const auto& heard = summary.heard) {
        // The warning covers the whole sentence, not just the time, and is set once the last sign
        // is no longer fresh.
        Sentence last{.fragments = {plain("Last heard from "), em(heard->ago)}, .warning = !heard->fresh};
        if (heard->kind) {
            last.fragments.push_back(plain(": "));
            last.fragments.push_back(em((heard->replayed ? "replayed " : "") + *heard->kind, true));
        }
        last.fragments.push_back(plain("."));
        memo.push_back(std::move(last));
    }
    return memo;
}

// Telemetry with a cost but no counters still gives a result, with no bars and no lines.
std::optional<SessionSummary::Tokens> SessionSummary::makeTokens(
    const std::optional<SessionTelemetry>& telemetry, const std::set<Part>& hiding) {
    if (!telemetry) return std::nullopt;
    // Records without counters are emptied here once, so the code below can take a present record
    // to hold at least one.
    const std::optional<TokenUsage> latest = isAbsent(telemetry->latest) ? std::nullopt : telemetry->latest;
    const std::optional<TokenUsage> session =
        isAbsent(telemetry->session) ? std::nullopt : telemetry->session;
    if (!latest && !session && !telemetry->cost && !telemetry->sessionCost) return std::nullopt;

    Tokens tokens{.showsSession = session.has_value()};
    if (telemetry->cost) tokens.cost = costText(*telemetry->cost);
    if (telemetry->sessionCost) tokens.sessionCost = costText(*telemetry->sessionCost);

    std::vector<Column> columns;
    // The pairs hold pointers, so the usage records are not copied just to loop over them.
    for (auto [name, usage] : {std::pair{"last request", &latest}, std::pair{"session", &session}}) {
        const auto& u = *usage;
        // A record with nothing but reasoning or a total gets no column, as it has no parts to
        // draw as blocks.
        if (!u || (!u->input && !u->output && !u->cacheRead && !u->cacheWrite)) continue;
        columns.push_back({name, *u, u->split(telemetry->inputCounting)});
    }
    // All or nothing: one column that cannot be split sends the whole table to raw counters. The
    // empty test is needed because all_of is true for an empty list.
    const bool withBars =
        !columns.empty() && std::ranges::all_of(columns, [](const Column& c) { return c.split.has_value(); });
    if (withBars) {
        addBars(tokens, columns, latest, session, *telemetry, hiding);
        return tokens;
    }
    // Lines from this table carry no part, so none of them stands for a bar block.
    static const std::array<std::pair<const char*, Counter>, 6> counters{{
        {"input", &TokenUsage::input},
        {"cache read", &TokenUsage::cacheRead},
        {"cache write", &TokenUsage::cacheWrite},
        {"output", &TokenUsage::output},
        {"reasoning", &TokenUsage::reasoning},
        {"total", &TokenUsage::total},
    }};
    for (const auto& [name, counter] : counters)
        if (auto line = reportedLine(name, counter, latest, session))
            tokens.lines.push_back(std::move(*line));
    return tokens;
}

std::string SessionSummary::reasonSentence(const std::string& text) {
    // Returning early keeps at(0) below from reading past an empty string.
    if (text.empty()) return text;
    QString sentence = QString::fromStdString(text);
    // Upper-cases the first character, not the first byte: a reason may start with a letter
    // outside ASCII.
    const qsizetype firstLength = sentence.at(0).isHighSurrogate() && sentence.size() > 1 ? 2 : 1;
    sentence = sentence.left(firstLength).toUpper() + sentence.mid(firstLength);
    if (!sentence.endsWith('.')) sentence += '.';
    return sentence.toStdString();
}

SessionSummary SessionSummary::build(const SessionCard& card, const std::set<Part>& hiding) {
    SessionSummary summary;
    const auto& rows = card.rows;
    const auto title = firstRow("title", rows);
    const auto id = firstRow("id", rows);
    const auto state = firstRow("state", rows);
    // Without a title row the harness name serves as the title, so the header has one either way.
    summary.header = Header{.title = title ? title->value : card.harnessName,
                            .shortID = id ? std::optional<std::string>(id->value) : std::nullopt,
                            .harness = card.harnessName,
                            .accentHex = card.accentHex,
                            .state = state ? std::optional<State>(splitState(*state)) : std::nullopt,
                            .context = makeContext(card.summary.telemetry)};
    // At most one row is taken for each tone label.
    for (const std::string& key : toneKeys())
        if (auto row = firstRow(key, rows)) summary.toneRows.push_back(std::move(*row));
    const auto& tones = toneKeys();
    // What remains keeps the card's order, duplicates included.
    for (const SessionCard::Row& row : rows) {
        if (summarisedKeys().contains(row.label) || activityKeys().contains(row.label) ||
            std::ranges::find(tones, row.label) != tones.end())
            continue;
        summary.otherRows.push_back(row);
    }
    summary.memo = makeMemo(card.summary);
    summary.tokens = makeTokens(card.summary.telemetry, hiding);
    const auto resume = firstRow("resume", rows);
    // card.resume decides the kind. If it is set, the "resume" row's text is preferred as the
    // command; if not, that same row is read as the reason there is none. With neither, reopen
    // stays empty.
    if (card.resume) {
        summary.reopen = Reopen{.kind = Reopen::Kind::command,
                                .text = resume ? resume->value : card.resume->commandText()};
    } else if (resume) {
        summary.reopen = Reopen{.kind = Reopen::Kind::unavailable, .text = reasonSentence(resume->value)};
    }
    return summary;
}

std::vector<std::string> SessionSummary::otherFactKeys(const SessionCard& card) {
    std::vector<std::string> keys;
    for (const SessionCard::Row& row : card.rows)
        if (!activityKeys().contains(row.label)) keys.push_back(row.label);
    return keys;
}

// parseSummaryPart compares against these exact strings, so renaming one changes what it accepts.
std::string_view toString(SessionSummary::Part part) {
    switch (part) {
        case Part::cacheRead:
            return "cacheRead";
        case Part::cacheWrite:
            return "cacheWrite";
        case Part::uncachedInput:
            return "uncachedInput";
        case Part::output:
            return "output";
    }
    return "cacheRead";
}

// The match is exact, case included, and anything else gives an empty result. A new part is found
// only once it is listed in allSummaryParts.
std::optional<SessionSummary::Part> parseSummaryPart(std::string_view rawValue) {
    for (Part part : allSummaryParts)
        if (toString(part) == rawValue) return part;
    return std::nullopt;
}

}  // namespace glim::app
