#pragma once

#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimSystem/Net/LocalPort.hpp"

#include <functional>
#include <memory>
#include <string>

namespace glim::app {

// The running copy's side of the instance port: answers each launching copy and calls the
// shell on the GUI thread. Closing it (destroying the port) stops serving.
struct InstancePort {
    struct Handlers {
        std::function<void()> reopen;
        std::function<void()> quit;
    };

    // The local edition quits when the standard one launches, unless the launching build
    // shares the agent lock; the standard edition never quits for a launch. Throws what
    // sys::LocalPort::open throws.
    static std::unique_ptr<sys::LocalPort> open(const std::string& path, AppEdition edition,
                                                Handlers handlers);
};

}  // namespace glim::app
