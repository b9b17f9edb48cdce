/*
 * Gives settings tests a window over a config.json in a temporary directory. The constructor
 * writes the file and points the context at it, while the window is built by the first call to
 * window(), so a derived fixture can still fill in the context in its own constructor. page() and
 * select() then find pages by label.
 */
#pragma once

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Dialogs/RecordingDialogs.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/Urls.hpp"
#include "Tinyquarter/Settings/Window/SettingsWindow.hpp"
#include "Tinyquarter/tests/SettingsShots.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <QApplication>

namespace glim::app {

// A settings window over a config.json of its own, alerts recorded, on a manual clock.
class SettingsPagesTest : public ::testing::Test {
protected:
    SettingsPagesTest() {
        write(R"({"futureKey": 1})");
        context.store.url = glim::testing::url(*sys::fileURL(path));
        context.clock = clock;
    }
    void SetUp() override { glim::testing::qtApplication(); }
    // The appearance is shared by the whole process, so a dark report left by saveShot would
    // otherwise reach the next test.
    void TearDown() override { desktop::Appearance::shared().clearReport(); }

    void write(const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }
    SettingsWindow& window() {
        if (!window_) window_ = std::make_unique<SettingsWindow>(context, dialogs);
        return *window_;
    }
    // Throws std::bad_cast when the page under that label is not a Page.
    template <class Page>
    Page& page(const std::string& label) {
        for (int index = 0; index < window().pageCount(); ++index) {
            if (window().label(index) == label) return dynamic_cast<Page&>(window().page(index));
        }
        throw std::runtime_error("no page " + label);
    }
    // Unlike page(), an unknown label raises nothing and leaves the selection as it was.
    void select(const std::string& label) {
        for (int index = 0; index < window().pageCount(); ++index) {
            if (window().label(index) == label) window().selectPage(index);
        }
    }
    void saveShot(const std::string& name) { saveSettingsShots(window(), name); }

    // Order matters: path is made from dir, and window_, declared last, is destroyed first.
    glim::testing::TemporaryDirectory dir{"glim-settings-pages"};
    std::string path = dir.path("config.json");
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{820'000'000});
    SettingsContext context;
    desktop::RecordingDialogs dialogs;
    std::unique_ptr<SettingsWindow> window_;
};

}  // namespace glim::app
