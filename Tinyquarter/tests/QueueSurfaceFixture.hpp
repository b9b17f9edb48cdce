#pragma once

#include "GlimCore/tests/QueueTestFixture.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "ShellTesting.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace glim::app::testing {

// A queue surface over the real queue with the fake adapter behind it, manual timers and an
// opener that only records the folders it is asked to show; the test makes the surface.
class QueueSurfaceFixture : public glim::testing::QueueTest {
protected:
    QueueSurfaceFixture() { glim::testing::qtApplication(); }

    void open() {
        surface->applySnapshot(store->snapshot());
        surface->surfaceDidOpen();
        settle();
    }

    // Runs the events until no task holds the queue and no refresh is due, then deletes the rows a
    // render replaced, so a lookup by name finds only what is shown.
    void settle() {
        ASSERT_TRUE(pumpUntil([&] { return sharedQueue.use_count() == 2 && !surface->isRefreshing(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A surface of `presentation` over this queue, clock, timers and opener, at its host's width.
    QueueSurfaceController::Setup setupFor(SurfacePresentation presentation) {
        return {.queue = sharedQueue,
                .presentation = presentation,
                .width = presentation == SurfacePresentation::hud ? 360 : 300,
                .timers = &timers,
                .clock = clock,
                .opener = &opener};
    }

    void press(int key, const QString& text, Qt::KeyboardModifiers held = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, held, text);
        QApplication::sendEvent(surface->view(), &event);
        settle();
    }

    std::shared_ptr<ApprovalQueue> sharedQueue =
        std::make_shared<ApprovalQueue>(store, resolver, RiskClassifier{}, nullptr, rules, clock);
    desktop::ManualUiTimers timers;
    std::vector<std::string> openedFolders;
    SessionOpener opener{{
        .hostName = [](const std::string&) { return std::nullopt; },
        .focusTab = [](const SessionHost&, std::stop_token) { return false; },
        .activate = [](const std::string&) { return false; },
        .openFolder =
            [this](const sys::Url& folder, std::stop_token) {
                openedFolders.push_back(folder.path);
                return true;
            },
        .openEditorFolder = {},
        .openEditorThread = {},
    }};
    std::unique_ptr<QueueSurfaceController> surface;
    int closeRequests = 0;
};

}  // namespace glim::app::testing
