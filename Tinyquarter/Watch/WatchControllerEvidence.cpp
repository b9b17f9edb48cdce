#include "Tinyquarter/Watch/WatchController.hpp"

#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"
#include "GlimDesktop/Dialogs/Sheet.hpp"
#include "Tinyquarter/Watch/Answered.hpp"
#include "Tinyquarter/Watch/WatchEvidenceView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"

#include <variant>

namespace glim::app {
namespace {

std::string failureText(const std::optional<WatchLetterRequestFailure::Case>& failure) {
    if (failure == WatchLetterRequestFailure::Case::missingEvidence)
        return "Watch needs a recorded task and activity to show this preview.";
    if (failure == WatchLetterRequestFailure::Case::evidenceTooLarge)
        return "The recorded activity exceeds the Watch evidence limit.";
    return "Watch evidence could not be read.";
}

}  // namespace

void WatchController::showEvidencePreview(const SessionID& session, QWidget* window,
                                          std::function<bool()> isCurrent,
                                          std::function<void(const std::optional<std::string>&)> setStatus) {
    if (showing_) return;
    showing_ = true;
    setStatus("Reading local Watch evidence…");
    runEvidence(session, window, std::move(isCurrent), std::move(setStatus));
}

MainTask WatchController::runEvidence(SessionID session, QPointer<QWidget> window,
                                      std::function<bool()> isCurrent,
                                      std::function<void(const std::optional<std::string>&)> setStatus) {
    // Either the request as a letter would carry it, or why there is none.
    using Reading = std::variant<WatchLetterRequest, std::optional<WatchLetterRequestFailure::Case>>;
    const std::shared_ptr<HarnessAdapter> source = adapter(session.harness);
    Reading reading = WatchLetterRequestFailure::Case::missingEvidence;
    if (source) {
        auto gathering = offMain(this, [source, session, now = setup_.clock->now()]() -> Reading {
            try {
                const std::optional<WatchLetterRequest> request =
                    source->watchLetterRequest(session, now, {});
                if (!request) return WatchLetterRequestFailure::Case::missingEvidence;
                return request->promptWithinLimits(std::nullopt);
            } catch (const WatchLetterRequestFailure& failure) {
                return failure.failureCase();
            } catch (const std::exception&) {
                return std::nullopt;
            }
        });
        reading = co_await gathering;
    }
    if (const auto* failure = std::get_if<std::optional<WatchLetterRequestFailure::Case>>(&reading)) {
        showing_ = false;
        if (isCurrent()) setStatus(failureText(*failure));
        co_return;
    }
    if (!isCurrent()) {
        showing_ = false;
        co_return;
    }
    setStatus(std::nullopt);
    std::optional<std::string> subtitle;
    if (const std::optional<WatchLedger::Selection> watching = selection(session)) {
        const WatchProvider& provider = watching->provider;
        std::string name = provider.harness.rawValue;
        for (const HarnessIdentity& identity : identities_)
            if (identity.id == provider.harness) {
                name = identity.displayName;
                break;
            }
        subtitle = name + " · " + provider.model + " · " + provider.recipient;
        if (provider.endpoint) *subtitle += " · " + *provider.endpoint;
    }
    auto* view = new WatchEvidenceView(std::get<WatchLetterRequest>(reading), subtitle);
    auto closing = answered<int>(this, [&](std::function<void(int)> done) {
        desktop::Sheet::present(
            {.content = view, .width = 520, .height = 560, .title = "What Watch reads", .parent = window},
            [view](desktop::Sheet& sheet) {
                const QPointer<desktop::Sheet> guard(&sheet);
                view->done()->onPress = [guard] {
                    if (guard) guard->finish(1);
                };
            },
            std::move(done));
    });
    co_await closing;
    showing_ = false;
}

}  // namespace glim::app
