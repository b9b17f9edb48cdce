#include "GlimCore/Adapters/AdapterAvailability.hpp"
#include "GlimCore/Adapters/AdapterCapabilities.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Usage/HarnessStatus.hpp"

#include <gtest/gtest.h>

namespace glim {
namespace {

TEST(AdapterError, Descriptions) {
    const std::string gone =
        "nothing is waiting on this any more \xE2\x80\x94 it was answered in its terminal, or the session "
        "moved on";
    struct Case {
        AdapterError error;
        std::string description;
    };
    const Case cases[] = {
        {AdapterError::resolutionUnavailable(HarnessID{"pi"}), "pi approvals cannot be answered from here"},
        {AdapterError::requestNoLongerPending(ApprovalID{"a1"}), gone},
        {AdapterError::inputNoLongerPending(InputRequestID{"q1"}), gone},
        {AdapterError::setupRequired(""), "setup required: "},
        {AdapterError::setupRequired("install the hooks"), "setup required: install the hooks"},
        {AdapterError::io("The spool could not be read."), "The spool could not be read."},
        {AdapterError::notRunning(), "the adapter is not running"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.description(), c.description);
        EXPECT_STREQ(c.error.what(), c.description.c_str());
    }
}

TEST(AdapterError, EqualityComparesCaseAndPayloadAndThrowsAsError) {
    EXPECT_EQ(AdapterError::requestNoLongerPending({"a"}), AdapterError::requestNoLongerPending({"a"}));
    EXPECT_NE(AdapterError::requestNoLongerPending({"a"}), AdapterError::requestNoLongerPending({"b"}));
    // Same text, different case.
    EXPECT_NE(AdapterError::requestNoLongerPending({"a"}), AdapterError::inputNoLongerPending({"a"}));
    EXPECT_NE(AdapterError::io("setup required: x"), AdapterError::setupRequired("x"));
    try {
        throw AdapterError::resolutionUnavailable({"codex"});
    } catch (const Error& error) {
        const auto* adapterError = dynamic_cast<const AdapterError*>(&error);
        ASSERT_NE(adapterError, nullptr);
        EXPECT_TRUE(std::holds_alternative<AdapterError::ResolutionUnavailable>(adapterError->errorCase()));
    }
}

TEST(AdapterCapabilities, TimingFidelityOrdersByLevelAndEnumerationsRoundTrip) {
    EXPECT_LT(TimingFidelity::lossy, TimingFidelity::nearRealtime);
    EXPECT_LT(TimingFidelity::nearRealtime, TimingFidelity::realtime);
    EXPECT_FALSE(TimingFidelity::realtime < TimingFidelity::realtime);
    EXPECT_GE(TimingFidelity::realtime, TimingFidelity::nearRealtime);
    for (TimingFidelity fidelity : allTimingFidelities)
        EXPECT_EQ(parseTimingFidelity(toString(fidelity)), fidelity);
    for (ResolutionMechanism mechanism : allResolutionMechanisms) {
        EXPECT_EQ(parseResolutionMechanism(toString(mechanism)), mechanism);
    }
    EXPECT_EQ(toString(TimingFidelity::nearRealtime), "nearRealtime");
    EXPECT_EQ(toString(ResolutionMechanism::keystrokeInjection), "keystrokeInjection");
    EXPECT_FALSE(parseTimingFidelity("RealTime"));
    EXPECT_FALSE(parseResolutionMechanism("hook"));
}

TEST(AdapterCapabilities, AbsentOptionalDiffersFromNo) {
    AdapterCapabilities absent;
    AdapterCapabilities no = absent;
    no.supervisable = false;
    EXPECT_NE(absent, no);
    AdapterCapabilities emptyPatterns = absent;
    emptyPatterns.protectedFilePathPatterns = std::vector<std::string>{};
    EXPECT_NE(absent, emptyPatterns);
    EXPECT_EQ(AdapterAvailability::available("ready"), (AdapterAvailability{true, "ready"}));
    EXPECT_EQ(AdapterAvailability::unavailable("no hooks"), (AdapterAvailability{false, "no hooks"}));
}

TEST(HarnessStatus, NoUsageYetDiffersFromAReadingWithoutLimits) {
    const HarnessStatus unpublished{.identity = {{"codex"}, "Codex", SpriteVariantID::neutral(), "#101010"}};
    HarnessStatus empty = unpublished;
    empty.usage = UsageSnapshot{{"codex"}, {}, Date{5}};
    EXPECT_EQ(unpublished.usage, std::nullopt);
    EXPECT_NE(unpublished, empty);
}

}  // namespace
}  // namespace glim
