#pragma once

#include "GlimCore/Agent/Agent.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace glim::app {

// What the inspected session did lately, under its card in the session detail.
class SessionActivityView {
public:
    virtual ~SessionActivityView() = default;

    // The view the detail holds; the detail owns it from then on.
    virtual QWidget* widget() = 0;
    // Set before `update`: the character's head beside what it said and on the log's lines, and
    // the agent whose log the compact rows read (none: no log).
    virtual void setHeadImage(const std::optional<PixelImage>& head) = 0;
    virtual void setAgent(const Agent* agent) = 0;
    virtual void update(const std::optional<SessionCard>& card) = 0;
};

using SessionActivityViewFactory = std::function<std::unique_ptr<SessionActivityView>()>;

}  // namespace glim::app
