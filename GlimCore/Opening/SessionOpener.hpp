#pragma once

#include "GlimCore/Model/SessionHost.hpp"
#include "GlimCore/Model/SessionLocation.hpp"
#include "GlimSystem/Url/Url.hpp"

#include <atomic>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace glim {

// Takes the user from a session to where it runs: its terminal tab, its editor window (with the
// agent's thread), or at least its folder. It decides what to offer for a location, labels it, and
// carries it out, reporting one short sentence; nothing it does throws.
//
// `open` blocks while the operations work (a helper process, the pause before a thread link), so the
// interface calls it off its own thread; a second open while one runs is refused at once.
class SessionOpener {
public:
    struct Action {
        SessionLocation location;
        std::optional<std::string> applicationName;  // the application to open it in, for display
        std::optional<sys::Url> editorFolder;        // the folder to open in an editor
        std::optional<sys::Url> editorThreadURL;     // the link that shows the agent's thread there

        // The label of a button or menu item for this action.
        std::string title() const;

        bool operator==(const Action&) const = default;
    };

    struct Outcome {
        std::string message;
        bool isFailure = false;

        bool operator==(const Outcome&) const = default;
    };

    // What the opener does to the desktop. Applications are named by their desktop-file ids.
    struct Operations {
        // The display name of a running application; nothing when it does not run.
        std::function<std::optional<std::string>(const std::string& application)> hostName;
        // Brings the session's terminal tab or pane to the front.
        std::function<bool(const SessionHost& host, std::stop_token stop)> focusTab;
        // Brings a running application to the front.
        std::function<bool(const std::string& application)> activate;
        // Shows a folder in the file manager; asked only for an existing directory.
        std::function<bool(const sys::Url& folder, std::stop_token stop)> openFolder;
        // Optional: opens a folder in a running editor. The desktop's own opener when left empty.
        std::function<bool(const std::string& editor, const sys::Url& folder, std::stop_token stop)>
            openEditorFolder;
        // Optional: sends a thread link to a running editor. The desktop's own opener when left empty.
        std::function<bool(const std::string& editor, const sys::Url& link, std::stop_token stop)>
            openEditorThread;
    };

    explicit SessionOpener(Operations operations);

    // The one instance the application uses, made on first use with the desktop's operations.
    static SessionOpener& shared();

    Action action(const SessionLocation& location) const;
    Outcome open(const Action& action, std::stop_token stop = {});

    std::string title(const SessionLocation& location) const;
    Outcome open(const SessionLocation& location, std::stop_token stop = {});

    bool isOpening() const;

    // The link rewritten for an editor's scheme, when it is a plain thread link: scheme "vscode", a
    // host with a dot, a path, and no user, password, port, query or fragment.
    static std::optional<sys::Url> editorThreadLink(const sys::Url& link, std::string_view scheme);

private:
    Operations operations_;
    std::atomic<bool> isOpening_ = false;
};

}  // namespace glim
