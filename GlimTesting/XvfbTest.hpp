#pragma once

#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/XvfbSession.hpp"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace glim::testing {

// A suite of tests on one X server with openbox, started for the suite, and the test's Qt
// application on it; each test skips, naming the packages, when the tools are missing. `Base`
// is the fixture the tests need besides; the screen is `Width` × `Height`.
template <class Base = ::testing::Test, int Width = 1280, int Height = 1024>
class XvfbTestOver : public Base {
protected:
    static void SetUpTestSuite() {
        if (XvfbSession::missingTools()) return;
        session_ = new XvfbSession(std::to_string(Width) + "x" + std::to_string(Height));
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        qtApplication();
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override {
        if (const auto missing = XvfbSession::missingTools()) GTEST_SKIP() << *missing;
        ASSERT_TRUE(session_ != nullptr && session_->ready()) << "Xvfb with openbox did not start";
    }
    // Whether SetUp let the test go on.
    bool sessionReady() const { return !this->IsSkipped() && !this->HasFatalFailure(); }

    static const XvfbSession& session() { return *session_; }

private:
    static inline XvfbSession* session_ = nullptr;
};

class XvfbTest : public XvfbTestOver<> {};

}  // namespace glim::testing
