/*
 * Works the rows, the chosen rows and the helper's address out of the held facts on every call,
 * keeping no copy.
 */
#include "Tinyquarter/FirstRun/FirstRunState.hpp"

#include "GlimAdapters/Commands/SetupCommands.hpp"

namespace glim::app::firstRun {

std::vector<Row> State::rows() const {
    return firstRun::rows(facts, outcomes);
}

std::vector<Row> State::selected() const {
    return selectedRows(rows(), checked);
}

std::optional<sys::Url> State::relay() const {
    return adapters::SetupCommands::vouchedRelay(facts.launch);
}

}  // namespace glim::app::firstRun
