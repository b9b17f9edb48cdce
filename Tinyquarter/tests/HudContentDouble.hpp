/*
 * Stands in for the HUD's content and its queue surface with a single object, so a test can hand
 * it to a HUD and read back what was asked of it. Notifications and selection calls append their
 * name to one shared log in the order they arrive, while the public fields set what the double
 * answers.
 */
#pragma once

#include "Tinyquarter/Hud/HudContent.hpp"

#include <string>
#include <vector>

#include <QWidget>
#include <QWindow>

namespace glim::app::testing {

// A queue surface for the HUD that records what the HUD asks of it.
class HudContentDouble : public HudContent, public QueueSurface {
public:
    explicit HudContentDouble(QSize size = {480, 300}) : size_(size) {
        // Made without a parent and deleted by the destructor, so a window that adopts the view
        // must give it back or outlive this object.
        view_ = new QWidget;
        view_->setFocusPolicy(Qt::StrongFocus);
        // Equal minimum and maximum pin the view to the size that hudContentSize() reports.
        view_->setMinimumSize(size);
        view_->setMaximumSize(size);
    }
    ~HudContentDouble() override { delete view_; }

    QWidget& view() override { return *view_; }
    QueueSurface& queue() override { return *this; }
    bool selectRequest(const PendingRequestID& request, const std::vector<PendingRequest>&) override {
        calls.push_back("selectRequest");
        // Stored even when holdsRequest is false, so a test can see which request was refused.
        selected = request;
        return holdsRequest;
    }
    bool beginComposing(const PendingRequestID& request, PaneComposition) override {
        calls.push_back("beginComposing");
        selected = request;
        return true;
    }
    void surfaceDidOpen() override { calls.push_back("surfaceDidOpen"); }
    void takeKeyFocus() override {
        calls.push_back("takeKeyFocus");
        view_->setFocus();
    }
    void surfaceDidClose() override { calls.push_back("surfaceDidClose"); }
    QSize hudContentSize() const override { return size_; }
    bool isDetachedDetailPanel(const QWindow* window) const override {
        // Without the null check, a null window would equal the default null panel and count as
        // detached.
        return detachedPanel != nullptr && window == detachedPanel;
    }
    void setAutoDismissWhenEmptied(bool dismiss) override { autoDismissWhenEmptied = dismiss; }

    void applySnapshot(const Snapshot&) override { calls.push_back("applySnapshot"); }
    void applyAwayHandoffs(const AwayHandoffSnapshot&) override { calls.push_back("applyAwayHandoffs"); }
    void setExplanations(std::shared_ptr<Explanations>) override { calls.push_back("setExplanations"); }
    void watchChanged() override { calls.push_back("watchChanged"); }

    std::vector<std::string> calls;
    std::optional<PendingRequestID> selected;
    bool holdsRequest = true;
    bool autoDismissWhenEmptied = false;
    const QWindow* detachedPanel = nullptr;

private:
    QSize size_;
    QWidget* view_;
};

}  // namespace glim::app::testing
