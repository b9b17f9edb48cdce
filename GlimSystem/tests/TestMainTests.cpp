#include "GlimSystem/Process/Process.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

// The main every test executable shares, run on a program whose one test skips: outside CI the
// skip stands and the run passes; under CI=true the skip fails the run, naming what was missing,
// and leaves nothing CTest would take for a skip ("[  SKIPPED ]").
TEST(TestMainTest, ASkipFailsOnlyACiRunAndNamesWhatWasMissing) {
    const struct {
        std::vector<std::string> environment;
        bool passes;
    } cases[] = {
        {{}, true},
        {{"CI=false"}, true},
        {{"CI=1"}, true},
        {{"CI=true"}, false},
    };
    for (const auto& row : cases) {
        const std::string name = row.environment.empty() ? "no CI" : row.environment.front();
        ProcessOptions options;
        options.arguments = {GLIM_SKIPPING_TESTS_PATH};
        options.environment = row.environment;
        const ProcessResult result = runProcess(options);
        const std::string& output = result.standardOutput;
        EXPECT_EQ(result.status.succeeded(), row.passes) << name << "\n" << output << result.standardError;
        EXPECT_NE(output.find("[       OK ] SkippingTest.Passes"), std::string::npos) << name << "\n"
                                                                                      << output;
        if (row.passes) {
            EXPECT_NE(output.find("[  SKIPPED ] SkippingTest.WantsAToolThisMachineLacks"), std::string::npos)
                << name << "\n"
                << output;
            continue;
        }
        EXPECT_NE(output.find("[  FAILED  ] SkippingTest.WantsAToolThisMachineLacks"), std::string::npos)
            << output;
        EXPECT_NE(output.find("needs /usr/bin/glim-absent-tool (package glim-absent)"), std::string::npos)
            << output;
        EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace glim::sys
