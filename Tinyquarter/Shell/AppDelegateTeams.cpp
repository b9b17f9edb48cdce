#include "Tinyquarter/Shell/AppDelegate.hpp"

#include <map>

namespace glim::app {

void AppDelegate::provideTeamTrees(const std::vector<std::shared_ptr<HarnessAdapter>>& running) {
    // Made again with every start, so a resume asks the new runtime's adapters.
    std::map<HarnessID, std::shared_ptr<HarnessAdapter>> keepers;
    for (const std::shared_ptr<HarnessAdapter>& adapter : running) {
        if (adapter->capabilities().reportsSubagentTree) keepers.emplace(adapter->identity().id, adapter);
    }
    teamRosters_->setProvider([guard = QPointer<AppDelegate>(this), keepers = std::move(keepers)](
                                  const SessionID& root, TeamRosterSource::TreeReply reply) {
        const auto keeper = keepers.find(root.harness);
        if (!guard || keeper == keepers.end()) {
            reply(std::nullopt);
            return;
        }
        guard->fetchSubagentTree(keeper->second, root, std::move(reply));
    });
}

MainTask AppDelegate::fetchSubagentTree(std::shared_ptr<HarnessAdapter> adapter, SessionID root,
                                        TeamRosterSource::TreeReply reply) {
    // Reading a harness's records blocks; the answer is applied on the GUI thread.
    auto fetching = offMain(this, [adapter = std::move(adapter), root, stop = harnessCalls_.get_token()] {
        return adapter->subagentTree(root, stop);
    });
    std::optional<SubagentTree> tree = co_await fetching;
    reply(std::move(tree));
}

}  // namespace glim::app
