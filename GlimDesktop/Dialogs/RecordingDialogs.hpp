#pragma once

#include "GlimDesktop/Dialogs/Dialogs.hpp"

#include <string>
#include <vector>

namespace glim::desktop {

// Dialogs that show nothing: each request is kept and answered at once with its Escape button,
// as a window-manager close would. For tests, and for a build without a display.
class RecordingDialogs final : public Dialogs {
public:
    void show(QWidget*, Request request, std::function<void(std::size_t)> done) override {
        const std::size_t escape = request.escapeButton;
        requests.push_back(std::move(request));
        if (done) done(escape);
    }

    // "message | informative" of each request, in order.
    std::vector<std::string> shown() const {
        std::vector<std::string> texts;
        for (const Request& request : requests)
            texts.push_back(request.message + " | " + request.informative);
        return texts;
    }

    std::vector<Request> requests;
};

}  // namespace glim::desktop
