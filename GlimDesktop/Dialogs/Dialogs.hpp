#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace glim::desktop {

// Asynchronous alerts, beside the blocking Alerts: a dialog is shown and the call returns; the
// completion runs once with the index of the button chosen. Texts are always plain text, since
// they carry user paths. GUI thread only.
class Dialogs {
public:
    struct Request {
        std::string message;
        std::string informative{};
        // In order; "OK" when empty.
        std::vector<std::string> buttons{};
        std::size_t defaultButton = 0;
        // Escape, and a close by the window manager, choose this one.
        std::size_t escapeButton = 0;
        // Shown under the texts, owned by the dialog once given; none for none.
        QWidget* accessory = nullptr;
    };

    virtual ~Dialogs() = default;

    // Window-modal on `parent` while it is visible and shows no other dialog, else
    // application-modal.
    virtual void show(QWidget* parent, Request request, std::function<void(std::size_t chosen)> done) = 0;

    // QMessageBox; lives for the process.
    static Dialogs& system();
};

}  // namespace glim::desktop
