#include "GlimTesting/SkipsFailUnderContinuousIntegration.hpp"

#include <string>

namespace glim::testing {

void SkipsFailUnderContinuousIntegration::OnTestEnd(const ::testing::TestInfo& test) {
    const ::testing::TestResult& result = *test.result();
    if (!result.Skipped()) return;
    std::string reasons;
    for (int index = 0; index < result.total_part_count(); ++index) {
        const ::testing::TestPartResult& part = result.GetTestPartResult(index);
        if (!part.skipped()) continue;
        const std::string message = part.message();
        reasons += "\n  " + std::string(part.file_name() ? part.file_name() : "?") + ":" +
                   std::to_string(part.line_number()) + ": " +
                   (message.empty() ? "(no reason given)" : message);
    }
    // The test is still the current one here, so the failure is its own and the run fails.
    ADD_FAILURE() << "skipped in a CI run (CI=true), which must run every test; the machine lacks what it "
                     "needs:"
                  << reasons;
}

}  // namespace glim::testing
