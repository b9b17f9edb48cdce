// The problem report window on a real X server with openbox, over a real reporting controller
// that sends to a loopback stand-in of the service: a note is typed and the buttons pressed with
// xdotool, and what the server receives is what the window showed; and the whole program in this
// process with that service, whose window closes every way a person closes it. Screenshots are
// for a person.
#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimReporting/Consent/ReportingBuildContext.hpp"
#include "GlimReporting/Controller/ReportingController.hpp"
#include "GlimReporting/tests/ReportingTestServer.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/FirstRunMarker.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/X11Windows.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/App/ProgramComposition.hpp"
#include "Tinyquarter/Reporting/ProblemReportWindowController.hpp"
#include "Tinyquarter/tests/ShellFixture.hpp"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace glim::app {
namespace {

using glim::testing::settle;
using reporting::ReportingController;
using XvfbSession = glim::testing::XvfbSession;

// Asks the window manager to close `window`, as its close box does: the client hears
// WM_DELETE_WINDOW from it.
void closeThroughTheWindowManager(const QWidget& window) {
    using namespace glim::testing::x11;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window.winId());
    message.type = atom("_NET_CLOSE_WINDOW");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2;  // from a pager: what a person asked for
    xcb_send_event(connection(), 0, root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection());
}

// One suite for the window alone and in the program: the application stays on the X server of
// the suite that made it.
class ProblemReportUnderOpenbox : public glim::testing::XvfbTestOver<testing::ShellTest> {
protected:
    void SetUp() override {
        XvfbTestOver::SetUp();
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
        if (program) program->delegate->shutdown();
        program.reset();
    }

    template <class Widget>
    static Widget& child(const QWidget& window, const char* name) {
        auto* found = window.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    template <class Widget>
    Widget& child(const char* name) const {
        return child<Widget>(*window, name);
    }
    QPushButton& primary() const { return child<QPushButton>("problem-report-primary"); }
    std::string preview() const {
        return child<QPlainTextEdit>("problem-report-preview").toPlainText().toStdString();
    }

    // The program as `glimagents` runs it, with no harness and with the test's reporting service.
    void launchWithTheService() {
        glim::testing::markFirstRunComplete(directory.path("config/glimagents"));
        program = composeProgram({.resources = GLIM_ART_BUILD_DIR,
                                  .configurationURL = *sys::parseUrl(
                                      *sys::fileURL(directory.path("config/glimagents/config.json"))),
                                  .registry =
                                      [] {
                                          return adapters::AdapterCatalogue::registry(
                                              std::vector<adapters::AdapterCatalogue::Entry>{});
                                      },
                                  .reportingEndpoint = server.url(),
                                  .reportingOverLoopback = true});
        program->delegate->launch();
        ASSERT_TRUE(settle([&] { return program->delegate->started() && program->delegate->reporting(); }))
            << "the program did not start with its reporting";
        ASSERT_TRUE(program->delegate->statusMenuState().problemReportAvailable);
    }

    // The program's problem report window while it shows, ready to review.
    static QPointer<ProblemReportWindowController> shownProblemWindow() {
        QPointer<ProblemReportWindowController> shown;
        settle([&] {
            for (QWidget* each : QApplication::topLevelWidgets())
                if (auto* candidate = dynamic_cast<ProblemReportWindowController*>(each);
                    candidate && candidate->isActiveWindow() &&
                    child<QPushButton>(*candidate, "problem-report-primary").isEnabled())
                    shown = candidate;
            return !shown.isNull();
        });
        return shown;
    }

    static void click(const QWidget& widget) {
        const QPoint centre = widget.mapToGlobal(widget.rect().center());
        ASSERT_EQ(XvfbSession::run({"xdotool", "mousemove", std::to_string(centre.x()),
                                    std::to_string(centre.y()), "click", "1"}),
                  0);
    }
    static void screenshot(QWidget& shown, const std::string& name) {
        QApplication::processEvents();
        std::filesystem::create_directories(GLIM_SCREENSHOTS_DIR);
        const std::string path = std::string(GLIM_SCREENSHOTS_DIR) + "/" + name + ".png";
        // Each is of the report window, which the user did not resize.
        glim::testing::saveGrab(shown, ProblemReportWindowController::openingSize, path);
    }
    void screenshot(const std::string& name) const { screenshot(*window, name); }

    glim::testing::TemporaryDirectory folder{"glim-problem-desktop"};
    reporting::testing::ReportingTestServer server;
    std::unique_ptr<ReportingController> controller;
    std::unique_ptr<ProblemReportWindowController> window;
    std::unique_ptr<ProgramComposition> program;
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
    ASSERT_TRUE(settle([&] { return note.toPlainText().toStdString() == typed; }))
        << note.toPlainText().toStdString();

    click(primary());
    ASSERT_TRUE(settle([&] { return primary().text() == QStringLiteral("Send"); })) << "Review… pressed";
    const std::string reviewed = preview();
    const auto body = nlohmann::json::parse(reviewed);
    EXPECT_EQ(body.at("note"), "Stuck after opening ~/project");
    EXPECT_EQ(body.at("doctor"), "relay ok\nconfig ~/.config\n");
    screenshot("problem-report-reviewed");
    // Reviewed, the note is read-only and shows no caret: Tab passes it by, round every stop.
    std::vector<const QWidget*> stops;
    for (int press = 0; press < 5; ++press) {
        const QWidget* before = QApplication::focusWidget();
        ASSERT_EQ(XvfbSession::run({"xdotool", "key", "Tab"}), 0);
        ASSERT_TRUE(settle([&] { return QApplication::focusWidget() != before; })) << "Tab moved nothing";
        stops.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(std::ranges::count(stops, &note), 0) << "Tab stopped on the read-only note";
    EXPECT_GT(std::ranges::count(stops, &primary()), 0) << "Tab never reached Send";

    click(primary());
    ASSERT_TRUE(settle([&] { return primary().isHidden(); })) << "sent";
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].path, "/v1/problem");
    EXPECT_EQ(received[0].body, reviewed) << "the bytes shown are the bytes sent";
    EXPECT_EQ(received[0].body.find(folder.path()), std::string::npos);
    screenshot("problem-report-sent");
}

// The window owns the closure its close runs, and the shell lets go of the window there: closing
// it any way leaves the program running, and the menu's entry makes a new one.
TEST_F(ProblemReportUnderOpenbox, TheProgramsWindowClosesEveryWayAndOpensAgain) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launchWithTheService());
    const struct {
        const char* way;
        std::function<void(ProblemReportWindowController&)> close;
    } ways[] = {
        {"Cancel",
         [](ProblemReportWindowController& shown) {
             click(child<QPushButton>(shown, "problem-report-cancel"));
         }},
        {"Close after Send",
         [](ProblemReportWindowController& shown) {
             QPushButton& send = child<QPushButton>(shown, "problem-report-primary");
             click(send);
             ASSERT_TRUE(settle([&] { return send.text() == QStringLiteral("Send"); })) << "Review… pressed";
             click(send);
             QPushButton& cancel = child<QPushButton>(shown, "problem-report-cancel");
             ASSERT_TRUE(settle([&] { return cancel.text() == QStringLiteral("Close"); })) << "sent";
             screenshot(shown, "problem-report-program-sent");
             click(cancel);
         }},
        {"the close box", [](ProblemReportWindowController& shown) { closeThroughTheWindowManager(shown); }},
    };
    std::size_t sent = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        program->delegate->reportProblem();
        const QPointer<ProblemReportWindowController> shown = shownProblemWindow();
        ASSERT_FALSE(shown.isNull()) << "the menu's entry showed no window";
        ASSERT_NO_FATAL_FAILURE(way.close(*shown));
        EXPECT_TRUE(settle([&] { return shown.isNull(); })) << "the closed window was never let go";
        EXPECT_TRUE(glim::testing::keepsHolding([&] { return program->delegate->started(); }));
        if (std::string(way.way) == "Close after Send") ++sent;
    }
    EXPECT_EQ(server.received().size(), sent) << "only Send sent a report";
}

}  // namespace
}  // namespace glim::app
