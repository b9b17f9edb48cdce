#pragma once

#include "Tinyquarter/FirstRun/FirstRunColumn.hpp"
#include "Tinyquarter/FirstRun/FirstRunPage.hpp"
#include "Tinyquarter/FirstRun/FirstRunState.hpp"

#include <vector>

namespace glim::app {
class AgentIconRenderer;
}

namespace glim::app::firstRun {

// Step 2, "Who's joining you?": a card per harness found here to pick, the options of those picked
// and what setting them up changes.
class ChoosePage {
public:
    // The cards' portraits are drawn with `renderer`; none draws none.
    ChoosePage(State& state, PageHost& host, AgentIconRenderer* renderer)
        : state_(state), host_(host), renderer_(renderer) {}

    std::vector<FooterButton> build(Column& column) const;

private:
    void addOptions(Column& column, const std::vector<Row>& chosen) const;

    State& state_;
    PageHost& host_;
    AgentIconRenderer* renderer_;
};

}  // namespace glim::app::firstRun
