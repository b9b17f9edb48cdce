#pragma once

#include "Tinyquarter/FirstRun/FirstRunColumn.hpp"
#include "Tinyquarter/FirstRun/FirstRunPage.hpp"
#include "Tinyquarter/FirstRun/FirstRunState.hpp"

#include <string>
#include <vector>

namespace glim::app::firstRun {

// Step 3: the chosen harnesses after setup. The first one still pending gets its own page (the
// failure to retry, the trust steps to take in the harness, or how to switch it on); when none is,
// the page says so and offers the tour.
class ReviewPage {
public:
    static constexpr const char* unrevealedNote = "No file manager could show it. Its path, to copy:";

    ReviewPage(State& state, PageHost& host) : state_(state), host_(host) {}

    std::vector<FooterButton> build(Column& column) const;

private:
    // The steps of the pending row's trust guide, along the route the user picked.
    void addTrustSteps(Column& column, const Row& pending) const;
    void addChangedList(Column& column) const;
    // What the page says under "Show in File Manager" when nothing could show the file.
    void addUnrevealedPath(Column& column, const std::string& path) const;

    State& state_;
    PageHost& host_;
};

}  // namespace glim::app::firstRun
