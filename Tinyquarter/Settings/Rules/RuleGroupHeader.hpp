#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <QWidget>

namespace glim::app {

class SymbolButton;
class TextLabel;

// The heading of one repository's rules: a chevron, the repository's title and the number of
// rules. A click anywhere on it opens or closes the group.
class RuleGroupHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 22;

    RuleGroupHeader(const std::string& title, const std::string& path, std::size_t count, bool collapsed);

    std::function<void()> onToggle;

    void toggle();
    void setCollapsed(bool collapsed);

    SymbolButton& chevron() const { return *chevron_; }
    TextLabel& countLabel() const { return *count_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    SymbolButton* chevron_;
    TextLabel* count_;
};

}  // namespace glim::app
