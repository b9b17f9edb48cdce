#pragma once

#include <string>

namespace glim::desktop {

// Modal alerts, so the shell's dialogs can be answered by a test. GUI thread only.
class Alerts {
public:
    enum class Choice { confirm, cancel };

    virtual ~Alerts() = default;

    // Two buttons: `confirm` (the default) and `cancel` (Escape).
    virtual Choice ask(const std::string& message, const std::string& informative, const std::string& confirm,
                       const std::string& cancel) = 0;
    // One standard button.
    virtual void inform(const std::string& message, const std::string& informative) = 0;

    // QMessageBox; lives for the process.
    static Alerts& system();
};

}  // namespace glim::desktop
