#pragma once

#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimCore/Watch/WatchLetter.hpp"
#include "Tinyquarter/Handoff/Seams/HandoffLetterView.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QWidget>

namespace glim::app {

class PaneButton;
class WatchFindingSource;

// One Watch letter as the owner reads it: the envelope header with where and when it was written
// and whether it was read, the letter on paper with its numbered findings and their local
// sources, who wrote it and where it is kept, and the show, mark-read and copy buttons. Letters
// are model and agent text: every text is shown literally.
class WatchLetterView : public QWidget {
public:
    // `reader`: on its own in the letter dialog; `card`: inside a hand-off card.
    enum class Mode { reader, card };

    WatchLetterView(const WatchLetter& letter, const std::optional<AwayHandoff>& handoff, Mode mode,
                    bool canMarkRead, std::function<void(const std::string&)> onCopy,
                    std::function<void()> onMarkRead = {}, QWidget* parent = nullptr);

    // Run by the mark-read button; may be set after creation.
    std::function<void()> onMarkRead;

    // In reader mode, opens the local source of finding `number` (1-based); false outside reader
    // mode or for a finding without one.
    bool showSource(int number);

    // What "Copy notes" copies.
    const std::string& notes() const { return notes_; }
    const std::map<int, WatchFindingSource*>& sources() const { return sources_; }
    // The meta line under the heading: title, harness, folder and date.
    const std::string& metaLine() const { return meta_; }

private:
    std::map<int, WatchFindingSource*> sources_;
    Mode mode_;
    std::string notes_;
    std::string meta_;
};

// Hand-off cards' letter blocks: a letter view of the card's record, marking read through the
// card's action when it has one.
HandoffLetterViewFactory handoffLetterViews();

}  // namespace glim::app
