/*
 * Greets the user with a title and a short text, then returns one footer button that sends the
 * host on to the choose page.
 */
#include "Tinyquarter/FirstRun/Pages/WelcomePage.hpp"

namespace glim::app::firstRun {

std::vector<FooterButton> WelcomePage::build(Column& column) const {
    column.addTitle("Welcome to Glimagents!");
    column.addBody(
        "Your coding agents live in the panel. When they need your OK, you can answer without switching "
        "windows.");
    return {{"Get started", PaneButton::Tone::approve, KeyCommand::commit,
             [&host = host_] { host.go(Page::choose); }}};
}

}  // namespace glim::app::firstRun
