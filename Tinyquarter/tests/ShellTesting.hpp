#pragma once

#include "GlimDesktop/Alerts/Alerts.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/DesktopPatience.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/tests/JoinedWorkers.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

namespace glim::app::testing {

// Answers every question with the scripted choice and records what was shown.
class RecordingAlerts final : public desktop::Alerts {
public:
    Choice answer = Choice::confirm;
    std::vector<std::string> shown;

    Choice ask(const std::string& message, const std::string&, const std::string&,
               const std::string&) override {
        shown.push_back(message);
        return answer;
    }
    void inform(const std::string& message, const std::string&) override { shown.push_back(message); }
};

// Runs the GUI thread's events until `done`; with a manual clock, every sleeper is moved on by
// `step`, so waits on it never need real time. Fails the test after `patience` of real time: work
// on the shell's workers (a report's redaction, a store's write) may need most of it on a loaded
// machine.
inline bool pumpUntil(const std::function<bool()>& done, ManualClock* clock = nullptr,
                      std::chrono::milliseconds step = std::chrono::milliseconds(100),
                      std::chrono::seconds patience = glim::testing::desktopPatience) {
    glim::testing::qtApplication();
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock && clock->sleeperCount() > 0) {
            clock->advance(step);
            // Each sleeper here waits for one step; let the woken one leave before the next.
            while (clock->sleeperCount() > 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
        }
    }
    return true;
}

}  // namespace glim::app::testing
