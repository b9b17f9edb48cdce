#pragma once

#include "Tinyquarter/SessionCard/SessionCard.hpp"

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
    virtual void update(const std::optional<SessionCard>& card) = 0;
};

using SessionActivityViewFactory = std::function<std::unique_ptr<SessionActivityView>()>;

}  // namespace glim::app
