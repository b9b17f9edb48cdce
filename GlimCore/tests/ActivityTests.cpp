#include "GlimCore/Model/Activity.hpp"

#include <gtest/gtest.h>

namespace glim {
namespace {

TEST(Activity, RawValuesRoundTripInDeclaredOrderAndUnknownTextFails) {
    const char* expected[] = {"typing",     "reading",  "carrying",    "instrumenting",
                              "conferring", "thinking", "unclassified"};
    for (std::size_t i = 0; i < allActivities.size(); ++i) {
        EXPECT_EQ(toString(allActivities[i]), expected[i]);
        EXPECT_EQ(parseActivity(expected[i]), allActivities[i]);
    }
    EXPECT_FALSE(parseActivity("Typing"));
    EXPECT_FALSE(parseActivity(""));
}

}  // namespace
}  // namespace glim
