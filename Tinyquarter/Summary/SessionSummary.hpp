#pragma once

#include "GlimCore/Model/SessionTelemetry.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace glim::app {

// What the summary card shows of one session, as display text: the header, the fact rows
// sorted by tone, the memo sentences, the token bars and table, and how to reopen it. Built
// from the card and the token parts the user hid; a plain value.
struct SessionSummary {
    enum class Part { cacheRead, cacheWrite, uncachedInput, output };

    struct Context {
        struct Window {
            double pressure = 0;  // used share, 0…1
            std::string used{};
            std::string left{};  // "40.0k / 200.0k"
            bool warning = false;
            bool operator==(const Window&) const = default;
        };
        struct Unbounded {
            std::string used{};
            bool operator==(const Unbounded&) const = default;
        };
        std::variant<Window, Unbounded> kind;
        bool operator==(const Context&) const = default;
    };

    struct State {
        std::string word{};
        std::optional<std::string> qualifier{};
        SessionCard::Tone tone = SessionCard::Tone::plain;
        bool operator==(const State&) const = default;
    };

    struct Header {
        std::string title{};
        std::optional<std::string> shortID{};
        std::string harness{};
        std::string accentHex{};
        std::optional<State> state{};
        std::optional<Context> context{};
        bool operator==(const Header&) const = default;
    };

    // A run of a sentence: emphasised marks the variable parts, mono code-like text.
    struct Fragment {
        std::string text{};
        bool emphasised = false;
        bool mono = false;
        bool operator==(const Fragment&) const = default;
    };

    struct Sentence {
        std::vector<Fragment> fragments{};  // concatenated with no added spaces
        bool warning = false;
        std::string text() const;
        bool operator==(const Sentence&) const = default;
    };

    struct Tokens {
        struct Line {
            std::string name{};
            std::optional<Part> part{};  // only for lines that stand for a bar block
            std::optional<std::string> latest{};
            std::optional<std::string> session{};
            bool operator==(const Line&) const = default;
        };
        struct Bar {
            struct Block {
                Part part = Part::uncachedInput;
                std::int64_t value = 0;
                bool operator==(const Block&) const = default;
            };
            std::string name{};          // "last request" or "session"
            std::vector<Block> parts{};  // every known part, hidden ones included
            std::string shown{};         // the sum of the parts not hidden
            std::string whole{};
            bool operator==(const Bar&) const = default;
        };

        std::vector<Bar> bars{};
        bool showsSession = false;
        std::vector<Line> lines{};
        std::optional<std::string> cost{};
        std::optional<std::string> sessionCost{};
        std::optional<Sentence> cacheShare{};
        std::optional<Sentence> hiding{};
        bool operator==(const Tokens&) const = default;
    };

    struct Reopen {
        enum class Kind { command, unavailable };
        Kind kind = Kind::command;
        std::string text{};  // the shell command, or a sentence saying why there is none
        bool operator==(const Reopen&) const = default;
    };

    Header header{};
    std::vector<SessionCard::Row> toneRows{};
    std::vector<SessionCard::Row> otherRows{};
    std::vector<Sentence> memo{};
    std::optional<Tokens> tokens{};
    std::optional<Reopen> reopen{};

    static const std::vector<std::string>& toneKeys();
    static const std::set<std::string>& summarisedKeys();
    static const std::set<std::string>& activityKeys();

    static SessionSummary build(const SessionCard& card, const std::set<Part>& hiding);
    // The card's row labels in card order, activity rows left out, duplicates kept.
    static std::vector<std::string> otherFactKeys(const SessionCard& card);

    static std::optional<SessionCard::Row> firstRow(const std::string& label,
                                                    const std::vector<SessionCard::Row>& rows);
    static State splitState(const SessionCard::Row& row);
    static std::optional<Context> makeContext(const std::optional<SessionTelemetry>& telemetry);
    static std::vector<Sentence> makeMemo(const SessionCard::Summary& summary);
    static std::optional<Tokens> makeTokens(const std::optional<SessionTelemetry>& telemetry,
                                            const std::set<Part>& hiding);
    // Upper-cases the first character and ends the text with a full stop.
    static std::string reasonSentence(const std::string& text);

    bool operator==(const SessionSummary&) const = default;
};

inline constexpr SessionSummary::Part allSummaryParts[] = {
    SessionSummary::Part::cacheRead, SessionSummary::Part::cacheWrite, SessionSummary::Part::uncachedInput,
    SessionSummary::Part::output};

std::string_view toString(SessionSummary::Part part);
std::optional<SessionSummary::Part> parseSummaryPart(std::string_view rawValue);

}  // namespace glim::app
