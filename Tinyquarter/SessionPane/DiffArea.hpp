#pragma once

#include "GlimCore/Queue/QueueItem.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>

class QWidget;

namespace glim::app {

class ApprovalDiffView;
class TextLabel;

// The diff area of a request that changes files: its file rows, the active file's preview box and
// its note, compact or expanded to the body's height. The box is kept across the pane's rebuilds
// while it shows the same change.
class DiffArea : public QObject {
public:
    // `keeper` holds the box while a rebuild empties the bands; an expanded box follows `body`'s
    // height.
    DiffArea(QWidget& keeper, const QWidget& body);

    // A file's row pressed.
    std::function<void(int index)> onSelectFile;

    bool isExpanded() const { return isExpanded_; }
    int activeFileIndex() const { return activeFileIndex_; }
    ApprovalDiffView* view() const;

    // For another request: compact, at its first file.
    void reset();
    void collapse() { isExpanded_ = false; }
    // Expands onto a file with a preview, or compacts; false where no file has one.
    bool toggle(const std::vector<ApprovalFileChange>& files);
    // Makes the file at `index`, counted round, the active one; false without files.
    bool select(int index, const std::vector<ApprovalFileChange>& files);

    // The rows, the box and the note, built anew but for the box; paths read from the card's
    // folder, else from where the request says to go.
    std::vector<QWidget*> views(const QueueItem& item, const std::optional<SessionCard>& card);
    // Takes the box out of the bands a rebuild empties, so it can be placed again.
    void detach();
    // The expanded box follows the body's height.
    void fitExpanded();

private:
    QWidget& keeper_;
    const QWidget& body_;
    bool isExpanded_ = false;
    int activeFileIndex_ = 0;
    QPointer<ApprovalDiffView> view_;
    // The active change's note under the preview, while one is shown.
    QPointer<TextLabel> note_;
};

}  // namespace glim::app
