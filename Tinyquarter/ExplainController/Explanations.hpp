#pragma once

#include "GlimCore/Explain/ExplainProvider.hpp"
#include "GlimCore/Model/ApprovalDecision.hpp"
#include "GlimCore/Model/PendingRequestID.hpp"
#include "GlimCore/Queue/QueueItem.hpp"
#include "Tinyquarter/ScriptReader/ExplainState.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>

class QWidget;

namespace glim::app {

class AgentIconRenderer;

// What the views that show waiting requests ask of Explain: whether a request can be explained
// and by whom, where its reading stands, and the script reader. GUI thread only.
class Explanations {
public:
    // How the reader hands a request back to the view that opened it.
    struct ReaderCallbacks {
        std::function<void(const ApprovalDecision&)> onDecide;
        std::function<void()> onDenyWithReason;
        // The reader was left without a decision.
        std::function<void()> onClose;
        // The window the reader opens in front of, while it is there. The reader stands as its
        // transient child, so a panel that hides when the keyboard leaves it stays up.
        std::function<QWidget*()> window;
        // The reason's field that r opened, once it is there (ScriptReaderController::typingField).
        std::function<QWidget*()> typingField;
    };

    // Keeps an observer registered while it lives; it may outlive the controller.
    class Observation {
    public:
        Observation() = default;
        explicit Observation(std::function<void()> release) : release_(std::move(release)) {}
        Observation(Observation&& other) noexcept : release_(std::exchange(other.release_, {})) {}
        Observation& operator=(Observation&& other) noexcept {
            if (this != &other) {
                reset();
                release_ = std::exchange(other.release_, {});
            }
            return *this;
        }
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;
        ~Observation() { reset(); }

        void reset() {
            if (auto release = std::exchange(release_, {})) release();
        }

    private:
        std::function<void()> release_;
    };

    virtual ~Explanations() = default;

    virtual ExplainState state(const QueueItem& item) const = 0;
    // The provider that would explain the request; none: Explain is not offered for it.
    virtual std::optional<ExplainProvider> availableProvider(const QueueItem& item) = 0;
    virtual bool canOpenScriptReader(const QueueItem& item) = 0;
    virtual void explain(const QueueItem& item, AgentIconRenderer* icons, ReaderCallbacks callbacks) = 0;
    virtual void openScriptReader(const QueueItem& item, AgentIconRenderer* icons,
                                  ReaderCallbacks callbacks) = 0;
    virtual void cancelExplanation(const PendingRequestID& request) = 0;
    // The one-line summary of a ready explanation.
    virtual std::optional<std::string> effectSummary(const QueueItem& item) const = 0;
    // `onChange` runs after every change; it takes no arguments and asks again.
    [[nodiscard]] virtual Observation observe(std::function<void()> onChange) = 0;
    // A new card showing the request's state now; it does not follow later changes.
    virtual QWidget* makeCard(const QueueItem& item, const ExplainProvider& provider,
                              AgentIconRenderer* icons) = 0;
};

}  // namespace glim::app
