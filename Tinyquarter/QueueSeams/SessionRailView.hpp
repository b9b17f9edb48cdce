#pragma once

#include "GlimCore/Agent/Agent.hpp"
#include "Tinyquarter/Keys/Key.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace glim::app {

// The inspected session's activity page, on the HUD inspector's Activity tab.
class SessionRailView {
public:
    virtual ~SessionRailView() = default;

    // The view the detail holds; the detail owns it from then on.
    virtual QWidget* widget() = 0;
    // The agent and its card, and the head its bubble speaks with (ringed while watched); none of
    // either shows nothing.
    virtual void update(const Agent* agent, const std::optional<SessionCard>& card,
                        const std::optional<PixelImage>& head) = 0;
    // Whether the page used the key.
    virtual bool handleKey(const Key& key) = 0;
};

using SessionRailViewFactory = std::function<std::unique_ptr<SessionRailView>()>;

}  // namespace glim::app
