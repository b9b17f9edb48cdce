#pragma once

#include "Tinyquarter/Handoff/HandoffIndicator.hpp"
#include "Tinyquarter/Strip/StripContent.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace glim::app {

// How wide the bar's texts are in their fonts; the bar measures with Qt, tests with fixed widths.
class StripTextMeasurer {
public:
    virtual ~StripTextMeasurer() = default;
    // The calm label as it would stand, its widest line for two lines.
    virtual double calmWidth(const std::string& text) const = 0;
    // In the monospaced-digit system font of 11 points, semibold.
    virtual double waitAgeWidth(const std::string& label) const = 0;
    // In the system font of 11 points, medium.
    virtual double summaryWidth(const std::string& summary) const = 0;
    // The whole hand-off button with this title.
    virtual double handoffButtonWidth(const std::string& title) const = 0;
};

// What the bar's one line holds for a width budget, in order; rebuilt from the content alone.
struct StripRoster {
    enum class Tone { secondary, caution, negative };

    struct Divider {
        bool operator==(const Divider&) const = default;
    };
    struct Head {
        StripContent::AgentItem agent;
        bool operator==(const Head&) const = default;
    };
    struct WaitHead {
        StripContent::AgentItem agent;
        std::string age;
        bool escalated = false;
        bool operator==(const WaitHead&) const = default;
    };
    // The agent's still status glyph, without an icon renderer.
    struct Glyph {
        StripContent::AgentItem agent;
        bool operator==(const Glyph&) const = default;
    };
    struct Overflow {
        std::size_t count = 0;
        bool operator==(const Overflow&) const = default;
    };
    struct Unwatched {
        StripContent::UnwatchedItem integration;
        bool operator==(const Unwatched&) const = default;
    };
    struct Summary {
        std::string text;
        bool operator==(const Summary&) const = default;
    };
    using Item = std::variant<Divider, Head, WaitHead, Glyph, Overflow, Unwatched, Summary>;

    struct Handoff {
        std::string title;
        // "View " and the summary, whatever the title.
        std::string toolTip;
        bool operator==(const Handoff&) const = default;
    };

    std::string calmText;
    std::string calmToolTip;
    Tone calmTone = Tone::secondary;
    std::vector<Item> items;
    std::optional<Handoff> handoff;

    struct Inputs {
        const StripContent& content;
        const StripTextMeasurer& measurer;
        bool hasIconRenderer = true;
        // 4, or 3 in the floating bar while requests wait.
        std::size_t agentLimit = 4;
        // The owner-status pill's width when shown.
        std::optional<double> statusPillWidth = std::nullopt;
        std::optional<HandoffIndicator> handoff = std::nullopt;
        double widthBudget = 0;
    };
    static StripRoster render(const Inputs& inputs);

    static double workingSummaryWidth(const StripTextMeasurer& measurer, const std::string& summary);
    static std::optional<Handoff> handoffButton(const StripTextMeasurer& measurer,
                                                const std::optional<HandoffIndicator>& indicator,
                                                double budget);

    bool operator==(const StripRoster&) const = default;
};

}  // namespace glim::app
