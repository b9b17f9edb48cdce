// The script reader and the settings window on a 1024 × 600 screen, shorter than either is built,
// framed by openbox: each opens within the screen's available area, its frame and title bar
// counted, from a place remembered near the screen's bottom too; the reader shows its footer whole
// and the settings page scrolls what the window no longer holds. Screenshots are for a person.
#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimDesktop/Dialogs/RecordingDialogs.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/Urls.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/ScriptReader/ScriptReaderController.hpp"
#include "Tinyquarter/Settings/Form/SettingsPage.hpp"
#include "Tinyquarter/Settings/Window/SettingsWindow.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/tests/explain/ExplainTesting.hpp"

#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace glim::app {
namespace {

using glim::testing::settle;

class WindowsOnASmallScreen : public glim::testing::XvfbTestOver<::testing::Test, 1024, 600> {
protected:
    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // Framed by the window manager, its frame within the screen's available area.
    static bool framedWithin(const QWidget& window) {
        return window.windowHandle() != nullptr && window.windowHandle()->isExposed() &&
               window.windowHandle()->frameMargins().top() > 0 &&
               available().contains(window.frameGeometry());
    }
    static std::string placeText(const QWidget& window) {
        const QRect frame = window.frameGeometry();
        const QMargins margins = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
        return "frame " + std::to_string(frame.x()) + ", " + std::to_string(frame.y()) + ", " +
               std::to_string(frame.width()) + " × " + std::to_string(frame.height()) + ", margins " +
               std::to_string(margins.top()) + " " + std::to_string(margins.bottom()) + ", inside " +
               std::to_string(window.height()) + " high";
    }
    // The screen with `window` on it, as it shows now.
    static void screenshot(QWidget& window, const std::string& name) {
        // The server holds what the window last painted; let it paint what it shows now.
        window.repaint();
        glim::testing::keepsHolding([] { return true; });
        std::filesystem::create_directories(GLIM_SCREENSHOTS_DIR);
        const std::string path = std::string(GLIM_SCREENSHOTS_DIR) + "/" + name + ".png";
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(path), "PNG"))
            << path;
    }

    glim::testing::TemporaryDirectory home{"glim-small-screen"};
    desktop::ManualUiTimers timers;
};

TEST_F(WindowsOnASmallScreen, TheScriptReaderFitsWithItsFooterWholeWhereverItWasLeft) {
    const struct {
        const char* name;
        std::optional<std::string> left;
    } cases[] = {{"opened for the first time", std::nullopt}, {"left near the bottom", "{200, 420}"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        desktop::UserDefaults defaults{home.path(std::string(test.name) + ".ini")};
        if (test.left) defaults.setText(ScriptReaderController::positionKey, *test.left);
        ScriptReaderController::Content content;
        content.item = testing::approvalItem(testing::heredoc);
        content.source = ScriptSource(testing::heredoc, "Python heredoc", true);
        content.sessionTitle = "Tidy the build";
        // The request waited since 100; the reader opens a minute later.
        content.clock = std::make_shared<ManualClock>(Date{160});
        content.timers = &timers;
        ScriptReaderController reader(std::move(content),
                                      ScriptReaderController::Placement::standard(&defaults));
        reader.present();
        ASSERT_TRUE(settle([&] { return framedWithin(reader); })) << placeText(reader);
        const QList<PaneButton*> buttons = reader.findChildren<PaneButton*>();
        ASSERT_FALSE(buttons.empty());
        for (const PaneButton* button : buttons) {
            const QRect where(button->mapToGlobal(QPoint()), button->size());
            EXPECT_TRUE(available().contains(where))
                << "a button at " << where.y() << " + " << where.height();
        }
        EXPECT_GE(reader.scriptView()->height(), 160) << "the script keeps room to be read";
        if (test.left) screenshot(reader, "reader-small-screen");
    }
}

TEST_F(WindowsOnASmallScreen, TheSettingsWindowFitsAndItsPageScrolls) {
    const std::string config = home.path("config.json");
    std::ofstream(config) << "{}";
    SettingsContext context;
    context.store.url = glim::testing::url(*sys::fileURL(config));
    desktop::RecordingDialogs dialogs;
    SettingsWindow window(context, dialogs);
    window.present();
    ASSERT_TRUE(settle([&] { return framedWithin(window); })) << placeText(window);
    ASSERT_GT(window.contentHeight(), window.height()) << "the pages are taller than this screen holds";
    int tallest = 0;
    for (int index = 1; index < window.pageCount(); ++index)
        if (window.page(index).measuredContentHeight() > window.page(tallest).measuredContentHeight())
            tallest = index;
    window.selectPage(tallest);
    const SettingsPage& shown = window.page(tallest);
    EXPECT_TRUE(settle([&] { return shown.verticalScrollBar()->maximum() > 0; }))
        << "the " << window.label(tallest) << " page scrolls";
    screenshot(window, "settings-small-screen");

    // Closed and opened again where it was left, it comes back whole.
    window.move(window.x(), available().bottom() - 100);
    window.close();
    window.present();
    EXPECT_TRUE(settle([&] { return framedWithin(window); })) << placeText(window);
}

}  // namespace
}  // namespace glim::app
