#pragma once

#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffSnapshot.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>

namespace glim::app {

// Clearing the hand-offs of an away period: asked, confirmed, saved through the store off the
// GUI thread, failed with a retry. One clear at a time; a result that arrives after the surface
// closed or reopened leaves the surface alone. GUI thread only.
class AwayHandoffClearing : public QObject {
    Q_OBJECT
public:
    enum class Stage { confirming, saving, failed };

    struct Request {
        std::vector<AwayHandoff> records;
        Stage stage = Stage::confirming;

        bool operator==(const Request&) const = default;
    };

    // What clearing needs of the surface.
    struct Surface {
        std::function<void()> rerender;
        std::function<void(std::vector<TextLabel::Run>)> showMessage;
        // The store's snapshot after a clear, for the surface to adopt.
        std::function<void(const AwayHandoffSnapshot&)> adopt;
        // An older closed period the reader now holds back.
        std::function<void(const UUID& episode)> defer;
        // How many sessions of the current snapshot still owe work.
        std::function<std::size_t()> sessionsOwingWork;
        // A clear asked for takes the keyboard from the queue.
        std::function<void()> leaveQueueFocus;
    };

    // Without a store, clearing and marking do nothing.
    AwayHandoffClearing(std::shared_ptr<AwayHandoffStore> store, Surface surface, QObject* parent = nullptr);

    const std::optional<Request>& request() const { return request_; }

    // `alwaysConfirm` from the keyboard; one record without an unread letter is cleared at once.
    void requestClear(const std::vector<AwayHandoff>& records, bool alwaysConfirm);
    void cancelClear();
    void performClear(const std::vector<AwayHandoff>& records);

    // At a render without records, and when the reader opens again or the surface closes: a
    // confirmation goes, a save in progress stays.
    void dropUnlessSaving();
    // At each render: a confirmation whose records changed goes, with a message.
    void checkClearable(const std::vector<AwayHandoff>& clearable);

    void surfaceOpened();
    void surfaceClosed();

    void markLetterRead(const AwayHandoff& record, Date now);
    // The reader showed the away period that closed at `closedAt`: the store keeps it read, so the
    // bars' entry does not offer it again after a restart.
    void markPeriodRead(Date closedAt);

private:
    MainTask runClear(std::vector<AwayHandoff> records, int generation);
    MainTask runMarkLetterRead(AwayHandoff record, Date now);
    MainTask runMarkPeriodRead(Date closedAt);

    std::shared_ptr<AwayHandoffStore> store_;
    Surface surface_;
    std::optional<Request> request_;
    int generation_ = 0;
    bool open_ = false;
};

}  // namespace glim::app
