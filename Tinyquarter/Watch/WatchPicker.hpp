#pragma once

#include "GlimCore/Adapters/HarnessIdentity.hpp"

#include <optional>
#include <string>
#include <vector>

#include <QWidget>

class QCheckBox;

namespace glim::app {

class AgentIconRenderer;
class PaneButton;
class WatchPickerRow;

// The watcher picker's contents: the session's header, the rows of candidate watchers, the
// "Always watch" choice for a session in a repository, and the Watch and Cancel buttons.
class WatchPicker : public QWidget {
public:
    struct Row {
        HarnessIdentity identity{};
        std::int64_t remaining = 0;
        std::optional<std::string> reason{};
    };
    struct Content {
        HarnessIdentity source{};
        std::optional<std::string> sessionTitle{};
        // The last component of the session's repository root, when it has one.
        std::optional<std::string> repository{};
        std::vector<Row> rows{};
        std::int64_t dailyLimit = 0;
        // The list's height; the caller fits it to the screen.
        int listHeight = 100;
    };

    static std::string title(const HarnessIdentity& source) {
        return "Who should watch " + source.displayName + "?";
    }

    WatchPicker(const Content& content, AgentIconRenderer* renderer, QWidget* parent = nullptr);

    // Chooses an available row; false for a row that does not exist or cannot watch yet.
    bool select(std::size_t index);
    std::optional<std::size_t> selected() const { return selected_; }
    const std::vector<WatchPickerRow*>& rows() const { return rows_; }
    PaneButton* confirm() const { return confirm_; }
    PaneButton* cancel() const { return cancel_; }
    // None for a session outside a repository.
    QCheckBox* alwaysWatch() const { return alwaysWatch_; }

private:
    std::vector<std::string> names_;
    std::vector<WatchPickerRow*> rows_;
    std::optional<std::size_t> selected_;
    PaneButton* confirm_ = nullptr;
    PaneButton* cancel_ = nullptr;
    QCheckBox* alwaysWatch_ = nullptr;
};

}  // namespace glim::app
