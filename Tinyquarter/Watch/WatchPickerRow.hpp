#pragma once

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Watch/WatchProvider.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QWidget>

namespace glim::app {

class AgentIconRenderer;
class TextLabel;
class WatchBudgetBar;

// One harness the owner may choose as watcher: its head, name, number key, letter model or why
// it cannot watch, and today's attempts. Drawn by itself as one radio target; available once its
// letter model is known.
class WatchPickerRow : public QWidget {
public:
    WatchPickerRow(const HarnessIdentity& identity, AgentIconRenderer* renderer, int number,
                   std::int64_t remaining, std::int64_t limit, const std::optional<std::string>& detail,
                   QWidget* parent = nullptr);

    // Called by a click or the accessibility press while available.
    std::function<void()> onSelect;

    void setProvider(const WatchProvider& provider);
    void setUnavailable(const std::string& detail);
    bool isAvailable() const { return provider_.has_value(); }
    const std::optional<WatchProvider>& provider() const { return provider_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    const TextLabel* detail() const { return detail_; }
    const TextLabel* numberLabel() const { return number_; }
    const TextLabel* budget() const { return budget_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void applyDetail(const std::string& text);

    std::string name_;
    bool selected_ = false;
    std::optional<WatchProvider> provider_;
    TextLabel* title_ = nullptr;
    TextLabel* detail_ = nullptr;
    TextLabel* number_ = nullptr;
    QWidget* head_ = nullptr;
    WatchBudgetBar* bar_ = nullptr;
    TextLabel* budget_ = nullptr;
};

}  // namespace glim::app
