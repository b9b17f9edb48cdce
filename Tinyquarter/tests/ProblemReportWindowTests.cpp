#include "Tinyquarter/Reporting/ProblemReportWindowController.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimReporting/Controller/ReportingController.hpp"
#include "GlimReporting/tests/ReportingTestServer.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Text/Utf16Units.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/Gate.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "ShellTesting.hpp"
#include "Tinyquarter/Palette/ControlPalette.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/TextContrast.hpp"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

namespace glim::app {
namespace {

using reporting::ReportingController;
using reporting::ReportingUploader;
using reporting::testing::ReportingTestServer;
using testing::pumpUntil;

constexpr const char* destination = "the test service";
constexpr const char* token = "ghp_0123456789abcdefghijABCDEFGHIJ012345";
constexpr const char* reviewedSentence =
    "This is exactly what will be sent, byte for byte. Press Send to send it.";

std::string text(const QPlainTextEdit& edit) {
    return edit.toPlainText().toStdString();
}

class ProblemReportWindowTest : public ::testing::Test {
protected:
    ProblemReportWindowTest() { glim::testing::qtApplication(); }

    ~ProblemReportWindowTest() override {
        window.reset();
        controller.reset();
    }

    // A stand-in for the helper: waits until `release()` when gated, then prints `output`.
    std::string helper(const std::string& output, bool gated = false) {
        folder.write("doctor.txt", output);
        if (!gated) release();
        const std::string path = folder.write(
            "glim", "#!/bin/sh\ntouch '" + folder.path("started") + "'\nwhile [ ! -e '" + folder.path("go") +
                        "' ]; do sleep 0.02; done\ncat '" + folder.path("doctor.txt") + "'\ntouch '" +
                        folder.path("finished") + "'\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    void release() { folder.write("go", ""); }
    bool helperDid(const char* step) const { return std::filesystem::exists(folder.path(step)); }

    void makeController(const std::string& endpoint, bool allowLoopback = true) {
        controller = std::make_unique<ReportingController>(reporting::ReportingConsentState{},
                                                           ReportingController::Environment{
                                                               .endpoint = endpoint,
                                                               .stateDirectory = folder.path("state"),
                                                               .install = {folder.path("config")},
                                                               .context =
                                                                   [](UUID id) {
                                                                       return ReportingContext{
                                                                           id,
                                                                           *ReportingVersion::make("1.4.2"),
                                                                           {"87"},
                                                                           *ReportingVersion::make("6.1"),
                                                                           ReportingArchitecture::x86_64};
                                                                   },
                                                               .crashDirectory = folder.path("state/crashes"),
                                                               .appIdentifier = "org.glimagents.Glimagents",
                                                               .home = home(),
                                                               .allowInsecureLoopback = allowLoopback,
                                                               .clock = clock,
                                                           });
    }

    // The window as the shell holds it: forgotten when it closes.
    void open(const std::string& helperPath,
              std::int32_t redactionBudget = reporting::ReportingRedaction::searchBudget) {
        if (!controller) makeController(server.url());
        window = std::make_shared<ProblemReportWindowController>(
            *controller, helperPath,
            ProblemReportWindowController::Setup{destination, home(), redactionBudget});
        window->onClose = [this] { window.reset(); };
        window->show();
    }
    void openReady(const std::string& output = "relay ok\n") {
        open(helper(output));
        ASSERT_TRUE(pumpUntil([&] { return primary().isEnabled(); })) << "the report arrives";
    }

    std::string home() const { return folder.path(); }

    template <class Widget>
    Widget& child(const char* name) const {
        auto* found = window->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    QPlainTextEdit& preview() const { return child<QPlainTextEdit>("problem-report-preview"); }
    QPlainTextEdit& note() const { return child<QPlainTextEdit>("problem-report-note"); }
    TextLabel& status() const { return child<TextLabel>("problem-report-status"); }
    QPushButton& primary() const { return child<QPushButton>("problem-report-primary"); }
    QPushButton& editButton() const { return child<QPushButton>("problem-report-edit"); }
    QPushButton& cancelButton() const { return child<QPushButton>("problem-report-cancel"); }

    std::string statusText() const { return status().text().toStdString(); }
    const Colour* statusColour() const { return status().style().colour; }

    void press(QWidget& target, Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Escape ? "\x1b" : "\r");
        QApplication::sendEvent(&target, &event);
    }

    std::vector<ReportingTestServer::Received> problems() const {
        std::vector<ReportingTestServer::Received> found;
        for (const auto& each : server.received())
            if (each.path == "/v1/problem") found.push_back(each);
        return found;
    }

    void screenshot(const std::string& name) const {
        // Layouts follow a change on the next turn of the event loop.
        QApplication::processEvents();
        std::filesystem::create_directories(GLIM_TEST_OUTPUT_DIR);
        const std::string path = std::string(GLIM_TEST_OUTPUT_DIR) + "/" + name + ".png";
        glim::testing::saveGrab(*window, ProblemReportWindowController::openingSize, path);
    }

    glim::testing::TemporaryDirectory folder{"glim-problem-window"};
    ReportingTestServer server;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(1'772'625'600));
    std::unique_ptr<ReportingController> controller;
    std::shared_ptr<ProblemReportWindowController> window;
};

TEST_F(ProblemReportWindowTest, FromGatheringToSentTheBytesShownAreTheBytesSent) {
    open(helper("relay ok\nconfig " + home() + "/.config/glimagents/config.json\nauth " + token + " found\n",
                true));
    ASSERT_TRUE(pumpUntil([&] { return helperDid("started"); }));
    EXPECT_EQ(text(preview()), "Gathering glim doctor output and the app log\u2026");
    EXPECT_EQ(primary().text().toStdString(), "Review\u2026");
    EXPECT_FALSE(primary().isEnabled());
    EXPECT_TRUE(editButton().isHidden());
    EXPECT_EQ(cancelButton().text().toStdString(), "Cancel");
    note().setPlainText(QString::fromStdString("It froze after " + home() + "/work opened"));
    EXPECT_FALSE(note().isReadOnly()) << "the note can be written while gathering";
    screenshot("problem-report-gathering");

    release();
    ASSERT_TRUE(pumpUntil([&] { return primary().isEnabled(); })) << "ready";
    const std::string ready = text(preview());
    EXPECT_TRUE(ready.starts_with("Glimagents 1.4.2 (87) \u00B7 Linux 6.1 \u00B7 x86_64 \u00B7 install "))
        << ready;
    EXPECT_NE(ready.find(
                  "\u2500\u2500 glim doctor \u2500\u2500\nrelay ok\nconfig ~/.config/glimagents/config.json\n"
                  "auth [redacted] found\n\n\n\u2500\u2500 recent app log \u2500\u2500\n"),
              std::string::npos)
        << ready;
    EXPECT_EQ(ready.find(home()), std::string::npos);
    EXPECT_EQ(ready.find("ghp_"), std::string::npos);
    const std::string installID = ready.substr(ready.find("install ") + 8, 36);
    screenshot("problem-report-ready");

    primary().click();
    const std::string reviewed = text(preview());
    const auto body = nlohmann::json::parse(reviewed);
    EXPECT_EQ(body.at("note"), "It froze after ~/work opened");
    EXPECT_EQ(body.at("doctor"),
              "relay ok\nconfig ~/.config/glimagents/config.json\nauth [redacted] found\n");
    EXPECT_EQ(body.at("installId"), installID) << "the reviewed body is the presented report";
    EXPECT_TRUE(note().isReadOnly());
    EXPECT_FALSE(editButton().isHidden());
    EXPECT_TRUE(editButton().isEnabled());
    EXPECT_EQ(primary().text().toStdString(), "Send");
    EXPECT_EQ(statusText(), reviewedSentence);
    EXPECT_EQ(statusColour(), &palette::secondaryLabel());
    screenshot("problem-report-reviewed");

    glim::testing::Gate answering;
    server.hold(answering);
    primary().click();
    ASSERT_TRUE(answering.waitUntilEntered());
    EXPECT_EQ(statusText(), "Sending\u2026");
    EXPECT_FALSE(primary().isEnabled());
    EXPECT_EQ(primary().text().toStdString(), "Send");
    EXPECT_FALSE(editButton().isEnabled());
    window->primary();
    window->edit();
    EXPECT_EQ(text(preview()), reviewed) << "no second send and no edit while one runs";
    answering.release();

    ASSERT_TRUE(pumpUntil([&] { return statusText() == "Sent. Thank you."; }));
    EXPECT_EQ(statusColour(), &palette::success());
    EXPECT_TRUE(primary().isHidden());
    EXPECT_TRUE(editButton().isHidden());
    EXPECT_EQ(cancelButton().text().toStdString(), "Close");
    EXPECT_EQ(text(preview()), reviewed);
    ASSERT_EQ(problems().size(), 1U);
    EXPECT_EQ(problems()[0].body, reviewed) << "the server receives exactly the reviewed bytes";
    screenshot("problem-report-sent");

    press(preview(), Qt::Key_Return);
    EXPECT_EQ(problems().size(), 1U) << "nothing is left to send";
    cancelButton().click();
    ASSERT_TRUE(pumpUntil([&] { return window == nullptr; })) << "Close closes the window";
}

TEST_F(ProblemReportWindowTest, AFailedSendTriesTheSameBytesAgainAndEditNoteGoesBack) {
    server.answer("/v1/problem", 503);
    openReady();
    const std::string ready = text(preview());
    note().setPlainText("first note");
    primary().click();
    const std::string reviewed = text(preview());
    // Sent from the keyboard: the button gives it up while disabled and takes it back for the retry.
    QApplication::setActiveWindow(window.get());
    primary().setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), &primary());
    primary().animateClick();
    const std::string refused =
        "Not sent: the server refused it (status 503). Nothing was kept; you can try again later.";
    ASSERT_TRUE(pumpUntil([&] { return statusText() == refused; }));
    EXPECT_EQ(statusColour(), &palette::warning());
    EXPECT_EQ(primary().text().toStdString(), "Try Again");
    EXPECT_TRUE(primary().isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), &primary()) << "the keyboard is not on Try Again";
    EXPECT_TRUE(editButton().isEnabled());
    EXPECT_EQ(cancelButton().text().toStdString(), "Cancel");
    screenshot("problem-report-not-sent");

    primary().click();
    ASSERT_TRUE(pumpUntil([&] { return problems().size() == 2 && primary().isEnabled(); }));
    EXPECT_EQ(statusText(), refused);
    EXPECT_EQ(problems()[0].body, reviewed);
    EXPECT_EQ(problems()[1].body, reviewed);

    editButton().click();
    EXPECT_EQ(text(preview()), ready);
    EXPECT_FALSE(note().isReadOnly());
    EXPECT_TRUE(editButton().isHidden());
    EXPECT_EQ(primary().text().toStdString(), "Review\u2026");
    EXPECT_TRUE(primary().isEnabled());
    EXPECT_EQ(statusText(), "");

    note().setPlainText("second note");
    primary().click();
    EXPECT_EQ(nlohmann::json::parse(text(preview())).at("note"), "second note")
        << "Review builds the body anew";
}

TEST_F(ProblemReportWindowTest, AServiceOutOfReachIsSaidSo) {
    const std::string reached = std::string("Not sent: ") + destination +
                                " could not be reached. Nothing was kept; you can try again later.";
    std::string closedPort;
    {
        ReportingTestServer gone;
        closedPort = gone.url();
    }
    const struct {
        const char* name;
        std::string endpoint;
        bool allowLoopback;
    } cases[] = {
        {"a closed port", closedPort, true},
        {"plain HTTP where it is not allowed", server.url(), false},
    };
    for (const auto& row : cases) {
        makeController(row.endpoint, row.allowLoopback);
        openReady();
        primary().click();
        primary().click();
        ASSERT_TRUE(pumpUntil([&] { return primary().isEnabled(); })) << row.name;
        EXPECT_EQ(statusText(), reached) << row.name;
        EXPECT_EQ(primary().text().toStdString(), "Try Again") << row.name;
        window.reset();
        controller.reset();
    }
    EXPECT_TRUE(server.received().empty());
}

TEST_F(ProblemReportWindowTest, TheNoteLimitCountsUtf16UnitsOfTheRedactedNote) {
    const std::string emoji = "\U0001F600";
    const struct {
        const char* name;
        std::string note;
        std::optional<std::size_t> tooLong;
    } cases[] = {
        {"4,000 units", std::string(4000, 'a'), std::nullopt},
        {"4,001 units", std::string(4001, 'a'), 4001},
        {"an emoji counts as two", std::string(3999, 'a') + emoji, 4001},
        {"up to the limit with an emoji", std::string(3998, 'a') + emoji, std::nullopt},
        {"the home folder counts as ~", std::string(3998, 'a') + " " + home(), std::nullopt},
    };
    openReady();
    const std::string ready = text(preview());
    for (const auto& row : cases) {
        note().setPlainText(QString::fromStdString(row.note));
        primary().click();
        if (row.tooLong) {
            EXPECT_EQ(statusText(), "The note is too long: " + std::to_string(*row.tooLong) +
                                        " characters where the limit is 4000.")
                << row.name;
            EXPECT_EQ(statusColour(), &palette::warning()) << row.name;
            EXPECT_EQ(text(preview()), ready) << row.name << ": nothing else changes";
            EXPECT_EQ(primary().text().toStdString(), "Review\u2026") << row.name;
            EXPECT_FALSE(note().isReadOnly()) << row.name;
            continue;
        }
        EXPECT_EQ(statusText(), reviewedSentence) << row.name;
        EXPECT_EQ(sys::utf16Length(nlohmann::json::parse(text(preview())).at("note").get<std::string>()),
                  4000U)
            << row.name;
        editButton().click();
    }
    EXPECT_TRUE(server.received().empty()) << "Review sends nothing";
}

TEST_F(ProblemReportWindowTest, ABodyOverTheLimitIsRefusedBeforeAnyRequest) {
    // Each control character is six bytes of JSON: 450,000 of them outgrow 2 MiB.
    openReady(std::string(450'000, '\x01'));
    primary().click();
    ASSERT_GT(text(preview()).size(), ReportingUploader::problemLimit);
    primary().click();
    const std::string tooLarge =
        "Not sent: the report is larger than the 2 MB limit. Nothing left this computer.";
    ASSERT_TRUE(pumpUntil([&] { return statusText() == tooLarge; }));
    EXPECT_EQ(statusColour(), &palette::warning());
    EXPECT_TRUE(server.received().empty());
}

TEST_F(ProblemReportWindowTest, ReturnPressesThePrimaryButtonOutsideTheNoteAndEscapeCancels) {
    openReady();
    note().setFocus();
    press(note(), Qt::Key_Return);
    EXPECT_EQ(text(note()), "\n") << "Return in the note starts a new line";
    EXPECT_EQ(primary().text().toStdString(), "Review\u2026");
    press(preview(), Qt::Key_Return);
    EXPECT_EQ(primary().text().toStdString(), "Send") << "Return elsewhere reviews";
    press(cancelButton(), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return window == nullptr; })) << "Escape closes";
    EXPECT_TRUE(server.received().empty());
}

TEST_F(ProblemReportWindowTest, TheWindowAsBuilt) {
    open(helper("ok\n"));
    EXPECT_EQ(window->windowTitle().toStdString(), "Report a Problem");
    EXPECT_EQ(window->size(), QSize(640, 560));
    EXPECT_EQ(window->minimumSize(), QSize(480, 420));
    EXPECT_EQ(note().height(), 72);
    EXPECT_GE(preview().height(), 220);
    EXPECT_EQ(preview().font().family().toStdString(), "DejaVu Sans Mono");
    EXPECT_EQ(preview().font().pixelSize(), 11);
    EXPECT_TRUE(preview().isReadOnly());
    bool introduced = false;
    for (const TextLabel* label : window->findChildren<TextLabel*>())
        introduced |= label->text().toStdString() == ProblemReportWindowController::introText(destination);
    EXPECT_TRUE(introduced);
    EXPECT_EQ(ProblemReportWindowController::introText("reports.example.org"),
              "Add a note if you like, then press Review to see the exact request that would go to "
              "reports.example.org. Nothing is sent until you press Send.");
    ASSERT_TRUE(pumpUntil([&] { return primary().isEnabled(); }));
    for (const bool dark : {false, true}) {
        desktop::Appearance::shared().report({.dark = dark});
        QApplication::processEvents();
        // The window takes the palette the other windows take: its fields, buttons and labels too.
        const QPalette expected = controlPalette({.dark = dark});
        EXPECT_EQ(window->palette().color(QPalette::Window),
                  palette::windowBackground().resolved({.dark = dark}));
        for (const QPalette::ColorRole role :
             {QPalette::Base, QPalette::Text, QPalette::Button, QPalette::ButtonText})
            EXPECT_EQ(preview().palette().color(role), expected.color(role)) << role;
        for (const auto& sample : testing::shownTexts(*window))
            EXPECT_GE(sample.ratio, 4.5) << (dark ? "dark " : "light ") << testing::describe(sample);
        screenshot(dark ? "problem-report-dark" : "problem-report-light");
    }
    desktop::Appearance::shared().clearReport();
}

TEST_F(ProblemReportWindowTest, OutcomeSentences) {
    using Outcome = ReportingUploader::Outcome;
    using Result = Outcome::Result;
    const struct {
        Outcome outcome;
        const char* sentence;
    } cases[] = {
        {{Result::sent}, "Sent. Thank you."},
        {{Result::tooLarge},
         "Not sent: the report is larger than the 2 MB limit. Nothing left this computer."},
        {{Result::encodingFailed}, "Not sent: the report could not be prepared. Nothing left this computer."},
        {{Result::failed},
         "Not sent: reports.example.org could not be reached. Nothing was kept; you can try again later."},
        {{Result::failed, 429},
         "Not sent: the server refused it (status 429). Nothing was kept; you can try again later."},
    };
    for (const auto& row : cases)
        EXPECT_EQ(ProblemReportWindowController::outcomeMessage(row.outcome, "reports.example.org"),
                  row.sentence);
}

TEST_F(ProblemReportWindowTest, ClosingWhileGatheringShowsNothingLater) {
    open(helper("relay ok\n", true));
    ASSERT_TRUE(pumpUntil([&] { return helperDid("started"); }));
    QPointer<QWidget> closed(window.get());
    cancelButton().click();
    ASSERT_TRUE(pumpUntil([&] { return window == nullptr && closed.isNull(); })) << "the owner let it go";
    release();
    ASSERT_TRUE(pumpUntil([&] { return helperDid("finished"); }));
    controller->barrier();
    EXPECT_TRUE(glim::testing::keepsHolding([] {
        for (const QWidget* each : QApplication::topLevelWidgets())
            if (each->isVisible()) return false;
        return true;
    }));
}

TEST_F(ProblemReportWindowTest, ClosingWhileSendingStillDeliversOnceAndShowsNothing) {
    // The server keeps the last gate it was given: both outlive every request.
    glim::testing::Gate gates[2];
    for (const bool ownerKeepsIt : {false, true}) {
        glim::testing::Gate& answering = gates[ownerKeepsIt ? 1 : 0];
        openReady();
        const std::size_t before = problems().size();
        if (ownerKeepsIt) window->onClose = nullptr;
        primary().click();
        const std::string reviewed = text(preview());
        server.hold(answering);
        primary().click();
        ASSERT_TRUE(answering.waitUntilEntered());
        QPointer<ProblemReportWindowController> closed(window.get());
        window->close();
        ASSERT_TRUE(pumpUntil([&] { return ownerKeepsIt || closed.isNull(); }));
        answering.release();
        // One transfer at a time, in order: once a later one completes, the problem's completion
        // has posted what it posts, and that has run before this one's does.
        bool later = false;
        controller->uploader().upload(
            ReportingUploader::Kind::crash, "{}",
            [&later](ReportingUploader::Outcome) { postToMain([&later] { later = true; }); });
        ASSERT_TRUE(pumpUntil([&] { return later; }));
        ASSERT_EQ(problems().size(), before + 1) << ownerKeepsIt;
        EXPECT_EQ(problems().back().body, reviewed);
        if (ownerKeepsIt) {
            EXPECT_FALSE(window->isVisible());
            EXPECT_EQ(statusText(), "Sending\u2026") << "a late outcome is shown nowhere";
        }
        window.reset();
        controller.reset();
    }
}

TEST_F(ProblemReportWindowTest, AReportThatCannotBeCheckedIsNotOffered) {
    // With a thousandth of the program's budget, the secret-name search gives up on a log line of
    // 4 MiB where each position starts a name, so the log cannot be checked; the doctor's line
    // fits in it easily.
    constexpr std::int32_t smallBudget = reporting::ReportingRedaction::searchBudget / 1000;
    sys::Log::setSink([](const sys::LogLine&) {});
    const sys::Log log("problem-window-test");
    // Doubled rather than appended to word by word, which cost a loaded sanitizer build seconds.
    std::string unsearchable = "token";
    while (unsearchable.size() < (4U << 20)) unsearchable += unsearchable;
    unsearchable.resize(4U << 20);
    log.info("{}", unsearchable);
    unsearchable = {};
    open(helper("relay ok\n"), smallBudget);
    const std::string unchecked =
        "The report could not be checked for private details, so it cannot be sent.";
    ASSERT_TRUE(pumpUntil([&] { return statusText() == unchecked; }, nullptr, std::chrono::milliseconds(100),
                          std::chrono::seconds(60)));
    for (std::size_t line = 0; line < sys::Log::recentLineLimit; ++line) log.info("later line");
    sys::Log::setSink(nullptr);
    EXPECT_EQ(statusColour(), &palette::warning());
    EXPECT_FALSE(primary().isEnabled());
    EXPECT_EQ(text(preview()), "");
    press(preview(), Qt::Key_Return);
    EXPECT_EQ(primary().text().toStdString(), "Review\u2026") << "no Review";
    press(preview(), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return window == nullptr; })) << "Cancel closes";
    EXPECT_TRUE(server.received().empty());
}

}  // namespace
}  // namespace glim::app
