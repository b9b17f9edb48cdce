#pragma once

#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimCore/Model/OwedWork.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Time/TimeZone.hpp"
#include "Tinyquarter/Handoff/Seams/HandoffLetterView.hpp"
#include "Tinyquarter/Palette/Colour.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace glim::app {

// What the caller lets one shown report do; every action goes back through these.
struct HandoffReaderActions {
    std::function<void()> copyResume{};  // only for a record with a resume command
    std::function<void()> openFolder{};
    std::function<void(const std::string&)> copyText{};
    std::function<void()> letterAction{};
    bool showsWatch = false;
    // Makes the Watch letter block; without it the letter is left out.
    HandoffLetterViewFactory letterView{};
};

// A horizontal row centred vertically, 8 apart.
QWidget* makeRowStack(const std::vector<QWidget*>& views);
// A tinted box holding the views in a column, 6 apart, inset 10 and 12.
QWidget* makeTintedStack(const Colour* fill, double fillOpacity, const Colour* border, double borderOpacity,
                         const std::vector<QWidget*>& views);

// "14:05" on the day of `now`, else with the short date; empty for a date the calendar cannot
// place. Absent locale and zone are the user's.
std::string finishTimeText(Date date, Date now, std::optional<std::string> locale = std::nullopt,
                           std::optional<TimeZone> zone = std::nullopt);

QWidget* handoffStatePill(int rank);
QWidget* makeHandoffPager(std::size_t index, std::size_t count, std::function<void(int)> step);
std::vector<QWidget*> makeHandoffBody(const AwayHandoff& record, const HandoffReaderActions& actions,
                                      Date now);
std::vector<QWidget*> makeReportViews(const std::string& report);
QWidget* makeDeclinedWorkBox(const std::vector<std::string>& deniedOperations, std::int64_t declinedQuestions,
                             std::function<void(const std::string&)> copy);
QWidget* makeSectionHeading(const std::string& title, const std::optional<std::string>& detail,
                            const Colour& colour);
QWidget* makeReportBodyLabel(const std::string& text);
QWidget* makeChangedFileRow(const std::string& path);
QWidget* makeHandoffActions(const AwayHandoff& record, const HandoffReaderActions& actions,
                            std::function<void()> clear);
QWidget* makeHandoffClearConfirmation(const std::vector<AwayHandoff>& records, std::size_t staying,
                                      bool failed, std::function<void()> cancel,
                                      std::function<void()> confirm);

// The hint under a report saying what clearing it deletes.
std::string handoffClearHint(const AwayHandoff& record);

}  // namespace glim::app
