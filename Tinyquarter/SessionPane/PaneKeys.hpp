#pragma once

#include "Tinyquarter/Keys/Key.hpp"
#include "Tinyquarter/SessionPane/PaneShown.hpp"

#include <functional>

namespace glim::app {

class FollowLogView;
class InterruptFlow;
class PaneMenuView;
class PaneRequestArea;

// What each key does in the session pane, in the order a key is offered: an interrupt on its
// way, a rule being chosen or a reason being typed keep every key; an answer being typed keeps
// none; an open menu takes its own keys and closes on any other; then each key acts where what
// the pane shows offers it.
class PaneKeys {
public:
    // What the pane shows and the parts the keys reach, owned by the pane.
    struct Pane {
        PaneShown shown;
        // The host's own way to dismiss the going-in-circles notice, before `host`'s.
        const std::function<void()>& onDismissCircles;
        InterruptFlow& interrupt;
        PaneRequestArea& requestArea;
    };
    // The pane's own actions. Those that answer a bool act only where the pane offers them and
    // say whether it did.
    struct Actions {
        // The menu while it is open, else none.
        std::function<PaneMenuView*()> openMenu;
        std::function<void()> closeMenu;
        std::function<bool()> showMenu;
        // The live log while the follow view is shown, else none.
        std::function<FollowLogView*()> followLog;
        std::function<bool()> toggleFollowing;
        std::function<bool()> watch;
        std::function<void(int delta)> scrollBody;
    };

    PaneKeys(Pane pane, Actions actions);

    // Whether the pane took the key.
    bool take(const Key& key);

private:
    bool takeGeneral(const Key& key);
    bool takeMovement(int delta);
    bool dismiss();
    void closeOrCollapse();

    Pane pane_;
    Actions actions_;
};

}  // namespace glim::app
