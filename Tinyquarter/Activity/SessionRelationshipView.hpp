#pragma once

#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

class QVBoxLayout;

namespace glim::app {

class AgentIconRenderer;

// The strip that links a session to its family: its parent as a link when it is a subagent,
// and its own subagents with character, name and status, an errored one with a Dismiss button.
// Presses go to the host through the two callbacks; the strip hides while it has nothing to
// show. GUI thread only.
class SessionRelationshipView : public QWidget {
public:
    explicit SessionRelationshipView(QWidget* parent = nullptr);

    std::function<void(const SessionID&)> onSelectSession;

    void showCard(const std::optional<SessionCard>& card);
    void setOnDismissSession(std::function<void(const SessionID&)> onDismiss);
    void setIconRenderer(AgentIconRenderer* renderer);
    void setShowsParent(bool shows);
    void setShowsFamily(bool shows);
    int buildCount() const { return buildCount_; }

private:
    void rebuild();
    QWidget* linkButton(const SessionCard::RelatedSession& related, const std::string& title,
                        const char* kind);
    QWidget* subagentRow(const SessionCard::RelatedSession& child);

    std::function<void(const SessionID&)> onDismissSession_;
    AgentIconRenderer* iconRenderer_ = nullptr;
    bool showsParent_ = true;
    bool showsFamily_ = true;
    QVBoxLayout* stack_;
    // Only the card's family: the rest of a card can hold megabytes of output.
    struct Family {
        std::optional<SessionCard::RelatedSession> parent;
        std::vector<SessionCard::RelatedSession> children;
    };
    std::optional<Family> family_;
    int buildCount_ = 0;
};

}  // namespace glim::app
