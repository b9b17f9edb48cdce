#pragma once

#include "GlimCore/Model/ApprovalFileChange.hpp"

#include <functional>
#include <string>

#include <QWidget>

namespace glim::app {

class FileChangeCountsView;
class TextLabel;

// One changed file of a waiting request: its name (already shortened and escaped by the caller;
// red when a risk finding names the file, medium weight when it is the file shown, cut in the
// middle) and its counts. With a select action the row is a button; without one it is text and
// ignores presses.
class ApprovalFileRowView final : public QWidget {
    Q_OBJECT

public:
    ApprovalFileRowView(const std::string& name, const ApprovalFileChange& change, bool selected,
                        bool flagged, QWidget* parent = nullptr);

    void setOnSelect(std::function<void()> onSelect);
    bool isSelectable() const { return static_cast<bool>(onSelect_); }
    // The accessibility press: selects and succeeds when the row can be selected.
    bool pressAction();

    TextLabel& nameLabel() const { return *name_; }
    FileChangeCountsView& counts() const { return *counts_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> onSelect_;
    TextLabel* name_;
    FileChangeCountsView* counts_;
};

}  // namespace glim::app
