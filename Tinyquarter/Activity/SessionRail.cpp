#include "Tinyquarter/Activity/SessionRail.hpp"

#include "Tinyquarter/Activity/RailActivityView.hpp"

namespace glim::app {
namespace {

// The detail draws the head anew at every render: the same head while its pixels are.
bool sameHead(const std::optional<PixelImage>& a, const std::optional<PixelImage>& b) {
    if (!a || !b) return !a && !b;
    return *a == *b || a->pixels() == b->pixels();
}

class SessionRail : public SessionRailView {
public:
    QWidget* widget() override { return view_; }

    void update(const Agent* agent, const std::optional<SessionCard>& card,
                const std::optional<PixelImage>& head) override {
        // Handed over only on a change: the view builds its bubble again for a new head.
        if (!sameHead(head, head_)) {
            head_ = head;
            view_->setHeadImage(head);
        }
        if (!agent) {
            view_->showSession(std::nullopt, card);
            return;
        }
        view_->showSession(sessionLog(*agent, card ? card->activityNote : std::nullopt), card);
    }

    bool handleKey(const Key& key) override { return view_->handleKey(key); }

private:
    RailActivityView* view_ = new RailActivityView;
    std::optional<PixelImage> head_;
};

}  // namespace

std::unique_ptr<SessionRailView> makeSessionRail() {
    return std::make_unique<SessionRail>();
}

}  // namespace glim::app
