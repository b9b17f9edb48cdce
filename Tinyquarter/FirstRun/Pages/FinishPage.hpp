#pragma once

#include "Tinyquarter/FirstRun/FirstRunColumn.hpp"
#include "Tinyquarter/FirstRun/FirstRunPage.hpp"
#include "Tinyquarter/FirstRun/FirstRunState.hpp"

#include <vector>

namespace glim::app::firstRun {

// Step 5: the office is ready, or setup was put off and can be resumed; and the reporting question
// while it is owed. A reporting-only window shows this page alone.
class FinishPage {
public:
    FinishPage(const State& state, PageHost& host) : state_(state), host_(host) {}

    std::vector<FooterButton> build(Column& column) const;

private:
    void addShareSwitch(Column& column) const;

    const State& state_;
    PageHost& host_;
};

}  // namespace glim::app::firstRun
