/*
 * Builds one project's floor: a folder label, then lines of session characters. The snapshot
 * supplies the sessions, floorOrder turns them into a list of ids, and a map leads from each id
 * back to its agent. The characters collect in the returned row as they are made.
 */
#include "Tinyquarter/QueuePopover/Roster/FloorRows.hpp"

#include "Tinyquarter/QueuePopover/Roster/FloorOrder.hpp"
#include "Tinyquarter/QueuePopover/Roster/RosterCharacterView.hpp"
#include "Tinyquarter/QueuePopover/Roster/RosterRowStack.hpp"
#include "Tinyquarter/QueuePopover/Roster/SessionCharacter.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <filesystem>
#include <map>

namespace glim::app::floors {

RosterRow row(const std::string& projectPath, const RosterRowContext& context) {
    RosterRow built;
    built.row = new QWidget;
    QVBoxLayout* stack = rosterRowStack(*built.row, "floorRow");
    TextLabel::Style folderStyle{.points = 12, .weight = QFont::DemiBold};
    // The last path component is the name, so "/work/app" shows "app"; a path ending in a slash
    // would have an empty one.
    auto* folder = new TextLabel(std::filesystem::path(projectPath).filename().string(), folderStyle);
    folder->setObjectName("floorFolder");
    stack->addWidget(folder);
    if (context.snapshot == nullptr) return built;

    const auto sessions = context.snapshot->agentsInProject(projectPath);
    std::vector<const Agent*> agents;
    std::map<SessionID, const Agent*> byID;
    for (const auto& agent : sessions) {
        agents.push_back(&agent.get());
        byID[agent->id] = &agent.get();
    }
    const auto shown = [&](const Agent& agent) { return character::shownState(agent, context.snapshot); };

    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    lines->setAlignment(Qt::AlignLeft);
    QHBoxLayout* line = nullptr;
    int inLine = 0;
    // floorOrder returns only ids taken from these agents, so the map lookup below always finds
    // its entry.
    for (const SessionID& session : floorOrder(agents, shown)) {
        // A new line starts at the first session and after each full one: seven sessions give
        // lines of five and two, and none gives no line.
        if (line == nullptr || inLine == charactersPerLine) {
            line = new QHBoxLayout;
            line->setSpacing(2);
            line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            lines->addLayout(line);
            inLine = 0;
        }
        line->addWidget(character::make(*byID.at(session), character::Row::floor, context, built.characters));
        ++inLine;
    }
    stack->addLayout(lines);
    return built;
}

}  // namespace glim::app::floors
