#pragma once

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Watch/WatchProvider.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include <QWidget>

namespace glim::app {

class AgentIconRenderer;
class PaneButton;

// What the owner agrees to before a new harness pair, or a repository rule, starts a Watch:
// who reads what, where it goes, with which model, and the budget.
class WatchConsentView : public QWidget {
public:
    struct Content {
        HarnessIdentity source{};
        HarnessIdentity watcher{};
        WatchProvider provider{};
        bool linksSubagents = false;
        std::int64_t callsPerSession = 0;
        // The note of a requested repository rule, when one is.
        std::optional<std::string> ruleNote{};
    };

    static std::string title(const Content& content) {
        return content.watcher.displayName + " will read this " + content.source.displayName + " session";
    }
    // "Also applies to new <source> sessions in <path>. Remove this rule in Settings › Watch."
    static std::string repositoryRuleNote(const std::string& repositoryPath, const HarnessIdentity& source);

    WatchConsentView(const Content& content, AgentIconRenderer* renderer, QWidget* parent = nullptr);

    PaneButton* confirm() const { return confirm_; }
    PaneButton* notNow() const { return notNow_; }

private:
    PaneButton* confirm_ = nullptr;
    PaneButton* notNow_ = nullptr;
};

}  // namespace glim::app
