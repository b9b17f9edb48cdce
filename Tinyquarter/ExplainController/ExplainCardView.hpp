#pragma once

#include "GlimCore/Explain/ExplainProvider.hpp"
#include "GlimCore/Queue/QueueItem.hpp"

#include <QWidget>

namespace glim::app {

class AgentIconRenderer;
class ExplainChip;
class ExplainController;
class PixelImageView;
class TextLabel;

// The framed box that shows one request's Explain state as it was when the card was made: the
// reading with its provider, the summary with chips counting what the script does, or why there
// is no explanation. The host makes a new card when the state changes.
class ExplainCardView : public QWidget {
public:
    ExplainCardView(const QueueItem& item, const ExplainProvider& provider,
                    const ExplainController& controller, AgentIconRenderer* icons, QWidget* parent = nullptr);

    TextLabel* title() const { return title_; }
    PixelImageView* icon() const { return icon_; }
    // The chips, row by row, and the couldn't-tell chip when there is one.
    const std::vector<std::vector<ExplainChip*>>& chipRows() const { return chipRows_; }
    ExplainChip* couldntTellChip() const { return couldntTell_; }
    TextLabel* footer() const { return footer_; }
    bool isFailedLook() const { return failed_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextLabel* title_ = nullptr;
    PixelImageView* icon_ = nullptr;
    std::vector<std::vector<ExplainChip*>> chipRows_;
    ExplainChip* couldntTell_ = nullptr;
    TextLabel* footer_ = nullptr;
    bool failed_ = false;
};

}  // namespace glim::app
