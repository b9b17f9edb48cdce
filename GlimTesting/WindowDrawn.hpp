#pragma once

#include "GlimSystem/Process/Process.hpp"

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>

namespace glim::testing {

// Whether another program's X window (its id as xdotool prints it) shows what it drew, come to
// rest: looked at again and again, a grab holds more than a few colours, as a drawn window does and
// one mapped but not yet painted does not, and is the grab before it. `environment` names the
// display.
class WindowDrawn {
public:
    WindowDrawn(std::string window, std::vector<std::string> environment)
        : window_(std::move(window)), environment_(std::move(environment)) {}

    bool operator()() {
        const QImage now = grab();
        const bool drawn = !now.isNull() && colours(now) > 4 && now == last_;
        last_ = now;
        return drawn;
    }

private:
    QImage grab() const {
        sys::ProcessOptions options;
        options.arguments = {"/usr/bin/import", "-window", window_, "png:-"};
        options.environment = environment_;
        options.timeLimit = std::chrono::seconds(10);
        const sys::ProcessResult result = sys::Process::start(options).wait();
        if (result.status != sys::ExitStatus::exited(0)) return {};
        return QImage::fromData(QByteArray::fromStdString(result.standardOutput), "PNG");
    }
    static std::size_t colours(const QImage& image) {
        std::set<QRgb> seen;
        for (int y = 0; y < image.height() && seen.size() <= 4; y += 4)
            for (int x = 0; x < image.width() && seen.size() <= 4; x += 4) seen.insert(image.pixel(x, y));
        return seen.size();
    }

    std::string window_;
    std::vector<std::string> environment_;
    QImage last_;
};

}  // namespace glim::testing
