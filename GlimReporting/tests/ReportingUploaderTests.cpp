/*
 * Checks how ReportingUploader builds its two bodies, which uploads it turns down before any
 * request, and how server answers become outcomes. Completions arrive through a Collected sink,
 * whose waitFor() lets a test block until enough of them are in. The request log of the loopback
 * server then confirms what was really sent.
 */
#include <gtest/gtest.h>

#include "GlimReporting/Upload/ReportingUploader.hpp"
#include "GlimReporting/tests/ReportingTestServer.hpp"

namespace glim::reporting {
namespace {

using testing::ReportingTestServer;
using Outcome = ReportingUploader::Outcome;
using Result = Outcome::Result;

const ReportingContext context{*UUID::parse("0f8e6a52-3c1d-4b7a-9e21-5d6c7b8a9f10"),
                               {"1.4.2"},
                               {"87"},
                               {"6.1.0"},
                               ReportingArchitecture::x86_64};

// Gathers outcomes from whichever thread completes an upload. The sink keeps a pointer to this
// object, so it must outlive the uploads; the tests declare it before the uploader for that
// reason.
class Collected {
public:
    ReportingUploader::Completion sink() {
        return [this](Outcome outcome) {
            std::lock_guard lock(mutex_);
            outcomes_.push_back(outcome);
            changed_.notify_all();
        };
    }
    std::vector<Outcome> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        // Gives up after ten seconds and returns whatever has arrived, so a missing completion
        // shows up as a failed comparison and not as a hang. The result may also hold more than
        // count.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return outcomes_.size() >= count; });
        return outcomes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Outcome> outcomes_;
};

// The two forms differ on purpose in the expected text: the crash body is compact, keeps a fixed
// key order and writes a slash as \/, while the problem body is indented, sorts its keys and
// leaves slashes alone.
TEST(ReportingUploader, BodiesInTheirTwoForms) {
    EXPECT_EQ(ReportingUploader::crashBody(context, ReportingUploader::Process::helper, "at /tmp/x"),
              R"({"installId":"0f8e6a52-3c1d-4b7a-9e21-5d6c7b8a9f10","appVersion":"1.4.2","appBuild":"87",)"
              R"("osVersion":"6.1.0","arch":"x86_64","process":"helper","report":"at \/tmp\/x"})");
    EXPECT_EQ(ReportingUploader::problemBody(context, "it froze", "ok /tmp/x", "l1\nl2"),
              "{\n"
              "  \"appBuild\" : \"87\",\n"
              "  \"appVersion\" : \"1.4.2\",\n"
              "  \"arch\" : \"x86_64\",\n"
              "  \"doctor\" : \"ok /tmp/x\",\n"
              "  \"installId\" : \"0f8e6a52-3c1d-4b7a-9e21-5d6c7b8a9f10\",\n"
              "  \"log\" : \"l1\\nl2\",\n"
              "  \"note\" : \"it froze\",\n"
              "  \"osVersion\" : \"6.1.0\"\n"
              "}");
}

TEST(ReportingUploader, RefusesBeforeAnyRequest) {
    ReportingTestServer server;
    Collected outcomes;
    {
        ReportingUploader strict(server.url(), false);
        strict.upload(ReportingUploader::Kind::problem, "{}", outcomes.sink());
        ReportingUploader none("", true);
        none.upload(ReportingUploader::Kind::crash, "{}", outcomes.sink());
        ReportingUploader open(server.url(), true);
        open.upload(ReportingUploader::Kind::crash, "", outcomes.sink());
        // One byte over the limit is refused here, while OutcomesByAnswer sends bodies of exactly
        // the limit and expects them to pass.
        open.upload(ReportingUploader::Kind::problem, std::string(ReportingUploader::problemLimit + 1, 'x'),
                    outcomes.sink());
        // Passes no completion, so five uploads give four outcomes; this one is checked through
        // the empty request log alone.
        open.upload(ReportingUploader::Kind::crash, std::string(ReportingUploader::crashLimit + 1, 'x'));
    }
    EXPECT_EQ(outcomes.waitFor(4),
              (std::vector<Outcome>{
                  {Result::failed}, {Result::failed}, {Result::encodingFailed}, {Result::tooLarge}}));
    EXPECT_TRUE(server.received().empty());
}

TEST(ReportingUploader, OutcomesByAnswer) {
    ReportingTestServer server;
    Collected outcomes;
    ReportingUploader uploader(server.url("/base"), true);
    const struct {
        int status;
        Outcome outcome;
    } cases[] = {{201, {Result::sent}},
                 {429, {Result::failed, 429}},
                 {500, {Result::failed, 500}},
                 {302, {Result::failed, 302}}};
    std::vector<Outcome> expected;
    for (const auto& row : cases) {
        server.answer("/base/v1/problem", row.status);
        uploader.upload(ReportingUploader::Kind::problem, std::string(ReportingUploader::problemLimit, 'x'),
                        outcomes.sink());
        // Waits for this row's completion before the next row changes the status for the same
        // path, so an upload cannot be answered with its successor's status.
        outcomes.waitFor(expected.size() + 1);
        expected.push_back(row.outcome);
    }
    uploader.upload(ReportingUploader::Kind::crash, std::string(ReportingUploader::crashLimit, 'x'),
                    outcomes.sink());
    expected.push_back({Result::sent});
    EXPECT_EQ(outcomes.waitFor(expected.size()), expected);
    const auto received = server.received();
    // Four problem uploads and one crash upload. A retry after 429 or 500 would raise the count.
    ASSERT_EQ(received.size(), 5U);
    EXPECT_EQ(received.back().path, "/base/v1/crash");
    for (const auto& request : received) EXPECT_NE(request.path, "/moved");
}

TEST(ReportingUploader, AClosedPortIsAFailureWithoutStatus) {
    std::string url;
    { url = ReportingTestServer().url(); }
    Collected outcomes;
    ReportingUploader uploader(url, true);
    uploader.upload(ReportingUploader::Kind::crash, "{}", outcomes.sink());
    EXPECT_EQ(outcomes.waitFor(1), (std::vector<Outcome>{{Result::failed}}));
}

TEST(ReportingUploader, CancellingCrashesSparesAProblemUpload) {
    ReportingTestServer server;
    glim::testing::Gate gate;
    server.hold(gate);
    Collected outcomes;
    ReportingUploader uploader(server.url(), true);
    uploader.upload(ReportingUploader::Kind::crash, "{\"first\":1}", outcomes.sink());
    uploader.upload(ReportingUploader::Kind::problem, "{\"second\":2}", outcomes.sink());
    uploader.upload(ReportingUploader::Kind::crash, "{\"third\":3}", outcomes.sink());
    // The first crash upload must have reached the server before the cancel, or it might never be
    // sent and the total of two requests below would not hold.
    ASSERT_TRUE(gate.waitUntilEntered());
    uploader.cancel(ReportingUploader::Kind::crash);
    gate.release();
    // The cancelled uploads report no outcome at all, so the problem upload's success is the
    // single entry.
    EXPECT_EQ(outcomes.waitFor(1), (std::vector<Outcome>{{Result::sent}}));
    ASSERT_TRUE(server.waitForRequests(2));
    const auto received = server.received();
    EXPECT_EQ(received.back().path, "/v1/problem");
    // The two are the first crash, logged before it was cancelled, and the problem. The third
    // upload was still waiting and never went out.
    EXPECT_EQ(received.size(), 2U);
}

}  // namespace
}  // namespace glim::reporting
