#pragma once

#include "GlimCore/Model/OwnerStatus.hpp"
#include "Tinyquarter/Menu/OfficePresentation.hpp"
#include "Tinyquarter/Menu/UpdateStatus.hpp"

#include <optional>
#include <string>
#include <vector>

// The status item's menu as data: which items, in which order, with which titles and enabled
// states, for one state of the shell. Holds nothing between calls.
namespace glim::app::StatusItemMenuSpec {

enum class Submenu { status, layout };

struct Item {
    std::string title{};  // empty for separators
    bool isSeparator = false;
    std::optional<Submenu> submenu{};
    bool enabled = true;  // separators too
    bool isUpdate = false;

    bool operator==(const Item&) const = default;
};

struct State {
    bool paused = false;
    OwnerStatus ownerStatus = OwnerStatus::available;
    OfficePresentation layout = OfficePresentation::floatingOffice;
    // Absent when there is nothing to show or hide.
    std::optional<bool> hidden{};
    UpdateStatus::MenuItem update{};
    bool problemReportAvailable = false;
    std::optional<std::string> unreadWatchResult{};
    bool setupPending = false;

    bool operator==(const State&) const = default;
};

// "Status: Away", and " — still answering" appended while paused and not available.
std::string statusLine(const State& state);
std::vector<Item> items(const State& state);

// "Available", "Busy", "Away", "Off".
std::string ownerStatusTitle(OwnerStatus status);

}  // namespace glim::app::StatusItemMenuSpec
