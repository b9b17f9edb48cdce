#pragma once

#include "GlimDesktop/Dialogs/Dialogs.hpp"
#include "Tinyquarter/Settings/Writers/SettingsWriters.hpp"
#include "Tinyquarter/SettingsStore/SettingsContext.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace glim::app {

class SettingsPage;

// What a page asks of the window it is placed in; the window implements it, so the pages never
// include the window that includes them.
class SettingsPageOwner {
public:
    virtual ~SettingsPageOwner() = default;
    virtual const SettingsContext& context() const = 0;
    virtual SettingsWriters& writers() = 0;
    // The alert a page shows, on the window.
    virtual void alert(const std::string& message, const std::string& informative) = 0;
    // A question on the window; `done` gets the chosen button's index.
    virtual void ask(desktop::Dialogs::Request request, std::function<void(std::size_t)> done) = 0;
    // The recovery status window over the settings, its text read again when it is already open.
    virtual void presentRecoveryStatus() = 0;
    // Every page built again from the file.
    virtual void reloadPages() = 0;
    // Whether `page` is the one on show.
    virtual bool showsPage(const SettingsPage& page) const = 0;
};

}  // namespace glim::app
