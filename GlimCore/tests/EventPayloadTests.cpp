/*
 * Pins down the label shown for a compaction trigger and the value equality of the event payload
 * types, where both the alternative held and its contents must count.
 */
#include "GlimCore/Model/ContextCompaction.hpp"
#include "GlimCore/Model/EndReason.hpp"
#include "GlimCore/Model/ErrorReport.hpp"
#include "GlimCore/Model/ToolCall.hpp"
#include "GlimCore/Model/ToolOutcome.hpp"
#include "GlimCore/Model/TurnOutcome.hpp"

#include <gtest/gtest.h>

namespace glim {
namespace {

TEST(ContextCompactionTrigger, Labels) {
    using T = ContextCompactionTrigger;
    struct Case {
        ContextCompactionTrigger trigger;
        std::string label;
    };
    // An unknown trigger is labelled with its own text, and an empty text falls back to a fixed
    // phrase so that the label is not blank.
    const Case cases[] = {
        {{T::Manual{}}, "manual"},
        {{T::Automatic{}}, "automatic"},
        {{T::Threshold{}}, "threshold"},
        {{T::Overflow{}}, "overflow"},
        {{T::Unknown{""}}, "unknown trigger"},
        {{T::Unknown{"memory pressure"}}, "memory pressure"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.trigger.label(), c.label);
}

TEST(EventPayloads, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(ToolOutcome{ToolOutcome::Failed{"x"}}, ToolOutcome{ToolOutcome::Failed{"x"}});
    EXPECT_NE(ToolOutcome{ToolOutcome::Failed{"x"}}, ToolOutcome{ToolOutcome::Failed{"y"}});
    EXPECT_NE(TurnOutcome{TurnOutcome::Completed{}}, TurnOutcome{TurnOutcome::Aborted{}});
    // The crash text is empty here, so only the alternative itself can tell the two apart.
    EXPECT_NE(EndReason{EndReason::Crashed{""}}, EndReason{EndReason::Finished{}});
    // An unset flag and a false one are different values, so nullopt must not compare equal to
    // false.
    EXPECT_NE((ContextCompaction{{ContextCompactionTrigger::Manual{}}, Date{1}, std::nullopt}),
              (ContextCompaction{{ContextCompactionTrigger::Manual{}}, Date{1}, false}));
    ToolCall call{.rawName = "Bash", .activity = Activity::instrumenting};
    ToolCall other = call;
    // The copy differs in this field alone, so the inequality also needs its default to be true.
    other.outcomeReported = false;
    EXPECT_NE(call, other);
    EXPECT_NE((ErrorReport{"boom", std::nullopt, false}), (ErrorReport{"boom", std::nullopt, true}));
}

}  // namespace
}  // namespace glim
