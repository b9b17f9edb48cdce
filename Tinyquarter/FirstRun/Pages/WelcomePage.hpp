#pragma once

#include "Tinyquarter/FirstRun/FirstRunColumn.hpp"
#include "Tinyquarter/FirstRun/FirstRunPage.hpp"

#include <vector>

namespace glim::app::firstRun {

// Step 1: what the program is for.
class WelcomePage {
public:
    explicit WelcomePage(PageHost& host) : host_(host) {}

    // Lays the page out in `column`; the buttons go under it.
    std::vector<FooterButton> build(Column& column) const;

private:
    PageHost& host_;
};

}  // namespace glim::app::firstRun
