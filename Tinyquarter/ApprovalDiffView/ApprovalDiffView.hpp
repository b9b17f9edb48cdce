#pragma once

#include "GlimCore/Model/ApprovalFileChange.hpp"

#include <QWidget>

class QScrollArea;

namespace glim::app {

class DiffSourceView;
class TextLabel;

// One proposed file change of a waiting request in a framed box: a header ("Proposed change" or
// "Proposed contents"), the scrolling listing and a footer saying what is shown and which way d
// switches the pane. It renders the preview the adapter prepared; which change, how tall and
// what d does are the pane's. Built once per change; afterwards only the footer changes.
class ApprovalDiffView final : public QWidget {
    Q_OBJECT

public:
    explicit ApprovalDiffView(const ApprovalFileChange& change, QWidget* parent = nullptr);

    const ApprovalFileChange& change() const { return change_; }
    // `expanded`: the pane shows the box at full height.
    void updateFooter(bool expanded);

    TextLabel& header() const { return *header_; }
    TextLabel& footer() const { return *footer_; }
    QScrollArea& scroll() const { return *scroll_; }
    DiffSourceView& source() const { return *source_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitSourceWidth();

    ApprovalFileChange change_;
    TextLabel* header_;
    QScrollArea* scroll_;
    TextLabel* footer_;
    DiffSourceView* source_;
};

}  // namespace glim::app
