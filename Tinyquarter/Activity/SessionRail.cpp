#include "Tinyquarter/Activity/SessionRail.hpp"

#include "Tinyquarter/Activity/RailActivityView.hpp"

namespace glim::app {
namespace {

class SessionRail : public SessionRailView {
public:
    QWidget* widget() override { return view_; }

    void update(const Agent* agent, const std::optional<SessionCard>& card) override {
        if (!agent) {
            view_->showSession(std::nullopt, card);
            return;
        }
        view_->showSession(sessionLog(*agent, card ? card->activityNote : std::nullopt), card);
    }

    bool handleKey(const Key& key) override { return view_->handleKey(key); }

private:
    RailActivityView* view_ = new RailActivityView;
};

}  // namespace

std::unique_ptr<SessionRailView> makeSessionRail() { return std::make_unique<SessionRail>(); }

}  // namespace glim::app
