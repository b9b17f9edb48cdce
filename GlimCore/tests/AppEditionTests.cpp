/*
 * Checks the mapping between an edition and its raw, display and directory names, and that a
 * scoped override changes the current edition until its scope ends. The last test compares with
 * the built edition, so it needs every earlier override to be gone by then.
 */
#include "GlimCore/Configuration/AppEdition.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace glim {
namespace {

TEST(AppEdition, NamesAndRawValuesPerEdition) {
    struct Case {
        AppEdition edition;
        std::string_view rawValue;
        std::string_view displayName;
        std::string_view directoryName;
    };
    const Case cases[] = {
        {AppEdition::standard, "org.glimagents.Glimagents", "Glimagents", "glimagents"},
        {AppEdition::local, "org.glimagents.Glimagents.local", "Glimagents Local", "glimagents-local"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rawValue);
        EXPECT_EQ(toString(c.edition), c.rawValue);
        EXPECT_EQ(parseAppEdition(c.rawValue), c.edition);
        EXPECT_EQ(displayName(c.edition), c.displayName);
        EXPECT_EQ(directoryName(c.edition), c.directoryName);
    }
}

TEST(AppEdition, ParseKnowsOnlyTheExactIdentifiers) {
    // These are near misses: other letter case, a trailing space, an extra suffix, the display
    // name and the enumerator names. Parsing neither trims nor folds case.
    for (std::string_view text :
         {"", "org.glimagents.glimagents", "org.glimagents.Glimagents.Local", "org.glimagents.Glimagents ",
          "Glimagents", "standard", "local", "org.glimagents.Glimagents.local.extra"}) {
        EXPECT_FALSE(parseAppEdition(text)) << text;
    }
}

TEST(AppEdition, CurrentIsTheBuiltEditionUnlessATestOverridesIt) {
    EXPECT_EQ(currentAppEdition(), builtAppEdition());
    // Picks whichever edition was not built, so the override is visible in both builds.
    const AppEdition other =
        builtAppEdition() == AppEdition::standard ? AppEdition::local : AppEdition::standard;
    {
        ScopedAppEditionOverride outer(other);
        EXPECT_EQ(currentAppEdition(), other);
        {
            ScopedAppEditionOverride inner(builtAppEdition());
            EXPECT_EQ(currentAppEdition(), builtAppEdition());
        }
        EXPECT_EQ(currentAppEdition(), other);
    }
    EXPECT_EQ(currentAppEdition(), builtAppEdition());
}

TEST(AppEdition, ConcurrentCallersAllSeeOneEdition) {
    std::vector<AppEdition> seen(8);
    {
        // The jthread destructors join at the closing brace, so all eight slots are written before
        // they are read. Each thread writes its own slot and the vector never grows, so no lock is
        // needed.
        std::vector<std::jthread> threads;
        for (AppEdition& slot : seen) threads.emplace_back([&slot] { slot = currentAppEdition(); });
    }
    for (AppEdition edition : seen) EXPECT_EQ(edition, builtAppEdition());
}

}  // namespace
}  // namespace glim
