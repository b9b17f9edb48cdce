// The problem report window on a real X server with openbox, over a real reporting controller
// that sends to a loopback stand-in of the service: a note is typed and the buttons pressed with
// xdotool, and what the server receives is what the window showed. Screenshots are for a person.
#include "GlimReporting/Consent/ReportingBuildContext.hpp"
#include "GlimReporting/Controller/ReportingController.hpp"
#include "GlimReporting/tests/ReportingTestServer.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/X11Windows.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/Reporting/ProblemReportWindowController.hpp"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

namespace glim::app {
namespace {

using glim::testing::settle;
using reporting::ReportingController;
using XvfbSession = glim::testing::XvfbSession;

class ProblemReportUnderOpenbox : public glim::testing::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (!sessionReady()) return;
        const std::string helper =
            folder.write("glim", "#!/bin/sh\necho 'relay ok'\necho 'config " + folder.path() + "/.config'\n");
        ::chmod(helper.c_str(), 0755);
        controller = std::make_unique<ReportingController>(
            reporting::ReportingConsentState{},
            ReportingController::Environment{
                .endpoint = server.url(),
                .stateDirectory = folder.path("state"),
                .install = {folder.path("config")},
                .context = reporting::buildReportingContext,
                .crashDirectory = folder.path("state/crashes"),
                .appIdentifier = "org.glimagents.Glimagents",
                .home = folder.path(),
                .allowInsecureLoopback = true,
                .clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(1'772'625'600)),
            });
        window = std::make_unique<ProblemReportWindowController>(
            *controller, helper, ProblemReportWindowController::Setup{"the test service", folder.path()});
    }
    void TearDown() override {
        window.reset();
        controller.reset();
    }

    template <class Widget>
    Widget& child(const char* name) const {
        auto* found = window->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    QPushButton& primary() const { return child<QPushButton>("problem-report-primary"); }
    std::string preview() const {
        return child<QPlainTextEdit>("problem-report-preview").toPlainText().toStdString();
    }

    void click(const QWidget& widget) {
        const QPoint centre = widget.mapToGlobal(widget.rect().center());
        ASSERT_EQ(XvfbSession::run({"xdotool", "mousemove", std::to_string(centre.x()), std::to_string(centre.y()),
                                    "click", "1"}),
                  0);
    }
    void screenshot(const std::string& name) const {
        QApplication::processEvents();
        std::filesystem::create_directories(GLIM_SCREENSHOTS_DIR);
        const std::string path = std::string(GLIM_SCREENSHOTS_DIR) + "/" + name + ".png";
        EXPECT_TRUE(window->grab().save(QString::fromStdString(path), "PNG")) << path;
    }

    glim::testing::TemporaryDirectory folder{"glim-problem-desktop"};
    reporting::testing::ReportingTestServer server;
    std::unique_ptr<ReportingController> controller;
    std::unique_ptr<ProblemReportWindowController> window;
};

TEST_F(ProblemReportUnderOpenbox, ATypedNoteIsReviewedAndSentAsShown) {
    window->show();
    ASSERT_TRUE(settle([&] { return window->isActiveWindow() && primary().isEnabled(); }))
        << "the window comes forward with the keyboard and the report";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 40) << "centred";
    // Resizable by its edges, but no window to fill the screen with: it asks for no maximise button
    // (which openbox draws all the same).
    EXPECT_FALSE(glim::testing::x11::asksForMaximiseButton(*window));

    const std::string typed = "Stuck after opening " + folder.path() + "/project";
    ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "5", typed}), 0);
    auto& note = child<QPlainTextEdit>("problem-report-note");
    ASSERT_TRUE(settle([&] { return note.toPlainText().toStdString() == typed; })) << note.toPlainText().toStdString();

    click(primary());
    ASSERT_TRUE(settle([&] { return primary().text() == QStringLiteral("Send"); })) << "Review… pressed";
    const std::string reviewed = preview();
    const auto body = nlohmann::json::parse(reviewed);
    EXPECT_EQ(body.at("note"), "Stuck after opening ~/project");
    EXPECT_EQ(body.at("doctor"), "relay ok\nconfig ~/.config\n");
    screenshot("problem-report-reviewed");

    click(primary());
    ASSERT_TRUE(settle([&] { return primary().isHidden(); })) << "sent";
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].path, "/v1/problem");
    EXPECT_EQ(received[0].body, reviewed) << "the bytes shown are the bytes sent";
    EXPECT_EQ(received[0].body.find(folder.path()), std::string::npos);
    screenshot("problem-report-sent");
}

}  // namespace
}  // namespace glim::app
