/*
 * Provides the fakes and event loop helpers that let Watch tests run real controllers and widgets
 * without a real harness or a person answering dialogs. WatchWorld ties them together: it puts the
 * stores in a temporary folder, builds a controller over them and steps its monitoring with manual
 * timers. WatchAdapter stands in for a harness and can block lookups until they are released or
 * stopped, while ScriptedAlerts answers dialogs at once. A test usually seeds the world, calls
 * make() and settle(), acts, and then pumps until the effect shows.
 */
#pragma once

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimCore/Watch/WatchLedger.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Dialogs/Dialogs.hpp"
#include "GlimDesktop/Dialogs/Sheet.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/StubAdapter.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/Watch/WatchController.hpp"
#include "Tinyquarter/Watch/WatchLayout.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace glim::app::testing {

// A harness that watches and is watched, as the Watch views see one.
class WatchAdapter final : public glim::testing::StubAdapter {
public:
    WatchAdapter(std::string id, std::string name, bool linksSubagents = true)
        : StubAdapter({{std::move(id)}, std::move(name), SpriteVariantID{"codex"}, "#3aa89a"}),
          links_(linksSubagents) {}

    AdapterCapabilities capabilities() const override {
        AdapterCapabilities capabilities;
        capabilities.reportsSubagentTree = links_;
        capabilities.supervisable = true;
        return capabilities;
    }

    std::optional<WatchProvider> watchProvider() const override {
        // A held lookup blocks its caller and so has to run away from the test's thread. The mutex
        // guards the state that both threads touch.
        std::lock_guard lock(mutex_);
        return provider_;
    }
    // Waits, while held, until the caller gives up; then tells that it saw the stop.
    WatchProvider checkWatcherReady(std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        // Counted before the hold, so a test can wait for lookups() to rise and know that the call
        // has begun, even though it is still blocked.
        ++lookups_;
        if (held_) {
            // The wait gives up the mutex, so the test can still call release() or setChoices().
            // It ends when the hold is lifted or a stop is requested.
            released_.wait(lock, stop, [this] { return !held_; });
            // Checked only after a hold: a lookup that was not held ignores the stop token and
            // leaves sawStop_ unchanged.
            if (stop.stop_requested()) {
                sawStop_ = true;
                throw CancellationError();
            }
        }
        // Reached once dropProvider() has been called.
        if (!provider_) throw AdapterError::io("This harness cannot write a Watch letter.");
        return *provider_;
    }

    // Waits, while held, like checkWatcherReady; fails with `modelsFailure` when set.
    WatchModelChoices letterModelChoices(std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        ++lookups_;
        if (held_) {
            released_.wait(lock, stop, [this] { return !held_; });
            if (stop.stop_requested()) {
                sawStop_ = true;
                throw CancellationError();
            }
        }
        // A set failure wins over the choices. It is tested after the hold, so a held lookup fails
        // only when it is released.
        if (modelsFailure) throw AdapterError::io(*modelsFailure);
        return choices;
    }
    void release() {
        {
            // The inner scope unlocks before the notification, so woken lookups need not wait for
            // this thread to let go of the mutex.
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        // Wakes all waiters, since an overtaken load and its successor may be held at the same
        // time.
        released_.notify_all();
    }
    // Use this rather than assigning `choices` directly once a lookup may be running, because
    // lookups copy it under the mutex.
    void setChoices(WatchModelChoices offered) {
        std::lock_guard lock(mutex_);
        choices = std::move(offered);
    }

    // Gives the same answer for any session and date; until a test sets `evidence`, there is no
    // request.
    std::optional<WatchLetterRequest> watchLetterRequest(const SessionID&, Date, std::stop_token) override {
        std::lock_guard lock(mutex_);
        return evidence;
    }

    bool commandLineAvailable() const override { return commandLine; }
    // A harness that offers no destination of its own.
    void dropProvider() {
        std::lock_guard lock(mutex_);
        provider_.reset();
    }

    // Needs a provider, so it must not be called after dropProvider().
    void setModel(const std::string& model) {
        std::lock_guard lock(mutex_);
        provider_->model = model;
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    // Stays true once set, so it tells that some held lookup was stopped, not which one.
    bool sawStop() const {
        std::lock_guard lock(mutex_);
        return sawStop_;
    }
    // Counts readiness checks and model lists together.
    int lookups() const {
        std::lock_guard lock(mutex_);
        return lookups_;
    }

    // What the session's evidence is.
    std::optional<WatchLetterRequest> evidence;
    WatchModelChoices choices{.models = {"luna-small", "luna-large"}, .defaultModel = "luna-small"};
    std::optional<std::string> modelsFailure;
    // Whether the owner's letter model applies, as for a harness with its own command line.
    bool commandLine = false;

private:
    bool links_;
    mutable std::mutex mutex_;
    std::condition_variable_any released_;
    // The identity belongs to the base class, which is built before this member, so it can be read
    // here. For "Codex" the provider's name becomes "Codex provider".
    std::optional<WatchProvider> provider_ =
        WatchProvider{identity().id, "luna-small", identity().displayName + " provider", std::nullopt};
    bool held_ = false;
    bool sawStop_ = false;
    int lookups_ = 0;
};

// Alerts answered from a script, in order, each recorded; Escape's button once the script ends.
class ScriptedAlerts final : public desktop::Dialogs {
public:
    // Calls `done` before returning, without waiting for the event loop. The answer is taken and
    // the request recorded first, so a callback that opens another alert gets the next answer and
    // finds this one already in `shown`. With answers {1} and the buttons Acknowledge and Later,
    // Later is chosen.
    void show(QWidget*, Request request, std::function<void(std::size_t)> done) override {
        std::size_t chosen = request.escapeButton;
        if (!answers.empty()) {
            chosen = answers.front();
            answers.pop_front();
        }
        shown.push_back(request);
        done(chosen);
    }
    // Indices into the request's buttons, used up from the front.
    std::deque<std::size_t> answers;
    std::vector<Request> shown;
};

// Runs the event loop until the condition holds, and returns false once the limit has passed. A
// condition that is already true processes no events. The limit is real time, unaffected by a
// world's manual clock, and the short sleep leaves room for worker threads.
inline bool pump(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    glim::testing::qtApplication();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs what the event loop has for a moment: results of work that may still be under way.
inline void drain() {
    // Waits a fixed 200 milliseconds because there is no condition to wait for when a test shows
    // that nothing happens. Work that takes longer goes unnoticed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The Watch dialog on screen, if any.
inline desktop::Sheet* shownSheet() {
    // A sheet that has finished may still be visible for a while; skipping it keeps a test from
    // pressing keys on the previous dialog.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* sheet = qobject_cast<desktop::Sheet*>(window);
            sheet && sheet->isVisible() && !sheet->isFinished())
            return sheet;
    return nullptr;
}

// Delivers the key straight to the target before returning, whichever widget has the focus. The
// event can live on the stack because sendEvent() does not take ownership of it.
inline void press(QWidget* target, int key, const QString& text = {},
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &event);
}

// The widget on the Watch dialogs' background at twice its size, as test-output/watch/<name>.png.
inline void writePicture(QWidget& view, const std::string& name, int width,
                         std::optional<int> height = std::nullopt) {
    desktop::forceDarkAppearance(view);
    // Copied after the dark appearance is forced, so that only the window colour differs from it.
    QPalette colours = view.palette();
    colours.setColor(QPalette::Window, watchColours::sheetBackground().light());
    view.setPalette(colours);
    view.setAutoFillBackground(true);
    // The width is fixed before the size is adjusted, so wrapped text is laid out at the width of
    // the picture.
    view.setFixedWidth(width);
    view.adjustSize();
    // An explicit height wins; otherwise a view whose height depends on its width is asked for it,
    // and other views use their size hint.
    const QSize asked(width, height                     ? *height
                             : view.hasHeightForWidth() ? view.heightForWidth(width)
                                                        : view.sizeHint().height());
    view.resize(asked);
    // Lets pending layout and resize events take effect before the view is drawn.
    QApplication::processEvents();
    glim::testing::savePicture(glim::testing::renderedPicture(view, 2), asked,
                               std::filesystem::path(GLIM_TEST_OUTPUT_DIR) / (name + ".png"));
}

// The fixed moment at which manual clocks start and test events are stamped, so results do not
// depend on the day of the run.
const Date epoch{800'000'000};

// A real ledger, agent store and hand-off store in a temporary folder, on manual time.
struct WatchWorld {
    // Declared first because `inbox` is built from its path, and members are destroyed in reverse,
    // so the folder outlasts the stores that use it. `clock` likewise precedes the stores that
    // share it.
    glim::testing::TemporaryDirectory folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(epoch);
    desktop::ManualUiTimers timers;
    ScriptedAlerts alerts;
    std::shared_ptr<AgentStore> store = AgentStore::make({.clock = clock});
    std::shared_ptr<AwayHandoffStore> inbox = AwayHandoffStore::make(folder.path(), clock);
    std::shared_ptr<WatchAdapter> claude = std::make_shared<WatchAdapter>("claude-code", "Claude Code");
    std::shared_ptr<WatchAdapter> codex = std::make_shared<WatchAdapter>("codex", "Codex");
    WatchPreferences preferences{.enabled = true, .callsPerSession = 4, .callsPerDay = 6};
    std::vector<std::string> copied;
    int changes = 0;

    // Opens another ledger object on the same file at each call; what the objects share is the
    // file, not memory.
    WatchLedger ledger() const { return WatchLedger(WatchLedger::filePath(folder.path()), {.clock = clock}); }

    // The controller keeps pointers to this world's timers and alerts, and callbacks that capture
    // `this`, so the world must outlive it and stay where it is. Set up `preferences` and `inbox`
    // before the call; later changes to `preferences` are seen only through readPreferences.
    std::unique_ptr<WatchController> make(std::vector<std::shared_ptr<HarnessAdapter>> adapters = {}) {
        glim::testing::qtApplication();
        if (adapters.empty()) adapters = {claude, codex};
        auto controller = std::make_unique<WatchController>(
            WatchController::Setup{.adapters = std::move(adapters),
                                   .stateDirectory = folder.path(),
                                   .store = store,
                                   .inbox = inbox,
                                   .preferences = preferences,
                                   .readPreferences = [this] { return preferences; },
                                   .clock = clock,
                                   .timers = &timers,
                                   .alerts = &alerts,
                                   .copyText = [this](const std::string& text) { copied.push_back(text); }});
        // Set after construction, so `changes` does not count anything reported from within the
        // constructor.
        controller->onChange = [this] { ++changes; };
        return controller;
    }

    // Until the monitoring step under way has been applied and the next one is due.
    void settle() {
        // An armed timer is the sign that a step has finished. On a timeout the failure is
        // recorded, but only settle() returns early; the calling test carries on.
        ASSERT_TRUE(pump([&] { return timers.armedCount() > 0; }));
    }
    // The next monitoring step, run and applied.
    void tick() {
        // Advancing fires the armed timer, and settle() then waits for the step to arm the next
        // one. Call settle() once after make() before the first tick, or there may be no timer to
        // fire.
        timers.advance(1.0);
        settle();
    }

    // Puts a session into the agent store by applying a start event, with the temporary folder as
    // its working directory. Giving a parent makes it a child of that session.
    void start(const SessionID& session, std::optional<SessionID> parent = std::nullopt,
               std::optional<std::string> repository = std::nullopt) {
        SessionInfo info{.id = session,
                         .workingDirectory = *sys::parseUrl(*sys::fileURL(folder.path())),
                         .startedAt = epoch};
        info.parentSessionID = parent;
        if (repository) info.repositoryRoot = sys::parseUrl(*repository);
        store->apply(AgentEvent{.session = session,
                                .kind = {AgentEventKind::SessionStarted{info}},
                                .timestamp = epoch,
                                .observedAt = epoch});
    }
};

}  // namespace glim::app::testing
